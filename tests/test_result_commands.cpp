// qx736-cli channels, export and verify as a user runs them: the program
// itself, with a set-up folder and a journal of the test's own, on files it
// must leave as they are.

#include "csv_reader.h"
#include "journal.h"
#include "sim_process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Milliseconds allowed for each wait on a program. cli() may use it twice, once for the run and
// once for the end after a kill.
constexpr int WaitMs = 30000;

// A status of -1 means the program gave no exit code: it crashed or did not finish in time. No
// test expects -1, so either case fails the comparison and does not pass for a refusal.
struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The failure message for QVERIFY2. Tests that fetch a column called `said` hide this function
// behind their local variable and have to write ::said.
QByteArray said(const Outcome& o) {
    return "exit " + QByteArray::number(o.status) + ", stdout [" + o.out + "], stderr [" + o.err +
           "]";
}

// A file that cannot be opened gives a marker, not an empty array, so a vanished file cannot
// compare equal to an empty one. Two missing files do compare equal, so a before-and-after check
// needs the file to exist first.
QByteArray fileAt(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces what is at `path`. It creates no folders, so callers make them with mkpath first.
bool writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Five measurements of two channels, as a read-out writes them.
const QByteArray Data(
    " 1\t 0\t 255\r\n 2\t 51\t 204\r\n 3\t 102\t 153\r\n 4\t 153\t 102\r\n 5\t 255\t 0\r\n");

// A user's world of the test's own: where the set-up and the journal are,
// and the time zone and locale the program runs in.
struct Home {
    // Removed with the Home. Each test function call makes its own Home, so no set-up or journal
    // carries over from one row or test to the next.
    QTemporaryDir dir;
    // Expected times are worked out for this zone: +01:00 in winter and +02:00 in summer. Another
    // zone here would need other expected strings in verify and exportKnownRecording.
    QString timeZone = QStringLiteral("Europe/Berlin");
    QString locale = QStringLiteral("C.UTF-8");

    QString path(const QString& name) const { return dir.filePath(name); }
    // This path and the journal's follow from the XDG folders that start() hands to the program.
    // Changing one side alone would have the tests look where the program does not write.
    QString setupFile() const { return path("config/qx736/channels.json"); }
    journal::Journal journal() const { return journal::Journal(path("state/qx736")); }

    // The program with `args` in this world, started and not waited for.
    void start(QProcess& p, const QStringList& args) const {
        // Begins with the tester's own environment, then drops what could change the outcome: a
        // display, a device chosen by NUBIK_COM1, and language settings. The removals have to come
        // before the insertions, as LC_ALL is in both.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NUBIK_COM1",
                                     "LANGUAGE", "LC_ALL", "LC_NUMERIC", "LANG"}) {
            env.remove(QLatin1String(variable));
        }
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.insert("XDG_STATE_HOME", path("state"));
        env.insert("TZ", timeZone);
        env.insert("LC_ALL", locale);
        p.setProcessEnvironment(env);
        // Lets tests name files relatively: "Daten.txt" as an argument is the same file as
        // path("Daten.txt").
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(QX_CLI_BINARY), args);
    }

    // stdoutFile, where given, takes standard output instead of a pipe.
    Outcome cli(const QStringList& args, const QString& stdoutFile = QString()) const {
        QProcess p;
        if (!stdoutFile.isEmpty()) {
            // Has to be set before the start. Output then goes to the file, so Outcome::out stays
            // empty for such a run.
            p.setStandardOutputFile(stdoutFile);
        }
        start(p, args);
        Outcome o;
        // waitForFinished is also false for a program that could not be started, so that case ends
        // with status -1 too. After the kill a second wait collects the process before its
        // QProcess is destroyed.
        if (!p.waitForFinished(WaitMs)) {
            p.kill();
            p.waitForFinished(WaitMs);
            o.err = "<still running>";
            return o;
        }
        // exitCode() means something only after a normal exit, so a crash is turned into -1 here.
        o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = p.readAllStandardOutput();
        o.err = p.readAllStandardError();
        return o;
    }

    // The journal of a recording of K2 and K4 on `device`: transfer, start
    // at `started`, and a read-out of `content` into `file` an hour later.
    void journalReadout(const QString& device, const QDateTime& started, int interval,
                        const QString& file, const QByteArray& content) const {
        journal::Entry transfer;
        transfer.event = journal::Event::Transfer;
        transfer.device = device;
        // The transfer comes a minute before the start and the read-out an hour after it, and the
        // entries are appended in that order, as a real recording would leave them.
        transfer.at = started.addSecs(-60);
        transfer.count = 5;
        transfer.channels = QStringLiteral("2,4");
        transfer.interval = interval;
        journal::Entry start;
        start.event = journal::Event::Start;
        start.device = device;
        start.at = started;
        journal::Entry readout;
        readout.event = journal::Event::Readout;
        readout.device = device;
        readout.at = started.addSecs(3600);
        readout.channels = QStringLiteral("2,4");
        readout.interval = interval;
        readout.measurements = 5;
        readout.file = file;
        readout.sha256 = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        readout.size = content.size();
        for (const journal::Entry& e : {transfer, start, readout}) {
            // append() gives something that tests false on success. QVERIFY returns from this
            // helper alone: a failed append marks the test as failed, but the calling test carries
            // on.
            QVERIFY(!journal().append(e));
        }
    }
};

