// What the operator is told besides failures: advice after a read-out that
// went through, but slower than it had to.

#include "messages.h"

#include <QFileInfo>

namespace messages {

#ifndef Q_OS_WIN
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
#endif

Advice latencyAdvice(double meanAnswerMs, const QString& device) {
    Advice a;
    a.text = QStringLiteral("Auslesen bis zu achtmal schneller möglich");
    const QString took =
        QStringLiteral(
            "Jede Antwort des Loggers brauchte im Mittel %1 ms statt etwa 2 ms: "
            "der USB-Adapter hält, was er empfängt, für seinen Latenz-Timer zurück.")
            .arg(qRound(meanAnswerMs));
#ifdef Q_OS_WIN
    const QString port = device.isEmpty() ? QStringLiteral("COM3") : device;
    a.detail = took + QLatin1Char('\n') +
               QStringLiteral(
                   "Stellen Sie ihn im Geräte-Manager auf 1 ms: Anschlüsse (COM & LPT), "
                   "der Anschluss des Adapters (%1), Eigenschaften, "
                   "Anschlusseinstellungen, Erweitert, Latenz-Timer (ms): 1.")
                   .arg(port);
#else
    // The console asks the driver for low latency when it opens the port;
    // this driver did not take it, so the timer is set directly.
    a.detail = took + QLatin1Char('\n') +
               QStringLiteral(
                   "Der Treiber übernimmt den Low-Latency-Modus nicht. Stellen Sie den Timer "
                   "als root auf 1 ms (bis der Adapter neu eingesteckt wird):") +
               QLatin1Char('\n') +
               QStringLiteral("sudo sh -c 'echo 1 > /sys/bus/usb-serial/devices/%1/latency_timer'")
                   .arg(usbSerialName(device));
#endif
    return a;
}

}  // namespace messages
