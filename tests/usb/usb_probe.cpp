// The USB tests' side inside the guest: drives the console's code, or a
// program of the build, against /dev/ttyUSB0 on the kernel's FTDI driver,
// and reports what it saw as facts on its standard output (the guest's
// console), for the test on the host to judge. It asks the host to pull the
// adapter out and plug it back in; it judges nothing itself.
//
//   usb_probe window-readout FILE        the window's "Auslesen" into FILE
//   usb_probe program [--stop-when-open] -- PROGRAM ARGUMENT...
//                                        a program of the build on the adapter
//   usb_probe idle-unplug -- CONSOLE ARGUMENT...
//                                        the adapter pulled while nothing runs
//   usb_probe ports                      the serial ports as the line lists them
//   usb_probe uart-window FILE           the window's "Auslesen" on ttyS1, the
//                                        8250 driver's 16550, into FILE
//   usb_probe uart-program -- PROGRAM ARGUMENT...
//                                        a program of the build on ttyS1

#include "main_window.h"
#include "nubik.h"
#include "open_error.h"
#include "port_system.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace {

const QString Adapter = QStringLiteral("/dev/ttyUSB0");
const QString Uart = QStringLiteral("/dev/ttyS1");
const QString Latency = QStringLiteral("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer");

void say(const QString& line) {
    std::fputs(("@@qx " + line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void fact(const QString& key, const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\n'), QLatin1String(" / "));
    say(QStringLiteral("fact %1 %2").arg(key, v));
}

// Waits, at most `ms`, polling every few milliseconds, for `condition`;
// the event loop turns meanwhile.
template <typename F>
bool waitFor(F condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.hasExpired(ms)) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(2);
    }
    return true;
}

// The adapter enumerates seconds after the kernel is up.
constexpr int EnumerationMs = 30000;

QString readLatency() {
    QFile f(Latency);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed())
                                       : QStringLiteral("none");
}

// QEMU's adapter reports 0 at first, a real FT232 16: the driver's default
// is what the console must leave behind.
bool adapterReady() {
    if (!waitFor([] { return QFileInfo::exists(Latency); }, EnumerationMs)) {
        fact(QStringLiteral("error"), QStringLiteral("no ttyUSB0 in the guest"));
        return false;
    }
    QFile f(Latency);
    if (!f.open(QIODevice::WriteOnly) || f.write("16") != 2 || !f.flush()) {
        fact(QStringLiteral("error"), QStringLiteral("cannot write latency_timer"));
        return false;
    }
    f.close();
    fact(QStringLiteral("latency.before"), readLatency());
    return true;
}

// The latency timer once a program has opened the port: the line asks for
// low latency right after the open, so it is given a moment to.
QString latencyAfterOpen() {
    waitFor([] { return readLatency() == QLatin1String("1"); }, 3000);
    return readLatency();
}

// The ttyUSB devices a process holds a descriptor on, as /proc names them
// ("/dev/ttyUSB0", or "/dev/ttyUSB0 (deleted)" once the node is gone).
QStringList adaptersHeld(qint64 pid) {
    QStringList held;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList entries = QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : entries) {
        const QString target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
        if (target.startsWith(QLatin1String("/dev/ttyUSB"))) {
            held << target;
        }
    }
    return held;
}

// Processor time of a process so far, in seconds (utime + stime).
double cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray stat = f.readAll();
    // The command name may hold blanks; the fields count from its ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

QString ttyUsbNodes() {
    return QDir(QStringLiteral("/dev"))
        .entryList({QStringLiteral("ttyUSB*")}, QDir::System)
        .join(QLatin1Char(' '));
}

void reportMessages(const QList<messages::Message>& shown) {
    fact(QStringLiteral("messages"), QString::number(shown.size()));
    for (const messages::Message& m : shown) {
        fact(QStringLiteral("message"),
             QStringLiteral("%1\t%2\t%3").arg(int(m.kind)).arg(m.text, m.detail));
    }
}