// The path is also spelled out in the damaged set-up and in what verify is expected to print, so a
// change here has to be made there too.
const QString Device = QStringLiteral("/dev/ttyLAB7");

}  // namespace

// Runs the built program as a separate process and judges it by exit status, output and the files
// left behind. A slot ending in _data fills the table for the slot of the same name, which then
// runs once per row. Each run builds its own Home, so the tests do not depend on their order.
class TestResultCommands : public QObject {
    Q_OBJECT

  private slots:
    void channelsSetUpAndShown();
    void channelsRefused_data();
    void channelsRefused();
    void damagedSetupIsLeftAlone();
    void channelsChangedAtOnce();
    void answerNotTaken_data();
    void answerNotTaken();
    void verify();
    void exportKnownRecording_data();
    void exportKnownRecording();
    void exportUnknownFile();
    void exportFailures_data();
    void exportFailures();
    void recordThenVerifyAndExport();
};

void TestResultCommands::channelsSetUpAndShown() {
    Home home;
    const Outcome fresh = home.cli({"channels", "-p", Device});
    QCOMPARE(fresh.status, 0);
    // One line per channel with tab-separated channel, name, unit, points and decimals. Without a
    // set-up the name is the channel's own, the unit is empty and 0:0,255:255 maps each count to
    // itself.
    QCOMPARE(fresh.out, QByteArray("K1\tK1\t\t0:0,255:255\t0\n"
                                   "K2\tK2\t\t0:0,255:255\t0\n"
                                   "K3\tK3\t\t0:0,255:255\t0\n"
                                   "K4\tK4\t\t0:0,255:255\t0\n"));
    QVERIFY(!QFile::exists(home.setupFile()));  // showing writes nothing

    // Options one by one keep what was set before; a lower-case channel.
    QCOMPARE(
        home.cli({"-p", Device, "channels", "K2", "--name", "Außen temperatur", "--unit", "°C"})
            .status,
        0);
    // Gives points and decimals only. The answer must still carry the name and unit of the command
    // before, which shows that a change merges into the channel and does not replace it.
    const Outcome set = home.cli(
        {"channels", "k2", "--points", "-5:-20,250.5:80", "--decimals", "2", "-p", Device});
    QVERIFY2(set.status == 0, said(set));
    QCOMPARE(set.out, QByteArray("K2\tAußen temperatur\t°C\t-5:-20,250.5:80\t2\n"));
    // With -q a change prints nothing but still takes effect: the listing that follows shows K
    // where °C was.
    QCOMPARE(home.cli({"-q", "channels", "K2", "--unit", "K", "-p", Device}).out, QByteArray());
    const Outcome shown = home.cli({"channels", "-p", Device});
    QCOMPARE(shown.out, QByteArray("K1\tK1\t\t0:0,255:255\t0\n"
                                   "K2\tAußen temperatur\tK\t-5:-20,250.5:80\t2\n"
                                   "K3\tK3\t\t0:0,255:255\t0\n"
                                   "K4\tK4\t\t0:0,255:255\t0\n"));
    // Another logger has a set-up of its own.
    QCOMPARE(home.cli({"channels", "-p", "/dev/ttyOTHER"}).out, fresh.out);
}

