#include "pty.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace qxsim {

std::optional<Pty::Failure> Pty::open() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        return Failure{"kann kein Pseudo-Terminal öffnen", "", errno};
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    const char* name = ptsname(master_);
    if (name == nullptr) {
        return Failure{"kann das Pseudo-Terminal nicht benennen", "", errno};
    }
    slavePath_ = name;

    // Held open for the whole run: with no slave open at all, Linux keeps
    // the master in hangup (poll reports POLLHUP, read fails with EIO).
    // Raw mode before the console opens it, or the line discipline would
    // echo the console's bytes back as if they were answers.
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
        return Failure{"kann nicht öffnen: ", slavePath_, errno};
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) {
        return Failure{"kann den Rohmodus nicht setzen: ", slavePath_, errno};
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

Cable::Cable(std::string linkPath, std::optional<std::chrono::milliseconds> replugAfter)
    : linkPath_(std::move(linkPath)), replugAfter_(replugAfter) {}

Cable::~Cable() {
    pty_.close();
    removeLink();
}

std::optional<Pty::Failure> Cable::plugIn() {
    if (auto failed = pty_.open()) {
        return failed;
    }
    return linkPath_.empty() ? std::nullopt : makeLink();
}

void Cable::pullOut() {
    // The link first: a console that sees the hangup and opens the link
    // again must not find the old device behind it.
    removeLink();
    pty_.close();
    if (replugAfter_) {
        replugAt_ = Clock::now() + *replugAfter_;
    }
}

bool Cable::replugIfDue(Clock::time_point now, std::optional<Pty::Failure>& failed) {
    if (!replugAt_ || now < *replugAt_) {
        return false;
    }
    replugAt_.reset();
    failed = plugIn();
    return true;
}

// An existing symbolic link is replaced, as one left behind by an earlier
// run; anything else at the path is not ours to touch. The new link is made
// beside it and renamed over it, so that the path never names nothing while
// an old link is being replaced.
std::optional<Pty::Failure> Cable::makeLink() {
    struct stat st {};
    if (lstat(linkPath_.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            return Pty::Failure{"ersetzt nur einen symbolischen Link, nicht: ", linkPath_, EEXIST};
        }
    } else if (errno != ENOENT) {
        return Pty::Failure{"kann nicht prüfen: ", linkPath_, errno};
    }
    const std::string temporary = linkPath_ + ".new";
    unlink(temporary.c_str());
    if (symlink(pty_.slavePath().c_str(), temporary.c_str()) != 0) {
        return Pty::Failure{"kann den Link nicht anlegen: ", linkPath_, errno};
    }
    if (rename(temporary.c_str(), linkPath_.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return Pty::Failure{"kann den Link nicht anlegen: ", linkPath_, error};
    }
    linkedTo_ = pty_.slavePath();
    return std::nullopt;
}

// Only a link that still points to our device is ours to remove.
void Cable::removeLink() {
    if (linkedTo_.empty()) {
        return;
    }
    char target[PATH_MAX];
    const ssize_t n = readlink(linkPath_.c_str(), target, sizeof target);
    if (n >= 0 && linkedTo_.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) {
        unlink(linkPath_.c_str());
    }
    linkedTo_.clear();
}

int Pty::unreadByConsole() const {
    int count = 0;
    return ioctl(slave_, FIONREAD, &count) == 0 ? count : 0;
}

}  // namespace qxsim
