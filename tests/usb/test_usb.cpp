// The console on the kernel's own USB-serial driver: Debian's ftdi_sio in a
// guest under QEMU, bound to QEMU's emulated FT232 adapter, whose far end is
// a pseudo-terminal on this host with the simulator (or the test's own
// silent logger) behind it. What a pseudo-terminal cannot show is shown
// here: the driver's latency timer, an adapter pulled out and plugged back
// in, its name coming back, the port list with the adapter's USB ids. And
// beside the adapter, on the guest's second 16550 UART under the kernel's
// 8250 driver, a break where an answer belongs, which a pseudo-terminal
// cannot produce.
//
// Each test boots a guest of its own (usb_guest.h); usb_probe runs inside
// it, drives the console or a program of the build, and reports facts that
// are judged here.

#include "logger_bytes.h"
#include "messages.h"
#include "protocol.h"
#include "pty_pair.h"
#include "sim_observed.h"
#include "sim_process.h"
#include "usb_guest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A guest under TCG boots in several seconds and runs a Qt program from the
// 9p root in a few more; this bounds one test's guest, boot to power-off.
constexpr int GuestMs = 240000;

const QString Console = QStringLiteral(QX_CONSOLE_BINARY);
const QString Probe = QStringLiteral(QX_USB_PROBE);
const QString ConsoleOnAdapter = QStringLiteral("NUBIK_COM1=/dev/ttyUSB0");

// qx736-cli, where the build has it: the same read-outs through the command
// line's own front end.
#ifdef QX_CLI_BINARY
const QString Cli = QStringLiteral(QX_CLI_BINARY);
#else
const QString Cli;
#endif
const QStringList CliReadout{"program", "--",      Cli,        "--port", "/dev/ttyUSB0",
                             "--quiet", "readout", "--output", "FILE"};

const char CliRow[] = "qx736-cli";

#define SKIP_WITHOUT_CLI()                                                    \
    do {                                                                      \
        if (Cli.isEmpty() && qstrcmp(QTest::currentDataTag(), CliRow) == 0) { \
            QSKIP("qx736-cli is not part of this build: its row is not run"); \
        }                                                                     \
    } while (false)

// The simulator with a recording already in it, made from this side before
// the guest boots: a configuration and a start sent straight to its
// pseudo-terminal, so that a read-out in the guest is all the guest does.
class Logger : public SimProcess {
  public:
    // `paced` paces every byte like a 9600-baud line and takes the read-out
    // seconds; otherwise it answers at once.
    bool start(bool paced, int measurements) {
        if (!dir_.isValid()) {
            return false;
        }
        const QStringList speed = paced ? QStringList{} : QStringList{"--no-wire-timing"};
        if (!SimProcess::start(QStringLiteral(QX_SIM_BINARY),
                               speed + QStringList{"--fast", "--dump", dump(), "--link", link()})) {
            return false;
        }
        const int fd = ::open(QFile::encodeName(link()).constData(), O_RDWR | O_NOCTTY);
        if (fd < 0) {
            return false;
        }
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        const QByteArray bytes =
            kPreamble + '\x01' + block(measurements, {1, 0, 0, 0}, 10 - 1) + '\x09';
        const bool sent = ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
        tcdrain(fd);
        ::close(fd);
        // The dump is rewritten when the recording starts; with --fast it
        // then holds every measurement.
        return sent &&
               QTest::qWaitFor([&] { return expectedFile(dump()).count("\r\n") == measurements; },
                               TimeoutMs);
    }
    QString link() const { return dir_.filePath(QStringLiteral("ttyQX0")); }
    QString dump() const { return dir_.filePath(QStringLiteral("sim.dump")); }
    qint64 bytesRead() const { return bytesReadBy(process.processId()); }

  private:
    QTemporaryDir dir_;
};

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The probe's command line in the guest, FILE standing for the data file.
QStringList probeCommand(const QStringList& row, const QString& file) {
    QStringList command{Probe};
    for (const QString& word : row) {
        command << (word == QLatin1String("FILE") ? file : word);
    }
    return command;
}

// What the guest said, for a failing check.
#define GUEST_VERIFY(condition, guest) QVERIFY2(condition, (guest).transcript().constData())
#define GUEST_COMPARE(actual, expected, guest)                                            \
    do {                                                                                  \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__)) { \
            qWarning("%s", (guest).transcript().constData());                             \
            return;                                                                       \
        }                                                                                 \
    } while (false)

