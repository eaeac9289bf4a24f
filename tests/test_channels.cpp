/*
 * Checks the channels code from the outside, by calling it and comparing results. One half covers
 * pure functions: a raw count turned into text, a channel accepted or refused with a reason, and
 * calibration points read from text and written back. The other half works on the store's JSON
 * file in a temporary folder: a round trip, damaged contents, a FIFO in the file's place, and the
 * default folder's path. The expected reasons are German fragments of the messages, so rewording a
 * message can fail a row here.
 */
#include "channels.h"

#include "scoped_locale.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <sys/stat.h>

using channels::Calibration;
using channels::Channel;
using channels::Setup;
using channels::Store;

// QTest keeps table cells as QVariant, so addColumn and QFETCH need Calibration known to the
// meta-type system. The macro has to stand at global scope and before the first use in a template,
// hence above the anonymous namespace.
Q_DECLARE_METATYPE(Calibration)

namespace {

// Starts from the first channel's defaults, so a row that fails does so for its calibration or
// decimals, not for a name or unit left unset.
Channel channelOf(const Calibration& c, int decimals) {
    Channel ch = channels::defaultChannel(1);
    ch.calibration = c;
    ch.decimals = decimals;
    return ch;
}

}  // namespace

// QTest finds the tests by their slots: each private slot runs as a test, and a slot with the same
// name plus "_data" fills its table first. Renaming one of such a pair without the other leaves
// the test with no rows to fetch from.
class TestChannels : public QObject {
    Q_OBJECT

  private slots:
    void values_data();
    void values();
    void refused_data();
    void refused();
    void points_data();
    void points();
    void storeKeepsEveryField();
    void storeRefusesWhatItCannotRead_data();
    void storeRefusesWhatItCannotRead();
    void aFifoIsNoSetup();
    void folderFollowsTheBaseDirectoryRules();
};

// The calibrated value as text, at the counts that matter: the two points,
// the logger's limits 0 and 255, and the rounding to the decimals.
void TestChannels::values_data() {
    QTest::addColumn<Calibration>("calibration");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("text");

    // The fields run raw, value, raw, value. Here one count is worth 100/255: count 128 gives -20
    // + 128 * 100 / 255 = 30.196, shown as 30.20 with two decimals and 30 with none; count 1 gives
    // -19.607843.
    const Calibration degrees{0, -20, 255, 80};  // -20 °C .. 80 °C
    QTest::newRow("raw counts: 0") << channels::Raw << 0 << 0 << "0";
    QTest::newRow("raw counts: 255") << channels::Raw << 0 << 255 << "255";
    QTest::newRow("at the first point") << degrees << 1 << 0 << "-20.0";
    QTest::newRow("at the second point") << degrees << 1 << 255 << "80.0";
    QTest::newRow("between, 2 decimals") << degrees << 2 << 128 << "30.20";
    QTest::newRow("0 decimals rounds") << degrees << 0 << 128 << "30";
    QTest::newRow("6 decimals") << degrees << 6 << 1 << "-19.607843";
    // Points inside the range: the line goes on beyond them to 0 and 255.
    const Calibration inner{50, 0, 150, 10};
    // The slope is 10 / (150 - 50) = 0.1 per count, so count 0 lies 50 counts below the zero point
    // at -5.0, and 255 lies 105 above it at 20.5. Clamping to the points would give 0.0 and 10.0.
    QTest::newRow("beyond the points, below") << inner << 1 << 0 << "-5.0";
    QTest::newRow("beyond the points, above") << inner << 1 << 255 << "20.5";
    // A falling sensor: the higher the count, the lower the value.
    const Calibration falling{0, 100, 255, -155};
    QTest::newRow("negative slope at 0") << falling << 0 << 0 << "100";
    QTest::newRow("negative slope at 255") << falling << 0 << 255 << "-155";
    // The slope is -1 per count, so 100 - 100 is exactly zero and has to keep its three decimals.
    QTest::newRow("negative slope between") << falling << 3 << 100 << "0.000";
    // Points given in the other order are the same line.
    QTest::newRow("points swapped") << Calibration{255, 80, 0, -20} << 2 << 128 << "30.20";
    // -0.0039 rounded to two decimals must not show a sign on a zero.
    QTest::newRow("no minus on a rounded zero") << Calibration{1, 0, 0, 0.0039} << 2 << 2 << "0.00";
    // The same line and count as the row above, with enough decimals to show the value: the sign
    // may go only when every digit shown is zero.
    QTest::newRow("a real small negative value")
        << Calibration{1, 0, 0, 0.0039} << 4 << 2 << "-0.0039";
}

