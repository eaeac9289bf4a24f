#include "progress.h"

#include "messages.h"

namespace cli {

Progress::Progress(bool enabled, std::function<void(const QByteArray&)> write,
                   std::function<qint64()> nowMs)
    : enabled_(enabled), write_(std::move(write)), nowMs_(std::move(nowMs)) {}

void Progress::header(int measurements) {
    total_ = measurements;
    startedMs_ = nowMs_();
    if (enabled_ && total_ > 0) {
        draw(messages::commandLine::progress(0, total_, -1));
        drawnMs_ = startedMs_;
    }
}

void Progress::measured(int done) {
    if (!enabled_) {
        return;
    }
    const qint64 now = nowMs_();
    if (drawnOnce_ && now - drawnMs_ < RedrawMs) {
        return;
    }
    drawnMs_ = now;
    // The time so far per measurement, for the rest: the line's pace is
    // even, so this settles within the first few draws.
    const qint64 spent = now - startedMs_;
    const qint64 left = done > 0 ? (spent * (total_ - done) / done + 999) / 1000 : -1;
    draw(messages::commandLine::progress(done, total_, left));
}

void Progress::clear() {
    if (width_ > 0) {
        write_('\r' + QByteArray(width_, ' ') + '\r');
        width_ = 0;
    }
}

// Over what stood there: back to the start of the line, the new text, and
// blanks over what is left of a longer one. No terminal escapes, so that a
// plain terminal shows it as well.
void Progress::draw(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const int width = static_cast<int>(text.size());
    QByteArray line = '\r' + bytes;
    if (width < width_) {
        line += QByteArray(width_ - width, ' ');
    }
    width_ = std::max(width, width_);
    drawnOnce_ = true;
    write_(line);
}

}  // namespace cli