void TestResultCommands::channelsRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    // Both points have the raw value 7, so no straight line from counts to values can be drawn
    // through them.
    QTest::newRow("a single raw point")
        << QStringList{"K1", "--points", "7:0,7:5"} << "zwei verschiedene Rohwerte";
    QTest::newRow("one point") << QStringList{"K1", "--points", "7:0"} << "--points";
    // With the comma as separator the parts are 0:0, then 5, then 255:1, and the middle one has no
    // colon to make it a point.
    QTest::newRow("decimal comma") << QStringList{"K1", "--points", "0:0,5,255:1"} << "--points";
    QTest::newRow("7 decimals") << QStringList{"K1", "--decimals", "7"} << "0 bis 6";
    QTest::newRow("an empty name") << QStringList{"K1", "--name", ""} << "Name ist leer";
    QTest::newRow("K5") << QStringList{"K5", "--name", "x"} << "K1, K2, K3 oder K4";
    QTest::newRow("an option without a channel")
        << QStringList{"--unit", "bar"} << "brauchen einen Kanal";
    QTest::newRow("two channels") << QStringList{"K1", "K2"} << "unerwartetes Argument 'K2'";
}

// Nothing of a refused change reaches the file, and what was there stays.
void TestResultCommands::channelsRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    Home home;
    // Puts a real set-up in place first. Without it `before` would be the missing-file marker, and
    // the comparison at the end could not show that existing settings survive.
    QCOMPARE(home.cli({"channels", "-p", Device, "K1", "--name", "Temperatur"}).status, 0);
    const QByteArray before = fileAt(home.setupFile());
    const Outcome o = home.cli(QStringList{"channels", "-p", Device} + args);
    QCOMPARE(o.status, 2);
    QVERIFY2(QString::fromUtf8(o.err).contains(said), ::said(o));
    QCOMPARE(o.out, QByteArray());
    QCOMPARE(fileAt(home.setupFile()), before);
}

void TestResultCommands::damagedSetupIsLeftAlone() {
    Home home;
    QVERIFY(QDir().mkpath(home.path("config/qx736")));
    // Cut off inside a string, so the text cannot be parsed as JSON although its beginning looks
    // right.
    const QByteArray damaged("{\"loggers\": {\"/dev/ttyLAB7\": {\"K1\": {\"name\": \"Temp");
    QVERIFY(writeFile(home.setupFile(), damaged));
    // Showing and changing are both tried, because a change that took an unreadable set-up for an
    // empty one would overwrite what could still be rescued.
    for (const QStringList& args : {QStringList{"channels", "-p", Device},
                                    QStringList{"channels", "-p", Device, "K1", "--name", "Neu"}}) {
        const Outcome o = home.cli(args);
        QCOMPARE(o.status, 8);
        QVERIFY2(o.err.contains("Kanaleinrichtung nicht lesbar") &&
                     o.err.contains(home.setupFile().toUtf8()),
                 said(o));
        QCOMPARE(fileAt(home.setupFile()), damaged);
    }
    // An export of a file the journal vouches for will not guess the units.
    home.journalReadout(Device, QDateTime::currentDateTimeUtc(), 100, home.path("Daten.txt"), Data);
    QVERIFY(writeFile(home.path("Daten.txt"), Data));
    const Outcome exported = home.cli({"export", "Daten.txt"});
    QCOMPARE(exported.status, 8);
    QCOMPARE(exported.out, QByteArray());
}

