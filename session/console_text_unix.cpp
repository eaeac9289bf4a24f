/*
 * Writes text as UTF-8, standard output through writeStandardOutput and other streams through
 * stdio.
 */
#include "console_text.h"

#include "standard_descriptors.h"

#include <cerrno>

namespace session {

int printText(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (stream == stdout) {
        return writeStandardOutput(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    // Cleared so that an older error is not reported; a failure that leaves it 0 becomes EIO.
    errno = 0;
    const bool written = std::fputs(bytes.constData(), stream) >= 0;
    if (std::fflush(stream) == 0 && written) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

}  // namespace session
