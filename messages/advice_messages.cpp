// What the operator is told besides failures: advice after a read-out that
// went through, but slower than it had to.

#include "device_naming.h"
#include "messages.h"

namespace messages {

Advice latencyAdvice(double meanAnswerMs, const QString& device) {
    Advice a;
    a.text = QStringLiteral("Auslesen bis zu achtmal schneller möglich");
    const QString took =
        QStringLiteral(
            "Jede Antwort des Loggers brauchte im Mittel %1 ms statt etwa 2 ms: "
            "der USB-Adapter hält, was er empfängt, für seinen Latenz-Timer zurück.")
            .arg(qRound(meanAnswerMs));
    a.detail = took + QLatin1Char('\n') + devices::latencyRemedy(device);
    return a;
}

}  // namespace messages
