#include "device_naming.h"

namespace messages::devices {

QString exampleDevice() {
    return QStringLiteral("COM3");
}

// No shell on Windows sets a variable for one command that way: both front
// ends are shown with --port, as a shortcut's target or a prompt takes it.
QString chooseDevice(const QString& device, Front front, const QString&) {
    return front == Front::Window ? QStringLiteral("qx736.exe --port %1").arg(device)
                                  : QStringLiteral("qx736-cli.exe --port %1 …").arg(device);
}

}  // namespace messages::devices