// The window as the console's main() opens it, on the adapter, with what it
// tells the operator collected instead of shown in a box. `openFact` names
// the fact that says whether the line opened.
struct Window {
    explicit Window(const QString& openFact, const QString& device = Adapter) {
        qputenv("NUBIK_COM1", device.toLocal8Bit());
        window.setMessageSink([this](const messages::Message& m) { shown << m; });
        window.load();
        window.show();
        fact(openFact, nubik::lineState().open ? QStringLiteral("yes") : openError());
    }
    QList<messages::Message> shown;
    QX736_Auslesen window;
};

void clickAfterIdle(QPushButton* b) {
    QCoreApplication::processEvents();
    QTest::mouseClick(b, Qt::LeftButton);
}

// The window as an operator uses it: opened on the adapter, "Auslesen" into
// `file`. Reports the latency timer before, while open and after, and what
// the operator was told. The host may pull the adapter out meanwhile.
int windowReadout(const QString& file) {
    if (!adapterReady()) {
        return 1;
    }
    QList<messages::Message> shown;
    {
        Window w(QStringLiteral("open"));
        fact(QStringLiteral("latency.open"), readLatency());
        w.window.controls().Text1->setText(file);
        fact(QStringLiteral("phase"), QStringLiteral("readout"));
        clickAfterIdle(w.window.controls().Auslesen);
        fact(QStringLiteral("phase"), QStringLiteral("done"));
        fact(QStringLiteral("held"), adaptersHeld(QCoreApplication::applicationPid()).join(' '));
        shown = w.shown;
    }
    reportMessages(shown);
    fact(QStringLiteral("latency.after"), readLatency());
    return 0;
}

