#include "console_text.h"

#include <cerrno>

#include <io.h>
#include <windows.h>

namespace session {

int printText(std::FILE* stream, const QString& text) {
    std::fflush(stream);
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const std::wstring wide = text.toStdWString();
        const wchar_t* rest = wide.c_str();
        DWORD left = static_cast<DWORD>(wide.size());
        while (left > 0) {
            DWORD written = 0;
            if (!WriteConsoleW(handle, rest, left, &written, nullptr) || written == 0) {
                return EIO;
            }
            rest += written;
            left -= written;
        }
        return 0;
    }
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()),
                                     stream) == static_cast<std::size_t>(bytes.size());
    if (std::fflush(stream) == 0 && written && !std::ferror(stream)) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

}  // namespace session
