#include "serial_line.h"

#include "port_system.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

namespace nubik {

namespace {

QSerialPort::Parity toQtParity(char p) {
    switch (p) {
        case 'E':
            return QSerialPort::EvenParity;
        case 'O':
            return QSerialPort::OddParity;
        case 'M':
            return QSerialPort::MarkParity;
        case 'S':
            return QSerialPort::SpaceParity;
        default:
            return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits toQtStopBits(int tenths) {
    switch (tenths) {
        case 15:
            return QSerialPort::OneAndHalfStop;
        case 20:
            return QSerialPort::TwoStop;
        default:
            return QSerialPort::OneStop;
    }
}

// What a failed open means for the operator. The serial port reports a lock
// file held by another program, and EBUSY from a device opened exclusively,
// as permission errors; both mean that the device is in use.
FailureKind kindOfOpenError(QSerialPort::SerialPortError error, const QString& text) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return FailureKind::NotFound;
        case QSerialPort::PermissionError:
            if (text == qt_error_string(EACCES) || text == qt_error_string(EPERM)) {
                return FailureKind::PermissionDenied;
            }
            if (text == QSerialPort::tr("Permission error while creating lock file")) {
                return FailureKind::Other;
            }
            return FailureKind::Busy;
        default:
            return FailureKind::Other;
    }
}

// A name, or a part of it, longer than the file system takes. Only the name
// itself tells: resolving such a name hands it back as it is, and the serial
// port's lock file, named after it, then fails as if another program held
// the device.
bool nameTooLong(const QString& name) {
#ifdef Q_OS_UNIX
    struct stat st {};
    return ::stat(QFile::encodeName(name).constData(), &st) != 0 && errno == ENAMETOOLONG;
#else
    Q_UNUSED(name);
    return false;
#endif
}

// Whether this user may remove the file: write access to its folder, and in
// a sticky folder the file or the folder must be the user's own.
bool mayRemove(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat f {};
    struct stat d {};
    if (::lstat(file.constData(), &f) != 0 || ::stat(folder.constData(), &d) != 0 ||
        ::access(folder.constData(), W_OK | X_OK) != 0) {
        return false;
    }
    const uid_t self = ::geteuid();
    return self == 0 || (d.st_mode & S_ISVTX) == 0 || f.st_uid == self || d.st_uid == self;
#else
    Q_UNUSED(path);
    return false;
#endif
}

// Hands each activation of the socket notifier it is installed on to a
// function first, which may keep it from the notifier by returning true.
class ActivationFilter final : public QObject {
  public:
    explicit ActivationFilter(std::function<bool()> onActivated)
        : onActivated_(std::move(onActivated)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::SockAct && onActivated_();
    }

  private:
    std::function<bool()> onActivated_;
};

class SerialLine final : public Line {
  public:
    explicit SerialLine(std::unique_ptr<PortSystem> system)
        : system_(std::move(system)), hangupWatch_([this] { return onPortReadable(); }) {
        // A device that goes away while the line sits idle makes the port
        // report an error on every turn of the event loop, and its read
        // notifier fires without end: the line is closed on the first one.
        QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                         [this](QSerialPort::SerialPortError e) { onPortError(e); });
    }
    ~SerialLine() override { closePort(); }
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    qint16 open(const std::string& settings) override {
        closePort();
        released_ = false;
        // A new owner of the line: whatever attempt an earlier command used
        // up is not this one's.
        attemptMade_ = false;
        failure_ = LineFailure{};
        failure_.settings = QString::fromLatin1(settings.c_str());
        settings_ = parseSettings(settings);
        if (!settings_) {
            failure_.kind = FailureKind::InvalidSettings;
            failure_.reason = qt_error_string(EINVAL);
            return 0;
        }
        deviceName_ = deviceForPort(settings_->port);
        return openPort() ? 1 : 0;
    }

    // After this nothing opens the line again until the next open().
    void close() override {
        released_ = true;
        closePort();
    }

    void setTimeout(int milliseconds) override { timeoutMs_ = milliseconds < 0 ? 0 : milliseconds; }

    // Nothing here measures time by the library's timer; TIMEINIT is kept for its callers.
    void initTimer() override {}

    void pause(double milliseconds) override {
        if (milliseconds > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
        }
    }

    void send(quint8 byte) override {
        if (!ready()) {
            return;
        }
        const char c = static_cast<char>(byte);
        if (handOver(c)) {
            return;
        }
        if (port_.write(&c, 1) != 1) {
            lose();
            return;
        }
        // write() only queues; the byte counts as sent once the system has it.
        // flush() hands it over at once when the line can take it, without
        // first polling for that.
        port_.flush();
        while (port_.isOpen() && port_.bytesToWrite() > 0) {
            if (!port_.waitForBytesWritten(writeTimeoutMs())) {
                loseUnlessTimedOut();
                return;
            }
        }
    }