void TestChannels::values() {
    QFETCH(Calibration, calibration);
    QFETCH(int, decimals);
    QFETCH(int, raw);
    QFETCH(QString, text);
    // A row whose calibration is itself refused stops here, rather than failing on a text computed
    // from an unusable line.
    QVERIFY(!channels::calibrationProblem(calibration));
    // The decimal point is "." whatever the user's locale.
    const ScopedLocale german{QLocale(QLocale::German, QLocale::Germany)};
    // With German as the default locale, text formatted through it would read 30,20 and fail
    // against 30.20. The default is put back when the guard leaves scope, also when a failed
    // comparison returns early.
    QCOMPARE(channels::valueText(channelOf(calibration, decimals), raw), text);
}

void TestChannels::refused_data() {
    QTest::addColumn<Calibration>("calibration");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("problem");  // part of the reason; empty: accepted

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("a single raw point") << Calibration{10, 0, 10, 5} << 0 << "K1"
                                        << ""
                                        << "zwei verschiedene Rohwerte";
    // Equal values do not help: with both raw counts at 10 the slope would still be 0 / 0.
    QTest::newRow("the same point twice") << Calibration{10, 3, 10, 3} << 0 << "K1"
                                          << ""
                                          << "zwei verschiedene Rohwerte";
    QTest::newRow("infinite value") << Calibration{0, 0, 255, inf} << 0 << "K1"
                                    << ""
                                    << "endliche Zahl";
    // NaN compares unequal to everything, so a check for two different raw counts would let this
    // row pass; finiteness needs a check of its own.
    QTest::newRow("not a number") << Calibration{nan, 0, 255, 1} << 0 << "K1"
                                  << ""
                                  << "endliche Zahl";
    // All four numbers are finite and the raw counts differ, but the difference of the values,
    // 2e308, is beyond the largest double of about 1.8e308. The line has to be tried out, not just
    // its points.
    QTest::newRow("overflows at the limits") << Calibration{0, -1e308, 1e-300, 1e308} << 0 << "K1"
                                             << ""
                                             << "darstellbar";
    QTest::newRow("7 decimals") << channels::Raw << 7 << "K1"
                                << ""
                                << "0 bis 6";
    QTest::newRow("-1 decimals") << channels::Raw << -1 << "K1"
                                 << ""
                                 << "0 bis 6";
    // A single blank counts as no name, just as an empty string would.
    QTest::newRow("empty name") << channels::Raw << 0 << " "
                                << ""
                                << "leer";
    QTest::newRow("tab in the unit") << channels::Raw << 0 << "K1"
                                     << "°\tC"
                                     << "Steuerzeichen";
    QTest::newRow("line feed in the name") << channels::Raw << 0 << "A\nB"
                                           << ""
                                           << "Steuerzeichen";
    QTest::newRow("6 decimals, unit and umlauts") << channels::Raw << 6 << "Außen"
                                                  << "°C"
                                                  << "";
}

void TestChannels::refused() {
    QFETCH(Calibration, calibration);
    QFETCH(int, decimals);
    QFETCH(QString, name);
    QFETCH(QString, unit);
    QFETCH(QString, problem);
    Channel c = channelOf(calibration, decimals);
    c.name = name;
    c.unit = unit;
    const auto found = channels::channelProblem(c);
    if (problem.isEmpty()) {
        // On success found holds nothing, and the message may be built even then, so value_or
        // stands in for a dereference.
        QVERIFY2(!found, qPrintable(found.value_or(QString())));
    } else {
        // QVERIFY returns from the test on failure, which is what makes the dereferences below
        // valid.
        QVERIFY(found);
        QVERIFY2(found->contains(problem), qPrintable(*found));
    }
}

