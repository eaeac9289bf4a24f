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

QString latencyRemedy(const QString& device) {
    const QString port = device.isEmpty() ? QStringLiteral("COM3") : device;
    return QStringLiteral(
               "Stellen Sie ihn im Geräte-Manager auf 1 ms: Anschlüsse (COM & LPT), "
               "der Anschluss des Adapters (%1), Eigenschaften, "
               "Anschlusseinstellungen, Erweitert, Latenz-Timer (ms): 1.")
        .arg(port);
}

}  // namespace messages::devices