// A program of the build on the adapter, from start to end: the latency
// timer once it holds the adapter, and after it has ended; when the node
// vanished and when the program ended. --stop-when-open sends SIGTERM as
// soon as it holds the adapter.
int program(bool stopWhenOpen, const QStringList& command) {
    if (!adapterReady()) {
        return 1;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(command.first(), command.mid(1));
    if (!p.waitForStarted(10000)) {
        fact(QStringLiteral("error"), QStringLiteral("cannot start ") + command.first());
        return 1;
    }
    const qint64 pid = p.processId();
    QElapsedTimer t;
    t.start();
    bool open = false;
    qint64 openedAt = -1;
    qint64 unpluggedAt = -1;
    while (p.state() != QProcess::NotRunning) {
        if (openedAt < 0 && !adaptersHeld(pid).isEmpty()) {
            openedAt = t.elapsed();
        }
        // Sampled in this loop, which also watches the node and the program.
        if (!open && openedAt >= 0 &&
            (readLatency() == QLatin1String("1") || t.elapsed() - openedAt > 3000)) {
            open = true;
            fact(QStringLiteral("latency.open"), readLatency());
            fact(QStringLiteral("phase"), QStringLiteral("open"));
            if (stopWhenOpen) {
                ::kill(static_cast<pid_t>(pid), SIGTERM);
            }
        }
        if (unpluggedAt < 0 && !QFileInfo::exists(Adapter)) {
            unpluggedAt = t.elapsed();
        }
        p.waitForFinished(2);
    }
    const qint64 endedAt = t.elapsed();
    if (unpluggedAt < 0 && !QFileInfo::exists(Adapter)) {
        unpluggedAt = endedAt;
    }
    fact(QStringLiteral("exit"), p.exitStatus() == QProcess::NormalExit
                                     ? QString::number(p.exitCode())
                                     : QStringLiteral("crashed"));
    if (unpluggedAt >= 0) {
        fact(QStringLiteral("exit.after_unplug_ms"), QString::number(endedAt - unpluggedAt));
    }
    fact(QStringLiteral("latency.after"), readLatency());
    return 0;
}

// The console left alone with the adapter plugged in, then pulled out: how
// soon it lets go, what it costs while the adapter is out, and under which
// name the adapter comes back. Then the window in this process, whose next
// command after a replug must reach the logger.
int idleUnplug(const QStringList& console) {
    if (!adapterReady()) {
        return 1;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(console.first(), console.mid(1));
    if (!p.waitForStarted(10000) ||
        !waitFor([&] { return !adaptersHeld(p.processId()).isEmpty(); }, 60000)) {
        fact(QStringLiteral("error"), QStringLiteral("the console did not open the adapter"));
        return 1;
    }
    const qint64 pid = p.processId();
    fact(QStringLiteral("latency.open"), latencyAfterOpen());
    // Pulled once the console has settled, its window drawn and its fonts
    // loaded, as an operator would find it.
    QElapsedTimer t;
    t.start();
    double idle = 100;
    while (idle >= 3.0 && !t.hasExpired(30000)) {
        const double before = cpuSeconds(pid);
        QThread::msleep(500);
        idle = 100.0 * (cpuSeconds(pid) - before) / 0.5;
    }
    fact(QStringLiteral("cpu_percent_before"), QString::number(idle, 'f', 1));

    say(QStringLiteral("unplug"));
    if (!waitFor([] { return !QFileInfo::exists(Adapter); }, 10000)) {
        fact(QStringLiteral("error"), QStringLiteral("the adapter did not go away"));
        return 1;
    }
    t.restart();
    waitFor([&] { return adaptersHeld(pid).isEmpty(); }, 3000);
    fact(QStringLiteral("released_ms"),
         adaptersHeld(pid).isEmpty()
             ? QString::number(t.elapsed())
             : QStringLiteral("never: ") + adaptersHeld(pid).join(QLatin1Char(' ')));
    // What it costs while the adapter is out, over a couple of seconds.
    const double before = cpuSeconds(pid);
    t.restart();
    QThread::msleep(2000);
    const double used = cpuSeconds(pid) - before;
    fact(QStringLiteral("cpu_percent"),
         QString::number(100.0 * used / (double(t.elapsed()) / 1000.0), 'f', 1));

    say(QStringLiteral("replug"));
    waitFor([] { return !ttyUsbNodes().isEmpty(); }, EnumerationMs);
    fact(QStringLiteral("replugged_as"), ttyUsbNodes());
    fact(QStringLiteral("console_running"),
         p.state() == QProcess::Running ? QStringLiteral("yes") : QStringLiteral("no"));
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    p.waitForFinished(20000);
    fact(QStringLiteral("console_exit"),
         p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit
             ? QString::number(p.exitCode())
             : QStringLiteral("crashed or still running"));

    // The same console code in this process: pulled out while idle, plugged
    // back in, and the next click goes out without a restart.
    Window w(QStringLiteral("window.open"));
    say(QStringLiteral("unplug"));
    waitFor([] { return !QFileInfo::exists(Adapter); }, 10000);
    t.restart();
    const bool lost = waitFor([] { return !nubik::lineState().open; }, 3000);
    fact(QStringLiteral("window.lost_ms"),
         lost ? QString::number(t.elapsed()) : QStringLiteral("never"));
    say(QStringLiteral("replug"));
    waitFor([] { return QFileInfo::exists(Adapter); }, EnumerationMs);
    fact(QStringLiteral("window.replugged_as"), ttyUsbNodes());
    clickAfterIdle(w.window.controls().Programmstart);
    fact(QStringLiteral("window.sent"),
         nubik::lineState().open ? QStringLiteral("yes") : openError());
    reportMessages(w.shown);
    return 0;
}

// The serial ports as the line lists them for the operator, after udev (if
// the host has it) has named the adapter.
int ports() {
    if (!waitFor([] { return QFileInfo::exists(Adapter); }, EnumerationMs)) {
        fact(QStringLiteral("error"), QStringLiteral("no ttyUSB0 in the guest"));
        return 1;
    }
    QString udevd;
    for (const char* path :
         {"/lib/systemd/systemd-udevd", "/usr/lib/systemd/systemd-udevd", "/sbin/udevd"}) {
        if (QFileInfo(QString::fromLatin1(path)).isExecutable()) {
            udevd = QString::fromLatin1(path);
            break;
        }
    }
    if (udevd.isEmpty()) {
        fact(QStringLiteral("udev"), QStringLiteral("no"));
    } else {
        // The guest runs its programs in a chroot of the host's root, where
        // udevadm would otherwise refuse to trigger and to wait.
        qputenv("SYSTEMD_IGNORE_CHROOT", "1");
        QProcess::execute(udevd, {QStringLiteral("--daemon")});
        QProcess::execute(QStringLiteral("udevadm"),
                          {QStringLiteral("trigger"), QStringLiteral("--action=add")});
        QProcess::execute(QStringLiteral("udevadm"),
                          {QStringLiteral("settle"), QStringLiteral("--timeout=30")});
        fact(QStringLiteral("udev"), QStringLiteral("yes"));
    }
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files)) {
        fact(QStringLiteral("by-id"),
             link.absoluteFilePath() + QLatin1Char('\t') + link.canonicalFilePath());
    }
    for (const nubik::PortEntry& e : nubik::hostPortSystem()->ports()) {
        fact(QStringLiteral("port"), QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                                         .arg(e.device, e.stableName, e.description, e.manufacturer,
                                              e.serialNumber, e.usbId));
    }
    return 0;
}

