#include "dialout_device.h"
#include "fake_line.h"
#include "line_machine_cases.h"
#include "nubik.h"
#include "open_error.h"
#include "port_system_unix.h"
#include "process_time.h"
#include "pty_pair.h"
#include "serial_handle_unix.h"
#include "serial_line.h"
#include "trace_events.h"
#include "trace_line.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

using nubik::FailureKind;
Q_DECLARE_METATYPE(nubik::FailureKind)
Q_DECLARE_METATYPE(nubik::Terminal)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// What the line asked of the system, and what the system is to answer
// where a test decides. Everything else is the running system's answer.
struct SystemScript {
    int resolves = 0;                // one per attempt to open
    std::optional<int> serialFlags;  // none: the device has no serial flags, as a pty
    bool flagsAccepted = true;
    QStringList flagWrites;  // "0x2040", in order
    std::optional<QList<nubik::PortEntry>> ports;
    // What the driver's receive error counters read; none: it keeps none.
    std::optional<nubik::ReceiveErrors> errorCounts;
};

class ScriptedSystem : public nubik::HostPortSystem {
  public:
    explicit ScriptedSystem(std::shared_ptr<SystemScript> script) : script_(std::move(script)) {}

    QString resolve(const QString& name) const override {
        ++script_->resolves;
        return HostPortSystem::resolve(name);
    }
    QList<nubik::PortEntry> ports() const override {
        return script_->ports ? *script_->ports : HostPortSystem::ports();
    }

  private:
    std::shared_ptr<SystemScript> script_;
};

class ScriptedDriver : public nubik::TtyDriver {
  public:
    explicit ScriptedDriver(std::shared_ptr<SystemScript> script) : script_(std::move(script)) {}

    std::optional<int> serialFlags(int) override { return script_->serialFlags; }
    bool setSerialFlags(int, int flags) override {
        script_->flagWrites << QStringLiteral("0x%1").arg(flags, 0, 16);
        return script_->flagsAccepted;
    }
    std::optional<nubik::ReceiveErrors> receiveErrorCounts(int) override {
        return script_->errorCounts;
    }

  private:
    std::shared_ptr<SystemScript> script_;
};

// Puts a serial line on a scripted system under the routines for one test.
class ScopedScriptedLine {
  public:
    ScopedScriptedLine() : script(std::make_shared<SystemScript>()) {
        nubik::installLine(
            nubik::makeSerialLine(std::make_unique<ScriptedSystem>(script),
                                  nubik::makeTtyHandle(std::make_unique<ScriptedDriver>(script))));
    }
    ~ScopedScriptedLine() { nubik::installLine(nullptr); }
    ScopedScriptedLine(const ScopedScriptedLine&) = delete;
    ScopedScriptedLine& operator=(const ScopedScriptedLine&) = delete;

    std::shared_ptr<SystemScript> script;
};

// Points a symbolic link at a device, as udev does when an adapter returns.
bool pointLink(const QString& link, const QString& target) {
    QFile::remove(link);
    return QFile::link(target, link);
}

// Control goes back to the event loop, as between two clicks.
void betweenCommands() {
    QCoreApplication::processEvents();
}

void sitIdle(int milliseconds) {
    QEventLoop idle;
    QTimer::singleShot(milliseconds, &idle, &QEventLoop::quit);
    idle.exec();
}

// The probe program's outcome line, run as root or as another user.
QString probe(const QString& device, const QStringList& asUser = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NUBIK_COM1"), device);
    process.setProcessEnvironment(env);
    if (asUser.isEmpty()) {
        process.start(QStringLiteral(QX_LINK_PROBE), {QStringLiteral("open")});
    } else {
        process.start(QStringLiteral("setpriv"),
                      asUser + QStringList{QStringLiteral(QX_LINK_PROBE), QStringLiteral("open")});
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("(no answer)");
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError())
        .trimmed();
}

// Points COM1 at a device for one test and closes the line afterwards.
class ScopedCom1 {
  public:
    explicit ScopedCom1(const QString& device) { qputenv("NUBIK_COM1", device.toLocal8Bit()); }
    ~ScopedCom1() {
        CLOSECOM();
        qunsetenv("NUBIK_COM1");
    }
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A trace around a fake line, installed under the routines for one test,
// written into memory.
class ScopedTrace {
  public:
    ScopedTrace() {
        auto fake = std::make_unique<FakeLine>();
        fake_ = fake.get();
        auto buffer = std::make_unique<QBuffer>();
        buffer->open(QIODevice::WriteOnly);
        buffer_ = buffer.get();
        nubik::installLine(std::make_unique<nubik::TraceLine>(std::move(fake), std::move(buffer)));
    }
    ~ScopedTrace() { nubik::installLine(nullptr); }
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

    FakeLine* operator->() const { return fake_; }
    QByteArray text() const { return buffer_->data(); }

  private:
    FakeLine* fake_;
    QBuffer* buffer_;
};

// The shared cases' devices here: pseudo-terminals whose master side this
// test holds, and whose far end goes away when it is closed.
class PtyRig final : public line_cases::Rig {
  public:
    bool ok() const { return present_.ok(); }
    QString failure() const { return present_.failure(); }
    QString present() override { return present_.slavePath(); }
    bool reached(nubik::Line&, quint8 byte) override {
        return present_.read(1, 1000) == QByteArray(1, char(byte));
    }
    QString missing(int which) override {
        return which == 0 ? QStringLiteral("/nonexistent/qx736-line-a")
                          : QStringLiteral("/nonexistent/qx736-line-b");
    }
    QString cuttable() override { return cables_.emplace_back().slavePath(); }
    void cut(nubik::Line&) override { cables_.back().hangUp(); }

  private:
    PtyPair present_;
    std::deque<PtyPair> cables_;
};

}  // namespace

class TestSerialLine : public QObject {
    Q_OBJECT

  private slots:
    // What the line does above its handle, as test_windows_line checks it
    // for the Windows handle.
    void oneAttemptPerCommand() {
        PtyRig rig;
        QX_REQUIRE_PTY(rig);
        line_cases::oneAttemptPerCommand(rig);
    }
    void closedLineStaysClosed() {
        PtyRig rig;
        QX_REQUIRE_PTY(rig);
        line_cases::closedLineStaysClosed(rig);
    }
    void freshOpenHasItsOwnAttempt() {
        PtyRig rig;
        QX_REQUIRE_PTY(rig);
        line_cases::freshOpenHasItsOwnAttempt(rig);
    }
    void failureSaysHowTheDeviceWasNamed_data() { line_cases::sourceRows(); }
    void failureSaysHowTheDeviceWasNamed() {
        PtyRig rig;
        line_cases::failureSaysHowTheDeviceWasNamed(rig);
    }
    void lossClosesUntilTheNextCommand() {
        PtyRig rig;
        QX_REQUIRE_PTY(rig);
        line_cases::lossClosesUntilTheNextCommand(rig);
    }
    void lineGoneBeforeTheEventLoopTurns() {
        PtyRig rig;
        QX_REQUIRE_PTY(rig);
        line_cases::lineGoneBeforeTheEventLoopTurns(rig);
    }

