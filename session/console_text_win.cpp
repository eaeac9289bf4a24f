/*
 * Writes wide characters straight to a console and UTF-8 bytes to anything else.
 */
#include "console_text.h"

#include <io.h>
#include <windows.h>

namespace session {

void printText(std::FILE* stream, const QString& text) {
    // Text still buffered in the stream must come out before the direct console write, or the
    // order would change.
    std::fflush(stream);
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which selects the UTF-8 path.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const std::wstring wide = text.toStdWString();
        const wchar_t* rest = wide.c_str();
        DWORD left = static_cast<DWORD>(wide.size());
        while (left > 0) {
            DWORD written = 0;
            // A call may write only part; stopping at zero prevents an endless loop.
            if (!WriteConsoleW(handle, rest, left, &written, nullptr) || written == 0) {
                break;
            }
            rest += written;
            left -= written;
        }
        return;
    }
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

}  // namespace session
