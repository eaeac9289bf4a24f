#include "pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace qxsim {

std::optional<Pty::Failure> Pty::open() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        return Failure{"cannot open a pseudo-terminal", "", errno};
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    const char* name = ptsname(master_);
    if (name == nullptr) {
        return Failure{"cannot name the pseudo-terminal", "", errno};
    }
    slavePath_ = name;

    // Held open for the whole run: with no slave open at all, Linux keeps
    // the master in hangup (poll reports POLLHUP, read fails with EIO).
    // Raw mode before the console opens it, or the line discipline would
    // echo the console's bytes back as if they were answers.
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
        return Failure{"cannot open ", slavePath_, errno};
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) {
        return Failure{"cannot set raw mode on ", slavePath_, errno};
    }
    return std::nullopt;
}

void Pty::close() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
}

int Pty::unreadByConsole() const {
    int count = 0;
    return ioctl(slave_, FIONREAD, &count) == 0 ? count : 0;
}

}  // namespace qxsim
