#include "standard_descriptors.h"

#include <cerrno>
#include <cstdio>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace session {

bool fillStandardDescriptors() {
#if defined(__unix__) || defined(__APPLE__)
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open() takes the lowest free number, fd itself as the lower ones
        // are open by now; dup2 only makes sure.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) {
            return false;
        }
        if (opened != fd) {
            const bool moved = ::dup2(opened, fd) == fd;
            ::close(opened);
            if (!moved) {
                return false;
            }
        }
    }
#endif
    return true;
}

int writeStandardOutput(const char* text, std::size_t size) {
    errno = 0;
    const bool written = std::fwrite(text, 1, size, stdout) == size;
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

}  // namespace session
