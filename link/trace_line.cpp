#include "trace_line.h"

#include "nubik.h"
#include "trace_file.h"

#include <QFile>

#include <cerrno>

namespace nubik {

namespace {

// Never destroyed: the line behind the routines, and with it a trace, lives
// until the very end of the process, past the destruction of statics made
// after it.
QString& tracedName() {
    static QString* name = new QString;
    return *name;
}

TraceLine*& installedTrace() {
    static TraceLine* trace = nullptr;
    return trace;
}

}  // namespace

TraceLine::TraceLine(std::unique_ptr<Line> inner, std::unique_ptr<QIODevice> out)
    : inner_(std::move(inner)), out_(std::move(out)), open_(inner_->state().open) {
    sinceOpened_.start();
}

TraceLine::~TraceLine() {
    if (installedTrace() == this) {
        installedTrace() = nullptr;
        tracedName().clear();
    }
}

qint16 TraceLine::open(const std::string& settings) {
    settings_ = QString::fromStdString(settings);
    const qint16 result = inner_->open(settings);
    sinceOpened_.restart();
    open_ = result != 0;
    write(open_ ? openedText() : QStringLiteral("not opened: ") + inner_->errorString());
    return result;
}

void TraceLine::close() {
    inner_->close();
    open_ = false;
    write(QStringLiteral("closed"));
}

void TraceLine::setTimeout(int milliseconds) {
    inner_->setTimeout(milliseconds);
}

void TraceLine::initTimer() {
    inner_->initTimer();
}

void TraceLine::pause(double milliseconds) {
    inner_->pause(milliseconds);
}

void TraceLine::send(quint8 byte) {
    inner_->send(byte);
    noteState();
    if (open_) {
        writeByte('>', byte);
    }
}

int TraceLine::read() {
    const int byte = inner_->read();
    noteState();
    if (byte >= 0) {
        writeByte('<', byte);
    } else if (open_) {
        write(QStringLiteral("time-out"));
    }
    return byte;
}

void TraceLine::discardInput() {
    inner_->discardInput();
    noteState();
}

bool TraceLine::inputWaiting(int withinMs) {
    const bool waiting = inner_->inputWaiting(withinMs);
    noteState();
    return waiting;
}

ReceiveErrors TraceLine::takeReceiveErrors() {
    const ReceiveErrors e = inner_->takeReceiveErrors();
    if (e.any()) {
        QStringList counted;
        const std::pair<quint32, const char*> kinds[] = {{e.breaks, "break"},
                                                         {e.framing, "framing"},
                                                         {e.parity, "parity"},
                                                         {e.overrun, "overrun"},
                                                         {e.bufferOverrun, "buffer overrun"}};
        for (const auto& [count, name] : kinds) {
            if (count > 0) {
                counted << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(count);
            }
        }
        write(QStringLiteral("flagged: ") + counted.join(QStringLiteral(", ")));
    }
    return e;
}

QString TraceLine::errorString() const {
    return inner_->errorString();
}

LineState TraceLine::state() const {
    return inner_->state();
}

void TraceLine::noteState() {
    const bool now = inner_->state().open;
    if (now == open_) {
        return;
    }
    open_ = now;
    write(now ? openedText() : QStringLiteral("lost: ") + inner_->errorString());
}

QString TraceLine::openedText() const {
    const QString device = inner_->state().failure.device;
    return QStringLiteral("opened ") + settings_ +
           (device.isEmpty() ? QString() : QLatin1Char(' ') + device);
}

void TraceLine::writeByte(char direction, int byte) {
    write(QStringLiteral("%1 %2 %3")
              .arg(QLatin1Char(direction))
              .arg(byte, 2, 16, QLatin1Char('0'))
              .arg(byte, 3));
}

// Each line goes out whole at once: what a trace is for is the moment the
// program hangs or is killed.
void TraceLine::write(const QString& what) {
    if (!writeFailure_.isEmpty()) {
        return;
    }
    const double ms = double(sinceOpened_.nsecsElapsed()) / 1e6;
    const QByteArray line =
        QStringLiteral("%1 ").arg(ms, 10, 'f', 3).toUtf8() + what.toUtf8() + '\n';
    errno = 0;
    if (out_->write(line) != line.size()) {
        // A full disk, a file size limit: the system's own words, which the
        // device's text can lose ("Unknown error").
        writeFailure_ = errno != 0 ? qt_error_string(errno) : out_->errorString();
        if (writeFailure_.isEmpty()) {
            writeFailure_ = qt_error_string(EIO);
        }
    }
}

std::optional<TraceRefused> traceLineTo(const QString& fileName) {
    auto file = std::make_unique<QFile>();
    if (auto refused = openForTrace(fileName, *file)) {
        return refused;
    }
    // installLine hands back the line now behind the routines, leaving a
    // fresh real one in its place until the trace takes over.
    std::unique_ptr<Line> traced = installLine(nullptr);
    auto trace = std::make_unique<TraceLine>(std::move(traced), std::move(file));
    installedTrace() = trace.get();
    installLine(std::move(trace));
    tracedName() = fileName;
    return std::nullopt;
}

QString traceFileName() {
    return tracedName();
}

QString traceWriteFailure() {
    TraceLine* trace = installedTrace();
    return trace ? trace->writeFailure() : QString();
}

}  // namespace nubik
