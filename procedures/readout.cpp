#include "readout.h"

#include "nubik.h"
#include "numbers.h"
#include "protocol.h"
#include "trace_line.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>

namespace procedures {

int trailingQuietMs(double slowestAnswerMs) {
    const double spell = std::max<double>(TrailingQuietMs, 2 * slowestAnswerMs);
    return spell >= TrailingQuietCapMs ? TrailingQuietCapMs : qRound(spell);
}

bool ReadoutResult::answersHeldBack() const {
    return answers > 0 && meanAnswerMs >= HeldBackAnswerMs;
}

void ReadoutObserver::header(int, int) {}

bool ReadoutObserver::measured(int) {
    return true;
}

namespace {

// Where the lines of a recording go while it is read: a temporary file that
// becomes the data file, or memory.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual std::optional<Failure> open() = 0;
    virtual std::optional<Failure> write(const std::string& line) = 0;
    // The recording is complete and in step: make it what the caller gets.
    virtual std::optional<Failure> finish() = 0;
    // Whether what the recording would replace holds data.
    virtual bool replacesData() const = 0;
    // Anything written so far is dropped.
    virtual void abandon() = 0;
};

class FileSink final : public Sink {
  public:
    explicit FileSink(const QString& fileName) : fileName_(fileName), file_(fileName) {}

    std::optional<Failure> open() override {
        errno = 0;
        if (!file_.open(QIODevice::WriteOnly)) {
            return Failure::fileNotWritten(fileName_, reasonFor(errno));
        }
        return std::nullopt;
    }

    std::optional<Failure> write(const std::string& line) override {
        errno = 0;
        if (file_.write(line.data(), static_cast<qint64>(line.size())) !=
            static_cast<qint64>(line.size())) {
            return Failure::fileNotWritten(fileName_, abandonWith(errno));
        }
        return std::nullopt;
    }

    std::optional<Failure> finish() override {
        // The save file can report a successful commit after its own final
        // flush failed, and then the old file would be replaced by a
        // truncated one: the flush is checked first.
        errno = 0;
        if (!file_.flush() || file_.error() != QFileDevice::NoError) {
            return Failure::fileNotWritten(fileName_, abandonWith(errno));
        }
        // Once more now that the recording is in: during the read-out
        // something else may have been put at the name, or the file made
        // read-only.
        if (auto refusal = filecheck::checkWritable(fileName_)) {
            file_.cancelWriting();
            return Failure::fileNotWritten(fileName_, *refusal);
        }
        filecheck::keepOwnerAndMode(file_.handle(), fileName_);
        errno = 0;
        if (!file_.commit()) {
            return Failure::fileNotWritten(fileName_, reasonFor(errno));
        }
        return std::nullopt;
    }

    void abandon() override { file_.cancelWriting(); }

    bool replacesData() const override { return filecheck::holdsData(fileName_); }

  private:
    // The save file's words, unless it has none to give: its temporary
    // file's engine can say "Unknown error" where the system said more (a
    // name too long, a rename not permitted), and that must not reach an
    // operator.
    QString reasonFor(int systemError) const {
        const QString said = file_.errorString();
        // A file device that has met no error says this.
        static const QString unknown = QFile().errorString();
        if (!said.isEmpty() && said != unknown) {
            return said;
        }
        return qt_error_string(systemError != 0 ? systemError : EIO);
    }

    // Gives up the temporary file and says why writing failed. Cancelling
    // replaces the save file's own reason, and after a failed flush that
    // reason can be "Unknown error"; the error number the failed write left
    // says more ("No space left on device").
    QString abandonWith(int systemError) {
        const QString reason =
            systemError != 0 ? qt_error_string(systemError) : file_.errorString();
        file_.cancelWriting();
        return reason;
    }

    QString fileName_;
    QSaveFile file_;
};

class MemorySink final : public Sink {
  public:
    explicit MemorySink(QByteArray& out) : out_(out) {}
    std::optional<Failure> open() override {
        pending_.clear();
        return std::nullopt;
    }
    std::optional<Failure> write(const std::string& line) override {
        pending_.append(line.data(), static_cast<qsizetype>(line.size()));
        return std::nullopt;
    }
    std::optional<Failure> finish() override {
        out_ = pending_;
        return std::nullopt;
    }
    void abandon() override { pending_.clear(); }
    bool replacesData() const override { return false; }

