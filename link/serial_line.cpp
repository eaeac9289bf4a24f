// The line behind the routines, the same on every system: what opening
// means (the settings, the device as named, the failure's facts), the
// time-outs, the pause, when a closed or lost line is tried again (once a
// command, afresh after a turn of the event loop), what a loss does, and
// errorString. Below it a SerialHandle (serial_handle.h) moves the bytes:
// serial_handle_unix.cpp on Qt's serial port, serial_handle_win.cpp on
// Win32; what only the system knows of names and holders it asks a
// PortSystem (port_system.h; port_system_unix.cpp, port_system_win.cpp).

#include "serial_line.h"

#include "serial_handle.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <thread>

namespace nubik {

namespace {

class SerialLine final : public Line {
  public:
    SerialLine(std::unique_ptr<PortSystem> system, std::unique_ptr<SerialHandle> handle)
        : system_(std::move(system)), handle_(std::move(handle)) {
        handle_->watchForLoss([this] { lose(); });
    }
    ~SerialLine() override { handle_->close(); }
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    qint16 open(const std::string& settings) override {
        handle_->close();
        released_ = false;
        // A new owner of the line: whatever attempt an earlier command used
        // up is not this one's.
        attemptMade_ = false;
        failure_ = LineFailure{};
        failure_.settings = QString::fromLatin1(settings.c_str());
        settings_ = parseSettings(settings);
        if (!settings_) {
            failure_.kind = FailureKind::InvalidSettings;
            failure_.reason = systemWords(SystemReason::InvalidArgument);
            return 0;
        }
        // One spelling of the name, so that a failure names the port as the
        // system does ("COM3" for "com3" on Windows).
        deviceName_ = canonicalPortName(deviceForPort(settings_->port));
        return openPort() ? 1 : 0;
    }

    // After this nothing opens the line again until the next open().
    void close() override {
        released_ = true;
        handle_->close();
    }

    void setTimeout(int milliseconds) override { timeoutMs_ = milliseconds < 0 ? 0 : milliseconds; }

    // Nothing here measures time by the library's timer; TIMEINIT is kept for its callers.
    void initTimer() override {}

    void pause(double milliseconds) override {
        if (milliseconds > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
        }
    }

    // A byte the line does not take within the time a send may wait is not
    // sent, as on a line whose far end holds it back; the device is still
    // there, and the line stays open.
    void send(quint8 byte) override {
        if (ready()) {
            loseIfGone(handle_->send(byte, writeTimeoutMs()));
        }
    }

    int read() override {
        if (!ready()) {
            return -1;
        }
        quint8 byte = 0;
        const SerialHandle::Outcome outcome = handle_->read(byte, timeoutMs_);
        loseIfGone(outcome);
        return outcome == SerialHandle::Outcome::Done ? byte : -1;
    }

    void discardInput() override {
        if (ready()) {
            loseIfGone(handle_->discardInput());
        }
    }

    bool inputWaiting(int withinMs) override {
        if (!ready()) {
            return false;
        }
        const SerialHandle::Outcome outcome = handle_->waitForInput(withinMs);
        loseIfGone(outcome);
        return outcome == SerialHandle::Outcome::Done;
    }

    // Only while open: a closed line has nothing of its own to report, and
    // is not opened for it.
    ReceiveErrors takeReceiveErrors() override {
        ReceiveErrors flagged;
        if (!handle_->isOpen()) {
            return flagged;
        }
        const SerialHandle::Outcome outcome = handle_->takeReceiveErrors(flagged);
        loseIfGone(outcome);
        return outcome == SerialHandle::Outcome::Done ? flagged : ReceiveErrors{};
    }

    QString errorString() const override {
        if (failure_.kind == FailureKind::None) {
            return {};
        }
        const QString& subject =
            failure_.kind == FailureKind::InvalidSettings ? failure_.settings : failure_.device;
        return subject + QStringLiteral(": ") + failure_.reason;
    }

    LineState state() const override { return {handle_->isOpen(), failure_}; }

