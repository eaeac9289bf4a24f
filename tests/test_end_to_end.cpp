// The console against the simulated logger, over the real serial layer and a
// real pseudo-terminal: what the window sends is what the logger stores, and
// what the logger sampled is what the data file holds.

#include "logger_bytes.h"
#include "main_window.h"
#include "nubik.h"
#include "process_time.h"
#include "pty_pair.h"
#include "sim_observed.h"
#include "sim_process.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 10000;

// qx736-sim on its own pty, its record of what it sampled in `dump`.
class Simulator : public SimProcess {
  public:
    // At once by default; `paced` takes measurements in real time and paces
    // the line like 9600 baud.
    bool start(const QString& dump, const QStringList& extra, bool paced = false) {
        const QStringList speed = paced ? QStringList{} : QStringList{"--no-wire-timing", "--fast"};
        return SimProcess::start(QStringLiteral(QX_SIM_BINARY),
                                 speed + QStringList{"--dump", dump} + extra);
    }
};

// An operator's click comes from the event loop, after it has done what
// was due: the line counts a command as ended once control is back there.
void clickAfterIdle(QPushButton* b) {
    QCoreApplication::processEvents();
    QTest::mouseClick(b, Qt::LeftButton);
}

// The console as the operator starts it, pointed at the simulator through
// the simulator's --link: a name that stays this test's own when the device
// goes away, where a bare /dev/pts/N may be given to another test's pty.
struct Console {
    QTemporaryDir dir;
    Simulator sim;
    std::unique_ptr<QX736_Auslesen> window;
    QList<messages::Message> shown;

    bool start(const QStringList& simOptions = {}, bool paced = false) {
        if (!startSimulator(simOptions, paced)) {
            return false;
        }
        openWindow();
        return shown.isEmpty();
    }
    bool startSimulator(const QStringList& options = {}, bool paced = false) {
        return dir.isValid() &&
               sim.start(dumpFile(), QStringList{"--link", device()} + options, paced);
    }
    void openWindow() {
        qputenv("NUBIK_COM1", QFile::encodeName(device()));
        window = std::make_unique<QX736_Auslesen>();
        window->setMessageSink([this](const messages::Message& m) { shown << m; });
        window->load();
        window->show();
        c().Text1->setText(dataFile());
    }
    ~Console() {
        window.reset();
        qunsetenv("NUBIK_COM1");
    }
    const Controls& c() const { return window->controls(); }
    QString dataFile() const { return dir.filePath("Daten.txt"); }
    QString dumpFile() const { return dir.filePath("sim.dump"); }
    QString device() const { return dir.filePath("ttyQX0"); }
    QByteArray data() const {
        QFile f(dataFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void configure(const QString& count, const char* channels, const QString& interval) {
        c().Text2->setText(count);
        c().Text3->setText(interval);
        QCheckBox* boxes[] = {c().Check1, c().Check2, c().Check3, c().Check4};
        for (int i = 0; i < 4; ++i) {
            boxes[i]->setChecked(channels[i] == '1');
        }
    }
    void click(QPushButton* b) { clickAfterIdle(b); }
    // What the operator was told, for a failing check to show.
    QByteArray told() const {
        QStringList lines;
        for (const messages::Message& m : shown) {
            lines << m.text + QStringLiteral(": ") + m.detail;
        }
        return lines.join(QStringLiteral(" | ")).toLocal8Bit();
    }
};

// What is at a name, as far as a read-out could have changed it.
struct Found {
    mode_t mode = 0;  // type and permissions; 0 for nothing
    uid_t owner = 0;
    gid_t group = 0;
    QByteArray content;
    bool operator==(const Found& o) const {
        return mode == o.mode && owner == o.owner && group == o.group && content == o.content;
    }
};

Found foundAt(const QString& path) {
    Found found;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return found;
    }
    found.mode = st.st_mode;
    found.owner = st.st_uid;
    found.group = st.st_gid;
    if (S_ISREG(st.st_mode)) {
        QFile f(path);
        found.content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    return found;
}

char* toString(const Found& f) {
    return qstrdup(QStringLiteral("mode %1 owner %2:%3, %4 bytes")
                       .arg(f.mode, 0, 8)
                       .arg(f.owner)
                       .arg(f.group)
                       .arg(f.content.size())
                       .toLocal8Bit()
                       .constData());
}

}  // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