// The 8250 driver's own account of ttyS1, as root reads it: "uart:16550A
// port:000002F8 irq:3 tx:11 rx:12 brk:1 RTS|DTR".
QString uartCounts() {
    QFile f(QStringLiteral("/proc/tty/driver/serial"));
    if (!f.open(QIODevice::ReadOnly)) {
        return QStringLiteral("none");
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("1:")) {
            return QString::fromLatin1(line.mid(2).trimmed());
        }
    }
    return QStringLiteral("none");
}

// A read-out on ttyS1 by the window, into `file`: what the operator was
// told, and the driver's counts before and after.
int uartWindow(const QString& file) {
    fact(QStringLiteral("uart.before"), uartCounts());
    QList<messages::Message> shown;
    {
        Window w(QStringLiteral("open"), Uart);
        w.window.controls().Text1->setText(file);
        clickAfterIdle(w.window.controls().Auslesen);
        shown = w.shown;
    }
    reportMessages(shown);
    fact(QStringLiteral("uart.after"), uartCounts());
    return 0;
}

// A program of the build on ttyS1: its exit status and what it said on
// standard error, and the driver's counts before and after.
int uartProgram(const QStringList& command) {
    fact(QStringLiteral("uart.before"), uartCounts());
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(command.first(), command.mid(1));
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        fact(QStringLiteral("error"), QStringLiteral("cannot run ") + command.first());
        return 1;
    }
    fact(QStringLiteral("exit"), p.exitStatus() == QProcess::NormalExit
                                     ? QString::number(p.exitCode())
                                     : QStringLiteral("crashed"));
    fact(QStringLiteral("stderr"), QString::fromUtf8(p.readAllStandardError()).trimmed());
    fact(QStringLiteral("uart.after"), uartCounts());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString role = args.value(0);
    const int dashes = args.indexOf(QStringLiteral("--"));
    const QStringList command = dashes >= 0 ? args.mid(dashes + 1) : QStringList{};
    if (role == QLatin1String("window-readout") && args.size() == 2) {
        return windowReadout(args[1]);
    }
    if (role == QLatin1String("program") && !command.isEmpty()) {
        return program(args.mid(1, dashes - 1).contains(QStringLiteral("--stop-when-open")),
                       command);
    }
    if (role == QLatin1String("idle-unplug") && !command.isEmpty()) {
        return idleUnplug(command);
    }
    if (role == QLatin1String("ports")) {
        return ports();
    }
    if (role == QLatin1String("uart-window") && args.size() == 2) {
        return uartWindow(args[1]);
    }
    if (role == QLatin1String("uart-program") && !command.isEmpty()) {
        return uartProgram(command);
    }
    std::fputs(
        "usage: usb_probe window-readout FILE | program [--stop-when-open] -- PROGRAM... | "
        "idle-unplug -- CONSOLE... | ports | uart-window FILE | uart-program -- PROGRAM...\n",
        stderr);
    return 2;
}
