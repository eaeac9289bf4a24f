// The export as a pure function: the rows it makes of a recording, and
// those rows written and read back by a strict RFC 4180 reader in both
// dialects, also under a German locale.

#include "csv_reader.h"
#include "export.h"
#include "scoped_locale.h"

#include <QTest>

using results::Format;
using results::Recording;

Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(std::optional<Recording>)

namespace {

const QTimeZone Berlin("Europe/Berlin");

// Three measurements of K2 and K4: the lowest count, one between, the
// highest.
const QVector<QVector<quint8>> TwoColumns{{0, 128, 255}, {0, 128, 255}};

Recording recordingOf(const QDateTime& started, int interval, std::array<bool, 4> channels,
                      int measurements) {
    Recording r;
    r.device = QStringLiteral("/dev/serial/by-id/usb-Lab_A-if00-port0");
    r.started = started;
    r.read = started.addSecs(3600);
    r.interval = interval;
    r.channels = channels;
    r.measurements = measurements;
    return r;
}

// K1 and K3 are set up too, so that a column given the wrong channel shows.
channels::Setup labSetup() {
    channels::Setup s = channels::defaultSetup();
    s.channels[0].name = QStringLiteral("Nicht K1");
    s.channels[0].calibration = {0, 1000, 255, 2000};
    s.channels[1].name = QStringLiteral("Temperatur");
    s.channels[1].unit = QStringLiteral("°C");
    s.channels[1].calibration = {0, -20, 255, 80};
    s.channels[1].decimals = 1;
    s.channels[2].name = QStringLiteral("Nicht K3");
    // Both separators and a quote in a name: the field must be quoted in
    // both dialects.
    s.channels[3].name = QStringLiteral("Druck \"innen\"; Saal, oben");
    s.channels[3].unit = QStringLiteral("bar");
    s.channels[3].calibration = {0, 10, 255, 0};  // falling
    s.channels[3].decimals = 3;
    return s;
}

const QStringList LabHeader{"Messung",
                            "Zeit",
                            "Sekunden",
                            "Temperatur [°C]",
                            "Druck \"innen\"; Saal, oben [bar]",
                            "Temperatur roh",
                            "Druck \"innen\"; Saal, oben roh"};

// In CSV's own terms, "." in numbers; the Excel rows are these with ",".
const QList<QStringList> LabRows{
    {"1", "2027-01-01T09:00:00.000+01:00", "0", "-20.0", "10.000", "0", "0"},
    {"2", "2027-01-01T09:00:01.500+01:00", "1.5", "30.2", "4.980", "128", "128"},
    {"3", "2027-01-01T09:00:03.000+01:00", "3", "80.0", "0.000", "255", "255"},
};

QStringList inExcel(QStringList row) {
    // Every column but the time holds a number or a name; the names are in
    // the header only.
    for (int c = 0; c < row.size(); ++c) {
        if (c != 1) {
            row[c].replace(QLatin1Char('.'), QLatin1Char(','));
        }
    }
    return row;
}

}  // namespace

class TestExport : public QObject {
    Q_OBJECT

  private slots:
    void writtenAndReadBack_data();
    void writtenAndReadBack();
    void whatIsKnown_data();
    void whatIsKnown();
    void timesAcrossDaylightSaving_data();
    void timesAcrossDaylightSaving();
};

void TestExport::writtenAndReadBack_data() {
    QTest::addColumn<Format>("format");
    QTest::addColumn<bool>("german");
    QTest::newRow("csv") << Format::Csv << false;
    QTest::newRow("excel") << Format::Excel << false;
    QTest::newRow("csv, German locale") << Format::Csv << true;
    QTest::newRow("excel, German locale") << Format::Excel << true;
}

void TestExport::writtenAndReadBack() {
    QFETCH(Format, format);
    QFETCH(bool, german);
    const ScopedLocale locale{german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c()};

    const Recording r = recordingOf(QDateTime(QDate(2027, 1, 1), QTime(8, 0), Qt::UTC), 1500,
                                    {false, true, false, true}, 3);
    const QByteArray bytes = results::exportText(
        results::exportTable(TwoColumns, 3, r, labSetup(), format, Berlin), format);

    const bool excel = format == Format::Excel;
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), excel);
    const QString text = QString::fromUtf8(excel ? bytes.mid(3) : bytes);
    QCOMPARE(text.toUtf8(), excel ? bytes.mid(3) : bytes);  // valid UTF-8
    const CsvRead read = readCsv(text, excel ? QLatin1Char(';') : QLatin1Char(','));
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error + QStringLiteral(": ") + text));
    QCOMPARE(read.records.size(), 1 + LabRows.size());
    QCOMPARE(read.records[0], LabHeader);
    for (int i = 0; i < LabRows.size(); ++i) {
        QCOMPARE(read.records[i + 1], excel ? inExcel(LabRows[i]) : LabRows[i]);
    }
}

