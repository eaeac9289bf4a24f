#pragma once

// Where a trace is written: opening its file is the one part of the trace
// that differs by system (trace_file_unix.cpp, trace_file_win.cpp).

#include "trace_line.h"

#include <QFile>
#include <QString>

#include <optional>

namespace nubik {

// Opens fileName for the trace into file, created or emptied; nothing on
// success, else why not, and then nothing at the name was emptied.
std::optional<TraceRefused> openForTrace(const QString& fileName, QFile& file);

}  // namespace nubik
