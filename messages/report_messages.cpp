/*
 * Builds the German sentences for the report command as plain strings, printing nothing; those for
 * a report that was not made begin with "kein Bericht:".
 */
#include "report_messages.h"

namespace messages::report {

QString written(const QString& pdf) {
    return QStringLiteral("Bericht geschrieben: %1").arg(pdf);
}

QString ontoDataFile(const QString& fileName) {
    return QStringLiteral(
               "kein Bericht: er würde die Datendatei „%1“ selbst ersetzen. Bitte mit -o einen "
               "anderen Namen wählen.")
        .arg(fileName);
}

QString viewerMissing() {
    return QStringLiteral(
        "kein Bericht: qx736-view zeichnet ihn, ist aber weder neben qx736-cli noch im PATH "
        "zu finden; installieren Sie das Paket qx736 vollständig.");
}

QString viewerFailed(const QString& program, const QString& reason) {
    // One arg() call fills both places in a single pass, so a "%2" inside program stays text.
    return QStringLiteral("kein Bericht: %1 lief nicht zu Ende (%2).").arg(program, reason);
}

}  // namespace messages::report
