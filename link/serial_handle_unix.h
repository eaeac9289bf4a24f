#pragma once

// What the handle on a Unix tty asks of the tty's driver beyond the port
// itself, through the open descriptor: the real driver's answers, which a
// test overrides where only real hardware would show them (a USB adapter's
// low-latency flag, a UART's error counters).

#include "line_state.h"
#include "serial_handle.h"

#include <memory>
#include <optional>

namespace nubik {

class TtyDriver {
  public:
    virtual ~TtyDriver() = default;

    // Takes an advisory exclusive lock on an open device without waiting:
    // a second opener is refused whatever name it used, root too. 0, or the
    // system's error number.
    virtual int lockExclusive(int fd);

    // The serial driver's flags of an open port (ASYNC_*), or nothing when
    // the device has none (a pseudo-terminal says ENOTTY).
    virtual std::optional<int> serialFlags(int fd);
    // Sets them; false when the driver refuses.
    virtual bool setSerialFlags(int fd, int flags);

    // The receive errors the driver of an open port has counted since it
    // took the device on (not since this program opened it), or nothing
    // when it keeps no such counts (a pseudo-terminal). Counts wrap around.
    virtual std::optional<ReceiveErrors> receiveErrorCounts(int fd);
};

// A handle on Qt's serial port that asks `driver` (the real one when none
// is given).
std::unique_ptr<SerialHandle> makeTtyHandle(std::unique_ptr<TtyDriver> driver = nullptr);

}  // namespace nubik
