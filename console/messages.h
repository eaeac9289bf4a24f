#pragma once

// Every text the operator can be shown besides the controls' captions. Each
// failure has one message; the detail line carries the system's reason.
//
//   "COM Interface Error"        the serial line did not open; detail: device and reason
//   "Keine Antwort vom Logger"   the logger stopped answering during a read-out;
//                                detail: how many measurements arrived, file untouched
//   "Datei nicht geschrieben"    the data file could not be created or written;
//                                detail: file name and the system's reason

#include <QString>

namespace messages {

struct Message {
    QString text;
    QString detail;
};

inline Message comInterfaceError(const QString& reason) {
    return {QStringLiteral("COM Interface Error"), reason};
}

// received < 0: the header did not arrive, so the recording's size is unknown.
inline Message noAnswer(int received, int total, const QString& fileName) {
    const QString what =
        received < 0 ? QStringLiteral("Der Kopf der Aufzeichnung kam nicht an.")
                     : QStringLiteral("%1 von %2 Messungen kamen an.").arg(received).arg(total);
    return {QStringLiteral("Keine Antwort vom Logger"),
            what + QStringLiteral(" \"%1\" bleibt unverändert.").arg(fileName)};
}

inline Message fileError(const QString& fileName, const QString& reason) {
    return {QStringLiteral("Datei nicht geschrieben"),
            QStringLiteral("\"%1\": %2. Eine vorhandene Datei bleibt unverändert.")
                .arg(fileName, reason)};
}

}  // namespace messages
