// The trace's file on Windows, where a name holds no FIFO or device node
// that opening it could wait on or act upon: Qt opens and empties it.

#include "trace_file.h"

namespace nubik {

std::optional<TraceRefused> openForTrace(const QString& fileName, QFile& file) {
    file.setFileName(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        TraceRefused r;
        r.systemReason = file.errorString();
        return r;
    }
    return std::nullopt;
}

}  // namespace nubik
