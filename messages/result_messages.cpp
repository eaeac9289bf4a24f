// The words of channels, export and verify.

#include "messages.h"

namespace messages::resultFiles {

namespace {

// Callers pass the bare name: the templates hold %1 without quotation marks, and a name passed
// through here twice would show them doubled.
QString quoted(const QString& fileName) {
    // As the command line names files in its other messages.
    return QStringLiteral("„%1“").arg(fileName);
}

}  // namespace

// The template sets the full stop after %1, so reason has to come without one.
QString setupRefused(const QString& reason) {
    return QStringLiteral(
               "Kanaleinrichtung nicht lesbar: %1. Die Datei bleibt, wie sie ist; bitte "
               "berichtigen oder entfernen (ohne sie zeigt jeder Kanal seine Rohwerte).")
        .arg(reason);
}

QString setupNotSaved(const QString& reason) {
    return QStringLiteral("Kanaleinrichtung nicht gespeichert: %1. Die bisherige gilt weiter.")
        .arg(reason);
}

QString dataFileUnreadable(const QString& fileName, const QString& reason) {
    // Both strings go into one arg() call, so a file named "a%2.txt" keeps its name instead of
    // taking reason into it.
    return QStringLiteral("%1 nicht lesbar: %2.").arg(quoted(fileName), reason);
}

QString dataFileBad(const QString& fileName, int line, const QString& problem) {
    // Each arg() fills the lowest-numbered place still open, so the calls must keep the order %1,
    // %2, %3.
    return QStringLiteral("%1 ist keine Datendatei einer Auslesung: Zeile %2: %3.")
        .arg(quoted(fileName))
        .arg(line)
        .arg(problem);
}

QString exportOntoDataFile(const QString& fileName) {
    return QStringLiteral(
               "-o nennt die Datendatei %1 selbst; der Export würde sie ersetzen. Bitte einen "
               "anderen Namen wählen.")
        .arg(quoted(fileName));
}

QString exportUnknown(const QString& fileName) {
    return QStringLiteral(
               "%1: das Journal kennt keine Auslesung mit diesem Inhalt. Zeit und Sekunden "
               "bleiben leer, die Spalten heißen K1 … K4 und zeigen Rohwerte.")
        .arg(quoted(fileName));
}

QString exportStartUnknown(const QString& fileName) {
    return QStringLiteral(
               "%1: wann die Aufzeichnung begann, steht nicht im Journal; die Spalte Zeit "
               "bleibt leer.")
        .arg(quoted(fileName));
}

QString exportNotWritten(const QString& fileName, const QString& reason) {
    return QStringLiteral("Export nach %1 nicht geschrieben: %2.").arg(quoted(fileName), reason);
}

QString verified(const QString& fileName, const QString& readAt, const QString& device,
                 int measurements, const QString& channels) {
    // The first call fills %1 to %3, which leaves %4 for the count and %5 for the channels. With
    // 1200 measurements and empty channels the end reads "(1200 Messungen, Kanäle keine)".
    return QStringLiteral(
               "%1: unverändert, wie am %2 vom Logger an %3 ausgelesen (%4 Messungen, Kanäle "
               "%5)")
        .arg(quoted(fileName), readAt, device)
        .arg(measurements)
        .arg(channels.isEmpty() ? QStringLiteral("keine") : channels);
}

QString otherContent(const QString& fileName, const QString& readAt, const QString& device,
                     const QString& sha256) {
    // sha256 is what the journal holds for the earlier read-out. When it is empty there is nothing
    // to compare with, so this sentence must not say that the file was changed.
    if (sha256.isEmpty()) {
        return QStringLiteral(
                   "%1: nicht verbürgt: am %2 wurde eine Datei dieses Namens vom Logger an %3 "
                   "ausgelesen, deren Inhalt das Journal nicht festhielt.")
            .arg(quoted(fileName), readAt, device);
    }
    return QStringLiteral(
               "%1: nicht verbürgt: am %2 wurde eine Datei dieses Namens vom Logger an %3 "
               "ausgelesen, mit anderem Inhalt (SHA-256 %4). Die Datei wurde seitdem "
               "verändert oder ersetzt.")
        .arg(quoted(fileName), readAt, device, sha256);
}

QString contentUnknown(const QString& fileName, const QString& sha256, qint64 size) {
    // Hash and size here describe the file at hand, not a journal entry, since no entry matched.
    return QStringLiteral(
               "%1: nicht verbürgt: keine Auslesung im Journal schrieb diesen Inhalt "
               "(SHA-256 %2, %3 Bytes).")
        .arg(quoted(fileName), sha256)
        .arg(size);
}

QString journalUnreadable(const QString& fileName, const QString& reason) {
    // Shares "nicht verbürgt" with the two results above: a journal that cannot be read leaves the
    // file unconfirmed, not altered.
    return QStringLiteral("%1: nicht verbürgt: %2.").arg(quoted(fileName), reason);
}

}  // namespace messages::resultFiles
