#include "run.h"

#include "commands.h"
#include "connection.h"
#include "data_file_check.h"
#include "journal.h"
#include "port_lending.h"
#include "progress.h"
#include "readout.h"
#include "stop_signals.h"
#include "transfer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#endif
#include <unistd.h>

namespace cli {

namespace {

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int terminalColumns();

// On a terminal the line is wrapped to its width, at most 80 columns; a
// pipe or a file (cron's mail, a log) gets it on one line, for grep.
void tell(const QString& line) {
    const QString text = QStringLiteral("qx736-cli: ") + line;
    const int columns = terminalColumns();
    print(stderr,
          (::isatty(STDERR_FILENO) == 1
               ? messages::commandLine::wrapped(text, columns > 0 ? std::min(columns, 80) : 80)
               : text) +
              QLatin1Char('\n'));
}

int failed(const procedures::Failure& failure, const QString& command) {
    tell(oneLine(messages::describe(failure, messages::Front::CommandLine, command)));
    return exitStatusOf(failure.kind);
}

// The channels as --channels takes them: "1,3".
QString channelList(const std::array<bool, protocol::ChannelCount>& channels) {
    QStringList on;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (channels[c]) {
            on << QString::number(c + 1);
        }
    }
    return on.join(QLatin1Char(','));
}

// What this run tells the journal of the port's logger. The journal is
// never needed: a failure to write it is said once, on standard error, and
// the command goes on.
class Diary {
  public:
    Diary(const QString& device, bool quiet) : key_(journal::deviceKey(device)), quiet_(quiet) {}

    QString key() const { return key_; }

    void note(journal::Event event, journal::Entry entry = {}) {
        entry.event = event;
        entry.device = key_;
        entry.at = QDateTime::currentDateTimeUtc();
        complain(QStringLiteral("Journal nicht geschrieben: "), journal_.append(entry));
    }

    journal::Knowledge knowledge() {
        QString error;
        const journal::Knowledge k = journal_.knowledge(key_, &error);
        complain(QStringLiteral("Journal: "), error);
        return k;
    }

  private:
    void complain(const QString& what, const QString& error) {
        if (!error.isEmpty() && !quiet_ && !complained_) {
            complained_ = true;
            tell(what + error);
        }
    }

    journal::Journal journal_;
    QString key_;
    bool quiet_;
    bool complained_ = false;
};

// A transfer clears the logger's recording: refused, with nothing sent,
// while the journal knows of one started and not read out since.
std::optional<procedures::Failure> discardRefused(const Invocation& run, Diary& diary) {
    if (run.discard) {
        return std::nullopt;
    }
    const journal::Knowledge k = diary.knowledge();
    if (!k.holdsUnread()) {
        return std::nullopt;
    }
    return procedures::Failure::recordingUnread(k.started, k.count.value_or(0));
}

struct Sent {
    int status = Done;
    int count = 0;
    int interval = 0;
};

Sent transferAndNote(const Invocation& run, Diary& diary) {
    procedures::Configuration wanted;
    wanted.count = run.count;
    wanted.channels = run.channels;
    wanted.interval = run.interval;
    const procedures::Transferred sent = procedures::transfer(wanted);
    if (sent.failure) {
        // Some of the bytes may have reached the logger.
        diary.note(journal::Event::Unknown);
        return {failed(*sent.failure, commandName(run.command)), 0, 0};
    }
    journal::Entry e;
    e.count = static_cast<int>(sent.count);
    e.channels = channelList(sent.channels);
    e.interval = static_cast<int>(sent.interval);
    diary.note(journal::Event::Transfer, e);
    if (!run.quiet) {
        // Where the recording goes to standard output, that carries the data
        // alone, and a reader of it would take the values for a bad line.
        const bool dataOnStandardOutput =
            run.command == Command::Record && run.output == QLatin1String("-");
        print(dataOnStandardOutput ? stderr : stdout,
              QStringLiteral("count=%1 channels=%2 interval=%3\n")
                  .arg(sent.count, 0, 'f', 0)
                  .arg(channelList(sent.channels))
                  .arg(sent.interval, 0, 'f', 0));
    }
    return {Done, *e.count, *e.interval};
}

int transfer(const Invocation& run, Diary& diary) {
    return transferAndNote(run, diary).status;
}

// The width of the terminal on standard error now, 0 where it does not say.
int terminalColumns() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info{};
    return GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)
               ? int(info.srWindow.Right - info.srWindow.Left + 1)
               : 0;
