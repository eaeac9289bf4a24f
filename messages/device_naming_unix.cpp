#include "device_naming.h"

#include <QFileInfo>

namespace messages::devices {

namespace {

// The kernel names a USB serial adapter's port ttyUSBn, and gives its latency
// timer under that name; a stable name or a link leads there. The adapter may
// be gone by the time the advice is worded (unplugged after the read-out):
// its link still names it. Any other device gets the usual name, to be
// replaced by the operator's.
QString usbSerialName(const QString& device) {
    const QFileInfo info(device);
    QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty() && info.isSymLink()) {
        resolved = info.symLinkTarget();
    }
    const QString name = QFileInfo(resolved.isEmpty() ? device : resolved).fileName();
    return name.startsWith(QLatin1String("ttyUSB")) ? name : QStringLiteral("ttyUSB0");
}

}  // namespace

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

// The console asks the driver for low latency when it opens the port; this
// driver did not take it, so the timer is set directly.
QString latencyRemedy(const QString& device) {
    return QStringLiteral(
               "Der Treiber übernimmt den Low-Latency-Modus nicht. Stellen Sie den Timer "
               "als root auf 1 ms (bis der Adapter neu eingesteckt wird):") +
           QLatin1Char('\n') +
           QStringLiteral("sudo sh -c 'echo 1 > /sys/bus/usb-serial/devices/%1/latency_timer'")
               .arg(usbSerialName(device));
}

}  // namespace messages::devices