void TestChannels::points_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Calibration>("calibration");
    QTest::addColumn<QString>("written");  // pointsText() of what was read

    QTest::newRow("whole numbers")
        << "0:-20,255:80" << true << Calibration{0, -20, 255, 80} << "0:-20,255:80";
    QTest::newRow("fractions") << "12.5:0.1,200:-3.25" << true << Calibration{12.5, 0.1, 200, -3.25}
                               << "12.5:0.1,200:-3.25";
    QTest::newRow("blanks around numbers")
        << " 0 : 1 , 255 : 2 " << true << Calibration{0, 1, 255, 2} << "0:1,255:2";
    // The comma separates points, so this falls into three pieces, "0:1", "5" and "255:2", and
    // cannot be taken as 1.5.
    QTest::newRow("decimal comma") << "0:1,5,255:2" << false << Calibration{} << "";
    QTest::newRow("one point") << "0:1" << false << Calibration{} << "";
    QTest::newRow("three points") << "0:1,1:2,2:3" << false << Calibration{} << "";
    QTest::newRow("no value") << "0:,255:2" << false << Calibration{} << "";
    QTest::newRow("letters") << "a:1,255:2" << false << Calibration{} << "";
    QTest::newRow("infinity") << "0:inf,255:2" << false << Calibration{} << "";
}

void TestChannels::points() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const ScopedLocale german{QLocale(QLocale::German, QLocale::Germany)};
    const auto read = channels::parsePoints(text);
    QCOMPARE(read.has_value(), valid);
    if (valid) {
        QFETCH(Calibration, calibration);
        QFETCH(QString, written);
        QCOMPARE(*read, calibration);
        // The written form is the normal one, not a copy of the input: " 0 : 1 , 255 : 2 " comes
        // back as "0:1,255:2". Both directions run under the German locale and must still use the
        // decimal point.
        QCOMPARE(channels::pointsText(*read), written);
    }
}

// Every field of every channel comes back as it was written, for two
// loggers, and a logger the file does not name is the default.
void TestChannels::storeKeepsEveryField() {
    QTemporaryDir dir;
    // Neither "new" nor the folder below it exists yet, so save() has to create both levels.
    const Store store(dir.path() + QStringLiteral("/new/qx736"));
    QCOMPARE(store.load().error, QString());  // no file: nothing set up, no error
    QCOMPARE(store.setupFor(QStringLiteral("/dev/ttyS0")), channels::defaultSetup());

    Setup a = channels::defaultSetup();
    a.channels[0].name = QStringLiteral("Außentemperatur");
    a.channels[0].unit = QStringLiteral("°C");
    a.channels[0].calibration = Calibration{0, -20, 255, 80};
    a.channels[0].decimals = 1;
    // The quotation marks have to be escaped in the JSON and come back as plain characters.
    a.channels[3].name = QStringLiteral("Druck \"innen\"");
    a.channels[3].unit = QStringLiteral("bar");
    // 0.1 has no exact binary form, so the file must hold enough digits for it to read back equal.
    a.channels[3].calibration = Calibration{255, 0, 0, 0.1};  // falling
    a.channels[3].decimals = 6;
    Setup b = channels::defaultSetup();
    b.channels[1].name = QStringLiteral("Feuchte");
    const QString keyA = QStringLiteral("/dev/serial/by-id/usb-FTDI_A-if00-port0");
    const QString keyB = QStringLiteral("/dev/ttyS0");
    QCOMPARE(store.save({{keyA, a}, {keyB, b}}), QString());

    const Store::Contents back = store.load();
    QCOMPARE(back.error, QString());
    QCOMPARE(back.loggers.size(), 2);
    QCOMPARE(back.loggers.value(keyA), a);
    QCOMPARE(back.loggers.value(keyB), b);
    QCOMPARE(store.setupFor(QStringLiteral("/dev/ttyUSB9")), channels::defaultSetup());
    // Written whole, no temporary file left beside it.
    QCOMPARE(QDir(store.folder()).entryList(QDir::Files), QStringList{"channels.json"});
}

