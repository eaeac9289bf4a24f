/*
 * Writes the text as UTF-8 and flushes the stream at once.
 */
#include "console_text.h"

namespace session {

void printText(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

}  // namespace session