// The latency timer as the probe read it: before the port was opened, while
// it was open, after it was closed.
QString latencies(const UsbGuest& guest) {
    return QStringList{guest.fact(QStringLiteral("latency.before")),
                       guest.fact(QStringLiteral("latency.open")),
                       guest.fact(QStringLiteral("latency.after"))}
        .join(QLatin1Char(' '));
}

// Boots the guest, serves it until it stops, and expects the probe to have
// run to its end.
#define GUEST_RUN(guest, adapterEnd, command, environment)                    \
    do {                                                                      \
        GUEST_VERIFY((guest).start(adapterEnd, command, environment), guest); \
        GUEST_VERIFY((guest).serve(GuestMs), guest);                          \
        GUEST_COMPARE((guest).exitStatus(), 0, guest);                        \
    } while (false)

// The messages the window showed: kind and headline, one a line.
QString messagesShown(const UsbGuest& guest) {
    QStringList shown;
    for (const QString& m : guest.factsNamed(QStringLiteral("message"))) {
        shown.prepend(m.section(QLatin1Char('\t'), 0, 1));
    }
    return shown.join(QLatin1Char('\n'));
}

QString message(messages::Kind kind) {
    return QStringLiteral("%1\t%2").arg(int(kind)).arg(messages::text(kind));
}

// The files in the shared folder that are not the guest's own.
QStringList leftIn(const QString& folder, const QStringList& expected) {
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                              QDir::Hidden | QDir::System);
    for (const QString& name : expected + QStringList{"run.sh", "dmesg.txt"}) {
        left.removeAll(name);
    }
    return left;
}

// A logger of the test's own behind the guest's ttyS1, on QEMU's telnet
// socket: it answers each request of a read-out with the next byte of a
// recording of five measurements of K1, and sends a telnet BREAK in place of
// answer `breakAt` (counted from 1, header included; 0: never), which QEMU
// turns into a break on the guest's line, as a logger switched off or a
// cable pulled at its end would.
class BreakingLogger {
  public:
    static constexpr int Measurements = 5;

    explicit BreakingLogger(int breakAt) : breakAt_(breakAt) {}

    bool connect(const QString& path) {
        QElapsedTimer t;
        t.start();
        while (!t.hasExpired(10000)) {
            socket_.connectToServer(path);
            if (socket_.waitForConnected(500)) {
                return true;
            }
            QTest::qWait(20);
        }
        return false;
    }

    // Takes what the guest sent and answers it; called while the guest is
    // served, every few milliseconds.
    void pump() {
        if (socket_.state() != QLocalSocket::ConnectedState) {
            return;
        }
        socket_.waitForReadyRead(0);
        const QByteArray in = socket_.readAll();
        QByteArray out;
        for (const char c : in) {
            const auto byte = static_cast<unsigned char>(c);
            // QEMU's own telnet options: IAC, then a command, and for
            // WILL, WONT, DO and DONT an option byte.
            if (telnet_ > 0) {
                telnet_ = telnet_ == 2 && byte >= 251 && byte <= 254 ? 1 : 0;
                continue;
            }
            if (byte == 255) {
                telnet_ = 2;
                continue;
            }
            if (byte == protocol::BeginReadout) {
                answered_ = 0;
                readingOut_ = true;
            } else if (byte == protocol::ResetStop) {
                readingOut_ = false;
            } else if (byte == protocol::ConfigureOrNext && readingOut_ &&
                       answered_ < int(recording().size())) {
                ++answered_;
                out += answered_ == breakAt_ ? QByteArray("\xff\xf3", 2)
                                             : QByteArray(1, recording()[answered_ - 1]);
            }
        }
        if (!out.isEmpty()) {
            socket_.write(out);
            socket_.flush();
        }
    }

    int answered() const { return answered_; }

    // The data file of the whole recording. No byte is 255, which telnet
    // would have to send twice.
    static QByteArray file() {
        QByteArray f;
        for (int i = 0; i < Measurements; ++i) {
            f += " " + QByteArray::number(i + 1) + "\t " +
                 QByteArray::number(static_cast<unsigned char>(recording()[8 + i])) + "\r\n";
        }
        return f;
    }

  private:
    static QByteArray recording() {
        return QByteArray("\x00\x05\x01\x00\x00\x00\x00\x09", 8) +
               QByteArray("\x11\xc8\x12\xc9\x13", Measurements);
    }