void TestChannels::storeRefusesWhatItCannotRead_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem");

    QTest::newRow("cut off") << QByteArray("{\"loggers\": {\"/dev/ttyS0\": {\"K1\": {\"na")
                             << "kein gültiges JSON in Zeile 1";
    QTest::newRow("error on line 3")
        << QByteArray("{\n\"loggers\": {\n  \"x\": ]\n}}") << "Zeile 3";
    QTest::newRow("not ours") << QByteArray("[1, 2, 3]") << "loggers";
    QTest::newRow("a fifth channel")
        << QByteArray("{\"loggers\": {\"x\": {\"K5\": {}}}}") << "unbekannter Kanal „K5“";
    QTest::newRow("one point") << QByteArray(
                                      "{\"loggers\": {\"x\": {\"K2\": {\"points\": [[1, 2]]}}}}")
                               << "K2: „points“";
    // Well-formed JSON of the right shape, yet no usable line: loading applies the same rule on
    // raw counts as the check of a single channel.
    QTest::newRow("a single raw point")
        << QByteArray("{\"loggers\": {\"x\": {\"K1\": {\"points\": [[7, 0], [7, 5]]}}}}")
        << "zwei verschiedene Rohwerte";
    QTest::newRow("decimals as text")
        << QByteArray("{\"loggers\": {\"x\": {\"K1\": {\"decimals\": \"2\"}}}}") << "decimals";
    // A JSON number, but not a whole one; it is to be refused rather than cut to 1.
    QTest::newRow("decimals 1.5") << QByteArray(
                                         "{\"loggers\": {\"x\": {\"K1\": {\"decimals\": 1.5}}}}")
                                  << "decimals";
    QTest::newRow("name a number")
        << QByteArray("{\"loggers\": {\"x\": {\"K1\": {\"name\": 3}}}}") << "„name“ ist kein Text";
}

// A damaged file is refused with why, and left as it is for the operator
// to mend; a hand-written file may leave out what it does not change.
void TestChannels::storeRefusesWhatItCannotRead() {
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const Store store(dir.path());
    QFile file(store.fileName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing flushes QFile's buffer; without it load(), which opens the path anew, could find the
    // file still empty.
    file.close();

    const Store::Contents c = store.load();
    QVERIFY2(c.error.contains(problem), qPrintable(c.error));
    QVERIFY(c.error.startsWith(store.fileName()));
    // One bad channel discards the whole file, so no caller works with a part of it.
    QVERIFY(c.loggers.isEmpty());
    QString error;
    QCOMPARE(store.setupFor(QStringLiteral("x"), &error), channels::defaultSetup());
    QCOMPARE(error, c.error);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text);
    file.close();

    // What is left out keeps the default.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"loggers\": {\"x\": {\"K2\": {\"unit\": \"bar\"}}}}");
    file.close();
    Setup expected = channels::defaultSetup();
    expected.channels[1].unit = QStringLiteral("bar");
    QCOMPARE(store.setupFor(QStringLiteral("x"), &error), expected);
    // error still holds the message of the refused file from the first call, so this also checks
    // that a successful setupFor() clears it.
    QCOMPARE(error, QString());
}

// Read, it would wait for a writer for good.
void TestChannels::aFifoIsNoSetup() {
    QTemporaryDir dir;
    const Store store(dir.path());
    QCOMPARE(::mkfifo(QFile::encodeName(store.fileName()).constData(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer opens it, so the kind of file has
    // to be found out without such an open; otherwise the test hangs here instead of failing.
    const Store::Contents c = store.load();
    QVERIFY2(c.error.contains(QStringLiteral("keine reguläre Datei")), qPrintable(c.error));
}

void TestChannels::folderFollowsTheBaseDirectoryRules() {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/srv/lab/config");
    QCOMPARE(channels::defaultFolder(), QStringLiteral("/srv/lab/config/qx736"));
    // The base directory rules have relative paths ignored, so the result is the same as with the
    // variable unset: .config in the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    QCOMPARE(channels::defaultFolder(), QDir::homePath() + QStringLiteral("/.config/qx736"));
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(channels::defaultFolder(), QDir::homePath() + QStringLiteral("/.config/qx736"));
    qputenv("XDG_CONFIG_HOME", saved);
}

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestChannels)
#include "test_channels.moc"
