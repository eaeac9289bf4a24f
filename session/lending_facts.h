#pragma once

// What asking for a window's port and offering it can come to, as facts:
// messages/ words them. Apart from port_lending.h, which needs Qt Network,
// so that the wording does not.

namespace session {

enum class LendAnswer {
    NoWindow,    // no window of this user listens for the device
    NoFolder,    // this user has no runtime folder: nothing can be asked
    Lent,        // the window closed the line
    WindowBusy,  // the window is in a transfer or a read-out, or did not answer in time
    Stopped,     // a stop signal ended the wait for the window's answer
};

// Why a window does not offer its port.
enum class ListenProblem {
    None,
    NoFolder,     // no runtime folder of this user's own
    OtherWindow,  // another window already offers the device
    Socket,       // the socket could not be made; the system's reason comes with it
};

}  // namespace session