// Programs changing set-ups at the same time each keep their change, and
// one that cannot have the file to itself says so and changes nothing.
void TestResultCommands::channelsChangedAtOnce() {
    Home home;
    // An entry from before the race. A program that wrote back a stale or empty copy of the file
    // would lose this name or another program's.
    QCOMPARE(home.cli({"channels", "-p", "/dev/ttyLAB0", "K1", "--name", "Erster"}).status, 0);
    constexpr int Programs = 12;
    // QProcess can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int i = 1; i <= Programs; ++i) {
        programs.push_back(std::make_unique<QProcess>());
        // start() does not wait, so the twelve programs overlap. Each changes a logger of its own,
        // and all of them write to the one set-up file.
        home.start(*programs.back(), {"-q", "channels", "-p", QString("/dev/ttyLAB%1").arg(i), "K2",
                                      "--name", QString("Kanal %1").arg(i)});
    }
    for (const auto& p : programs) {
        QVERIFY(p->waitForFinished(WaitMs));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }
    for (int i = 0; i <= Programs; ++i) {
        const Outcome shown = home.cli({"channels", "-p", QString("/dev/ttyLAB%1").arg(i)});
        QCOMPARE(shown.status, 0);
        const QByteArray expected = i == 0 ? "K1\tErster\t" : "K2\tKanal " + QByteArray::number(i);
        QVERIFY2(shown.out.contains(expected), said(shown));
    }

    const QByteArray before = fileAt(home.setupFile());
    // Held by the test's own process until the function ends. The file name has to be the one the
    // program locks, or the change below would go through and the expected status 4 would not
    // come.
    QLockFile held(home.path("config/qx736/channels.lock"));
    QVERIFY(held.tryLock(0));
    const Outcome locked = home.cli({"channels", "-p", "/dev/ttyLAB0", "K3", "--name", "Dritter"});
    QCOMPARE(locked.status, 4);
    QVERIFY2(locked.err.contains("gesperrt"), said(locked));
    QCOMPARE(fileAt(home.setupFile()), before);
}

// An answer that standard output does not take is no success.
void TestResultCommands::answerNotTaken_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("quietSays");  // whether the answer is printed with -q too
    // With -q verify has nothing to print on success, so a full output loses nothing and the
    // status stays 0. The plain listing of channels is printed even then and fails with 1.
    QTest::newRow("verify") << QStringList{"verify", "Daten.txt"} << false;
    QTest::newRow("channels shown") << QStringList{"channels", "-p", Device} << true;
    QTest::newRow("channels changed")
        << QStringList{"channels", "-p", Device, "K1", "--unit", "V"} << false;
}

void TestResultCommands::answerNotTaken() {
    QFETCH(QStringList, args);
    // A Linux device that refuses every write as if the disk were full. Systems without it skip
    // the test.
    if (!QFileInfo::exists("/dev/full")) {
        QSKIP("no /dev/full here");
    }
    Home home;
    home.journalReadout(Device, QDateTime::currentDateTimeUtc(), 100, home.path("Daten.txt"), Data);
    QVERIFY(writeFile(home.path("Daten.txt"), Data));
    // The same command first succeeds with a pipe, so the failure that follows can only come from
    // the output. Setting the unit to V again changes nothing, which lets the row be repeated.
    QCOMPARE(home.cli(args).status, 0);
    const Outcome o = home.cli(args, "/dev/full");
    QCOMPARE(o.status, 1);
    QVERIFY2(o.err.startsWith("qx736-cli: Schreibfehler: "), said(o));
    QFETCH(bool, quietSays);
    QCOMPARE(home.cli(QStringList{"-q"} + args, "/dev/full").status, quietSays ? 1 : 0);
}

