#pragma once

// The system's words for a Windows error code, in the system's language,
// without the line break and the period Windows ends them with: what the
// line and the data file's check on Windows hand on as the reason, inside
// a sentence of ours.

#include <QString>

namespace nubik {

QString windowsMessage(unsigned long code);

}  // namespace nubik
