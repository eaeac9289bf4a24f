#pragma once

#include "line.h"
#include "port_settings.h"
#include "port_system.h"

#include <QString>

#include <memory>
#include <string>

namespace nubik {

// The real line, on the operating system's serial port. It asks `system`
// (the running system when none is given) what only the system knows.
std::unique_ptr<Line> makeSerialLine(std::unique_ptr<PortSystem> system = nullptr);

}  // namespace nubik