// The file the read-out wrote, a copy of it elsewhere, and each of them with
// one bit changed.
void TestResultCommands::verify() {
    Home home;
    const QString original = home.path("Daten.txt");
    // The read-out is an hour after the start: 08:00 UTC plus 3600 seconds is 09:00 UTC, shown as
    // 10:00 with +01:00 in the program's time zone.
    const QDateTime started(QDate(2027, 1, 1), QTime(8, 0), Qt::UTC);
    home.journalReadout(Device, started, 1000, original, Data);
    QVERIFY(writeFile(original, Data));
    QVERIFY(QDir().mkpath(home.path("mail")));
    const QString copy = home.path("mail/Versuch 3.txt");
    QVERIFY(QFile::copy(original, copy));

    for (const QString& file : {original, copy}) {
        const Outcome o = home.cli({"verify", file});
        QVERIFY2(o.status == 0, said(o));
        QCOMPARE(o.err, QByteArray());
        // One line: the read-out's time as the operator's clock showed it,
        // and the device.
        QCOMPARE(o.out.count('\n'), 1);
        QVERIFY2(o.out.contains("2027-01-01T10:00:00.000+01:00") && o.out.contains("/dev/ttyLAB7"),
                 said(o));
        QCOMPARE(home.cli({"-q", "verify", file}).out, QByteArray());
    }

    // One flipped bit leaves the length as it was, so the size in the journal still agrees and the
    // content has to give the change away.
    QByteArray changed = Data;
    changed[5] = char(changed[5] ^ 0x01);  // " 1\t 0" becomes " 1\t 1"
    QVERIFY(writeFile(original, changed));
    QVERIFY(writeFile(copy, changed));
    // The journal names this path but with another hash, so the message can tell when the read-out
    // was made. The changed copy below matches neither by path nor by content and gets the other
    // message, with the same status 7.
    const Outcome renamed = home.cli({"verify", original});
    QVERIFY2(renamed.status == 7, said(renamed));
    QVERIFY2(renamed.err.contains("mit anderem Inhalt") &&
                 renamed.err.contains("2027-01-01T10:00:00.000+01:00"),
             said(renamed));
    QCOMPARE(renamed.out, QByteArray());
    const Outcome unknown = home.cli({"verify", copy});
    QVERIFY2(unknown.status == 7, said(unknown));
    QVERIFY2(unknown.err.contains("keine Auslesung") && !unknown.err.contains("anderem Inhalt"),
             said(unknown));
    // Whatever --quiet says, a failure is told.
    QVERIFY(!home.cli({"-q", "verify", copy}).err.isEmpty());

    // A file that cannot be read is 8 and a missing argument is 2, both kept apart from 7, the
    // answer about a file that was read.
    QCOMPARE(home.cli({"verify", home.path("fehlt.txt")}).status, 8);
    QCOMPARE(home.cli({"verify"}).status, 2);

    // A journal others may write to vouches for nothing, not even the file
    // it names.
    QVERIFY(writeFile(original, Data));
    QVERIFY(QFile::setPermissions(home.path("state/qx736"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::WriteOther |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
    const Outcome untrusted = home.cli({"verify", original});
    QVERIFY2(untrusted.status == 7 && untrusted.err.contains("Journal nicht benutzt"),
             said(untrusted));
}

void TestResultCommands::exportKnownRecording_data() {
    QTest::addColumn<QStringList>("format");
    QTest::addColumn<QString>("locale");
    // No --format at all: this row pins csv as the default. The next one checks that a German
    // locale does not bring decimal commas into it.
    QTest::newRow("csv") << QStringList{} << "C.UTF-8";
    QTest::newRow("csv, German locale") << QStringList{"--format", "csv"} << "de_DE.UTF-8";
    QTest::newRow("excel, German locale") << QStringList{"--format", "excel"} << "de_DE.UTF-8";
}

// A recording that began at 01:59 local time on the last Sunday of March,
// a measurement a minute: the third is at 03:01 summer time. A copy under
// another name is the same recording.
void TestResultCommands::exportKnownRecording() {
    QFETCH(QStringList, format);
    QFETCH(QString, locale);
    Home home;
    home.locale = locale;
    const QDateTime started(QDate(2027, 3, 28), QTime(0, 59), Qt::UTC);
    // The journal names Daten.txt, which this test does not create. Only Kopie.txt exists, so the
    // recording has to be found by its content.
    home.journalReadout(Device, started, 60000, home.path("Daten.txt"), Data);
    QVERIFY(writeFile(home.path("Kopie.txt"), Data));
    // From 0:-20 to 255:80 is 100 degrees over 255 counts. The second measurement, 51, is a fifth
    // of the way: -20 + 20 = 0.0.
    QCOMPARE(home.cli({"channels", "-p", Device, "K2", "--name", "Temperatur", "--unit", "°C",
                       "--points", "0:-20,255:80", "--decimals", "1"})
                 .status,
             0);
    // A hundredth of a bar per count, so 204 becomes 2.04. K4 is the second column of Data because
    // the journal entry lists channels 2,4.
    QCOMPARE(home.cli({"channels", "-p", Device, "K4", "--name", "Druck", "--unit", "bar",
                       "--points", "0:0,255:2.55", "--decimals", "2"})
                 .status,
             0);

    const Outcome o =
        home.cli(QStringList{"export"} + format + QStringList{"-o", "Tabelle", "Kopie.txt"});
    QVERIFY2(o.status == 0, said(o));
    QCOMPARE(o.out, QByteArray());
    QCOMPARE(o.err, QByteArray());
    QCOMPARE(fileAt(home.path("Kopie.txt")), Data);
    const QByteArray bytes = fileAt(home.path("Tabelle"));
    const bool excel = format.contains("excel");
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), excel);
    // The three bytes of the UTF-8 byte order mark are cut off before decoding, or they would
    // become part of the first heading.
    const CsvRead read = readCsv(QString::fromUtf8(excel ? bytes.mid(3) : bytes),
                                 excel ? QLatin1Char(';') : QLatin1Char(','));
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    // Takes its text by value because replace() changes it in place. Only scaled values pass
    // through it, as the raw counts and whole seconds have no decimal mark.
    const auto number = [excel](QString text) {
        return excel ? text.replace(QLatin1Char('.'), QLatin1Char(',')) : text;
    };
    const QList<QStringList> expected{
        {"Messung", "Zeit", "Sekunden", "Temperatur [°C]", "Druck [bar]", "Temperatur roh",
         "Druck roh"},
        {"1", "2027-03-28T01:59:00.000+01:00", "0", number("-20.0"), number("2.55"), "0", "255"},
        {"2", "2027-03-28T03:00:00.000+02:00", "60", number("0.0"), number("2.04"), "51", "204"},
        {"3", "2027-03-28T03:01:00.000+02:00", "120", number("20.0"), number("1.53"), "102", "153"},
        {"4", "2027-03-28T03:02:00.000+02:00", "180", number("40.0"), number("1.02"), "153", "102"},
        {"5", "2027-03-28T03:03:00.000+02:00", "240", number("80.0"), number("0.00"), "255", "0"},
    };
    QCOMPARE(read.records, expected);

    // The same to standard output, with "-".
    const Outcome out =
        home.cli(QStringList{"export"} + format + QStringList{"-o", "-", "Kopie.txt"});
    QCOMPARE(out.status, 0);
    // Byte for byte the same as the file, the byte order mark and line ends included.
    QCOMPARE(out.out, bytes);
}

// A file the journal does not know: numbered columns of raw counts, no
// times, and that said once.
void TestResultCommands::exportUnknownFile() {
    Home home;
    QVERIFY(writeFile(home.path("Daten.txt"), Data));
    const Outcome o = home.cli({"export", "Daten.txt"});
    QVERIFY2(o.status == 0, said(o));
    // Without a journal entry the channels behind the two columns are unknown, so they are
    // numbered K1 and K2 by position.
    QCOMPARE(o.out.left(o.out.indexOf('\n') + 1),
             QByteArray("Messung,Zeit,Sekunden,K1,K2,K1 roh,K2 roh\r\n"));
    // Time and seconds are empty fields, not left out, so the columns keep their places. Values
    // equal the raw counts.
    QVERIFY(o.out.contains("\r\n2,,,51,204,51,204\r\n"));
    QCOMPARE(o.err.count("qx736-cli: "), 1);
    QVERIFY2(o.err.contains("kennt keine Auslesung"), said(o));
    QCOMPARE(home.cli({"-q", "export", "Daten.txt"}).err, QByteArray());
}

void TestResultCommands::exportFailures_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    // The statuses sort the failures: 4 where the table cannot be written, 2 where the request
    // itself is refused, 8 where the input cannot be used.
    QTest::newRow("a full disk") << QStringList{"export", "-o", "/dev/full", "Daten.txt"} << 4
                                 << "/dev/full";
    QTest::newRow("a folder that is not there")
        << QStringList{"export", "-o", "fehlt/Tabelle.csv", "Daten.txt"} << 4 << "Tabelle.csv";
    // Another spelling of the same file, and the next row reaches it through a link. Comparing the
    // names as text would miss both and overwrite the measurements.
    QTest::newRow("onto the data file")
        << QStringList{"export", "-o", "./Daten.txt", "Daten.txt"} << 2 << "ersetzen";
    QTest::newRow("onto the data file by a link")
        << QStringList{"export", "-o", "Verweis", "Daten.txt"} << 2 << "ersetzen";
    QTest::newRow("no data file") << QStringList{"export", "fehlt.txt"} << 8 << "fehlt.txt";
    QTest::newRow("not a data file") << QStringList{"export", "Notiz.txt"} << 8 << "Zeile 2";
    QTest::newRow("a folder") << QStringList{"export", "."} << 8 << "keine reguläre Datei";
    QTest::newRow("unknown format")
        << QStringList{"export", "--format", "ods", "Daten.txt"} << 2 << "csv oder excel";
    QTest::newRow("no file named") << QStringList{"export"} << 2 << "keine Datendatei";
}

