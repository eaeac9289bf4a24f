#include "progress.h"

#include "messages.h"

#include <algorithm>

namespace cli {

Progress::Progress(bool enabled, std::function<void(const QByteArray&)> write,
                   std::function<qint64()> nowMs, std::function<int()> columns)
    : enabled_(enabled),
      write_(std::move(write)),
      nowMs_(std::move(nowMs)),
      columns_(std::move(columns)) {}

void Progress::header(int measurements) {
    total_ = measurements;
    startedMs_ = nowMs_();
    nextMs_ = startedMs_ + RedrawMs;
    if (enabled_ && total_ > 0) {
        draw(messages::commandLine::progressForms(0, total_, -1));
    }
}

void Progress::measured(int done) {
    if (!enabled_) {
        return;
    }
    const qint64 now = nowMs_();
    if (drawnOnce_ && now < nextMs_) {
        return;
    }
    // On the beat counted from the start, not from the last draw, so that a
    // late measurement does not push every later draw back.
    nextMs_ = now - (now - startedMs_) % RedrawMs + RedrawMs;
    // The time so far per measurement, for the rest: the line's pace is
    // even, so this settles within the first few draws.
    const qint64 spent = now - startedMs_;
    const qint64 left = done > 0 ? (spent * (total_ - done) / done + 999) / 1000 : -1;
    draw(messages::commandLine::progressForms(done, total_, left));
}

void Progress::clear() {
    if (width_ > 0) {
        const int blanks = std::min(width_, std::max(columns() - 1, 1));
        write_('\r' + QByteArray(blanks, ' ') + '\r');
        width_ = 0;
    }
}

int Progress::columns() const {
    const int known = columns_ ? columns_() : 0;
    return known > 0 ? known : DefaultColumns;
}

QString Progress::fitted(const QStringList& forms, int columns) {
    const int room = std::max(columns - 1, 1);
    for (const QString& form : forms) {
        if (form.size() <= room) {
            return form;
        }
    }
    const QString last = forms.isEmpty() ? QString() : forms.last();
    return last.left(room - 1) + QChar(0x2026);
}

// Over what stood there: back to the start of the line, the new text, and
// blanks over what is left of a longer one. No terminal escapes, so that a
// plain terminal shows it as well. The width is asked each time: a window
// made narrower meanwhile gets a shorter line at once.
void Progress::draw(const QStringList& forms) {
    const int room = std::max(columns() - 1, 1);
    const QString text = fitted(forms, room + 1);
    const int width = static_cast<int>(text.size());
    QByteArray line = '\r' + text.toUtf8();
    if (width < width_) {
        line += QByteArray(std::min(width_, room) - width, ' ');
    }
    width_ = std::min(std::max(width, width_), room);
    drawnOnce_ = true;
    write_(line);
}

}  // namespace cli