    QLocalSocket socket_;
    int breakAt_;
    int answered_ = 0;
    bool readingOut_ = false;
    int telnet_ = 0;  // bytes of a telnet command still to skip
};

}  // namespace

class TestUsb : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();

    void readOut_data();
    void readOut();
    void lowLatency();
    void idleUnplug();
    void unplugDuringReadOut_data();
    void unplugDuringReadOut();
    void portList();
    void breakOnTheLine_data();
    void breakOnTheLine();
};

void TestUsb::initTestCase() {
    const QString missing = UsbGuest::unavailable();
    if (!missing.isEmpty()) {
        QSKIP(qPrintable(QStringLiteral("no guest can be booted: ") + missing));
    }
    QX_SKIP_WITHOUT_PTY();
}

// A whole read-out through the real driver, byte for byte what the logger
// holds; the adapter in low-latency mode while the line is open and back at
// the driver's 16 ms after it closed.
void TestUsb::readOut_data() {
    QTest::addColumn<QStringList>("probe");
    QTest::addColumn<bool>("paced");
    QTest::newRow("window") << QStringList{"window-readout", "FILE"} << false;
    // Paced, so that the probe sees the line open before the program is done.
    QTest::newRow(CliRow) << CliReadout << true;
}

void TestUsb::readOut() {
    QFETCH(QStringList, probe);
    QFETCH(bool, paced);
    SKIP_WITHOUT_CLI();
    constexpr int measurements = 400;
    Logger logger;
    QVERIFY(logger.start(paced, measurements));
    UsbGuest guest;
    const QString file = guest.folder() + QStringLiteral("/Daten.txt");
    GUEST_RUN(guest, logger.link(), probeCommand(probe, file), QStringList{ConsoleOnAdapter});

    if (guest.hasFact(QStringLiteral("messages"))) {
        GUEST_COMPARE(messagesShown(guest), QString(), guest);
    } else {
        GUEST_COMPARE(guest.fact(QStringLiteral("exit")), QStringLiteral("0"), guest);
    }
    const QByteArray data = readFile(file);
    QCOMPARE(data.count("\r\n"), measurements);
    QCOMPARE(data, expectedFile(logger.dump()));
    GUEST_COMPARE(latencies(guest), QStringLiteral("16 1 16"), guest);
}

// The console as the operator starts it: low latency while it runs, the
// driver's default again once a stop signal has ended it.
void TestUsb::lowLatency() {
    PtyPair logger;
    QX_REQUIRE_PTY(logger);
    UsbGuest guest;
    GUEST_RUN(guest, logger.slavePath(),
              (QStringList{Probe, "program", "--stop-when-open", "--", Console}),
              QStringList{ConsoleOnAdapter});
    GUEST_COMPARE(guest.fact(QStringLiteral("exit")), QStringLiteral("0"), guest);
    GUEST_COMPARE(latencies(guest), QStringLiteral("16 1 16"), guest);
}

// The adapter pulled out while the console waits for the operator: the
// console lets go of the device at once and costs next to nothing while it
// is out, so the adapter comes back under its old name; and the next click
// reaches the logger without a restart.
void TestUsb::idleUnplug() {
    PtyPair logger;
    QX_REQUIRE_PTY(logger);
    UsbGuest guest;
    GUEST_RUN(guest, logger.slavePath(), (QStringList{Probe, "idle-unplug", "--", Console}),
              QStringList{ConsoleOnAdapter});

    GUEST_COMPARE(guest.fact(QStringLiteral("latency.open")), QStringLiteral("1"), guest);
    bool released = false;
    const int releasedMs = guest.fact(QStringLiteral("released_ms")).toInt(&released);
    GUEST_VERIFY(released && releasedMs <= 500, guest);
    bool measured = false;
    const double cpu = guest.fact(QStringLiteral("cpu_percent")).toDouble(&measured);
    GUEST_VERIFY(measured && cpu < 5.0, guest);
    GUEST_COMPARE(guest.fact(QStringLiteral("replugged_as")), QStringLiteral("ttyUSB0"), guest);
    GUEST_COMPARE(guest.fact(QStringLiteral("console_running")), QStringLiteral("yes"), guest);
    GUEST_COMPARE(guest.fact(QStringLiteral("console_exit")), QStringLiteral("0"), guest);

    GUEST_COMPARE(guest.fact(QStringLiteral("window.open")), QStringLiteral("yes"), guest);
    bool lost = false;
    const int lostMs = guest.fact(QStringLiteral("window.lost_ms")).toInt(&lost);
    GUEST_VERIFY(lost && lostMs <= 500, guest);
    GUEST_COMPARE(guest.fact(QStringLiteral("window.replugged_as")), QStringLiteral("ttyUSB0"),
                  guest);
    GUEST_COMPARE(guest.fact(QStringLiteral("window.sent")), QStringLiteral("yes"), guest);
    GUEST_COMPARE(messagesShown(guest), QString(), guest);
    // "Programmstart", and nothing else, reached the logger.
    QCOMPARE(logger.read(2, 2000), QByteArray(1, char(protocol::ProgramStart)));
}