// Every failure has its status, and the data file stays as it was.
void TestResultCommands::exportFailures() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, said);
    Home home;
    QVERIFY(writeFile(home.path("Daten.txt"), Data));
    QVERIFY(writeFile(home.path("Notiz.txt"), " 1\t 5\r\nEinkaufen\r\n"));
    QVERIFY(QFile::link(home.path("Daten.txt"), home.path("Verweis")));
    const Outcome o = home.cli(args);
    QCOMPARE(o.status, status);
    QVERIFY2(QString::fromUtf8(o.err).contains(said), ::said(o));
    QCOMPARE(fileAt(home.path("Daten.txt")), Data);
    // The three are Daten.txt, Notiz.txt and the link Verweis, which counts as a file because it
    // leads to one. Folders the program may create are not counted.
    QCOMPARE(QDir(home.dir.path()).entryList(QDir::Files).size(), 3);  // no table left behind
}

// The whole way: a recording on the simulated logger, read out by
// qx736-cli, is what verify vouches for and what export times.
void TestResultCommands::recordThenVerifyAndExport() {
    Home home;
    // Declared after `home`, so it is destroyed first, while the folder with its link and dump
    // still exists.
    SimProcess sim;
    const QString link = home.path("ttyQX0");
    QVERIFY(sim.start(QStringLiteral(QX_SIM_BINARY), {"--fast", "--no-wire-timing", "--dump",
                                                      home.path("sim.dump"), "--link", link}));
    const Outcome recorded = home.cli({"-q", "-p", link, "record", "--count", "4", "--channels",
                                       "1,3", "--interval", "250", "-o", "Daten.txt"});
    QVERIFY2(recorded.status == 0, said(recorded));
    // Named after the recording was made, yet the export below heads the column with it: names and
    // units come from the set-up at export time, not from the journal.
    QCOMPARE(home.cli({"-p", link, "channels", "K3", "--name", "Licht", "--unit", "lx"}).status, 0);

    const Outcome verified = home.cli({"verify", "Daten.txt"});
    QVERIFY2(verified.status == 0, said(verified));

    const Outcome exported = home.cli({"export", "--format", "excel", "Daten.txt"});
    QVERIFY2(exported.status == 0 && exported.err.isEmpty(), said(exported));
    const CsvRead read = readCsv(QString::fromUtf8(exported.out.mid(3)), QLatin1Char(';'));
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    // The heading and four measurements, so record m is measurement m in the loop below.
    QCOMPARE(read.records.size(), 5);
    QCOMPARE(read.records[0], (QStringList{"Messung", "Zeit", "Sekunden", "K1", "Licht [lx]",
                                           "K1 roh", "Licht roh"}));
    // The start the journal saw, a quarter of a second apart.
    const QDateTime first = QDateTime::fromString(read.records[1][1], Qt::ISODateWithMs);
    QVERIFY2(first.isValid(), qPrintable(read.records[1][1]));
    // secsTo compares instants, so the offset in the exported time does not matter. Two minutes
    // leave room for a slow machine.
    QVERIFY(qAbs(first.secsTo(QDateTime::currentDateTimeUtc())) < 120);
    for (int m = 1; m <= 4; ++m) {
        const QStringList& row = read.records[m];
        QCOMPARE(row[0], QString::number(m));
        QCOMPARE(QDateTime::fromString(row[1], Qt::ISODateWithMs), first.addMSecs((m - 1) * 250));
        // Steps of 250 ms in seconds, without trailing zeros: the third is 2 × 0.25 = 0,5. The
        // comma comes from the excel format, as the locale here is C.UTF-8.
        QCOMPARE(row[2], QStringList({"0", "0,25", "0,5", "0,75"})[m - 1]);
        QCOMPARE(row[3], row[5]);  // uncalibrated: the count itself
        QCOMPARE(row[4], row[6]);
    }
}

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestResultCommands)
#include "test_result_commands.moc"
