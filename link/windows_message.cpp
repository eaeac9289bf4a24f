/*
 * Fetches the system's text for an error code and trims it, or falls back to a German phrase
 * carrying the number.
 */
#include "windows_message.h"

#include <windows.h>

namespace nubik {

QString windowsMessage(unsigned long code) {
    wchar_t* text = nullptr;
    // Windows allocates the buffer and writes its address into text, hence the cast; LocalFree
    // must release it afterwards.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message;
    if (length > 0 && text) {
        message = QString::fromWCharArray(text, static_cast<int>(length)).trimmed();
        // Windows ends its sentence with a period; ours follows it, with
        // its own.
        while (message.endsWith(QLatin1Char('.'))) {
            message.chop(1);
        }
    }
    if (text) {
        LocalFree(text);
    }
    if (message.isEmpty()) {
        message = QStringLiteral("Windows-Fehler %1").arg(code);
    }
    return message;
}

}  // namespace nubik
