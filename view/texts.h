#pragma once

// Every text the viewer shows an operator, in one place. The reader's
// problems name what is wrong with a line; the line number is added where
// the message is shown.

#include <QString>
#include <QStringList>

namespace texts {

inline QString column(int index) {
    return QStringLiteral("Spalte %1").arg(index + 1);
}
// A column whose channel is known: "K2".
inline QString channel(int number) {
    return QStringLiteral("K%1").arg(number);
}
inline QString windowTitle(const QString& fileName) {
    return QStringLiteral("QX736 Daten – %1").arg(fileName);
}
inline QString measurementAxis() {
    return QStringLiteral("Messung");
}
inline QString secondsAxis() {
    return QStringLiteral("Zeit (s)");
}
// The action that switches the time axis; shortcut Ctrl+T.
inline QString secondsAction() {
    return QStringLiteral("Zeitachse in Sekunden");
}
inline QString valueAxis() {
    return QStringLiteral("Wert");
}
// Below the plot while the mouse is not over it.
inline QString hint() {
    return QStringLiteral(
        "Rad: zoomen · Ziehen: verschieben · Umschalt+Ziehen: Bereich vergrößern "
        "· Doppelklick oder Pos1: alles · Strg+T: Sekunden · Strg+S: speichern");
}
// The status line: the file and its size, then each column's figures.
inline QString measurements(const QString& fileName, int count) {
    return QStringLiteral("%1: %2 Messungen").arg(fileName, QString::number(count));
}
inline QString figures(const QString& column, const QString& min, const QString& max,
                       const QString& mean) {
    return QStringLiteral("%1: min %2, max %3, Mittel %4").arg(column, min, max, mean);
}
// A channel with its unit, as the legend names it: "Temperatur [°C]".
inline QString named(const QString& name, const QString& unit) {
    return unit.isEmpty() ? name : QStringLiteral("%1 [%2]").arg(name, unit);
}
// A value with its unit: "21,5 °C"; a raw count alone.
inline QString valueWithUnit(const QString& value, const QString& unit) {
    return unit.isEmpty() ? value : QStringLiteral("%1 %2").arg(value, unit);
}
// The axis of one unit, named by its channels: "Innen, Außen [°C]".
inline QString unitAxis(const QStringList& names, const QString& unit) {
    return named(names.join(QStringLiteral(", ")), unit);
}
// The axis of the raw counts beside others in units.
inline QString rawAxis() {
    return QStringLiteral("Rohwert");
}
// Why the curves are raw counts, said once at the end of the status line.
inline QString rawUnknownRecording() {
    return QStringLiteral(
        "Rohwerte gegen die Nummer der Messung: das Journal kennt keine Auslesung mit diesem "
        "Inhalt");
}
inline QString rawNoSetup() {
    return QStringLiteral("Rohwerte: für die Kanäle dieses Loggers ist nichts eingerichtet");
}
// What lies under the cursor: "Messung 250: Spalte 1 = 250, Spalte 2 = 7".
// Between the parts of the status line.
inline QString separator() {
    return QStringLiteral("\u00b7");
}
inline QString cursorValue(const QString& column, const QString& value) {
    return QStringLiteral("%1 = %2").arg(column, value);
}
inline QString cursor(int measurement, const QStringList& values) {
    return QStringLiteral("Messung %1: %2").arg(measurement).arg(values.join(QStringLiteral(", ")));
}
inline QString saveAction() {
    return QStringLiteral("Bild speichern …");
}
inline QString saveTitle() {
    return QStringLiteral("Bild speichern");
}
// Whether this build writes SVG pictures: not on Windows, where Qt Svg is
// not to be had.
#ifdef QX_NO_SVG
constexpr bool svgExport = false;
#else
constexpr bool svgExport = true;
#endif
inline QString saveFilter() {
    return svgExport ? QStringLiteral("Bilder (*.png *.svg *.pdf)")
                     : QStringLiteral("Bilder (*.png *.pdf)");
}
inline QString noDataYet(const QString& fileName) {
    return QStringLiteral("Noch keine Daten: %1").arg(fileName);
}
inline QString badLine(const QString& fileName, int line, const QString& problem) {
    return QStringLiteral("%1, Zeile %2: %3").arg(fileName, QString::number(line), problem);
}
// A bad file's message while the picture still shows the file before it.
inline QString keptPicture(const QString& message) {
    return QStringLiteral("%1. Das Bild zeigt weiter die letzte gute Aufzeichnung.").arg(message);
}
inline QString noSuchFile(const QString& fileName) {
    return QStringLiteral("%1: keine solche Datei").arg(fileName);
}
// A FIFO, a device, a socket or a folder where a file was expected.
inline QString notRegular() {
    return QStringLiteral("keine regul\u00e4re Datei");
}
inline QString notRegular(const QString& fileName) {
    return QStringLiteral("%1: %2").arg(fileName, notRegular());
}
// link: another user's symbolic link in a folder all may write to.
inline QString linkOfAnother(const QString& link) {
    return QStringLiteral(
               "%1 ist ein Verweis eines anderen Benutzers in einem Ordner, in den alle "
               "schreiben d\u00fcrfen; ihm wird nicht gefolgt")
        .arg(link);
}
inline QString isDataFile() {
    return QStringLiteral(
        "das ist die Datendatei selbst, die nie ersetzt wird; bitte einen "
        "anderen Namen w\u00e4hlen");
}
inline QString writeProtected() {
    return QStringLiteral("schreibgesch\u00fctzt");
}
inline QString unreadable(const QString& fileName, const QString& reason) {
    return QStringLiteral("%1: nicht lesbar: %2").arg(fileName, reason);
}
inline QString notSaved(const QString& fileName, const QString& reason) {
    return QStringLiteral("%1 nicht gespeichert: %2").arg(fileName, reason);
}
inline QString notDrawn() {
    return QStringLiteral("das Bild lie\u00df sich nicht zeichnen");
}
inline QString unknownFormat() {
    return svgExport ? QStringLiteral("das Format folgt aus der Endung: .png, .svg oder .pdf")
                     : QStringLiteral(
                           "das Format folgt aus der Endung: .png oder .pdf "
                           "(SVG kann diese Ausgabe nicht schreiben)");
}

// The viewer's actions beside the picture's save.
inline QString reportAction() {
    return QStringLiteral("Bericht (PDF) …");
}
inline QString reportTitle() {
    return QStringLiteral("Bericht speichern");
}
inline QString reportFilter() {
    return QStringLiteral("PDF (*.pdf)");
}
inline QString exportAction() {
    return QStringLiteral("Tabelle exportieren …");
}
inline QString exportTitle() {
    return QStringLiteral("Tabelle exportieren");
}
// The export's two formats, as the file dialog offers them.
inline QString excelFilter() {
    return QStringLiteral("Excel, deutsch (*.csv)");
}
inline QString csvFilter() {
    return QStringLiteral("CSV (*.csv)");
}
inline QString channelsAction() {
    return QStringLiteral("Kanäle einrichten …");
}
inline QString channelsTitle(const QString& device) {
    return QStringLiteral("Kanäle von %1").arg(device);
}
inline QStringList channelsColumns() {
    return {QStringLiteral("Kanal"),  QStringLiteral("Name"),     QStringLiteral("Einheit"),
            QStringLiteral("roh a"),  QStringLiteral("Wert A"),   QStringLiteral("roh b"),
            QStringLiteral("Wert B"), QStringLiteral("Dezimalen")};
}
inline QString channelsHint() {
    return QStringLiteral(
        "Je Kanal ein Name, eine Einheit und zwei Punkte: der Rohwert a zeigt Wert A, b zeigt "
        "Wert B, dazwischen und darüber hinaus auf der Geraden durch beide. Die Datendatei "
        "behält ihre Rohwerte.");
}
// The set-up is kept per logger: a file the journal does not know has none.
inline QString channelsNeedRecording() {
    return QStringLiteral(
        "Die Kanäle gehören zu einem Logger: das Journal kennt keine Auslesung mit dem Inhalt "
        "dieser Datei, also auch ihren Logger nicht.");
}
inline QString setupNotSaved(const QString& reason) {
    return QStringLiteral("Die Kanäle wurden nicht gespeichert: %1").arg(reason);
}

// The report's page.
namespace report {
inline QString title(const QString& fileName) {
    return QStringLiteral("Bericht der Aufzeichnung %1").arg(fileName);
}
inline QString made(const QString& when) {
    return QStringLiteral("Erstellt am %1 mit qx736").arg(when);
}
inline QString channelsHeading() {
    return QStringLiteral("Kanäle");
}
inline QStringList channelsHeader() {
    return {QStringLiteral("Kanal"),        QStringLiteral("Name"),    QStringLiteral("Einheit"),
            QStringLiteral("Kalibrierung"), QStringLiteral("Minimum"), QStringLiteral("Maximum"),
            QStringLiteral("Mittel")};
}
inline QString none() {
    return QStringLiteral("–");
}
inline QString noCalibration() {
    return QStringLiteral("keine (Rohwerte)");
}
// "roh 0 → -20,0 °C; roh 255 → 80,0 °C"
inline QString calibration(const QString& rawA, const QString& valueA, const QString& rawB,
                           const QString& valueB) {
    return QStringLiteral("roh %1 \u2192 %2;\nroh %3 \u2192 %4").arg(rawA, valueA, rawB, valueB);
}
inline QString measurement(int number) {
    return QStringLiteral("Messung %1").arg(number);
}
inline QString at(const QString& measurement, const QString& time) {
    return QStringLiteral("%1, %2").arg(measurement, time);
}
inline QString rawNote(bool recordingKnown, bool journalRead) {
    if (recordingKnown) {
        return QStringLiteral(
            "Für die Kanäle dieses Loggers ist nichts eingerichtet: die Werte sind Rohwerte 0 "
            "bis 255.");
    }
    return QStringLiteral(
               "%1: die Werte sind Rohwerte 0 bis 255, die Zeitachse zählt die Messungen, und die "
               "Kanäle sind nach ihren Spalten benannt.")
        .arg(journalRead ? QStringLiteral("Das Journal kennt keine Auslesung mit diesem Inhalt")
                         : QStringLiteral("Das Journal ist nicht lesbar"));
}
inline QString recordingHeading() {
    return QStringLiteral("Aufzeichnung");
}
inline QString device() {
    return QStringLiteral("Logger");
}
inline QString start() {
    return QStringLiteral("Beginn");
}
inline QString end() {
    return QStringLiteral("Ende");
}
inline QString interval() {
    return QStringLiteral("Intervall");
}
inline QString count() {
    return QStringLiteral("Messungen");
}
inline QString channels() {
    return QStringLiteral("Kanäle");
}
inline QString readOut() {
    return QStringLiteral("Ausgelesen");
}
inline QString unknown() {
    return QStringLiteral("nicht bekannt");
}
inline QString columnsOnly(const QStringList& columns) {
    return QStringLiteral("%1 (nach den Spalten der Datei)")
        .arg(columns.join(QStringLiteral(", ")));
}
inline QString fileHeading() {
    return QStringLiteral("Datendatei");
}
inline QString name() {
    return QStringLiteral("Name");
}
inline QString size() {
    return QStringLiteral("Größe");
}
inline QString bytes(const QString& count) {
    return QStringLiteral("%1 Bytes").arg(count);
}
inline QString sha256() {
    return QStringLiteral("SHA-256");
}
inline QString vouched(const QString& when, const QString& device) {
    return QStringLiteral(
               "Das Journal bestätigt: dieser Inhalt ist Byte für Byte, was die Auslesung vom %1 "
               "von %2 schrieb; die Datei ist seither unverändert.")
        .arg(when, device);
}
inline QString otherContent(const QString& when) {
    return QStringLiteral(
               "Das Journal bestätigt nicht, dass die Datei unverändert ist: die Auslesung vom "
               "%1 schrieb unter diesem Namen einen anderen Inhalt.")
        .arg(when);
}
inline QString unknownContent() {
    return QStringLiteral(
        "Das Journal bestätigt nicht, dass die Datei unverändert ist: es kennt keine Auslesung "
        "mit diesem Inhalt.");
}
inline QString journalUnreadable(const QString& reason) {
    return QStringLiteral(
               "Ob die Datei unverändert ist, lässt sich nicht sagen: das Journal ist nicht "
               "lesbar (%1).")
        .arg(reason);
}
inline QString setupRefused(const QString& reason) {
    return QStringLiteral(
               "Die Einrichtung der Kanäle ließ sich nicht lesen (%1); die Werte sind "
               "Rohwerte.")
        .arg(reason);
}
}  // namespace report

// The reader's problems, one per kind of bad line.
namespace problem {
inline QString binary(int byte) {
    return QStringLiteral("keine Textdatei (Byte 0x%1)")
        .arg(QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}
inline QString letters() {
    return QStringLiteral("Buchstaben statt Zahlen");
}
inline QString character(char c) {
    return QStringLiteral("unerwartetes Zeichen \u00bb%1\u00ab").arg(QLatin1Char(c));
}
inline QString empty() {
    return QStringLiteral("leere Zeile");
}
inline QString tooLong(int maxBytes) {
    return QStringLiteral("länger als %1 Zeichen").arg(maxBytes);
}
inline QString valueOutOfRange(const QString& value) {
    return QStringLiteral("Wert %1 liegt nicht zwischen 0 und 255").arg(value);
}
inline QString tooManyColumns(int columns, int maxColumns) {
    return QStringLiteral("%1 Messwerte, höchstens %2 sind möglich").arg(columns).arg(maxColumns);
}
inline QString otherWidth(int columns, int before) {
    return QStringLiteral("%1 Messwerte, die Zeilen davor haben %2").arg(columns).arg(before);
}
inline QString numbering(const QString& number, int expected) {
    return QStringLiteral("Nummer %1, erwartet %2").arg(number).arg(expected);
}
inline QString tooManyLines(int maxLines) {
    return QStringLiteral("mehr als %1 Messungen, Lesen abgebrochen").arg(maxLines);
}
}  // namespace problem

}  // namespace texts