  private slots:
    // Every test here runs the simulator, which serves on a pseudo-terminal.
    // Every test starts with an empty journal: a simulator started afresh
    // may get the device a recording of the test before was journalled on.
    void init() {
        journalHome_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", QFile::encodeName(journalHome_->path()));
    }

    void initTestCase() { QX_SKIP_WITHOUT_PTY(); }

    void recordingRoundTrip_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("startButton");
        QTest::addColumn<int>("measurements");
        QTest::addColumn<QString>("total");
        QTest::newRow("initial window, Starten") << "100"
                                                 << "1000"
                                                 << "Command1" << 100 << " 100";
        QTest::newRow("K2 and K4, Programmstart") << "37"
                                                  << "0101"
                                                  << "Programmstart" << 37 << " 74";
        QTest::newRow("60000 values on four channels") << "20000"
                                                       << "1111"
                                                       << "Command1" << 15000 << " 60000";
    }
    void recordingRoundTrip() {
        QFETCH(QString, count);
        QFETCH(QString, channels);
        QFETCH(QString, startButton);
        QFETCH(int, measurements);
        QFETCH(QString, total);
        Console console;
        QVERIFY(console.start());
        console.configure(count, channels.toLatin1().constData(), QStringLiteral("100"));
        console.click(console.c().Messung);
        console.click(console.window->findChild<QPushButton*>(startButton));
        console.click(console.c().Auslesen);

        QVERIFY2(console.shown.isEmpty(), console.told().constData());
        QCOMPARE(console.c().Label1->text(), total);
        QCOMPARE(console.c().HScroll1->value(), console.c().HScroll1->maximum());
        const QByteArray data = console.data();
        QCOMPARE(data.count("\r\n"), measurements);
        QCOMPARE(data, expectedFile(console.dir.filePath("sim.dump")));
    }

    // On a line paced like the real one, read out while the logger is still
    // recording in real time: the file holds what was taken up to then.
    void readOutDuringARealTimeRecording() {
        Console console;
        QVERIFY(console.start({}, true));
        console.configure(QStringLiteral("1000"), "1010", QStringLiteral("20"));
        console.click(console.c().Messung);
        console.click(console.c().Command1);
        console.click(console.c().Auslesen);

        QVERIFY2(console.shown.isEmpty(), console.told().constData());
        const QByteArray data = console.data();
        const qsizetype taken = data.count("\r\n");
        QVERIFY2(taken >= 1 && taken < 1000, qPrintable(QString::number(taken)));
        QCOMPARE(console.c().Label1->text(), QStringLiteral(" %1").arg(2 * taken));
        QCOMPARE(data, expectedFile(console.dir.filePath("sim.dump")));
    }

    // A name refused at the click costs the logger nothing: the simulator
    // reads no byte for it, and what is at the name stays as it was.
    void refusedName_data() {
        QTest::addColumn<QString>("name");  // in the console's folder
        QTest::addColumn<messages::Kind>("kind");
        QTest::newRow("FIFO") << "fifo" << messages::Kind::NotAFile;
        QTest::newRow("character device") << "null" << messages::Kind::NotAFile;
        QTest::newRow("read-only file") << "read-only.txt" << messages::Kind::FileProtected;
        QTest::newRow("missing folder") << "missing/Daten.txt" << messages::Kind::FolderNotUsable;
        QTest::newRow("name part of 300 characters")
            << QString(300, QLatin1Char('n')) << messages::Kind::NameTooLong;
    }
    void refusedName() {
        QFETCH(QString, name);
        QFETCH(messages::Kind, kind);
        Console console;
        QVERIFY(console.start());
        const QString path = console.dir.filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        if (name == "fifo") {
            QCOMPARE(::mkfifo(encoded.constData(), 0644), 0);
        } else if (name == "null") {
            if (::geteuid() != 0) {
                QSKIP("only root can make a device node");
            }
            // /dev/null's numbers, in the test's own folder.
            struct stat null {};
            QCOMPARE(::stat("/dev/null", &null), 0);
            QCOMPARE(::mknod(encoded.constData(), S_IFCHR | 0666, null.st_rdev), 0);
        } else if (name == "read-only.txt") {
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::WriteOnly));
            kept.write(" 1\t 99\r\n");
            kept.close();
            QCOMPARE(::chmod(encoded.constData(), 0444), 0);
        }
        const Found before = foundAt(path);
        const qint64 readBefore = bytesReadBy(console.sim.process.processId());
        if (readBefore < 0) {
            QSKIP("the system counts no bytes read per process");
        }

        console.c().Text1->setText(path);
        console.click(console.c().Auslesen);

        QCOMPARE(console.shown.size(), 1);
        QCOMPARE(console.shown[0].kind, kind);
        QVERIFY2(console.shown[0].detail.contains(path), qPrintable(console.shown[0].detail));
        QCOMPARE(foundAt(path), before);
        QVERIFY(console.c().Auslesen->isEnabled());

        // A read-out of the unconfigured logger afterwards, as the mark that
        // the simulator has read all there was: its reset preamble, the
        // command and eight header requests are all it got.
        console.c().Text1->setText(console.dataFile());
        console.click(console.c().Auslesen);
        QCOMPARE(console.shown.size(), 1);
        QCOMPARE(console.data(), QByteArray());
        QCOMPARE(bytesReadBy(console.sim.process.processId()) - readBefore, qint64(3 + 8));
    }

    // A read-out replaces the data file with one that keeps the mode, and as
    // root the owner and group, that the operator gave the old one.
    void replacementKeepsModeAndOwner() {
        Console console;
        QVERIFY(console.start());
        QFile old(console.dataFile());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(" 1\t 99\r\n");
        old.close();
        const QByteArray encoded = QFile::encodeName(console.dataFile());
        QCOMPARE(::chmod(encoded.constData(), 0640), 0);
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            const group* nogroup = ::getgrnam("nogroup");
            QVERIFY(nobody && nogroup);
            QCOMPARE(::chown(encoded.constData(), nobody->pw_uid, nogroup->gr_gid), 0);
        }
        const Found before = foundAt(console.dataFile());

        console.configure(QStringLiteral("4"), "0110", QStringLiteral("100"));
        console.click(console.c().Messung);
        console.click(console.c().Command1);
        console.click(console.c().Auslesen);

        QVERIFY2(console.shown.isEmpty(), console.told().constData());
        const Found after = foundAt(console.dataFile());
        QCOMPARE(after.content, expectedFile(console.dir.filePath("sim.dump")));
        QCOMPARE(after.content.count("\r\n"), 4);
        QCOMPARE(after.mode, before.mode);
        QCOMPARE(after.owner, before.owner);
        QCOMPARE(after.group, before.group);
    }

    // Each fault leaves the earlier data file as it was, says so, and does
    // not hang or spin.
    void faults_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<messages::Kind>("kind");
        QTest::newRow("logger falls silent")
            << QStringList{"--silent-after", "12"} << messages::Kind::SamplesMissing;
        QTest::newRow("adapter pulled out")
            << QStringList{"--hangup-after", "12"} << messages::Kind::DeviceGone;
    }
    void faults() {
        QFETCH(QStringList, options);
        QFETCH(messages::Kind, kind);
        Console console;
        QVERIFY(console.start(options));
        QFile old(console.dataFile());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(" 1\t 99\r\n");
        old.close();

        console.configure(QStringLiteral("5"), "1100", QStringLiteral("100"));
        console.click(console.c().Messung);
        console.click(console.c().Command1);
        QElapsedTimer clock;
        clock.start();
        console.click(console.c().Auslesen);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

        QCOMPARE(console.data(), QByteArray(" 1\t 99\r\n"));
        QCOMPARE(QDir(console.dir.path()).entryList(QDir::Files | QDir::NoSymLinks),
                 (QStringList{"Daten.txt", "sim.dump"}));
        // The device went with the cable; the message names it, not the logger.
        if (kind == messages::Kind::DeviceGone) {
            QVERIFY2(console.shown[0].detail.startsWith(console.device() + ": "),
                     qPrintable(console.shown[0].detail));
        }
        QCOMPARE(console.shown.size(), 1);
        QCOMPARE(console.shown[0].kind, kind);
        if (kind == messages::Kind::SamplesMissing) {
            // Eight header bytes and two measurements of two channels: 12 answers.
            const QString asked = nubik::portDevice(1);
            QCOMPARE(console.shown[0].detail,
                     messages::samplesMissing(2, 5, console.dataFile(), asked,
                                              QFileInfo(asked).canonicalFilePath())
                         .detail);
            QVERIFY2(
                console.shown[0].detail.contains(QFileInfo(console.device()).canonicalFilePath()),
                qPrintable(console.shown[0].detail));
        }

        // The window stays usable, and another read-out neither hangs nor
        // burns the processor.
        QVERIFY(console.c().Auslesen->isEnabled());
        const double cpuBefore = cpuSeconds();
        clock.restart();
        console.click(console.c().Auslesen);
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY2(cpuSeconds() - cpuBefore < 0.5,
                 qPrintable(QString::number(cpuSeconds() - cpuBefore)));
        QCOMPARE(console.shown.size(), 2);
        QCOMPARE(console.shown[1].kind, kind == messages::Kind::DeviceGone
                                            ? messages::Kind::DeviceGone
                                            : messages::Kind::NoHeader);
        QCOMPARE(console.data(), QByteArray(" 1\t 99\r\n"));
    }

    // A disturbed line, as the simulator makes it: the read-out stops at the
    // extra byte and says where, the old file stays and nothing is left
    // beside it, and the next read-out of the same recording is whole.
    void disturbedLine_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("where");
        // 200 measurements of K1: answers 1 to 8 are the header, answer
        // 8 + i is measurement i.
        QTest::newRow("stray byte before measurement 101")
            << QStringList{"--stray-byte-at", "109"} << "Bei Messung 101 von 200";
        QTest::newRow("measurement 101 answered twice")
            << QStringList{"--double-answer-at", "109"} << "Bei Messung 101 von 200";
        QTest::newRow("second header byte twice")
            << QStringList{"--double-answer-at", "2"} << "Beim Kopf der Aufzeichnung";
        QTest::newRow("three bytes after the last sample")
            << QStringList{"--trailing-bytes", "3"} << "Nach der letzten Messung (200)";
    }
    void disturbedLine() {
        QFETCH(QStringList, options);
        QFETCH(QString, where);
        Console console;
        QVERIFY(console.start(options));
        const QByteArray old = " 1\t 99\r\n";
        QFile file(console.dataFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();

        console.configure(QStringLiteral("200"), "1000", QStringLiteral("100"));
        console.click(console.c().Messung);
        console.click(console.c().Command1);
        console.click(console.c().Auslesen);

        QCOMPARE(console.shown.size(), 1);
        QCOMPARE(console.shown[0].kind, messages::Kind::LineDisturbed);
        QVERIFY2(console.shown[0].detail.startsWith(where), console.told().constData());
        QCOMPARE(console.data(), old);
        QCOMPARE(QDir(console.dir.path()).entryList(QDir::Files | QDir::NoSymLinks),
                 (QStringList{"Daten.txt", "sim.dump"}));

        // Each fault happens once: read out again, the file is the recording.
        console.click(console.c().Auslesen);
        QVERIFY2(console.shown.size() == 1, console.told().constData());
        QCOMPARE(console.data(), expectedFile(console.dumpFile()));
        QCOMPARE(console.c().Label1->text(), QStringLiteral(" 200"));
    }

    // Pulled out during a read-out and plugged back in: the next transfer
    // goes to the new device at the first click, with no message, and the
    // recording it configures reads out whole.
    void replugAfterHangup() {
        Console console;
        QVERIFY(console.start({"--hangup-after", "3", "--replug-after", "300"}));
        console.click(console.c().Auslesen);
        QCOMPARE(console.shown.size(), 1);
        QCOMPARE(console.shown[0].kind, messages::Kind::DeviceGone);

        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(console.device()), WaitMs);
        console.configure(QStringLiteral("7"), "1001", QStringLiteral("100"));
        console.click(console.c().Messung);
        QCOMPARE(console.shown.size(), 1);
        console.click(console.c().Command1);
        console.click(console.c().Auslesen);
        QCOMPARE(console.shown.size(), 1);
        QCOMPARE(console.c().Label1->text(), QStringLiteral(" 14"));
        QCOMPARE(console.data().count("\r\n"), 7);
        QCOMPARE(console.data(), expectedFile(console.dumpFile()));
    }

    // Pulled out for good: a command says once that it was not sent, the
    // console does not spin meanwhile, and the window stays usable.
    void hangupWithoutReplug() {
        Console console;
        QVERIFY(console.start({"--hangup-after", "3"}));
        console.click(console.c().Auslesen);
        QCOMPARE(console.shown.size(), 1);
        QCOMPARE(console.shown[0].kind, messages::Kind::DeviceGone);

        const double cpuBefore = cpuSeconds();
        QTest::qWait(1000);  // idle, with the event loop running, as the operator thinks
        console.click(console.c().Command1);
        const double cpuUsed = cpuSeconds() - cpuBefore;
        QVERIFY2(cpuUsed < 0.3, qPrintable(QString::number(cpuUsed)));
        QCOMPARE(console.shown.size(), 2);
        QCOMPARE(console.shown[1].kind, messages::Kind::NotSent);
        QCOMPARE(console.shown[1].text, QStringLiteral("Nicht gesendet: Starten"));
        QVERIFY2(
            console.shown[1].detail.startsWith(console.device() + ": " + qt_error_string(ENOENT)),
            qPrintable(console.shown[1].detail));

        console.click(console.c().Reset);
        QCOMPARE(console.shown.size(), 3);
        QCOMPARE(console.shown[2].text, QStringLiteral("Nicht gesendet: Reset/Stop"));
        console.click(console.c().Auslesen);
        QCOMPARE(console.shown.size(), 4);
        QCOMPARE(console.shown[3].kind, messages::Kind::DeviceGone);
    }

    // Started with its device missing: the start-up message lists what
    // there is and how to choose; once the device is there (the link
    // appears), the first command goes through.
    void deviceAppearsAfterStart() {
        Console console;
        QVERIFY(console.dir.isValid());
        console.openWindow();
        QCOMPARE(console.shown.size(), 1);
        QCOMPARE(console.shown[0].kind, messages::Kind::ComInterfaceError);
        QVERIFY2(
            console.shown[0].detail.startsWith(console.device() + ": " + qt_error_string(ENOENT)),
            qPrintable(console.shown[0].detail));
        QVERIFY(console.shown[0].detail.contains("NUBIK_COM1="));

        QVERIFY(console.startSimulator());
        console.configure(QStringLiteral("5"), "0100", QStringLiteral("100"));
        console.click(console.c().Messung);
        console.click(console.c().Programmstart);
        console.click(console.c().Auslesen);
        QCOMPARE(console.shown.size(), 1);
        QCOMPARE(console.data().count("\r\n"), 5);
        QCOMPARE(console.data(), expectedFile(console.dumpFile()));
    }

    // An adapter pulled out while the console sits idle and plugged back
    // in as another device under the same name: the transfer's bytes, and
    // only those, reach the new device.
    void replugWhileIdle() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray link = QFile::encodeName(dir.filePath("ttyUSB0"));
        auto before = std::make_unique<PtyPair>();
        QX_REQUIRE_PTY(*before);
        QVERIFY(::symlink(QFile::encodeName(before->slavePath()).constData(), link) == 0);
        qputenv("NUBIK_COM1", link);
        const auto unset = qScopeGuard([] { qunsetenv("NUBIK_COM1"); });
        PtyPair after;
        QX_REQUIRE_PTY(after);
        QList<messages::Message> shown;
        QX736_Auslesen window;
        window.setMessageSink([&shown](const messages::Message& m) { shown << m; });
        window.load();
        window.show();
        QCOMPARE(shown.size(), 0);

        QVERIFY(::unlink(link) == 0);
        before->hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!nubik::lineState().open, WaitMs);
        QVERIFY(::symlink(QFile::encodeName(after.slavePath()).constData(), link) == 0);

        clickAfterIdle(window.controls().Messung);
        QCOMPARE(after.read(11), kPreamble + '\x01' + block(100, {1, 0, 0, 0}, 99));
        QCOMPARE(after.read(1, 200), QByteArray());
        QCOMPARE(shown.size(), 0);
        QVERIFY(nubik::lineState().open);
    }

  private:
    std::unique_ptr<QTemporaryDir> journalHome_;
};

QTEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
