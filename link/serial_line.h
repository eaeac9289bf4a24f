#pragma once

#include "line.h"
#include "port_settings.h"
#include "port_system.h"
#include "serial_handle.h"

#include <QString>

#include <memory>
#include <string>

namespace nubik {

// The real line, on the operating system's serial port. It asks `system`
// (the running system when none is given) what only the system knows, and
// moves the bytes through `handle` (the system's own when none is given).
std::unique_ptr<Line> makeSerialLine(std::unique_ptr<PortSystem> system = nullptr,
                                     std::unique_ptr<SerialHandle> handle = nullptr);

}  // namespace nubik