    int read() override {
        if (!ready()) {
            return -1;
        }
        if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(timeoutMs_)) {
            loseUnlessTimedOut();
            return -1;
        }
        char c = 0;
        if (port_.read(&c, 1) != 1) {
            // Ready but nothing to read: the far end hung up.
            lose();
            return -1;
        }
        return static_cast<unsigned char>(c);
    }

    void discardInput() override {
        if (ready() && !port_.clear(QSerialPort::Input)) {
            lose();
        }
    }

    // The port sees what the system has received only when it reads, which
    // during a read-out is only inside read(): the system is asked, once.
    // The port's own wait would do the same, but also record a time-out as
    // an error and clear it again, two signals and a translated text a call,
    // and a read-out asks before every request.
    bool inputWaiting(int withinMs) override {
        if (!ready()) {
            return false;
        }
        if (port_.bytesAvailable() > 0) {
            return true;
        }
#ifdef Q_OS_UNIX
        pollfd p{static_cast<int>(port_.handle()), POLLIN, 0};
        const QDeadlineTimer deadline(withinMs);
        int polled = 0;
        do {
            polled = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
        } while (polled < 0 && errno == EINTR);
        if (polled == 0) {
            return false;
        }
        if (polled > 0 && !(p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            return true;
        }
        // A hang-up or an error: the port's read below takes what came
        // before it, or finds the end and closes the line.
#endif
        if (!port_.waitForReadyRead(withinMs)) {
            loseUnlessTimedOut();
            return false;
        }
        return port_.bytesAvailable() > 0;
    }

    // Why counters and not marking: the tty can mark a flagged byte in the
    // stream itself (PARMRK: 0xFF 0x00 before it, and a real 0xFF doubled),
    // but then every byte read has to be unescaped below the port, whose own
    // buffer knows nothing of it, and an overrun, in the UART or in the
    // driver's buffer, loses bytes instead of marking one, so two of the
    // five errors would go unseen. The driver's counters count all five and
    // leave the bytes as they are, at one system call a look. A driver
    // counts an error as it receives the byte, before it hands the byte to
    // the tty: once a byte has been read here, its error is counted. So
    // the counts taken right after an answer is read cover that answer. A
    // break is counted and handed on as a 0 byte, which the raw tty passes
    // on as it is (no BRKINT, no IGNBRK): the 0 read is the byte the break
    // flagged.
    ReceiveErrors takeReceiveErrors() override {
        if (!port_.isOpen() || !errorBase_) {
            return {};
        }
        const auto now = system_->receiveErrorCounts(static_cast<int>(port_.handle()));
        if (!now) {
            return {};
        }
        const ReceiveErrors since = *now - *errorBase_;
        errorBase_ = now;
        return since;
    }

    QString errorString() const override {
        if (failure_.kind == FailureKind::None) {
            return {};
        }
        const QString& subject =
            failure_.kind == FailureKind::InvalidSettings ? failure_.settings : failure_.device;
        return subject + QStringLiteral(": ") + failure_.reason;
    }

    LineState state() const override {
        return {port_.isOpen(), failure_};
    }

  private:
    // The way into every routine that needs the device. While the line is
    // not open, whether it never opened or was lost, the first such routine
    // of a command opens it again with the same settings; the rest of that
    // command is not tried again, so a transfer's eleven bytes or a whole
    // read-out cost one attempt. The next command, once control has been
    // back in the event loop, tries afresh: a device plugged back in is used
    // at the first click.
    bool ready() {
        if (port_.isOpen()) {
            return true;
        }
        if (!settings_ || released_ || attemptMade_) {
            return false;
        }
        holdAttemptsUntilIdle();
        return openPort();
    }

    void holdAttemptsUntilIdle() {
        if (attemptMade_) {
            return;
        }
        attemptMade_ = true;
        if (QCoreApplication::instance()) {
            QTimer::singleShot(0, &port_, [this] { attemptMade_ = false; });
        }
    }

    bool openPort() {
        LineFailure fresh;
        fresh.settings = failure_.settings;
        fresh.device = deviceName_;
        fresh.source = settings_ ? deviceSourceForPort(settings_->port) : DeviceSource::System;
        failure_ = fresh;
        // An empty name is what the system calls a missing file.
        if (deviceName_.isEmpty()) {
            return fail(FailureKind::NotFound, qt_error_string(ENOENT), deviceName_);
        }
        if (nameTooLong(deviceName_)) {
            return fail(FailureKind::Other, qt_error_string(ENAMETOOLONG), deviceName_);
        }
        const QString device = system_->resolve(deviceName_);
        if (device.isEmpty()) {
            return fail(FailureKind::NotFound, qt_error_string(ENOENT), device);
        }
        // Not even opened: bytes for the logger would go to the operator's
        // terminal, or a new pseudo-terminal would be made.
        if (const Terminal terminal = system_->terminalOf(device); terminal != Terminal::None) {
            failure_.device = device;
            failure_.terminal = terminal;
            return fail(FailureKind::NotAPort, QStringLiteral("a terminal, not a serial line"),
                        device);
        }
        port_.setPortName(device);
        opening_ = true;
        const bool opened = port_.open(QIODevice::ReadWrite);
        opening_ = false;
        if (!opened) {
            const FailureKind kind = kindOfOpenError(port_.error(), port_.errorString());
            // The port words a held lock file as a permission error; the
            // system's own word for it is plainer.
            return fail(kind,
                        kind == FailureKind::Busy ? qt_error_string(EBUSY) : port_.errorString(),
                        device);
        }
        // The lock file only keeps out programs that look for it, and the
        // kernel's exclusive open does not keep out root.
        if (system_->lockExclusive(static_cast<int>(port_.handle())) != 0) {
            port_.close();
            return fail(FailureKind::Busy, qt_error_string(EBUSY), device);
        }
        opening_ = true;
        const bool configured =
            port_.setBaudRate(settings_->baud) &&
            port_.setDataBits(static_cast<QSerialPort::DataBits>(settings_->dataBits)) &&
            port_.setParity(toQtParity(settings_->parity)) &&
            port_.setStopBits(toQtStopBits(settings_->stopTenths)) &&
            port_.setFlowControl(QSerialPort::NoFlowControl);
        opening_ = false;
        if (!configured) {
            const QString reason = port_.errorString();
            port_.close();
            return fail(FailureKind::Other, reason, device);
        }
        requestLowLatency();
        // Whatever a previous session left in the buffers is not ours to read,
        // and nor are the errors the driver counted before now.
        port_.clear();
        errorBase_ = system_->receiveErrorCounts(static_cast<int>(port_.handle()));
        device_ = device;
        ++generation_;
        watchForHangup();
        return true;
    }

    bool fail(FailureKind kind, const QString& reason, const QString& device) {
        failure_.kind = kind;
        failure_.reason = reason;
        if (kind == FailureKind::Busy) {
            failure_.holderPid = system_->lockHolder(device);
            failure_.holderProgram =
                failure_.holderPid > 0 ? system_->programOf(failure_.holderPid) : QString();
            failure_.leftLockFile = system_->leftLockFile(device);
            failure_.mayRemoveLockFile =
                !failure_.leftLockFile.isEmpty() && mayRemove(failure_.leftLockFile);
        } else if (kind == FailureKind::PermissionDenied) {
            failure_.group = system_->group(device);
        } else if (kind == FailureKind::NotFound) {
            failure_.ports = system_->ports();
        }
        return false;
    }

    // USB adapters hold received bytes back for a latency timer unless the
    // port asks for low latency, and the logger answers every request with
    // a single byte. A device without such flags (a pseudo-terminal) is
    // used as it is.
    void requestLowLatency() {
        restoreFlags_.reset();
#ifdef Q_OS_LINUX
        const int fd = static_cast<int>(port_.handle());
        const auto flags = system_->serialFlags(fd);
        if (flags && !(*flags & ASYNC_LOW_LATENCY) &&
            system_->setSerialFlags(fd, *flags | ASYNC_LOW_LATENCY)) {
            restoreFlags_ = *flags;
        }
#endif
    }

    // Straight to the system, where it takes the byte at once. Through the
    // port's write() the byte waits in the port's buffer, and the port turns
    // its write notifier on for it and off again at the next turn of the
    // event loop, each change waking the event loop: three system calls and
    // two changes to its poll set for every byte of a read-out. False where
    // the port's own path is to send it: bytes of its own still queued, the
    // system's buffer full, or parity the port imitates byte by byte.
    bool handOver(char c) {
#if defined(Q_OS_UNIX) && defined(CMSPAR)
        if (port_.bytesToWrite() > 0) {
            return false;
        }
        for (;;) {
            const ssize_t n = ::write(static_cast<int>(port_.handle()), &c, 1);
            if (n == 1) {
                return true;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
                return false;
            }
            lose();  // EIO and the like: the device went away
            return true;
        }
#else
        Q_UNUSED(c);
        return false;
#endif
    }

    // The port's own read notifier only reports a hang-up as an error, and
    // only as long as its reads fail with one; a read that simply meets the
    // end makes it fire without a word. Each time it fires, before the port
    // reads, the line looks for a hang-up itself. It fires only when
    // something arrives while the event loop runs, or the device goes away:
    // not during a read-out, whose bytes are read inside read().
    void watchForHangup() {
        const auto notifiers = port_.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly);
        for (QSocketNotifier* notifier : notifiers) {
            if (notifier->type() == QSocketNotifier::Read) {
                notifier->installEventFilter(&hangupWatch_);
            }
        }
    }

