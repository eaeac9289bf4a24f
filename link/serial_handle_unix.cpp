// The handle on Linux: Qt's serial port, with the tty's own calls where the
// port would wait, spin or hide something: the exclusive lock, low latency,
// the driver's error counters, a byte handed straight to the system, and a
// hang-up noticed while the event loop runs.

#include "serial_handle_unix.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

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

using Outcome = SerialHandle::Outcome;

class TtyHandle final : public SerialHandle {
  public:
    explicit TtyHandle(std::unique_ptr<TtyDriver> driver)
        : driver_(std::move(driver)), hangupWatch_([this] { return onPortReadable(); }) {
        // A device that goes away while the line sits idle makes the port
        // report an error on every turn of the event loop, and its read
        // notifier fires without end: the line is closed on the first one.
        QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                         [this](QSerialPort::SerialPortError e) { onPortError(e); });
    }
    ~TtyHandle() override { close(); }
    TtyHandle(const TtyHandle&) = delete;
    TtyHandle& operator=(const TtyHandle&) = delete;

    // A name, or a part of it, longer than the file system takes. Only the
    // name itself tells: resolving such a name hands it back as it is, and
    // the serial port's lock file, named after it, then fails as if another
    // program held the device.
    std::optional<Refusal> refuseName(const QString& name) const override {
        struct stat st {};
        if (::stat(QFile::encodeName(name).constData(), &st) != 0 && errno == ENAMETOOLONG) {
            return Refusal{FailureKind::Other, qt_error_string(ENAMETOOLONG)};
        }
        return std::nullopt;
    }

    std::optional<Refusal> open(const QString& device, const PortSettings& settings) override {
        close();
        port_.setPortName(device);
        opening_ = true;
        const bool opened = port_.open(QIODevice::ReadWrite);
        opening_ = false;
        if (!opened) {
            const FailureKind kind = kindOfOpenError(port_.error(), port_.errorString());
            // The port words a held lock file as a permission error; the
            // system's own word for it is plainer.
            return Refusal{
                kind, kind == FailureKind::Busy ? qt_error_string(EBUSY) : port_.errorString()};
        }
        // The lock file only keeps out programs that look for it, and the
        // kernel's exclusive open does not keep out root.
        if (driver_->lockExclusive(fd()) != 0) {
            port_.close();
            return Refusal{FailureKind::Busy, qt_error_string(EBUSY)};
        }
        opening_ = true;
        const bool configured =
            port_.setBaudRate(settings.baud) &&
            port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) &&
            port_.setParity(toQtParity(settings.parity)) &&
            port_.setStopBits(toQtStopBits(settings.stopTenths)) &&
            port_.setFlowControl(QSerialPort::NoFlowControl);
        opening_ = false;
        if (!configured) {
            const QString reason = port_.errorString();
            port_.close();
            return Refusal{FailureKind::Other, reason};
        }
        requestLowLatency();
        // Whatever a previous session left in the buffers is not ours to read,
        // and nor are the errors the driver counted before now.
        port_.clear();
        errorBase_ = driver_->receiveErrorCounts(fd());
        device_ = device;
        ++generation_;
        watchForHangup();
        return std::nullopt;
    }

    bool isOpen() const override { return port_.isOpen(); }

    void close() override {
        if (!port_.isOpen()) {
            return;
        }
        if (restoreFlags_) {
            driver_->setSerialFlags(fd(), *restoreFlags_);
            restoreFlags_.reset();
        }
        port_.close();
    }

    Outcome send(quint8 byte, int timeoutMs) override {
        const char c = static_cast<char>(byte);
        if (const std::optional<Outcome> handed = handOver(c)) {
            return *handed;
        }
        if (port_.write(&c, 1) != 1) {
            return Outcome::Lost;
        }
        // write() only queues; the byte counts as sent once the system has it.
        // flush() hands it over at once when the line can take it, without
        // first polling for that.
        port_.flush();
        while (port_.isOpen() && port_.bytesToWrite() > 0) {
            if (!port_.waitForBytesWritten(timeoutMs)) {
                return timedOutOrLost();
            }
        }
        return Outcome::Done;
    }

    Outcome read(quint8& byte, int timeoutMs) override {
        if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(timeoutMs)) {
            return timedOutOrLost();
        }
        char c = 0;
        if (port_.read(&c, 1) != 1) {
            // Ready but nothing to read: the far end hung up.
            return Outcome::Lost;
        }
        byte = static_cast<quint8>(c);
        return Outcome::Done;
    }

    Outcome discardInput() override {
        return port_.clear(QSerialPort::Input) ? Outcome::Done : Outcome::Lost;
    }

    // The port sees what the system has received only when it reads, which
    // during a read-out is only inside read(): the system is asked, once.
    // The port's own wait would do the same, but also record a time-out as
    // an error and clear it again, two signals and a translated text a call,
    // and a read-out asks before every request.
    Outcome waitForInput(int withinMs) override {
        if (port_.bytesAvailable() > 0) {
            return Outcome::Done;
        }
        pollfd p{fd(), POLLIN, 0};
        const QDeadlineTimer deadline(withinMs);
        int polled = 0;
        do {
            polled = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
        } while (polled < 0 && errno == EINTR);
        if (polled == 0) {
            return Outcome::TimedOut;
        }
        if (polled > 0 && !(p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            return Outcome::Done;
        }
        // A hang-up or an error: the port's read below takes what came
        // before it, or finds the end.
        if (!port_.waitForReadyRead(withinMs)) {
            return timedOutOrLost();
        }
        return port_.bytesAvailable() > 0 ? Outcome::Done : Outcome::TimedOut;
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
    Outcome takeReceiveErrors(ReceiveErrors& flagged) override {
        if (!errorBase_) {
            return Outcome::Done;
        }
        const auto now = driver_->receiveErrorCounts(fd());
        if (now) {
            flagged = *now - *errorBase_;
            errorBase_ = now;
        }
        return Outcome::Done;
    }

    // A vanished node says more than the error of a read that met the end
    // of a hung-up device.
    QString lossReason() const override {
        return QFileInfo::exists(device_) ? qt_error_string(EIO) : qt_error_string(ENOENT);
    }

    void watchForLoss(std::function<void()> onLost) override { onLost_ = std::move(onLost); }

  private:
    int fd() const { return static_cast<int>(port_.handle()); }

    // USB adapters hold received bytes back for a latency timer unless the
    // port asks for low latency, and the logger answers every request with
    // a single byte. A device without such flags (a pseudo-terminal) is
    // used as it is.
    void requestLowLatency() {
        restoreFlags_.reset();
        const auto flags = driver_->serialFlags(fd());
        if (flags && !(*flags & ASYNC_LOW_LATENCY) &&
            driver_->setSerialFlags(fd(), *flags | ASYNC_LOW_LATENCY)) {
            restoreFlags_ = *flags;
        }
    }

    // Straight to the system, where it takes the byte at once. Through the
    // port's write() the byte waits in the port's buffer, and the port turns
    // its write notifier on for it and off again at the next turn of the
    // event loop, each change waking the event loop: three system calls and
    // two changes to its poll set for every byte of a read-out. Nothing
    // where the port's own path is to send it: bytes of its own still
    // queued, or the system's buffer full. Mark and space parity are the
    // tty's own (CMSPAR), so every byte may take this way.
    std::optional<Outcome> handOver(char c) {
        if (port_.bytesToWrite() > 0) {
            return std::nullopt;
        }
        for (;;) {
            const ssize_t n = ::write(fd(), &c, 1);
            if (n == 1) {
                return Outcome::Done;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
                return std::nullopt;
            }
            return Outcome::Lost;  // EIO and the like: the device went away
        }
    }

    // The port's own read notifier only reports a hang-up as an error, and
    // only as long as its reads fail with one; a read that simply meets the
    // end makes it fire without a word. Each time it fires, before the port
    // reads, the handle looks for a hang-up itself. It fires only when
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
        pollfd p{fd(), POLLIN, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            postLoss();
            return true;
        }
        return false;
    }

    // The error comes from inside the port's own notifier, which closing
    // the port would delete under its feet, so the line is closed right
    // after. A routine that meets the error reports the loss itself.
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

    // Bound to the port, which dies with the handle; and a loss posted for
    // an earlier opening spares the device open now.
    void postLoss() {
        if (lossPosted_ || !port_.isOpen()) {
            return;
        }
        lossPosted_ = true;
        QTimer::singleShot(0, &port_, [this, generation = generation_] {
            lossPosted_ = false;
            if (generation == generation_ && port_.isOpen() && onLost_) {
                onLost_();
            }
        });
    }

    // A time-out is ordinary; anything else means the device is gone.
    Outcome timedOutOrLost() {
        if (port_.error() == QSerialPort::TimeoutError) {
            port_.clearError();
            return Outcome::TimedOut;
        }
        return Outcome::Lost;
    }

    std::unique_ptr<TtyDriver> driver_;
    QSerialPort port_;
    ActivationFilter hangupWatch_;
    std::function<void()> onLost_;

    QString device_;                   // the device node now open
    std::optional<int> restoreFlags_;  // the driver's flags before low latency was asked
    // The driver's receive error counts at the last look; none: it keeps none.
    std::optional<ReceiveErrors> errorBase_;
    bool opening_ = false;     // errors now are the open's, not a lost device
    bool lossPosted_ = false;  // an error has been seen; the line closes next turn
    quint64 generation_ = 0;   // counts the opens, so a late close spares a fresh one
};

}  // namespace