#else
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? int(size.ws_col) : 0;
#endif
}

class Observer final : public procedures::ReadoutObserver {
  public:
    explicit Observer(Progress& progress) : progress_(progress) {}
    void header(int measurements, int) override { progress_.header(measurements); }
    bool measured(int done) override {
        progress_.measured(done);
        return stopSignal() == 0;
    }

  private:
    Progress& progress_;
};

// The recording to standard output, whole: it reaches a pipe only once it
// is complete and in step, as a file is renamed into place only then.
std::optional<QString> writeToStandardOutput(const QByteArray& data) {
    errno = 0;
    if (std::fflush(stdout) != 0) {
        return qt_error_string(errno != 0 ? errno : EIO);
    }
    if (const int error = writeUnlessStopped(STDOUT_FILENO, data.constData(), data.size())) {
        return qt_error_string(error);
    }
    return std::nullopt;
}

int readout(const Invocation& run, Diary& diary) {
    const bool toStandardOutput = run.output == QLatin1String("-");
    const QString fileName = toStandardOutput ? QString() : run.output;
    QElapsedTimer clock;
    clock.start();
    Progress progress(
        !run.quiet && ::isatty(STDERR_FILENO) == 1,
        [](const QByteArray& bytes) {
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
            std::fflush(stderr);
        },
        [&clock] { return clock.elapsed(); }, terminalColumns);
    Observer observer(progress);

    QByteArray data;
    const procedures::ReadoutResult result = toStandardOutput
                                                 ? procedures::readOutToMemory(data, observer)
                                                 : procedures::readOut(fileName, observer);
    progress.clear();
    if (result.failure || result.stopped) {
        // A read-out ends a running recording once the header is out; the
        // recording is still on the logger, and still not read.
        if (result.headerReceived) {
            diary.note(journal::Event::Stop);
        }
    } else {
        journal::Entry e;
        e.file = toStandardOutput ? QString() : QFileInfo(fileName).absoluteFilePath();
        e.measurements = result.measurements;
        e.channels = channelList(result.channelSet);
        e.interval = result.interval;
        diary.note(journal::Event::Readout, e);
    }
    if (result.stopped) {
        procedures::closeLine();
        tell(messages::commandLine::stopped(signalName(stopSignal()), fileName));
        endBySignal(stopSignal());
    }
    if (result.failure) {
        return failed(*result.failure, commandName(Command::Readout));
    }
    if (toStandardOutput) {
        const auto reason = writeToStandardOutput(data);
        if (reason && stopSignal() != 0) {
            // The write waited on a pipe nobody reads, and the signal ended
            // the wait: what reached the pipe is not the whole recording.
            procedures::closeLine();
            tell(messages::commandLine::stopped(signalName(stopSignal()), fileName));
            endBySignal(stopSignal());
        }
        if (reason) {
            tell(oneLine(messages::commandLine::outputNotWritten(*reason)));
            return FileNotWritten;
        }
    }
    if (!run.quiet) {
        tell(messages::commandLine::summary(fileName, result.measurements, result.channels));
    }
    return Done;
}

// How much longer than count x interval a recording is waited for. The
// logger's clock is its own crystal or resonator, ours the system's: a
// resonator may be off by half a percent, and a read-out started before the
// logger has taken its last measurement ends the recording short, which no
// later read-out can mend. Waiting a little longer costs only the wait, so
// the margin is generous: 2 % of the recording, plus a second for the start
// command's way to the logger and the line's own pauses.
constexpr qint64 RecordingMarginMs = 1000;
constexpr qint64 RecordingMarginPercent = 2;

qint64 recordingWaitMs(int count, int interval) {
    const qint64 recording = qint64(count) * interval;
    return recording + recording * RecordingMarginPercent / 100 + RecordingMarginMs;
}

