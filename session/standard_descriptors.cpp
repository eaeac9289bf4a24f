/*
 * Writes and flushes in one call, so that a failure held back by buffering shows too.
 */
#include "standard_descriptors.h"

#include <cerrno>
#include <cstdio>

namespace session {

int writeStandardOutput(const char* text, std::size_t size) {
    // Cleared so that an older error is not returned below.
    errno = 0;
    const bool written = std::fwrite(text, 1, size, stdout) == size;
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

}  // namespace session
