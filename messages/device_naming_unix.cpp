#include "device_naming.h"

namespace messages::devices {

QString exampleDevice() {
    return QStringLiteral("/dev/ttyUSB0");
}

// On the command line by --port; at the window's start the way it was
// started, by the variable where that named the device, else by --port.
QString chooseDevice(const QString& device, Front front, const QString& variable) {
    if (front == Front::CommandLine) {
        return QStringLiteral("qx736-cli --port %1 …").arg(device);
    }
    return !variable.isEmpty() ? QStringLiteral("%1=%2 qx736").arg(variable, device)
                               : QStringLiteral("qx736 --port %1").arg(device);
}

}  // namespace messages::devices