// Waits out the recording, counting it down on a terminal. A stop signal
// ends the process here: the recording stays on the logger, the file is
// not touched.
void waitForRecording(const Invocation& run, int count, int interval) {
    const qint64 waitMs = recordingWaitMs(count, interval);
    QElapsedTimer clock;
    clock.start();
    Progress line(
        !run.quiet && ::isatty(STDERR_FILENO) == 1,
        [](const QByteArray& bytes) {
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
            std::fflush(stderr);
        },
        [&clock] { return clock.elapsed(); }, terminalColumns);
    qint64 shownSecond = -1;
    for (;;) {
        if (const int signalNumber = stopSignal()) {
            line.clear();
            procedures::closeLine();
            tell(messages::commandLine::recordingLeft(signalName(signalNumber), run.output));
            endBySignal(signalNumber);
        }
        const qint64 elapsed = clock.elapsed();
        if (elapsed >= waitMs) {
            break;
        }
        const qint64 secondsLeft = (waitMs - elapsed + 999) / 1000;
        if (secondsLeft != shownSecond) {
            shownSecond = secondsLeft;
            const int taken = interval > 0
                                  ? static_cast<int>(std::min<qint64>(count, elapsed / interval))
                                  : count;
            line.show(messages::commandLine::countdownForms(taken, count, secondsLeft));
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(50, waitMs - elapsed)));
    }
    line.clear();
}

int record(const Invocation& run, Diary& diary) {
    const Sent sent = transferAndNote(run, diary);
    if (sent.status != Done) {
        return sent.status;
    }
    if (const auto failure = procedures::sendCommand(protocol::Start)) {
        diary.note(journal::Event::Unknown);
        return failed(*failure, QStringLiteral("start"));
    }
    diary.note(journal::Event::Start);
    waitForRecording(run, sent.count, sent.interval);
    return readout(run, diary);
}

int status(Diary& diary) {
    const journal::Knowledge k = diary.knowledge();
    const auto number = [](const std::optional<int>& n) {
        return n ? QString::number(*n) : QString();
    };
    // ISO 8601 in local time with its offset, as a script compares it.
    const auto time = [](const QDateTime& t) {
        if (!t.isValid()) {
            return QString();
        }
        // The offset written out also where it is zero, where Qt would
        // write "Z".
        const QDateTime local = t.toLocalTime();
        const int offset = local.offsetFromUtc();
        return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
               QStringLiteral("%1%2:%3")
                   .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                   .arg(std::abs(offset) / 60 % 60, 2, 10, QLatin1Char('0'));
    };
    QString text;
    text += QStringLiteral("device=%1\n").arg(diary.key());
    text += QStringLiteral("state=%1\n").arg(journal::stateName(k.state));
    text += QStringLiteral("count=%1\n").arg(number(k.count));
    text += QStringLiteral("channels=%1\n").arg(k.channels);
    text += QStringLiteral("interval=%1\n").arg(number(k.interval));
    text += QStringLiteral("started=%1\n").arg(time(k.started));
    text += QStringLiteral("ends=%1\n").arg(time(k.ends));
    text += QStringLiteral("read=%1\n").arg(time(k.read));
    text += QStringLiteral("file=%1\n").arg(k.file);
    print(stdout, text);
    return Done;
}

// The line, borrowed from an idle window of this user that holds it.
std::optional<procedures::Failure> lentIfBusy(std::optional<procedures::Failure> failure,
                                              const Diary& diary) {
    if (!failure || failure->line.kind != nubik::FailureKind::Busy) {
        return failure;
    }
    switch (session::askToLend(diary.key())) {
        case session::LendAnswer::Lent:
            return procedures::openAgain();
        case session::LendAnswer::WindowBusy:
            failure->line.reason = messages::commandLine::windowBusy();
            break;
        case session::LendAnswer::NoFolder:
            failure->line.reason += messages::commandLine::noLending();
            break;
        case session::LendAnswer::NoWindow:
            break;
    }
    return failure;
}

int ports() {
    const QList<nubik::PortEntry> found = procedures::serialPorts();
    QString text;
    for (const nubik::PortEntry& port : found) {
        text += messages::portLine(port) + QLatin1Char('\n');
    }
    print(stdout, found.isEmpty() ? QStringLiteral("keine\n") : text);
    return Done;
}

}  // namespace

