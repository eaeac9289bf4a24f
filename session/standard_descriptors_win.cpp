#include "standard_descriptors.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace session {

namespace {

bool hasHandle(int fd) {
    return ::_get_osfhandle(fd) != -1 && ::_get_osfhandle(fd) != -2;
}

}  // namespace

bool fillStandardDescriptors() {
    // A window program (qx736.exe, qx736-view.exe) has no standard handles
    // of its own unless they were redirected: started from cmd, its --help
    // and its diagnostics go to the console of cmd, started from Explorer
    // or the Start menu, where there is none, to NUL.
    bool console = false;
    if (!hasHandle(0) || !hasHandle(1) || !hasHandle(2)) {
        console = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    }
    for (int fd = 0; fd <= 2; ++fd) {
        // -2 is the C runtime's word for a handle the program was not given.
        if (hasHandle(fd)) {
            continue;
        }
        const char* device = !console ? "NUL" : fd == 0 ? "CONIN$" : "CONOUT$";
        const int opened = ::_open(device, fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened < 0) {
            return false;
        }
        if (opened != fd) {
            const bool moved = ::_dup2(opened, fd) == 0;
            ::_close(opened);
            if (!moved) {
                return false;
            }
        }
    }
    ::_setmode(1, _O_BINARY);
    return true;
}

// _isatty() says yes for any character device, NUL too; only a console
// has a console mode.
bool isTerminal(int fd) {
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &mode) != 0;
}

int terminalColumns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return GetConsoleScreenBufferInfo(handle, &info)
               ? int(info.srWindow.Right - info.srWindow.Left + 1)
               : 0;
}

}  // namespace session
