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
inline QString figures(const QString& column, int min, int max, const QString& mean) {
    return QStringLiteral("%1: min %2, max %3, Mittel %4").arg(column).arg(min).arg(max).arg(mean);
}
// What lies under the cursor: "Messung 250: Spalte 1 = 250, Spalte 2 = 7".
// Between the parts of the status line.
inline QString separator() {
    return QStringLiteral("\u00b7");
}
inline QString cursorValue(const QString& column, int value) {
    return QStringLiteral("%1 = %2").arg(column).arg(value);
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