  private:
    QByteArray& out_;
    QByteArray pending_;
};

// Requests the next byte and keeps the slowest answer's time, which sets
// how long the line must stay quiet after the last one, and their sum, which
// tells an adapter that holds bytes back. Reading a clock costs no system
// call and no wait.
class Requests {
  public:
    int next() {
        SENDBYTE(protocol::ConfigureOrNext);
        clock_.start();
        const int byte = READBYTE();
        if (byte >= 0) {
            const qint64 took = clock_.nsecsElapsed();
            slowestNs_ = std::max(slowestNs_, took);
            totalNs_ += took;
            ++answers_;
        }
        return byte;
    }
    double slowestMs() const { return static_cast<double>(slowestNs_) / 1e6; }
    int answers() const { return answers_; }
    double meanMs() const {
        return answers_ > 0 ? static_cast<double>(totalNs_) / 1e6 / answers_ : 0.0;
    }

  private:
    QElapsedTimer clock_;
    qint64 slowestNs_ = 0;
    qint64 totalNs_ = 0;
    int answers_ = 0;
};

// A byte that did not come: the logger did not answer (`silent`), or the
// device it would have come through is gone.
Failure noAnswer(const QString& fileName, const Failure& silent) {
    const nubik::LineState line = nubik::lineState();
    if (!line.open) {
        return Failure::deviceGone(line.failure, fileName);
    }
    // The line is open and nothing came: the operator needs to know which
    // device was asked, by its name and by what that name leads to.
    Failure asked = silent;
    asked.device = nubik::portDevice(1);
    asked.resolvedDevice = nubik::resolvedDevice(asked.device);
    return asked;
}

// What is still arriving after the exchange went out of step belongs to no
// request. It is dropped once the line has been quiet for a moment, so that
// the next exchange starts in step; a line that never falls quiet (noise,
// another program sending) is given up on after a bounded time, and the next
// read-out's own discard takes the rest.
void dropUntilQuiet() {
    constexpr int MaxRounds = 25;
    for (int i = 0; i < MaxRounds && nubik::inputWaiting(TrailingQuietMs); ++i) {
        nubik::discardInput();
    }
    nubik::discardInput();
}

Failure disturbed(const QString& fileName, int at, int received, int total) {
    dropUntilQuiet();
    return Failure::lineDisturbed(fileName, at, received, total);
}

// A byte the UART flagged came in. The error counts are taken after each
// answer is read, and a driver counts an error as it receives the byte,
// before it hands the byte on: what is counted now came with the answer just
// read (a break reads as that answer, a 0) or with a byte still waiting,
// which no request asked for either. Where: as for LineDisturbed.
Failure flagged(const QString& fileName, int at, int received, int total,
                const nubik::ReceiveErrors& errors) {
    dropUntilQuiet();
    // Dropping what followed may have met more of the same.
    const nubik::ReceiveErrors more = nubik::receiveErrors();
    nubik::ReceiveErrors all = errors;
    all += more;
    return Failure::receiveError(fileName, all, at, received, total);
}

// The recording's header, a byte an answer: each must come alone, and
// unflagged. Where: before the first measurement.
std::optional<Failure> readHeader(const QString& fileName, Requests& requests,
                                  std::array<int, 8>& header) {
    for (int& byte : header) {
        if (nubik::inputWaiting()) {
            return disturbed(fileName, 0, 0, 0);
        }
        byte = requests.next();
        if (byte < 0) {
            return noAnswer(fileName, Failure::noHeader(fileName));
        }
        if (const nubik::ReceiveErrors e = nubik::receiveErrors(); e.any()) {
            return flagged(fileName, 0, 0, 0, e);
        }
    }
    return std::nullopt;
}

// The last answer must also have been the only one, and must have stayed
// the last for as long as this logger takes to answer. n, k: the header's
// measurements and channels.
std::optional<Failure> quietAfterLast(const QString& fileName, const Requests& requests, int n,
                                      int k) {
    const int after = n > 0 && k > 0 ? n + 1 : 0;
    if (nubik::inputWaiting(trailingQuietMs(requests.slowestMs()))) {
        return disturbed(fileName, after, n, n);
    }
    if (const nubik::ReceiveErrors e = nubik::receiveErrors(); e.any()) {
        return flagged(fileName, after, n, n, e);
    }
    return std::nullopt;
}

ReadoutResult exchange(const QString& fileName, Sink& sink, ReadoutObserver& observer) {
    ReadoutResult result;
    auto failed = [&result](Failure f) {
        result.failure = std::move(f);
        return result;
    };

    protocol::sendResetPreamble(protocol::ReadoutPauseMs);
    // Whatever came in before now, such as a late answer to an earlier
    // read-out, is not part of this one, and nor is what the UART flagged
    // on it.
    nubik::discardInput();
    nubik::receiveErrors();
    SENDBYTE(protocol::BeginReadout);

    Requests requests;
    std::array<int, 8> header{};
    if (auto f = readHeader(fileName, requests, header)) {
        return failed(*f);
    }
    const protocol::ConfigBlock recording = protocol::ConfigBlock::decode(header);
    const int n = static_cast<int>(recording.count);
    const int k = recording.selectedChannels();
    result.measurements = n;
    result.channels = k;
    result.headerReceived = true;
    result.channelSet = recording.channels;
    result.interval = static_cast<int>(recording.intervalField) + k;
    observer.header(n, k);

    if (auto f = sink.open()) {
        return failed(*f);
    }

    std::string line;
    line.reserve(64);
    QCryptographicHash content(QCryptographicHash::Sha256);
    qint64 written = 0;
    for (int i = 1; i <= n; ++i) {
        line.clear();
        numbers::appendSignColumn(line, i);
        for (int j = 0; j < k; ++j) {
            if (nubik::inputWaiting()) {
                sink.abandon();
                // The extra byte came after the last check, so the answer
                // read since is the first one in doubt.
                const int lastAnswered = j == 0 ? i - 1 : i;
                return failed(disturbed(fileName, lastAnswered, i - 1, n));
            }
            const int sample = requests.next();
            if (sample < 0) {
                sink.abandon();
                return failed(noAnswer(fileName, Failure::samplesMissing(fileName, i - 1, n)));
            }
            if (const nubik::ReceiveErrors e = nubik::receiveErrors(); e.any()) {
                sink.abandon();
                return failed(flagged(fileName, i, i - 1, n, e));
            }
            line.push_back('\t');
            numbers::appendSignColumn(line, sample);
        }
        line.append("\r\n");
        if (auto f = sink.write(line)) {
            return failed(*f);
        }
        content.addData(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
        written += static_cast<qint64>(line.size());
        if (!observer.measured(i)) {
            sink.abandon();
            result.stopped = true;
            return result;
        }
    }

    if (auto f = quietAfterLast(fileName, requests, n, k)) {
        sink.abandon();
        return failed(*f);
    }
    // No values: the logger was not started after its last transfer, or a
    // transfer came after the recording. Such a read-out creates the empty
    // file where there is none, but an earlier recording is worth more.
    if ((n == 0 || k == 0) && sink.replacesData()) {
        sink.abandon();
        return failed(Failure::recordingEmpty(fileName, n, k));
    }
    if (auto f = sink.finish()) {
        return failed(*f);
    }
    result.sha256 = content.result().toHex();
    result.size = written;
    result.answers = requests.answers();
    result.meanAnswerMs = requests.meanMs();
    return result;
}

}  // namespace

ReadoutResult readOut(const QString& fileName, ReadoutObserver& observer) {
    // Before the logger is asked: a name that cannot be written would cost
    // the whole recording, and the rename at the end would replace a device,
    // a FIFO or a file kept read-only as readily as an old data file.
    if (auto refusal = filecheck::checkWritable(fileName)) {
        ReadoutResult result;
        result.failure = Failure::nameRefused(fileName, *refusal);
        return result;
    }
    // The trace is written as the read-out goes: into the data file, it would
    // be replaced by the recording at the end, or the trace would be lost.
    if (filecheck::sameFile(nubik::traceFileName(), fileName)) {
        ReadoutResult result;
        result.failure = Failure::traceIsDataFile(fileName, nubik::traceFileName());
        return result;
    }
    FileSink sink(fileName);
    return exchange(fileName, sink, observer);
}

ReadoutResult readOutToMemory(QByteArray& data, ReadoutObserver& observer) {
    data.clear();
    MemorySink sink(data);
    return exchange(QString(), sink, observer);
}

}  // namespace procedures