// What the table says when the journal knows less: no read-out (columns
// numbered, counts raw, whatever the set-up says), a read-out whose start
// was not journalled (no times, but seconds), and one that does not fit
// the file (treated as none).
void TestExport::whatIsKnown_data() {
    QTest::addColumn<std::optional<Recording>>("recording");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("second");  // the row of measurement 2

    QTest::newRow("no read-out") << std::optional<Recording>()
                                 << QStringList{"Messung", "Zeit",   "Sekunden", "K1",
                                                "K2",      "K1 roh", "K2 roh"}
                                 << QStringList{"2", "", "", "128", "128", "128", "128"};
    QTest::newRow("start not journalled")
        << std::optional<Recording>(recordingOf(QDateTime(), 150, {false, true, false, true}, 3))
        << LabHeader << QStringList{"2", "", "0.15", "30.2", "4.980", "128", "128"};
    QTest::newRow("three channels for two columns")
        << std::optional<Recording>(recordingOf(QDateTime(QDate(2027, 1, 1), QTime(8, 0)), 150,
                                                {true, true, false, true}, 3))
        << QStringList{"Messung", "Zeit", "Sekunden", "K1", "K2", "K1 roh", "K2 roh"}
        << QStringList{"2", "", "", "128", "128", "128", "128"};
    QTest::newRow("K1 and K3")
        << std::optional<Recording>(recordingOf(QDateTime(QDate(2027, 1, 1), QTime(8, 0), Qt::UTC),
                                                60000, {true, false, true, false}, 3))
        << QStringList{"Messung",  "Zeit",         "Sekunden",    "Nicht K1",
                       "Nicht K3", "Nicht K1 roh", "Nicht K3 roh"}
        << QStringList{"2",  "2027-01-01T09:01:00.000+01:00", "60", "1501.960784", "128", "128",
                       "128"};
}

void TestExport::whatIsKnown() {
    QFETCH(std::optional<Recording>, recording);
    QFETCH(QStringList, header);
    QFETCH(QStringList, second);
    channels::Setup setup = labSetup();
    setup.channels[0].decimals = 6;  // the most a channel shows
    const results::Table t =
        results::exportTable(TwoColumns, 3, recording, setup, Format::Csv, Berlin);
    QCOMPARE(t.header, header);
    QCOMPARE(t.rows.size(), 3);
    QCOMPARE(t.rows[1], second);
}

// A recording started at 01:59 on the last Sunday of March: at 02:00 the
// clocks go to 03:00, and the offset from +01:00 to +02:00; in October back.
// The seconds run on evenly.
void TestExport::timesAcrossDaylightSaving_data() {
    QTest::addColumn<QDateTime>("started");
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<QStringList>("times");

    QTest::newRow("March, Europe/Berlin")
        << QDateTime(QDate(2027, 3, 28), QTime(1, 59), Berlin) << Berlin
        << QStringList{"2027-03-28T01:59:00.000+01:00", "2027-03-28T01:59:30.000+01:00",
                       "2027-03-28T03:00:00.000+02:00", "2027-03-28T03:00:30.000+02:00"};
    QTest::newRow("October, Europe/Berlin")
        << QDateTime(QDate(2027, 10, 31), QTime(0, 59), Qt::UTC) << Berlin
        << QStringList{"2027-10-31T02:59:00.000+02:00", "2027-10-31T02:59:30.000+02:00",
                       "2027-10-31T02:00:00.000+01:00", "2027-10-31T02:00:30.000+01:00"};
    // A zero offset is written out, not "Z".
    QTest::newRow("UTC") << QDateTime(QDate(2027, 3, 28), QTime(0, 59), Qt::UTC) << QTimeZone::utc()
                         << QStringList{
                                "2027-03-28T00:59:00.000+00:00", "2027-03-28T00:59:30.000+00:00",
                                "2027-03-28T01:00:00.000+00:00", "2027-03-28T01:00:30.000+00:00"};
}

void TestExport::timesAcrossDaylightSaving() {
    QFETCH(QDateTime, started);
    QFETCH(QTimeZone, zone);
    QFETCH(QStringList, times);
    QVERIFY(zone.isValid());
    const results::Table t = results::exportTable(
        {{1, 2, 3, 4}}, 4, recordingOf(started, 30000, {true, false, false, false}, 4),
        channels::defaultSetup(), Format::Csv, zone);
    QCOMPARE(t.rows.size(), times.size());
    for (int i = 0; i < times.size(); ++i) {
        QCOMPARE(t.rows[i].value(1), times[i]);
        QCOMPARE(t.rows[i].value(2), QString::number(i * 30));
    }
}

QTEST_GUILESS_MAIN(TestExport)
#include "test_export.moc"
