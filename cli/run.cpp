#include "run.h"

#include "cli_stop_signals.h"
#include "commands.h"
#include "connection.h"
#include "console_text.h"
#include "data_file_check.h"
#include "journal.h"
#include "logbook.h"
#include "port_lending.h"
#include "progress.h"
#include "readout.h"
#include "report_command.h"
#include "result_commands.h"
#include "standard_descriptors.h"
#include "transfer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace cli {

namespace {

void print(std::FILE* stream, const QString& text) {
    session::printText(stream, text);
}

// Where the progress line goes: standard error, as it is written.
void toStandardError(const QByteArray& bytes) {
    session::printText(stderr, QString::fromUtf8(bytes));
}

// On a terminal the line is wrapped to its width, at most 80 columns; a
// pipe or a file (cron's mail, a log) gets it on one line, for grep.
void tell(const QString& line) {
    const QString text = QStringLiteral("qx736-cli: ") + line;
    const int columns = session::terminalColumns(STDERR_FILENO);
    print(stderr,
          (session::isTerminal(STDERR_FILENO)
               ? messages::commandLine::wrapped(text, columns > 0 ? std::min(columns, 80) : 80)
               : text) +
              QLatin1Char('\n'));
}

// Advice after what went through: its headline, then each line of the
// detail on a line of its own, so that a command in it can be copied as it
// stands.
void adviseOn(const messages::Advice& advice) {
    QString text = QStringLiteral("qx736-cli: ") + advice.text + QLatin1Char('\n');
    for (const QString& line : advice.detail.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    print(stderr, text);
}

int failed(const procedures::Failure& failure, const QString& command) {
    tell(oneLine(messages::describe(failure, messages::Front::CommandLine, command)));
    return exitStatusOf(failure.kind);
}

// What this run tells the journal of the port's logger, through the
// logbook, which decides what each command means. The journal is never
// needed for a command to work: its first problem is said once, on
// standard error, and the command goes on.
class Diary {
  public:
    Diary(const QString& device, bool quiet) : book_([device] { return device; }), quiet_(quiet) {
        journal::setStopCheck([] { return stopSignal() != 0; });
    }
    ~Diary() { complain(); }
    Diary(const Diary&) = delete;
    Diary& operator=(const Diary&) = delete;

    QString key() const { return book_.key(); }
    logbook::Logbook& book() { return book_; }

    journal::Knowledge knowledge() {
        const journal::Knowledge k = book_.knowledge();
        complain();
        return k;
    }

    // Said as soon as it happens, before the command's own outcome.
    void complain() {
        const journal::Problem p = book_.takeProblem();
        if (p && !quiet_) {
            tell(messages::journalProblem(p));
        }
    }

  private:
    logbook::Logbook book_;
    bool quiet_;
};

// A transfer clears the logger's recording: refused, with nothing sent,
// while the journal knows of one started and not read out since, or cannot
// vouch that there is none.
std::optional<messages::Message> discardRefused(const Invocation& run, Diary& diary) {
    if (run.discard) {
        return std::nullopt;
    }
    const auto lose = diary.book().transferWouldLose();
    diary.complain();
    if (!lose) {
        return std::nullopt;
    }
    return messages::beforeTransfer(*lose, messages::Front::CommandLine);
}

struct Sent {
    int status = Done;
    qint64 count = 0;
    qint64 interval = 0;
};

Sent transferAndNote(const Invocation& run, Diary& diary) {
    procedures::Configuration wanted;
    wanted.count = run.count;
    wanted.channels = run.channels;
    wanted.interval = run.interval;
    const procedures::Transferred sent = procedures::transfer(wanted);
    diary.book().transferred(sent);
    diary.complain();
    if (sent.failure) {
        return {failed(*sent.failure, commandName(run.command)), 0, 0};
    }
    if (!run.quiet) {
        // Where the recording goes to standard output, that carries the data
        // alone, and a reader of it would take the values for a bad line.
        const bool dataOnStandardOutput =
            run.command == Command::Record && run.output == QLatin1String("-");
        print(dataOnStandardOutput ? stderr : stdout,
              QStringLiteral("count=%1 channels=%2 interval=%3\n")
                  .arg(sent.count, 0, 'f', 0)
                  .arg(journal::channelsText(sent.channels))
                  .arg(sent.interval, 0, 'f', 0));
    }
    return {Done, static_cast<qint64>(sent.count), static_cast<qint64>(sent.interval)};
}

int transfer(const Invocation& run, Diary& diary) {
    return transferAndNote(run, diary).status;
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
        !run.quiet && session::isTerminal(STDERR_FILENO), toStandardError,
        [&clock] { return clock.elapsed(); },
        [] { return session::terminalColumns(STDERR_FILENO); });
    Observer observer(progress);

    QByteArray data;
    const procedures::ReadoutResult result = toStandardOutput
                                                 ? procedures::readOutToMemory(data, observer)
                                                 : procedures::readOut(fileName, observer);
    progress.clear();
    const QString journalled =
        toStandardOutput ? QString() : QFileInfo(fileName).absoluteFilePath();
    // Standard output takes the recording only now; the journal is told
    // once it has, or has not.
    std::optional<QString> notWritten;
    if (toStandardOutput && !result.failure && !result.stopped) {
        notWritten = writeToStandardOutput(data);
    }
    diary.book().readOut(result, journalled, !notWritten);
    diary.complain();
    if (result.stopped) {
        procedures::closeLine();
        tell(messages::commandLine::stopped(signalName(stopSignal()), fileName));
        endBySignal(stopSignal());
    }
    if (result.failure) {
        return failed(*result.failure, commandName(Command::Readout));
    }
    if (notWritten) {
        if (stopSignal() != 0) {
            // The write waited on a pipe nobody reads, and the signal ended
            // the wait: what reached the pipe is not the whole recording.
            procedures::closeLine();
            tell(messages::commandLine::stopped(signalName(stopSignal()), fileName));
            endBySignal(stopSignal());
        }
        tell(oneLine(messages::commandLine::outputNotWritten(*notWritten)));
        return FileNotWritten;
    }
    if (!run.quiet) {
        tell(messages::commandLine::summary(fileName, result.measurements, result.channels));
        if (result.answersHeldBack()) {
            adviseOn(messages::latencyAdvice(result.meanAnswerMs, procedures::loggerDevice()));
        }
    }
    return Done;
}

// Waits out the recording, counting it down on a terminal. A stop signal
// ends the process here: the recording stays on the logger, the file is
// not touched.
void waitForRecording(const Invocation& run, qint64 count, qint64 interval) {
    const qint64 waitMs = logbook::recordingWaitMs(count, interval);
    QElapsedTimer clock;
    clock.start();
    Progress line(
        !run.quiet && session::isTerminal(STDERR_FILENO), toStandardError,
        [&clock] { return clock.elapsed(); },
        [] { return session::terminalColumns(STDERR_FILENO); });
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
            const qint64 taken = interval > 0 ? std::min<qint64>(count, elapsed / interval) : count;
            line.show(messages::commandLine::countdownForms(static_cast<int>(taken),
                                                            static_cast<int>(count), secondsLeft));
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
    // A stop signal during the transfer: the start byte does not go out,
    // and the logger is left configured, holding nothing.
    if (const int signalNumber = stopSignal()) {
        procedures::closeLine();
        endBySignal(signalNumber);
    }
    const auto failure = procedures::sendCommand(protocol::Start);
    diary.book().sent(protocol::Start, failure);
    diary.complain();
    if (failure) {
        return failed(*failure, QStringLiteral("start"));
    }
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

// How long a window is given to let go of its line, in all.
constexpr int LendingWaitMs = 3000;

// The line, borrowed from an idle window of this user that holds it.
std::optional<procedures::Failure> lentIfBusy(std::optional<procedures::Failure> failure,
                                              const Diary& diary) {
    if (!failure || failure->line.kind != nubik::FailureKind::Busy) {
        return failure;
    }
    switch (session::askToLend(diary.key(), LendingWaitMs, [] { return stopSignal() != 0; })) {
        case session::LendAnswer::Lent:
            return procedures::openAgain();
        case session::LendAnswer::Stopped:
            tell(messages::commandLine::lendingStopped(signalName(stopSignal())));
            procedures::closeLine();
            endBySignal(stopSignal());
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
    if (isResultCommand(invocation.command)) {
        return runResult(invocation);
    }
    if (invocation.command == Command::Report) {
        return report(invocation);
    }
    // The trace must not be the data file, which opening it would empty.
    const QString dataFile =
        (invocation.command == Command::Readout || invocation.command == Command::Record) &&
                invocation.output != QLatin1String("-")
            ? invocation.output
            : QString();
    const procedures::LineRequest request{invocation.port, invocation.trace, dataFile};
    if (const auto refused = procedures::unknownPort(request)) {
        return failed(*refused, commandName(invocation.command));
    }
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
            tell(oneLine(*refused));
            return exitStatusOf(refused->kind);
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
            // One byte each; the logbook says what it did to the logger.
        case Command::Stop: {
            const protocol::Command byte = invocation.command == Command::Start ? protocol::Start
                                           : invocation.command == Command::ProgramStart
                                               ? protocol::ProgramStart
                                               : protocol::ResetStop;
            failure = procedures::sendCommand(byte);
            diary.book().sent(byte, failure);
            diary.complain();
            break;
        }
        case Command::Readout:
            result = readout(invocation, diary);
            break;
        case Command::Record:
            result = record(invocation, diary);
            break;
        case Command::Ports:
        case Command::Status:
        case Command::Channels:
        case Command::Export:
        case Command::Verify:
        case Command::Report:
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