    // True keeps the activation from the port: it would only read the end
    // of the dead device, again at every turn of the event loop. The line is
    // closed right after, not here: closing the port deletes the notifier
    // whose activation this is.
    bool onPortReadable() {
#ifdef Q_OS_UNIX
        pollfd p{static_cast<int>(port_.handle()), POLLIN, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            postLoss();
            return true;
        }
#endif
        return false;
    }

    // The error comes from inside the port's own notifier, which closing
    // the port would delete under its feet, so the line is closed right
    // after. A routine that meets the error closes the line itself first.
    void onPortError(QSerialPort::SerialPortError e) {
        if (opening_ || e == QSerialPort::NoError || e == QSerialPort::TimeoutError ||
            e == QSerialPort::NotOpenError) {
            return;
        }
        // A write the system has no room for is a resource error to the
        // port, as a vanished device is: a full buffer, which the send
        // waits out.
        if (e == QSerialPort::ResourceError && port_.errorString() == qt_error_string(EAGAIN)) {
            return;
        }
        postLoss();
    }

    void postLoss() {
        if (lossPosted_ || !port_.isOpen()) {
            return;
        }
        lossPosted_ = true;
        QTimer::singleShot(0, &port_, [this, generation = generation_] {
            lossPosted_ = false;
            if (generation == generation_) {
                lose();
            }
        });
    }