// The adapter pulled out in the middle of a read-out: the earlier data file
// stays as it was, nothing is left beside it, and the operator is told that
// the device, not the logger, is missing.
void TestUsb::unplugDuringReadOut_data() {
    QTest::addColumn<QStringList>("probe");
    QTest::newRow("window") << QStringList{"window-readout", "FILE"};
    QTest::newRow(CliRow) << CliReadout;
}

void TestUsb::unplugDuringReadOut() {
    QFETCH(QStringList, probe);
    SKIP_WITHOUT_CLI();
    // Paced like the real line, a read-out of this many takes seconds.
    constexpr int measurements = 3000;
    Logger logger;
    QVERIFY(logger.start(true, measurements));
    UsbGuest guest;
    const QString file = guest.folder() + QStringLiteral("/Daten.txt");
    const QByteArray old = " 1\t 17\r\n";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    GUEST_VERIFY(guest.start(logger.link(), probeCommand(probe, file), {ConsoleOnAdapter}), guest);
    // Pulled once the read-out is well under way.
    const auto readingOut = [&] { return guest.hasFact(QStringLiteral("phase")); };
    GUEST_VERIFY(guest.serve(GuestMs, readingOut) && !guest.finished(), guest);
    const qint64 base = logger.bytesRead();
    GUEST_VERIFY(
        guest.serve(GuestMs, [&] { return logger.bytesRead() > base + 200; }) && !guest.finished(),
        guest);
    GUEST_VERIFY(guest.unplug(), guest);
    GUEST_VERIFY(guest.serve(GuestMs), guest);
    GUEST_COMPARE(guest.exitStatus(), 0, guest);

    QCOMPARE(readFile(file), old);
    QCOMPARE(leftIn(guest.folder(), {"Daten.txt"}), QStringList());
    if (guest.hasFact(QStringLiteral("messages"))) {
        GUEST_COMPARE(messagesShown(guest), message(messages::Kind::DeviceGone), guest);
        GUEST_COMPARE(guest.fact(QStringLiteral("held")), QString(), guest);
    } else {
        GUEST_COMPARE(guest.fact(QStringLiteral("exit")), QStringLiteral("3"), guest);
        bool measured = false;
        const int afterMs = guest.fact(QStringLiteral("exit.after_unplug_ms")).toInt(&measured);
        GUEST_VERIFY(measured && afterMs <= 1000, guest);
    }
}

// The port list an operator is shown: the adapter is there; with udev, under
// its USB ids and its stable name.
void TestUsb::portList() {
    PtyPair logger;
    QX_REQUIRE_PTY(logger);
    UsbGuest guest;
    GUEST_RUN(guest, logger.slavePath(), (QStringList{Probe, "ports"}), QStringList{});

    QString listed;
    for (const QString& port : guest.factsNamed(QStringLiteral("port"))) {
        if (port.section(QLatin1Char('\t'), 0, 0) == QLatin1String("/dev/ttyUSB0")) {
            listed = port;
        }
    }
    GUEST_VERIFY(!listed.isEmpty(), guest);
    if (guest.fact(QStringLiteral("udev")) != QLatin1String("yes")) {
        QSKIP(
            "no udev on this host, so none in the guest: the adapter's USB ids and stable "
            "name are not checked");
    }
    GUEST_COMPARE(listed.section(QLatin1Char('\t'), 5, 5), QStringLiteral("0403:6001"), guest);
    QString byId;
    for (const QString& link : guest.factsNamed(QStringLiteral("by-id"))) {
        if (link.section(QLatin1Char('\t'), 1, 1) == QLatin1String("/dev/ttyUSB0")) {
            byId = link.section(QLatin1Char('\t'), 0, 0);
        }
    }
    if (byId.isEmpty()) {
        qInfo("udev gave the adapter no name under /dev/serial/by-id: not checked");
        return;
    }
    GUEST_COMPARE(listed.section(QLatin1Char('\t'), 1, 1), byId, guest);
}