int TtyDriver::lockExclusive(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

std::optional<int> TtyDriver::serialFlags(int fd) {
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return std::nullopt;
    }
    return serial.flags;
}

bool TtyDriver::setSerialFlags(int fd, int flags) {
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return false;
    }
    serial.flags = flags;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

// The kernel's error counters of a serial port (TIOCGICOUNT), kept by the
// 8250 driver, the USB serial drivers and most others; a pseudo-terminal
// has none and says EINVAL.
std::optional<ReceiveErrors> TtyDriver::receiveErrorCounts(int fd) {
    serial_icounter_struct counts{};
    if (::ioctl(fd, TIOCGICOUNT, &counts) != 0) {
        return std::nullopt;
    }
    ReceiveErrors e;
    e.breaks = static_cast<quint32>(counts.brk);
    e.framing = static_cast<quint32>(counts.frame);
    e.parity = static_cast<quint32>(counts.parity);
    e.overrun = static_cast<quint32>(counts.overrun);
    e.bufferOverrun = static_cast<quint32>(counts.buf_overrun);
    return e;
}

std::unique_ptr<SerialHandle> makeTtyHandle(std::unique_ptr<TtyDriver> driver) {
    return std::make_unique<TtyHandle>(driver ? std::move(driver) : std::make_unique<TtyDriver>());
}

std::unique_ptr<SerialHandle> makeSerialHandle() {
    return makeTtyHandle();
}

QString systemWords(SystemReason reason) {
    switch (reason) {
        case SystemReason::InvalidArgument:
            return qt_error_string(EINVAL);
        case SystemReason::NoSuchDevice:
            return qt_error_string(ENOENT);
    }
    return {};
}

}  // namespace nubik