    // A time-out is ordinary; anything else means the device is gone.
    void loseUnlessTimedOut() {
        if (port_.error() == QSerialPort::TimeoutError) {
            port_.clearError();
            return;
        }
        lose();
    }

    // The device went away (a pty whose far end closed, an adapter pulled
    // out). The line is closed at once, and this command does not reopen it
    // behind its own back: what it has sent so far went to the old device.
    void lose() {
        if (!port_.isOpen()) {
            return;
        }
        // A vanished node says more than the error of a read that met the
        // end of a hung-up device.
        const QString reason =
            QFileInfo::exists(device_) ? qt_error_string(EIO) : qt_error_string(ENOENT);
        closePort();
        failure_.kind = FailureKind::Gone;
        failure_.reason = reason;
        holdAttemptsUntilIdle();
    }

    void closePort() {
        if (!port_.isOpen()) {
            return;
        }
        if (restoreFlags_) {
            system_->setSerialFlags(static_cast<int>(port_.handle()), *restoreFlags_);
            restoreFlags_.reset();
        }
        port_.close();
    }

    int writeTimeoutMs() const {
        return timeoutMs_ > 0 ? timeoutMs_ + 1000 : 1000;
    }

    std::unique_ptr<PortSystem> system_;
    QSerialPort port_;
    ActivationFilter hangupWatch_;
    int timeoutMs_ = 1000;

    std::optional<PortSettings> settings_;  // of the last open(); none when it did not parse
    QString deviceName_;                    // the device as named, resolved at every attempt
    QString device_;                        // the device node now open
    std::optional<int> restoreFlags_;       // the driver's flags before low latency was asked
    // The driver's receive error counts at the last look; none: it keeps none.
    std::optional<ReceiveErrors> errorBase_;
    LineFailure failure_;
    bool released_ = false;     // closed by its owner: nothing reopens it
    bool attemptMade_ = false;  // this command has had its attempt (or lost the line)
    bool opening_ = false;      // errors now are the open's, not a lost device
    bool lossPosted_ = false;   // an error has been seen; the line closes next turn
    quint64 generation_ = 0;    // counts the opens, so a late close spares a fresh one
};

}  // namespace

std::unique_ptr<Line> makeSerialLine(std::unique_ptr<PortSystem> system) {
    return std::make_unique<SerialLine>(system ? std::move(system)
                                               : std::make_unique<HostPortSystem>());
}

}  // namespace nubik
