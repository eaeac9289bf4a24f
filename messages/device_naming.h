#pragma once

// How a remedy names the logger's device and the program to start with it:
// each system names its serial ports and starts its programs its own way
// (device_naming_unix.cpp, device_naming_win.cpp).

#include "messages.h"

#include <QString>

namespace messages::devices {

// A device to name where the machine lists none: a USB adapter's usual
// name.
QString exampleDevice();

// What the operator types to choose `device` for `front`. variable: the
// environment variable that named the device at the window's start, empty
// where none did; the window is then shown started the same way, where the
// system's shells set a variable for one command.
QString chooseDevice(const QString& device, Front front, const QString& variable);

// How the operator sets the latency timer of the USB adapter behind
// `device` to 1 ms, each system in its own place: the lines after the
// advice's first line of detail.
QString latencyRemedy(const QString& device);

}  // namespace messages::devices
