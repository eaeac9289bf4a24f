#include "data_file_check.h"
#include "handlers.h"
#include "nubik.h"
#include "numbers.h"
#include "protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QScrollBar>

#include <array>
#include <cerrno>
#include <string>

namespace {

int requestByte() {
    SENDBYTE(protocol::ConfigureOrNext);
    return READBYTE();
}

// A byte that did not come: the logger did not answer (`silent`), or the
// device it would have come through is gone.
messages::Message noAnswer(messages::Message silent, const QString& fileName) {
    const nubik::LineState line = nubik::lineState();
    return line.open ? silent : messages::deviceGone(line.failure, fileName);
}

int progressValue(double measurements) {
    return static_cast<int>(protocol::roundHalfEven(measurements / 2));
}

// Writes what is buffered and reports whether everything reached the file.
// Checked before commit: the save file can report a successful commit after
// its own final flush failed, and then the old file would be replaced by a
// truncated one.
bool flushed(QSaveFile& file) {
    return file.flush() && file.error() == QFileDevice::NoError;
}

// Gives up the temporary file and says why writing failed. Cancelling
// replaces the save file's own reason, and after a failed flush that reason
// can be "Unknown error"; the error number the failed write left says more
// ("No space left on device").
QString abandon(QSaveFile& file, int systemError) {
    const QString reason = systemError != 0 ? qt_error_string(systemError) : file.errorString();
    file.cancelWriting();
    return reason;
}

// The bar takes its value after every line, but drawing it that often costs
// more than reading the line on a fast link, and no screen shows it: the bar
// is drawn at most every RepaintIntervalMs, and in its final state at the end.
class Progress {
  public:
    explicit Progress(QScrollBar* bar) : bar_(bar) {
        bar_->setUpdatesEnabled(false);
        sinceDrawn_.start();
    }
    ~Progress() { bar_->setUpdatesEnabled(true); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void set(int value) {
        bar_->setValue(value);
        if (sinceDrawn_.hasExpired(RepaintIntervalMs)) {
            bar_->setUpdatesEnabled(true);
            bar_->repaint();
            bar_->setUpdatesEnabled(false);
            sinceDrawn_.restart();
        }
    }

  private:
    static constexpr qint64 RepaintIntervalMs = 100;
    QScrollBar* bar_;
    QElapsedTimer sinceDrawn_;
};

}  // namespace

std::optional<messages::Message> readOut(const Controls& c,
                                         const std::function<bool()>& keepGoing) {
    // Nothing runs between here and the file's creation that could change
    // the name: the header's exchange processes no window events.
    const QString fileName = c.Text1->text();
    // Before the logger is asked: a name that cannot be written would cost
    // the whole recording, and the rename at the end would replace a device,
    // a FIFO or a file kept read-only as readily as an old data file.
    if (const auto refusal = datafile::checkWritable(fileName)) {
        return messages::nameRefused(fileName, *refusal);
    }

    protocol::sendResetPreamble(protocol::ReadoutPauseMs);
    // Whatever came in before now, such as a late answer to an earlier
    // read-out, is not part of this one.
    nubik::discardInput();
    SENDBYTE(protocol::BeginReadout);

    std::array<int, 8> header{};
    for (int& byte : header) {
        byte = requestByte();
        if (byte < 0) {
            return noAnswer(messages::noHeader(fileName), fileName);
        }
    }
    const protocol::ConfigBlock recording = protocol::ConfigBlock::decode(header);
    const int n = static_cast<int>(recording.count);
    const int k = recording.selectedChannels();

    c.Label1->setText(numbers::signColumn(static_cast<double>(n) * k));
    c.HScroll1->setMaximum(progressValue(n));

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        return messages::fileNotWritten(fileName, file.errorString());
    }

    Progress progress(c.HScroll1);
    std::string line;
    line.reserve(64);
    for (int i = 1; i <= n; ++i) {
        line.clear();
        numbers::appendSignColumn(line, i);
        for (int j = 0; j < k; ++j) {
            const int sample = requestByte();
            if (sample < 0) {
                file.cancelWriting();
                return noAnswer(messages::samplesMissing(i - 1, n, fileName), fileName);
            }
            line.push_back('\t');
            numbers::appendSignColumn(line, sample);
        }
        line.append("\r\n");
        errno = 0;
        if (file.write(line.data(), static_cast<qint64>(line.size())) !=
            static_cast<qint64>(line.size())) {
            return messages::fileNotWritten(fileName, abandon(file, errno));
        }
        progress.set(progressValue(i));

        QCoreApplication::processEvents();
        if (!keepGoing()) {
            file.cancelWriting();
            return std::nullopt;
        }
    }

    errno = 0;
    if (!flushed(file)) {
        return messages::fileNotWritten(fileName, abandon(file, errno));
    }
    // Once more now that the recording is in: during the read-out something
    // else may have been put at the name, or the file made read-only.
    if (const auto refusal = datafile::checkWritable(fileName)) {
        file.cancelWriting();
        return messages::fileNotWritten(fileName, *refusal);
    }
    datafile::keepOwnerAndMode(file.handle(), fileName);
    if (!file.commit()) {
        return messages::fileNotWritten(fileName, file.errorString());
    }
    return std::nullopt;
}