// A break where an answer belongs, on the kernel's own 8250 driver: the
// driver counts it and hands on a 0, which must not become a sample. The
// read-out ends as a disturbed line, says where and that it was a break,
// and the old data file stays; without the break the same read-out is
// whole, so the line itself was sound.
void TestUsb::breakOnTheLine_data() {
    QTest::addColumn<QStringList>("probe");
    QTest::addColumn<int>("breakAt");
    QTest::addColumn<QString>("where");
    const QStringList cli{"uart-program", "--",      Cli,        "--port", "/dev/ttyS1",
                          "--quiet",      "readout", "--output", "FILE"};
    QTest::newRow("window, a break at the third sample")
        << QStringList{"uart-window", "FILE"} << 8 + 3 << "Bei Messung 3 von 5";
    QTest::newRow("qx736-cli, a break in the header") << cli << 4 << "Beim Kopf der Aufzeichnung";
    QTest::newRow("qx736-cli, no break") << cli << 0 << QString();
}

void TestUsb::breakOnTheLine() {
    QFETCH(QStringList, probe);
    QFETCH(int, breakAt);
    QFETCH(QString, where);
    if (Cli.isEmpty() && probe.first() == QLatin1String("uart-program")) {
        QSKIP("qx736-cli is not part of this build: its row is not run");
    }
    PtyPair adapter;  // the USB adapter's far end, unused here
    QX_REQUIRE_PTY(adapter);
    UsbGuest guest;
    const QString file = guest.folder() + QStringLiteral("/Daten.txt");
    const QByteArray old = " 1\t 42\r\n";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    BreakingLogger logger(breakAt);
    const QString socket = guest.addUart();
    GUEST_VERIFY(guest.start(adapter.slavePath(), probeCommand(probe, file)), guest);
    GUEST_VERIFY(logger.connect(socket), guest);
    GUEST_VERIFY(guest.serve(GuestMs,
                             [&] {
                                 logger.pump();
                                 return false;
                             }),
                 guest);
    GUEST_COMPARE(guest.exitStatus(), 0, guest);
    const QString after = guest.fact(QStringLiteral("uart.after"));
    GUEST_VERIFY(after.contains(QStringLiteral("uart:16550A")), guest);

    if (breakAt == 0) {
        GUEST_COMPARE(guest.fact(QStringLiteral("exit")), QStringLiteral("0"), guest);
        GUEST_COMPARE(readFile(file), BreakingLogger::file(), guest);
        GUEST_VERIFY(!after.contains(QStringLiteral("brk:")), guest);
        return;
    }
    // The driver saw the break, once, and the read-out asked for nothing
    // after it.
    GUEST_VERIFY(after.contains(QStringLiteral("brk:1")), guest);
    GUEST_COMPARE(logger.answered(), breakAt, guest);
    GUEST_COMPARE(readFile(file), old, guest);
    GUEST_COMPARE(leftIn(guest.folder(), {"Daten.txt"}), QStringList(), guest);
    QString told;
    if (guest.hasFact(QStringLiteral("messages"))) {
        GUEST_COMPARE(messagesShown(guest), message(messages::Kind::ReceiveError), guest);
        told = guest.fact(QStringLiteral("message")).section(QLatin1Char('\t'), 2);
    } else {
        GUEST_COMPARE(guest.fact(QStringLiteral("exit")), QStringLiteral("1"), guest);
        told = guest.fact(QStringLiteral("stderr"));
        GUEST_VERIFY(told.startsWith(QStringLiteral("qx736-cli: Leitung gestört: ")), guest);
    }
    GUEST_VERIFY(told.contains(where + QStringLiteral(" meldete die Schnittstelle eine "
                                                      "Unterbrechung (Break)")),
                 guest);
    GUEST_VERIFY(told.contains(QStringLiteral("„") + file + QStringLiteral("“ bleibt unverändert")),
                 guest);
}

QTEST_GUILESS_MAIN(TestUsb)
#include "test_usb.moc"