  private:
    // The way into every routine that needs the device. While the line is
    // not open, whether it never opened or was lost, the first such routine
    // of a command opens it again with the same settings; the rest of that
    // command is not tried again, so a transfer's eleven bytes or a whole
    // read-out cost one attempt. The next command, once control has been
    // back in the event loop, tries afresh: a device plugged back in is used
    // at the first click.
    bool ready() {
        if (handle_->isOpen()) {
            return true;
        }
        if (!settings_ || released_ || attemptMade_) {
            return false;
        }
        holdAttemptsUntilIdle();
        return openPort();
    }

    // The timer belongs to the line: a line destroyed before the event loop
    // turns takes its timer with it.
    void holdAttemptsUntilIdle() {
        if (attemptMade_) {
            return;
        }
        attemptMade_ = true;
        if (QCoreApplication::instance()) {
            QTimer::singleShot(0, &lifetime_, [this] { attemptMade_ = false; });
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
            return fail(FailureKind::NotFound, systemWords(SystemReason::NoSuchDevice), {});
        }
        if (const auto refused = handle_->refuseName(deviceName_)) {
            return fail(refused->kind, refused->reason, {});
        }
        const QString device = system_->resolve(deviceName_);
        if (device.isEmpty()) {
            return fail(FailureKind::NotFound, systemWords(SystemReason::NoSuchDevice), {});
        }
        // Not even opened: bytes for the logger would go to the operator's
        // terminal, or a new pseudo-terminal would be made.
        if (const Terminal terminal = system_->terminalOf(device); terminal != Terminal::None) {
            failure_.device = device;
            failure_.terminal = terminal;
            return fail(FailureKind::NotAPort, QStringLiteral("a terminal, not a serial line"),
                        device);
        }
        if (const auto refused = handle_->open(device, *settings_)) {
            return fail(refused->kind, refused->reason, device, refused->holderPid);
        }
        return true;
    }

    // The facts the operator's advice needs, for the kinds that have any.
    bool fail(FailureKind kind, const QString& reason, const QString& device,
              qint64 holderPid = 0) {
        failure_.kind = kind;
        failure_.reason = reason;
        if (kind == FailureKind::Busy) {
            failure_.holderPid = holderPid > 0 ? holderPid : system_->lockHolder(device);
            failure_.holderProgram =
                failure_.holderPid > 0 ? system_->programOf(failure_.holderPid) : QString();
            const PortSystem::LeftLock left = system_->leftLock(device);
            failure_.leftLockFile = left.file;
            failure_.mayRemoveLockFile = !left.file.isEmpty() && left.mayRemove;
        } else if (kind == FailureKind::PermissionDenied) {
            failure_.group = system_->group(device);
        } else if (kind == FailureKind::NotFound) {
            failure_.ports = system_->ports();
        }
        return false;
    }

    void loseIfGone(SerialHandle::Outcome outcome) {
        if (outcome == SerialHandle::Outcome::Lost) {
            lose();
        }
    }

    // The device went away (a pty whose far end closed, an adapter pulled
    // out). The line is closed at once, and this command does not reopen it
    // behind its own back: what it has sent so far went to the old device.
    void lose() {
        if (!handle_->isOpen()) {
            return;
        }
        const QString reason = handle_->lossReason();
        handle_->close();
        failure_.kind = FailureKind::Gone;
        failure_.reason = reason;
        holdAttemptsUntilIdle();
    }

    // A byte takes about a millisecond at 9600 baud; a second more than the
    // read's time-out means the line does not take it.
    int writeTimeoutMs() const { return timeoutMs_ > 0 ? timeoutMs_ + 1000 : 1000; }

    std::unique_ptr<PortSystem> system_;
    std::unique_ptr<SerialHandle> handle_;
    QObject lifetime_;  // what the line's own timers are bound to
    int timeoutMs_ = 1000;

    std::optional<PortSettings> settings_;  // of the last open(); none when it did not parse
    QString deviceName_;                    // the device as named, resolved at every attempt
    LineFailure failure_;
    bool released_ = false;     // closed by its owner: nothing reopens it
    bool attemptMade_ = false;  // this command has had its attempt (or lost the line)
};

}  // namespace

std::unique_ptr<Line> makeSerialLine(std::unique_ptr<PortSystem> system,
                                     std::unique_ptr<SerialHandle> handle) {
    return std::make_unique<SerialLine>(system ? std::move(system) : hostPortSystem(),
                                        handle ? std::move(handle) : makeSerialHandle());
}

}  // namespace nubik