int exitStatusOf(procedures::Kind kind) {
    using procedures::Group;
    switch (procedures::groupOf(kind)) {
        case Group::Logger:
            return LoggerSilent;
        case Group::Line:
            return LineUnusable;
        case Group::File:
            return FileNotWritten;
        case Group::Usage:
            return UsageError;
        case Group::Empty:
            return RecordingEmpty;
        case Group::Unread:
            return TransferRefused;
    }
    return LoggerSilent;
}

// The detail's lines, which a message box shows one below the other, run on
// after a full stop or a colon, and are set apart by a semicolon otherwise,
// as in a list of ports; a line that begins a sentence ends such a list with
// a full stop.
QString oneLine(const messages::Message& message) {
    QString text = message.text;
    const QStringList lines = message.detail.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (i == 0) {
            text += QStringLiteral(": ");
        } else {
            // A line that begins a sentence ends the list before it.
            const QChar last = text.back();
            text += last == QLatin1Char('.') || last == QLatin1Char(':') ? QStringLiteral(" ")
                    : line.front().isUpper()                             ? QStringLiteral(". ")
                                                                         : QStringLiteral("; ");
        }
        text += line;
    }
    return text;
}

int run(const Invocation& invocation) {
    if (invocation.command == Command::Ports) {
        return ports();
    }
    // The trace must not be the data file, which opening it would empty.
    const QString dataFile =
        (invocation.command == Command::Readout || invocation.command == Command::Record) &&
                invocation.output != QLatin1String("-")
            ? invocation.output
            : QString();
    const procedures::LineRequest request{invocation.port, invocation.trace, dataFile};
    Diary diary(procedures::requestedDevice(request), invocation.quiet);
    if (invocation.command == Command::Status) {
        return status(diary);
    }
    // Everything that can be refused is, before a byte goes out: a
    // recording the transfer would discard, and for record the file the
    // recording is to go to, which would otherwise be found wanting only
    // once the recording is over.
    if (invocation.command == Command::Transfer || invocation.command == Command::Record) {
        if (const auto refused = discardRefused(invocation, diary)) {
            return failed(*refused, commandName(invocation.command));
        }
    }
    if (invocation.command == Command::Record && invocation.output != QLatin1String("-")) {
        if (const auto refusal = filecheck::checkWritable(invocation.output)) {
            return failed(procedures::Failure::nameRefused(invocation.output, *refusal),
                          commandName(invocation.command));
        }
    }
    const procedures::Connection line = procedures::connect(request);
    if (line.traceRefused) {
        return failed(*line.traceRefused, QString());
    }
    if (const auto failure = lentIfBusy(line.failure, diary)) {
        procedures::closeLine();
        return failed(*failure, QString());
    }
    if (const int signalNumber = stopSignal()) {
        procedures::closeLine();
        endBySignal(signalNumber);
    }

    int result = Done;
    std::optional<procedures::Failure> failure;
    switch (invocation.command) {
        case Command::Transfer:
            result = transfer(invocation, diary);
            break;
        case Command::Start:
        case Command::ProgramStart:
            // Both begin a recording at once.
            failure = procedures::sendCommand(
                invocation.command == Command::Start ? protocol::Start : protocol::ProgramStart);
            diary.note(failure ? journal::Event::Unknown : journal::Event::Start);
            break;
        case Command::Stop:
            failure = procedures::sendCommand(protocol::ResetStop);
            diary.note(failure ? journal::Event::Unknown : journal::Event::Stop);
            break;
        case Command::Readout:
            result = readout(invocation, diary);
            break;
        case Command::Record:
            result = record(invocation, diary);
            break;
        case Command::Ports:
        case Command::Status:
            break;
    }
    if (failure) {
        result = failed(*failure, commandName(invocation.command));
    }
    procedures::closeLine();
    // The command's own outcome stands; a trace that failed is told after
    // it, and a command that went well then ends with the trace's status.
    if (const auto traceFailed = procedures::traceFailure()) {
        const int traceResult = failed(*traceFailed, QString());
        if (result == Done) {
            result = traceResult;
        }
    }
    return result;
}

}  // namespace cli
