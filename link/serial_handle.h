#pragma once

// One serial port as this operating system opens it: what the line above
// it (serial_line.cpp, the same on every system) asks of a device. A
// handle knows nothing of commands, attempts or failures' facts; it opens,
// moves bytes and says when the device is gone. Each system brings one:
// serial_handle_unix.cpp on Qt's serial port, serial_handle_win.cpp on the
// Win32 communications API; CMake builds the one of the system at hand.

#include "line_state.h"
#include "port_settings.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace nubik {

class SerialHandle {
  public:
    // How a routine on an open port ended. Lost: the device went away;
    // the port is still open until the line closes it.
    enum class Outcome { Done, TimedOut, Lost };

    // Why a device was not opened: a kind for the operator and the
    // system's own words; for a device in use, the holder's process where
    // the handle itself can tell (0: ask the port system).
    struct Refusal {
        FailureKind kind = FailureKind::Other;
        QString reason;
        qint64 holderPid = 0;
    };

    virtual ~SerialHandle() = default;

    // A name this system can never open, judged before it is resolved;
    // nothing when it may be tried.
    virtual std::optional<Refusal> refuseName(const QString& name) const {
        Q_UNUSED(name);
        return std::nullopt;
    }

    // Opens the device (a name resolved by the port system) and sets it
    // up; nothing on success. What an earlier session left in its buffers
    // and among its receive errors is dropped.
    virtual std::optional<Refusal> open(const QString& device, const PortSettings& settings) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // Returns once the system has the byte. TimedOut: the line took
    // nothing within the time the send may take.
    virtual Outcome send(quint8 byte, int timeoutMs) = 0;
    // TimedOut: nothing arrived within timeoutMs.
    virtual Outcome read(quint8& byte, int timeoutMs) = 0;
    // Done: a byte is waiting (received, and not read yet); TimedOut: none
    // came within withinMs.
    virtual Outcome waitForInput(int withinMs) = 0;
    virtual Outcome discardInput() = 0;
    // What the UART flagged since the last call or the open; none where
    // the driver cannot tell.
    virtual Outcome takeReceiveErrors(ReceiveErrors& flagged) = 0;

    // The system's words for the loss last reported.
    virtual QString lossReason() const = 0;

    // onLost runs from the event loop when the device goes away while no
    // routine runs. A system that cannot watch an idle port leaves it to
    // the next routine to find the loss.
    virtual void watchForLoss(std::function<void()> onLost) { Q_UNUSED(onLost); }
};

// The system's own handle.
std::unique_ptr<SerialHandle> makeSerialHandle();

// The few reasons the line words itself, in this system's own words.
enum class SystemReason { InvalidArgument, NoSuchDevice };
QString systemWords(SystemReason reason);

}  // namespace nubik