    void bytesBothWays() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);
        TIMEINIT();

        // Every byte value, both ways, untouched by any line discipline
        // (no CR/LF translation, no XON/XOFF, no echo).
        QByteArray all;
        for (int b = 0; b < 256; ++b) {
            all.append(char(b));
            SENDBYTE(qint16(b));
        }
        QCOMPARE(pty.read(256), all);

        QVERIFY(pty.write(all));
        for (int b = 0; b < 256; ++b) {
            QCOMPARE(int(READBYTE()), b);
        }
    }

    void discardDropsWhatWasNotRead() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);

        // Arrived together: once the first is read, the rest is on this side.
        QVERIFY(pty.write(QByteArray("\x05\x06\x07")));
        QCOMPARE(int(READBYTE()), 5);
        nubik::discardInput();
        QVERIFY(pty.write(QByteArray("\x09")));
        QCOMPARE(int(READBYTE()), 9);
    }

    // What is waiting, seen without reading it away: what the system holds
    // and the port has not looked at yet, and what is left of a chunk that
    // arrived with the byte just read; a byte that arrives while it waits;
    // and nothing once the line is quiet or its input dropped.
    void inputWaitingSeesUnaskedBytes() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);

        QVERIFY(!nubik::inputWaiting());
        QVERIFY(pty.write(QByteArray("\x05")));
        QTRY_VERIFY_WITH_TIMEOUT(nubik::inputWaiting(), 2000);
        QCOMPARE(int(READBYTE()), 5);
        QVERIFY(!nubik::inputWaiting());

        QVERIFY(pty.write(QByteArray("\x06\x07")));
        QCOMPARE(int(READBYTE()), 6);
        QVERIFY(nubik::inputWaiting());
        QCOMPARE(int(READBYTE()), 7);

        // Within the wait: the far end writes while the line waits for it.
        QElapsedTimer clock;
        clock.start();
        std::thread peer([&pty] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pty.write(QByteArray("\x08"));
        });
        const bool arrived = nubik::inputWaiting(2000);
        peer.join();
        QVERIFY(arrived);
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        nubik::discardInput();
        clock.restart();
        QVERIFY(!nubik::inputWaiting(50));
        QVERIFY2(clock.elapsed() >= 45, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(nubik::lineState().open);
    }

    // A device that went away is no byte waiting: the line closes.
    void inputWaitingFindsTheDeviceGone() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        pty.hangUp();
        QVERIFY(!nubik::inputWaiting(0));
        QCOMPARE(nubik::lineState().open, false);
        QCOMPARE(nubik::lineState().failure.kind, FailureKind::Gone);
    }

    void readTimesOut() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(int(READBYTE()), -1);
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= 280 && waited < 1500, qPrintable(QString::number(waited)));

        // A time-out is ordinary: the line stays usable.
        QVERIFY(pty.write(QByteArray("\x2a", 1)));
        QCOMPARE(int(READBYTE()), 42);
    }

    void openFails_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<FailureKind>("kind");
        QTest::addColumn<QString>("reasonMentions");
        QTest::newRow("missing device")
            << "/nonexistent/ttyQX"
            << "COM1:9600,N,8,1" << FailureKind::NotFound << "/nonexistent/ttyQX: No such file";
        // A file of the test's own: a shared one such as /dev/null may be
        // held by another program's lock at that moment, and read as busy.
        QTest::newRow("not a terminal") << "<a regular file>"
                                        << "COM1:9600,N,8,1" << FailureKind::Other << "not-a-tty: ";
        QTest::newRow("malformed settings")
            << ""
            << "COM1:9600;N;8;1" << FailureKind::InvalidSettings << "COM1:9600;N;8;1";
        QTest::newRow("empty settings") << ""
                                        << "" << FailureKind::InvalidSettings << "Invalid";
    }
    void openFails() {
        QFETCH(QString, device);
        QFETCH(QString, settings);
        QFETCH(FailureKind, kind);
        QFETCH(QString, reasonMentions);
        PtyPair pty;  // a valid device for the rows that fail on the text alone
        QTemporaryDir dir;
        const QString regular = dir.filePath("not-a-tty");
        QVERIFY(QFile(regular).open(QIODevice::WriteOnly));
        ScopedCom1 com(device.isEmpty()               ? pty.slavePath()
                       : device == "<a regular file>" ? regular
                                                      : device);
        QCOMPARE(int(OPENCOM(settings.toStdString())), 0);
        QVERIFY2(openError().contains(reasonMentions), qPrintable(openError()));
        QCOMPARE(nubik::lineState().open, false);
        QCOMPARE(nubik::lineState().failure.kind, kind);

        // Nothing on a closed line hurts or waits.
        QElapsedTimer clock;
        clock.start();
        SENDBYTE(0);
        QCOMPARE(int(READBYTE()), -1);
        DELAY(0);
        CLOSECOM();
        QVERIFY(clock.elapsed() < 100);
    }

    // Names that cannot be a device fail as such: an empty NUBIK_COM1 does
    // not fall back to COM1's default, and a name too long for the file
    // system is not taken for a device another program holds.
    void namesThatCannotBeADevice_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FailureKind>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("NUBIK_COM1 set but empty") << "" << FailureKind::NotFound << ENOENT;
        QTest::newRow("a part of 300 characters")
            << "/tmp/" + QString(300, QLatin1Char('n')) << FailureKind::Other << ENAMETOOLONG;
        QTest::newRow("a bare name of 300 characters")
            << QString(300, QLatin1Char('n')) << FailureKind::Other << ENAMETOOLONG;
        QString deep;
        while (deep.size() <= 5000) {
            deep += QStringLiteral("/d");
        }
        QTest::newRow("a whole name over 4096") << deep << FailureKind::Other << ENAMETOOLONG;
    }
    void namesThatCannotBeADevice() {
        QFETCH(QString, name);
        QFETCH(FailureKind, kind);
        QFETCH(int, error);
        ScopedCom1 com(name);
        QCOMPARE(int(OPENCOM("COM1:9600,N,8,1")), 0);
        const nubik::LineFailure failure = nubik::lineState().failure;
        QCOMPARE(failure.kind, kind);
        QCOMPARE(failure.device, name);
        QCOMPARE(failure.reason, qt_error_string(error));
        QCOMPARE(failure.holderPid, qint64(0));
    }

    void mappingReachesTheNamedDevice() {
        PtyPair first;
        PtyPair second;
        QX_REQUIRE_PTY(first);
        QX_REQUIRE_PTY(second);
        qputenv("NUBIK_COM2", second.slavePath().toLocal8Bit());
        ScopedCom1 com(first.slavePath());
        QVERIFY(OPENCOM("COM2:9600,N,8,1") != 0);
        SENDBYTE(0x55);
        QCOMPARE(second.read(1, 500), QByteArray("\x55", 1));
        QCOMPARE(first.read(1, 100), QByteArray());
        qunsetenv("NUBIK_COM2");
    }

    // --port: a chosen device goes ahead of NUBIK_COM1; "COMm" is what COMm
    // stands for without a choice; taking the choice back restores COM1's.
    void chosenDeviceGoesFirst_data() {
        QTest::addColumn<QString>("choice");  // "<second>" for the second pty's path
        QTest::addColumn<int>("reached");     // 1: the pty NUBIK_COM1 names, 2: the second
        QTest::newRow("no choice") << "" << 1;
        QTest::newRow("a device path") << "<second>" << 2;
        QTest::newRow("COM2, which NUBIK_COM2 names") << "COM2" << 2;
        QTest::newRow("com2 in small letters") << "com2" << 2;
        QTest::newRow("COM1, as without a choice") << "COM1" << 1;
    }
    void chosenDeviceGoesFirst() {
        QFETCH(QString, choice);
        QFETCH(int, reached);
        PtyPair first;
        PtyPair second;
        QX_REQUIRE_PTY(first);
        QX_REQUIRE_PTY(second);
        qputenv("NUBIK_COM2", second.slavePath().toLocal8Bit());
        ScopedCom1 com(first.slavePath());
        const auto forget = qScopeGuard([] {
            nubik::choosePortDevice(1, {});
            qunsetenv("NUBIK_COM2");
        });
        nubik::choosePortDevice(1, choice == "<second>" ? second.slavePath() : choice);
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        SENDBYTE(0x55);
        PtyPair& got = reached == 1 ? first : second;
        PtyPair& other = reached == 1 ? second : first;
        QCOMPARE(got.read(1, 500), QByteArray("\x55", 1));
        QCOMPARE(other.read(1, 100), QByteArray());
        CLOSECOM();

        // Taken back: COM1 is NUBIK_COM1's again.
        nubik::choosePortDevice(1, {});
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        SENDBYTE(0x66);
        QCOMPARE(first.read(1, 500), QByteArray("\x66", 1));
    }

    void peerGoneClosesTheLine_data() {
        QTest::addColumn<bool>("sendFirst");
        QTest::newRow("found by a read") << false;
        QTest::newRow("found by a send") << true;
    }
    void peerGoneClosesTheLine() {
        QFETCH(bool, sendFirst);
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        // Through a link that goes with the device: the system hands a freed
        // pty number to the next pty it makes, another test's perhaps, and
        // the line would rightly open that one.
        QTemporaryDir dir;
        const QString link = dir.filePath("com1");
        QVERIFY(pointLink(link, pty.slavePath()));
        ScopedCom1 com(link);
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);
        pty.hangUp();
        QVERIFY(QFile::remove(link));

        // The first call finds the device gone. Events processed afterwards,
        // as after a single command's click, must not wake a notifier on the
        // dead fd.
        if (sendFirst) {
            SENDBYTE(1);
        } else {
            READBYTE();
        }
        const double cpuBefore = cpuSeconds();
        QEventLoop idle;
        QTimer::singleShot(300, &idle, &QEventLoop::quit);
        idle.exec();
        QVERIFY2(cpuSeconds() - cpuBefore < 0.1,
                 qPrintable(QString::number(cpuSeconds() - cpuBefore)));

        // From then on every call is answered at once and burns no processor
        // time.
        QElapsedTimer clock;
        clock.start();
        const double cpuMid = cpuSeconds();
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(int(READBYTE()), -1);
            SENDBYTE(1);
        }
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(cpuSeconds() - cpuMid < 0.2);
    }

    // The far end goes away while no command runs: the line notices by
    // itself, closes, and costs nothing from then on.
    void idleHangupClosesTheLine() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        const QString device = pty.slavePath();
        ScopedCom1 com(device);
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);
        sitIdle(50);

        const double cpuBefore = cpuSeconds();
        pty.hangUp();
        sitIdle(2000);
        const double used = cpuSeconds() - cpuBefore;
        QVERIFY2(used < 0.05, qPrintable(QStringLiteral("%1 s of processor time").arg(used)));

        const nubik::LineState state = nubik::lineState();
        QCOMPARE(state.open, false);
        QCOMPARE(state.failure.kind, FailureKind::Gone);
        QCOMPARE(state.failure.device, device);
        QCOMPARE(openError(), device + ": " + qt_error_string(ENOENT));
    }

    // COM1 is a symbolic link that the test points at a new pty, as udev
    // does when an adapter is plugged back in.
    void reopensWhenNeeded_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("missing at start") << "start";
        QTest::newRow("lost while idle") << "idle";
        QTest::newRow("lost in a command") << "command";
    }
    void reopensWhenNeeded() {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString link = dir.filePath("com1");
        ScopedScriptedLine line;
        ScopedCom1 com(link);

        PtyPair first;
        QX_REQUIRE_PTY(first);
        if (how == "start") {
            QVERIFY(pointLink(link, "/nonexistent/ttyQX"));
            QCOMPARE(int(OPENCOM("COM1:9600,N,8,1")), 0);
            QCOMPARE(nubik::lineState().failure.kind, FailureKind::NotFound);
        } else {
            QVERIFY(pointLink(link, first.slavePath()));
            QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
            first.hangUp();
            // The link goes with the device, as udev's does; the pty's own
            // number may soon name another test's pty.
            QVERIFY(pointLink(link, "/nonexistent/ttyQX"));
            if (how == "idle") {
                QTRY_VERIFY_WITH_TIMEOUT(!nubik::lineState().open, 2000);
            } else {
                SENDBYTE(0);
                QVERIFY(!nubik::lineState().open);
            }
            QCOMPARE(nubik::lineState().failure.kind, FailureKind::Gone);
        }
        TIMEOUTS(300);

        // A transfer-sized command while the device is still missing: one
        // attempt for all of it, and no wait.
        betweenCommands();
        int attempts = line.script->resolves;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 11; ++i) {
            SENDBYTE(qint16(i));
            DELAY(0);
        }
        nubik::discardInput();
        QCOMPARE(int(READBYTE()), -1);
        QVERIFY(clock.elapsed() < 200);
        QCOMPARE(line.script->resolves - attempts, 1);
        QCOMPARE(nubik::lineState().failure.kind, FailureKind::NotFound);

        // The device is back: the very next command goes through.
        betweenCommands();
        PtyPair second;
        QX_REQUIRE_PTY(second);
        QVERIFY(pointLink(link, second.slavePath()));
        attempts = line.script->resolves;
        SENDBYTE(9);
        SENDBYTE(0);
        QCOMPARE(second.read(2, 1000), QByteArray("\x09\x00", 2));
        QCOMPARE(line.script->resolves - attempts, 1);
        QVERIFY(nubik::lineState().open);
        QCOMPARE(nubik::lineState().failure.kind, FailureKind::None);
        QVERIFY(openError().isEmpty());

        // With the same settings: bytes both ways, the time-out unchanged.
        QVERIFY(second.write(QByteArray("\x2a", 1)));
        QCOMPARE(int(READBYTE()), 42);
        clock.restart();
        QCOMPARE(int(READBYTE()), -1);
        QVERIFY2(clock.elapsed() >= 280, qPrintable(QString::number(clock.elapsed())));
    }

    // The driver's counters run on from before this program; the line
    // reports what they counted since it opened, and since it last reported,
    // also across a counter that wrapped, and nothing once the line is lost.
    void receiveErrorsSinceTheLastLook() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedScriptedLine line;
        ScopedCom1 com(pty.slavePath());
        nubik::ReceiveErrors& counts = line.script->errorCounts.emplace();
        counts.breaks = 7;
        counts.framing = 2;
        counts.overrun = 0xFFFFFFFFu;
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        QVERIFY(!nubik::receiveErrors().any());

        counts.breaks = 8;
        counts.framing = 3;
        nubik::ReceiveErrors expected;
        expected.breaks = 1;
        expected.framing = 1;
        QVERIFY(nubik::receiveErrors() == expected);
        QVERIFY(!nubik::receiveErrors().any());

        counts.overrun = 1;  // wrapped
        counts.parity = 4;
        counts.bufferOverrun = 5;
        expected = {};
        expected.overrun = 2;
        expected.parity = 4;
        expected.bufferOverrun = 5;
        QVERIFY(nubik::receiveErrors() == expected);

        // Opened again: what came before is not this opening's.
        counts.breaks = 20;
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        QVERIFY(!nubik::receiveErrors().any());

        counts.breaks = 21;
        pty.hangUp();
        SENDBYTE(0);
        QVERIFY(!nubik::lineState().open);
        QVERIFY(!nubik::receiveErrors().any());
    }

    // A device without counters, and a pseudo-terminal on the running
    // system, which has none: no errors, and the line works as before.
    void receiveErrorsWithoutCounters() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        {
            ScopedScriptedLine line;
            ScopedCom1 com(pty.slavePath());
            QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
            QVERIFY(pty.write(QByteArray("\0", 1)));
            TIMEOUTS(300);
            QCOMPARE(int(READBYTE()), 0);
            QVERIFY(!nubik::receiveErrors().any());
            CLOSECOM();
        }
        const int fd =
            ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        QVERIFY(!nubik::TtyDriver().receiveErrorCounts(fd));
        ::close(fd);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        QVERIFY(pty.write(QByteArray("\0", 1)));
        TIMEOUTS(300);
        QCOMPARE(int(READBYTE()), 0);
        QVERIFY(!nubik::receiveErrors().any());
        QVERIFY(nubik::lineState().open);
    }

    // Tests run as root, whom the kernel's exclusive open does not keep
    // out: what refuses the second opener is the lock file of the resolved
    // device and the advisory lock on it.
    void busyUnderAnyName_data() {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("throughSecondLink");
        QTest::newRow("this process, same name") << "line" << false;
        QTest::newRow("this process, second link") << "line" << true;
        QTest::newRow("another console, second link") << "process" << true;
        QTest::newRow("another program's flock") << "flock" << true;
    }
    void busyUnderAnyName() {
        QFETCH(QString, holder);
        QFETCH(bool, throughSecondLink);
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QTemporaryDir dir;
        const QString first = dir.filePath("first");
        const QString second = dir.filePath("second");
        QVERIFY(pointLink(first, pty.slavePath()));
        QVERIFY(pointLink(second, pty.slavePath()));

        std::unique_ptr<nubik::Line> line;
        QProcess process;
        qint64 expectedPid = 0;
        if (holder == "line") {
            qputenv("NUBIK_COM1", first.toLocal8Bit());
            line = nubik::makeSerialLine();
            QVERIFY(line->open("COM1:9600,N,8,1") != 0);
            expectedPid = QCoreApplication::applicationPid();
        } else if (holder == "process") {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("NUBIK_COM1"), first);
            process.setProcessEnvironment(env);
            process.start(QStringLiteral(QX_LINK_PROBE), {QStringLiteral("hold")});
            QVERIFY(process.waitForReadyRead(10000));
            QCOMPARE(process.readLine().trimmed(), QByteArray("open"));
            expectedPid = process.processId();
        } else {
            // No lock file names this holder; the kernel's list of locks does.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("NUBIK_COM1"), pty.slavePath());
            process.setProcessEnvironment(env);
            process.start(QStringLiteral(QX_LINK_PROBE), {QStringLiteral("flock")});
            QVERIFY(process.waitForReadyRead(10000));
            QCOMPARE(process.readLine().trimmed(), QByteArray("held"));
            expectedPid = process.processId();
        }

        const QString name = throughSecondLink ? second : first;
        ScopedCom1 com(name);
        QCOMPARE(int(OPENCOM("COM1:9600,N,8,1")), 0);
        const nubik::LineFailure failure = nubik::lineState().failure;
        QCOMPARE(failure.kind, FailureKind::Busy);
        QCOMPARE(failure.device, name);
        QCOMPARE(failure.holderPid, expectedPid);
        // Its program, as the system names a process: the name of its file,
        // cut to 15 characters.
        const QString program =
            expectedPid == QCoreApplication::applicationPid()
                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15)
                : QStringLiteral("link_probe");
        QCOMPARE(failure.holderProgram, program);
        QCOMPARE(openError(), name + ": " + qt_error_string(EBUSY));

        // Once the holder lets go, the device opens: the refusal left no
        // lock behind.
        line.reset();
        if (process.state() != QProcess::NotRunning) {
            process.closeWriteChannel();
            QVERIFY(process.waitForFinished(10000));
        }
        QVERIFY2(OPENCOM("COM1:9600,N,8,1") != 0, qPrintable(openError()));
    }

    // The kernel's list of locks, as /proc/locks words it, for the file
    // 0x88:0x03 inode 6 (a /dev/pts node); this process is 100.
    void advisoryHolderFromTheLockList_data() {
        QTest::addColumn<QString>("locks");
        QTest::addColumn<uint>("major");
        QTest::addColumn<uint>("minor");
        QTest::addColumn<qint64>("expected");
        const QString other = QStringLiteral("1: POSIX  ADVISORY  WRITE 424 00:0f:11220 0 EOF\n");
        QTest::newRow("nothing locked") << QString() << 0x88u << 3u << qint64(0);
        QTest::newRow("flock on the node")
            << other + "2: FLOCK  ADVISORY  WRITE 2001 88:03:6 0 EOF\n"
            << 0x88u << 3u << qint64(2001);
        QTest::newRow("POSIX lock on the node")
            << "7: POSIX  ADVISORY  READ  5433 88:03:6 128 128\n"
            << 0x88u << 3u << qint64(5433);
        QTest::newRow("device numbers are hexadecimal")
            << "1: FLOCK  ADVISORY  WRITE 77 fe:1a:6 0 EOF\n"
            << 254u << 26u << qint64(77);
        QTest::newRow("same inode, other file system")
            << "1: FLOCK  ADVISORY  WRITE 77 88:04:6 0 EOF\n"
            << 0x88u << 3u << qint64(0);
        QTest::newRow("other inode") << "1: FLOCK  ADVISORY  WRITE 77 88:03:60 0 EOF\n"
                                     << 0x88u << 3u << qint64(0);
        QTest::newRow("a waiter holds nothing") << "1: FLOCK  ADVISORY  WRITE 77 00:0f:1 0 EOF\n"
                                                   "1: -> FLOCK  ADVISORY  WRITE 78 88:03:6 0 EOF\n"
                                                << 0x88u << 3u << qint64(0);
        QTest::newRow("this process is passed over")
            << "1: FLOCK  ADVISORY  WRITE 100 88:03:6 0 EOF\n"
               "2: POSIX  ADVISORY  WRITE 3548 88:03:6 0 EOF\n"
            << 0x88u << 3u << qint64(3548);
        QTest::newRow("lock without an owning process")
            << "8: OFDLCK ADVISORY  WRITE -1 88:03:6 0 EOF\n"
            << 0x88u << 3u << qint64(0);
        QTest::newRow("lease is no lock") << "1: LEASE  ACTIVE    READ  900 88:03:6 0 EOF\n"
                                          << 0x88u << 3u << qint64(0);
        QTest::newRow("garbled line") << "1: FLOCK  ADVISORY  WRITE x 88:03:6 0 EOF\n"
                                      << 0x88u << 3u << qint64(0);
    }
    void advisoryHolderFromTheLockList() {
        QFETCH(QString, locks);
        QFETCH(uint, major);
        QFETCH(uint, minor);
        QFETCH(qint64, expected);
        QCOMPARE(nubik::advisoryLockHolder(locks, major, minor, 6, 100), expected);
    }

    // Root opens any device; another user needs the device's group. The
    // probe opens the same device as root and as nobody.
    void permissionNamesTheGroup_data() {
        QTest::addColumn<bool>("asNobody");
        QTest::newRow("as root") << false;
        QTest::newRow("as nobody") << true;
    }
    void permissionNamesTheGroup() {
        QFETCH(bool, asNobody);
        if (const QString why = whyNoDialoutDevice(); !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QVERIFY(makeDialoutDevice(pty.slavePath()));

        const QString outcome = probe(pty.slavePath(), asNobody ? AsNobody : QStringList());
        if (asNobody) {
            QCOMPARE(outcome, QStringLiteral("kind=%1 pid=0 group=dialout reason=%2")
                                  .arg(int(FailureKind::PermissionDenied))
                                  .arg(qt_error_string(EACCES)));
        } else {
            QCOMPARE(outcome, QStringLiteral("open"));
        }
    }

    // The machine's own terminals are no line to a logger: refused before
    // they are opened, under any name, with the path that was tried; a
    // pseudo-terminal of a test's own opens as ever.
    void terminalsRefused_data() {
        QTest::addColumn<QString>("name");  // "@" stands for the test's folder
        QTest::addColumn<QString>("tried");
        QTest::addColumn<nubik::Terminal>("terminal");
        using T = nubik::Terminal;
        QTest::newRow("/dev/tty") << "/dev/tty"
                                  << "/dev/tty" << T::Controlling;
        QTest::newRow("tty, a bare name") << "tty"
                                          << "/dev/tty" << T::Controlling;
        QTest::newRow("a link to /dev/tty") << "@/to-tty"
                                            << "/dev/tty" << T::Controlling;
        QTest::newRow("/dev/console") << "/dev/console"
                                      << "/dev/console" << T::Console;
        QTest::newRow("/dev/tty0") << "/dev/tty0"
                                   << "/dev/tty0" << T::Console;
        QTest::newRow("/dev/tty1") << "/dev/tty1"
                                   << "/dev/tty1" << T::Console;
        QTest::newRow("/dev/ptmx") << "/dev/ptmx"
                                   << "/dev/ptmx" << T::PtyMaster;
        QTest::newRow("a pseudo-terminal of our own") << "pty"
                                                      << "" << T::None;
    }
    void terminalsRefused() {
        QFETCH(QString, name);
        QFETCH(QString, tried);
        QFETCH(nubik::Terminal, terminal);
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QTemporaryDir dir;
        QVERIFY(QFile::link(QStringLiteral("/dev/tty"), dir.filePath("to-tty")));
        name.replace(QLatin1Char('@'), dir.path());
        if (name == "pty") {
            name = pty.slavePath();
        }
        if (!tried.isEmpty() && !QFileInfo::exists(tried)) {
            QSKIP(qPrintable(tried + QStringLiteral(" is not on this machine")));
        }
        ScopedCom1 com(name);
        const bool opened = OPENCOM("COM1:9600,N,8,1") != 0;
        QCOMPARE(opened, terminal == nubik::Terminal::None);
        if (opened) {
            SENDBYTE(5);
            QCOMPARE(pty.read(1, 1000), QByteArray("\x05", 1));
            return;
        }
        const nubik::LineFailure failure = nubik::lineState().failure;
        QCOMPARE(failure.kind, FailureKind::NotAPort);
        QCOMPARE(failure.terminal, terminal);
        QCOMPARE(failure.device, tried);
        // Nothing goes anywhere, and every later attempt is refused alike.
        SENDBYTE(5);
        QVERIFY(!nubik::lineState().open);
    }

    // A pseudo-terminal that is the process's own controlling terminal is
    // refused under its real name; to anyone else it is a line.
    void ownControllingTerminalRefused() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        const QByteArray slave = QFile::encodeName(pty.slavePath());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NUBIK_COM1"), pty.slavePath());
        process.setProcessEnvironment(env);
        // A new session whose first terminal opened becomes its controlling one.
        process.setChildProcessModifier([slave] {
            ::setsid();
            const int fd = ::open(slave.constData(), O_RDWR);
            if (fd >= 0) {
                ::ioctl(fd, TIOCSCTTY, 0);
            }
        });
        process.start(QStringLiteral(QX_LINK_PROBE), {QStringLiteral("open")});
        QVERIFY(process.waitForFinished(10000));
        const QString outcome = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        QVERIFY2(outcome.startsWith(QStringLiteral("kind=%1 ").arg(int(FailureKind::NotAPort))),
                 qPrintable(outcome));
        QVERIFY2(
            outcome.endsWith(QStringLiteral(" terminal=%1").arg(int(nubik::Terminal::Controlling))),
            qPrintable(outcome));
        QCOMPARE(probe(pty.slavePath()), QStringLiteral("open"));
    }

    // Device numbers as Linux gives them, and the controlling terminal as
    // /proc/<pid>/stat words it.
    void terminalNumbers_data() {
        QTest::addColumn<uint>("major");
        QTest::addColumn<uint>("minor");
        QTest::addColumn<QString>("stat");
        QTest::addColumn<nubik::Terminal>("terminal");
        using T = nubik::Terminal;
        const QString none = "7 (sh) S 1 7 7 0 -1 4194560";
        // 34816 is 136,0: /dev/pts/0; 34817 /dev/pts/1; 1083392 is 136,256.
        const QString onPts0 = "7 (a) b) S 1 7 7 34816 7 4194560";
        QTest::newRow("/dev/tty") << 5u << 0u << none << T::Controlling;
        QTest::newRow("/dev/console") << 5u << 1u << none << T::Console;
        QTest::newRow("/dev/ptmx") << 5u << 2u << none << T::PtyMaster;
        QTest::newRow("/dev/tty0") << 4u << 0u << none << T::Console;
        QTest::newRow("/dev/tty63") << 4u << 63u << none << T::Console;
        QTest::newRow("/dev/ttyS0") << 4u << 64u << none << T::None;
        QTest::newRow("/dev/ttyUSB0") << 188u << 0u << onPts0 << T::None;
        QTest::newRow("our own /dev/pts/0, a bracket in the name")
            << 136u << 0u << onPts0 << T::Controlling;
        QTest::newRow("another /dev/pts/1") << 136u << 1u << onPts0 << T::None;
        QTest::newRow("our own /dev/pts/256")
            << 136u << 256u << "9 (x) S 1 9 9 1083392 9 0" << T::Controlling;
        QTest::newRow("no controlling terminal: /dev/pts/0") << 136u << 0u << none << T::None;
    }
    void terminalNumbers() {
        QFETCH(uint, major);
        QFETCH(uint, minor);
        QFETCH(QString, stat);
        QFETCH(nubik::Terminal, terminal);
        QCOMPARE(nubik::terminalOfNumber(major, minor, nubik::controllingTerminalOf(stat)),
                 terminal);
    }

    // A lock file whose process has ended: the serial port removes it where
    // it may (root here), and where it may not (another user, in the sticky
    // lock folder) the failure names the file, that its process is gone,
    // and that this user may not remove it.
    void lockLeftByAnEndedProcess_data() {
        QTest::addColumn<bool>("asNobody");
        QTest::newRow("as root") << false;
        QTest::newRow("as nobody") << true;
    }
    void lockLeftByAnEndedProcess() {
        QFETCH(bool, asNobody);
        if (const QString why = whyNoDialoutDevice(); !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QVERIFY(makeDialoutDevice(pty.slavePath()));
        QString lockFolder;
        for (const char* folder : {"/var/lock", "/run/lock"}) {
            if (::access(folder, R_OK | W_OK) == 0) {
                lockFolder = QString::fromLatin1(folder);
                break;
            }
        }
        if (lockFolder.isEmpty()) {
            QSKIP("no lock folder on this machine");
        }
        const QString lockFile =
            lockFolder + "/LCK.." + QString(pty.slavePath()).remove("/dev/").replace('/', '_');
        auto removeLock = qScopeGuard([&] { QFile::remove(lockFile); });
        // A process that has ended: its number is free.
        QProcess ended;
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForFinished(10000));
        const qint64 pid = ended.processId() > 0 ? ended.processId() : 999999;
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(pid) + "\nqx736-cli\n" +
                   QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        QVERIFY(lock.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther));

        const QStringList asUser =
            asNobody ? QStringList{"--reuid=nobody", "--regid=dialout", "--clear-groups"}
                     : QStringList();
        const QString outcome = probe(pty.slavePath(), asUser);
        if (!asNobody) {
            QCOMPARE(outcome, QStringLiteral("open"));
            QVERIFY(!QFileInfo::exists(lockFile));
            return;
        }
        QVERIFY2(outcome.startsWith(
                     QStringLiteral("kind=%1 pid=%2 ").arg(int(FailureKind::Busy)).arg(pid)),
                 qPrintable(outcome));
        QVERIFY2(outcome.endsWith(" left=" + lockFile + " removable=0"), qPrintable(outcome));
        QVERIFY(QFileInfo::exists(lockFile));
    }

    void lowLatencyIsAskedAndUndone_data() {
        QTest::addColumn<std::optional<int>>("flags");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("writes");
        const int other = ASYNC_SKIP_TEST;
        const QString withLow = QStringLiteral("0x%1").arg(other | ASYNC_LOW_LATENCY, 0, 16);
        const QString without = QStringLiteral("0x%1").arg(other, 0, 16);
        QTest::newRow("driver takes it")
            << std::optional<int>(other) << true << QStringList{withLow, without};
        QTest::newRow("driver refuses it")
            << std::optional<int>(other) << false << QStringList{withLow};
        QTest::newRow("already set")
            << std::optional<int>(other | ASYNC_LOW_LATENCY) << true << QStringList{};
        QTest::newRow("no serial flags (pty)") << std::optional<int>() << true << QStringList{};
    }
    void lowLatencyIsAskedAndUndone() {
        QFETCH(std::optional<int>, flags);
        QFETCH(bool, accepted);
        QFETCH(QStringList, writes);
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedScriptedLine line;
        line.script->serialFlags = flags;
        line.script->flagsAccepted = accepted;
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        SENDBYTE(1);
        QCOMPARE(pty.read(1, 1000), QByteArray("\x01", 1));
        CLOSECOM();
        QCOMPARE(line.script->flagWrites, writes);
    }

    // The machine's own list may well be empty; the list comes from the
    // system, and only a missing device carries it.
    void missingDeviceListsThePorts_data() {
        QTest::addColumn<QList<nubik::PortEntry>>("ports");
        QTest::newRow("two ports")
            << QList<nubik::PortEntry>{{"/dev/ttyS0", "16550A", "", "", "", ""},
                                       {"/dev/ttyUSB0", "USB Serial", "FTDI", "A10K2Q3",
                                        "/dev/serial/by-id/usb-A10K2Q3", "0403:6001"}};
        QTest::newRow("no ports") << QList<nubik::PortEntry>{};
    }
    void missingDeviceListsThePorts() {
        QFETCH(QList<nubik::PortEntry>, ports);
        ScopedScriptedLine line;
        line.script->ports = ports;
        ScopedCom1 com("/nonexistent/ttyQX");
        QCOMPARE(int(OPENCOM("COM1:9600,N,8,1")), 0);
        QCOMPARE(nubik::lineState().failure.kind, FailureKind::NotFound);
        QCOMPARE(nubik::lineState().failure.ports, ports);

        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QTemporaryDir dir;
        const QString regular = dir.filePath("not-a-tty");
        QVERIFY(QFile(regular).open(QIODevice::WriteOnly));
        qputenv("NUBIK_COM1", QFile::encodeName(regular));
        QCOMPARE(int(OPENCOM("COM1:9600,N,8,1")), 0);
        QCOMPARE(nubik::lineState().failure.kind, FailureKind::Other);
        QVERIFY(nubik::lineState().failure.ports.isEmpty());
    }

    // The stable name of a device is the by-id link that leads to it.
    void stableNameIsTheLinkToTheDevice_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("relative");
        QTest::addColumn<bool>("toThisDevice");
        QTest::newRow("absolute link") << "usb-Maker_Cable_A10K2Q3-if00-port0" << false << true;
        QTest::newRow("relative link") << "usb-Maker_Cable_A10K2Q3-if00-port0" << true << true;
        QTest::newRow("link to another device") << "usb-Other-if00-port0" << false << false;
        QTest::newRow("no links") << "" << false << false;
    }
    void stableNameIsTheLinkToTheDevice() {
        QFETCH(QString, link);
        QFETCH(bool, relative);
        QFETCH(bool, toThisDevice);
        PtyPair device;
        PtyPair other;
        QX_REQUIRE_PTY(device);
        QX_REQUIRE_PTY(other);
        QTemporaryDir dir;
        const QString byId = dir.filePath("by-id");
        QVERIFY(QDir().mkpath(byId));
        QVERIFY(QFile::link("/nonexistent/ttyQX", byId + "/dangling"));
        if (!link.isEmpty()) {
            const QString target = toThisDevice ? device.slavePath() : other.slavePath();
            QVERIFY(QFile::link(relative ? QDir(byId).relativeFilePath(target) : target,
                                byId + "/" + link));
        }
        const nubik::HostPortSystem system(byId);
        QCOMPARE(system.stableName(device.slavePath()),
                 toThisDevice ? byId + "/" + link : QString());
    }

    // The trace writes down every byte each way and the line's events, and
    // passes every call on unchanged.
    void traceOfAnExchange() {
        ScopedTrace trace;
        trace->answers = {0x2a, 0};
        trace->unread = {7};
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);
        TIMEINIT();
        QVERIFY(nubik::inputWaiting(5));
        nubik::discardInput();
        SENDBYTE(0);
        DELAY(10);
        SENDBYTE(255);
        QCOMPARE(int(READBYTE()), 0x2a);
        QCOMPARE(int(READBYTE()), 0);
        QCOMPARE(int(READBYTE()), -1);
        CLOSECOM();

        QCOMPARE(trace->calls, (QStringList{"open COM1:9600,N,8,1", "timeout 300", "timeinit",
                                            "waiting 5", "discard", "send 0", "pause 10",
                                            "send 255", "read", "read", "read", "close"}));
        QCOMPARE(traceEvents(trace.text()),
                 (QStringList{"opened COM1:9600,N,8,1", "> 00   0", "> ff 255", "< 2a  42",
                              "< 00   0", "time-out", "closed"}));
    }

    // What the UART flagged is passed on, and written down where there was
    // any, after the byte it came with.
    void traceOfReceiveErrors() {
        ScopedTrace trace;
        trace->answers = {0x11, 0, 0x12};
        trace->errorsWithRead[2].breaks = 1;
        trace->errorsWithRead[2].framing = 1;
        trace->errorsWithRead[3].bufferOverrun = 2;
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        QCOMPARE(int(READBYTE()), 0x11);
        QVERIFY(!nubik::receiveErrors().any());
        QCOMPARE(int(READBYTE()), 0);
        nubik::ReceiveErrors expected;
        expected.breaks = 1;
        expected.framing = 1;
        QVERIFY(nubik::receiveErrors() == expected);
        QCOMPARE(int(READBYTE()), 0x12);
        QCOMPARE(nubik::receiveErrors().bufferOverrun, 2u);
        QCOMPARE(traceEvents(trace.text()), (QStringList{"opened COM1:9600,N,8,1", "< 11  17",
                                                         "< 00   0", "flagged: break 1, framing 1",
                                                         "< 12  18", "flagged: buffer overrun 2"}));
    }

    // A line that is lost: the loss, not a time-out; no byte written down
    // as sent while it is gone; and its return.
    void traceOfALoss() {
        ScopedTrace trace;
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        trace->onRead = [&trace](int) { trace->lineState.open = false; };
        QCOMPARE(int(READBYTE()), -1);
        SENDBYTE(1);
        trace->lineState.open = true;
        SENDBYTE(2);

        trace->openResult = 0;
        QCOMPARE(int(OPENCOM("COM1:9600,N,8,1")), 0);
        QCOMPARE(traceEvents(trace.text()),
                 (QStringList{"opened COM1:9600,N,8,1", "lost: ", "opened COM1:9600,N,8,1",
                              "> 02   2", "not opened: /dev/ttyS0: Permission denied"}));
    }

    // On the real line: the device named where the line opens, and the
    // device gone.
    void traceOfARealLine() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QTemporaryDir dir;
        const QString link = dir.filePath("com1");
        QVERIFY(pointLink(link, pty.slavePath()));
        ScopedCom1 com(link);
        QVERIFY(!nubik::traceLineTo(dir.filePath("trace")));
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);
        SENDBYTE(0x11);
        QCOMPARE(pty.read(1), QByteArray("\x11", 1));
        QVERIFY(pty.write(QByteArray("\xfe", 1)));
        QCOMPARE(int(READBYTE()), 0xfe);
        pty.hangUp();
        QVERIFY(QFile::remove(link));
        QCOMPARE(int(READBYTE()), -1);
        CLOSECOM();
        nubik::installLine(nullptr);

        QFile file(dir.filePath("trace"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList events = traceEvents(file.readAll());
        QCOMPARE(events.size(), 5);
        QCOMPARE(events[0], "opened COM1:9600,N,8,1 " + link);
        QCOMPARE(events.mid(1, 2), (QStringList{"> 11  17", "< fe 254"}));
        QVERIFY2(events[3].startsWith("lost: " + link + ": "), qPrintable(events[3]));
        QCOMPARE(events[4], "closed");
    }

    // A trace that cannot be written, or whose name is no regular file, is
    // said so at once (a FIFO without a reader does not hold the open), what
    // is at the name is not emptied, and the line is left as it was.
    void traceNotWritable_data() {
        QTest::addColumn<QString>("name");  // "@" stands for the test's folder
        QTest::addColumn<bool>("notARegularFile");
        QTest::addColumn<int>("systemError");
        QTest::newRow("missing folder") << "/nonexistent/trace" << false << ENOENT;
        QTest::newRow("a FIFO nobody reads") << "@/fifo" << true << 0;
        QTest::newRow("a link to the FIFO") << "@/to-fifo" << true << 0;
        QTest::newRow("a device") << "/dev/null" << true << 0;
        QTest::newRow("a file of the kernel's") << "/proc/self/comm" << true << 0;
        QTest::newRow("a folder") << "@" << true << 0;
    }
    void traceNotWritable() {
        QFETCH(QString, name);
        QFETCH(bool, notARegularFile);
        QFETCH(int, systemError);
        QTemporaryDir dir;
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
        QVERIFY(QFile::link(dir.filePath("fifo"), dir.filePath("to-fifo")));
        name.replace(QLatin1Char('@'), dir.path());
        const QByteArray commBefore = readAll(QStringLiteral("/proc/self/comm"));
        ScopedFakeLine fake;
        QElapsedTimer clock;
        clock.start();
        const auto refused = nubik::traceLineTo(name);
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(refused);
        QCOMPARE(refused->notARegularFile, notARegularFile);
        if (systemError != 0) {
            QCOMPARE(refused->systemReason, qt_error_string(systemError));
        }
        QCOMPARE(nubik::traceFileName(), QString());
        QCOMPARE(readAll(QStringLiteral("/proc/self/comm")), commBefore);
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        QCOMPARE(fake->calls, QStringList{"open COM1:9600,N,8,1"});
    }

    // A file that stops taking the trace (a full disk, here a file size
    // limit): the reason is kept from the first line that failed, the trace
    // stops there, and the line goes on as before.
    void traceThatStopsBeingWritten() {
        QTemporaryDir dir;
        const QString traceFile = dir.filePath("trace");
        ScopedFakeLine fake;
        QVERIFY(!nubik::traceLineTo(traceFile));
        QCOMPARE(nubik::traceFileName(), traceFile);
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        QCOMPARE(nubik::traceWriteFailure(), QString());

        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 200;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        for (int i = 0; i < 40; ++i) {
            SENDBYTE(i);
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(nubik::traceWriteFailure(), qt_error_string(EFBIG));
        QCOMPARE(fake->calls.size(), 41);  // the open and every byte
        // Nothing more once it failed: the limit is gone, the trace stays cut.
        const qint64 size = QFileInfo(traceFile).size();
        QVERIFY2(size <= 200, qPrintable(QString::number(size)));
        SENDBYTE(99);
        QCOMPARE(QFileInfo(traceFile).size(), size);
        nubik::installLine(nullptr);
        QCOMPARE(nubik::traceFileName(), QString());
        QCOMPARE(nubik::traceWriteFailure(), QString());
    }

    void sendWaitsUntilHandedOver() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        SENDBYTE(7);
        // No event loop ran: the byte must already be with the system.
        QCOMPARE(pty.read(1, 0), QByteArray("\x07", 1));
    }

    // The system takes no more: SENDBYTE waits for room as long as a send
    // may, then gives up without closing the line, and the byte it kept
    // goes out before the next one once there is room.
    void sendIntoAFullBuffer() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(100);
        // Filled through a descriptor of the test's own on the same device,
        // until it has had no room for a while: the system moves what it
        // holds on towards the far end for some time after the first refusal.
        const int fill = ::open(QFile::encodeName(pty.slavePath()).constData(),
                                O_WRONLY | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fill >= 0);
        const char zeros[512] = {};
        qint64 filled = 0;
        for (pollfd room{fill, POLLOUT, 0}; ::poll(&room, 1, 200) > 0;) {
            for (ssize_t n = 0; (n = ::write(fill, zeros, sizeof zeros)) > 0;) {
                filled += n;
            }
            QCOMPARE(errno, EAGAIN);
        }
        ::close(fill);

        QElapsedTimer clock;
        clock.start();
        SENDBYTE(0x44);
        QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
        // A full buffer is no lost device, also once the event loop has run.
        betweenCommands();
        QVERIFY(nubik::lineState().open);

        QCOMPARE(pty.read(int(filled), 2000), QByteArray(int(filled), '\0'));
        SENDBYTE(0x55);
        QCOMPARE(pty.read(2, 2000), QByteArray("\x44\x55", 2));
    }

    void delayPauses() {
        QElapsedTimer clock;
        clock.start();
        DELAY(20);
        QVERIFY(clock.elapsed() >= 19);
        QVERIFY(clock.elapsed() < 500);
    }
};

QTEST_GUILESS_MAIN(TestSerialLine)
#include "test_serial_line.moc"
