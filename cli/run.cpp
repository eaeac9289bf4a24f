#include "run.h"

#include "commands.h"
#include "connection.h"
#include "progress.h"
#include "readout.h"
#include "stop_signals.h"
#include "transfer.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

namespace {

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void tell(const QString& line) {
    print(stderr, QStringLiteral("qx736-cli: ") + line + QLatin1Char('\n'));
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

int transfer(const Invocation& run) {
    procedures::Configuration wanted;
    wanted.count = run.count;
    wanted.channels = run.channels;
    wanted.interval = run.interval;
    const procedures::Transferred sent = procedures::transfer(wanted);
    if (sent.failure) {
        return failed(*sent.failure, commandName(Command::Transfer));
    }
    if (!run.quiet) {
        print(stdout, QStringLiteral("count=%1 channels=%2 interval=%3\n")
                          .arg(sent.count, 0, 'f', 0)
                          .arg(channelList(sent.channels))
                          .arg(sent.interval, 0, 'f', 0));
    }
    return Done;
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

int readout(const Invocation& run) {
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
        [&clock] { return clock.elapsed(); },
        [] {
            winsize size{};
            return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? int(size.ws_col) : 0;
        });
    Observer observer(progress);

    QByteArray data;
    const procedures::ReadoutResult result = toStandardOutput
                                                 ? procedures::readOutToMemory(data, observer)
                                                 : procedures::readOut(fileName, observer);
    progress.clear();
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
    }
    return LoggerSilent;
}

// The detail's lines, which a message box shows one below the other, run on
// after a full stop or a colon, and are set apart by a semicolon otherwise,
// as in a list of ports.
QString oneLine(const messages::Message& message) {
    QString text = message.text;
    const QStringList lines = message.detail.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (i == 0) {
            text += QStringLiteral(": ");
        } else {
            const QChar last = text.back();
            text += last == QLatin1Char('.') || last == QLatin1Char(':') ? QStringLiteral(" ")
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
        invocation.command == Command::Readout && invocation.output != QLatin1String("-")
            ? invocation.output
            : QString();
    const procedures::Connection line =
        procedures::connect({invocation.port, invocation.trace, dataFile});
    if (line.traceRefused) {
        return failed(*line.traceRefused, QString());
    }
    if (line.failure) {
        procedures::closeLine();
        return failed(*line.failure, QString());
    }
    if (const int signalNumber = stopSignal()) {
        procedures::closeLine();
        endBySignal(signalNumber);
    }

    int status = Done;
    std::optional<procedures::Failure> failure;
    switch (invocation.command) {
        case Command::Transfer:
            status = transfer(invocation);
            break;
        case Command::Start:
            failure = procedures::sendCommand(protocol::Start);
            break;
        case Command::ProgramStart:
            failure = procedures::sendCommand(protocol::ProgramStart);
            break;
        case Command::Stop:
            failure = procedures::sendCommand(protocol::ResetStop);
            break;
        case Command::Readout:
            status = readout(invocation);
            break;
        case Command::Ports:
            break;
    }
    if (failure) {
        status = failed(*failure, commandName(invocation.command));
    }
    procedures::closeLine();
    // The command's own outcome stands; a trace that failed is told after
    // it, and a command that went well then ends with the trace's status.
    if (const auto traceFailed = procedures::traceFailure()) {
        const int traceStatus = failed(*traceFailed, QString());
        if (status == Done) {
            status = traceStatus;
        }
    }
    return status;
}

}  // namespace cli
