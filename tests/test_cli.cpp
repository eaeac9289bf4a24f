// qx736-cli: its command line in-process, then the program itself against
// the simulated logger and on pseudo-terminals, with no display and no Qt
// platform, so that a hidden dependency on a window system fails here.

#include "cli_options.h"
#include "connection.h"
#include "dialout_device.h"
#include "german.h"
#include "journal.h"
#include "logger_bytes.h"
#include "messages.h"
#include "nubik.h"
#include "port_lending.h"
#include "progress.h"
#include "protocol.h"
#include "pty_pair.h"
#include "run.h"
#include "shared_folder_fixture.h"
#include "sim_observed.h"
#include "sim_process.h"
#include "trace_events.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <QTest>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An invocation as one line, every field in it, for a table to compare.
QString describe(const cli::Invocation& run) {
    QString channels;
    for (bool on : run.channels) {
        channels += on ? QLatin1Char('1') : QLatin1Char('0');
    }
    return QStringLiteral("%1 port=%2 quiet=%3 trace=%4 count=%5 channels=%6 interval=%7 output=%8")
        .arg(cli::commandName(run.command), run.port)
        .arg(run.quiet)
        .arg(run.trace)
        .arg(run.count, 0, 'f', 0)
        .arg(channels)
        .arg(run.interval, 0, 'f', 0)
        .arg(run.output);
}

constexpr int WaitMs = 30000;

// How a run of the program ended, and what it printed.
struct Outcome {
    int status = -1;  // the exit status, or the signal that ended it
    bool bySignal = false;
    QByteArray out;
    QByteArray err;
};

// For a failing check: everything about the run.
QByteArray said(const Outcome& o) {
    return (o.bySignal ? "signal " : "exit ") + QByteArray::number(o.status) + ", stdout [" +
           o.out + "], stderr [" + o.err + "]";
}

// What a cron job or a remote shell has: no display of any kind, and no
// device variable.
QProcessEnvironment noDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NUBIK_COM1"}) {
        env.remove(QLatin1String(variable));
    }
    return env;
}

void startCli(QProcess& process, const QStringList& args, const QString& folder) {
    process.setProcessEnvironment(noDisplay());
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(QX_CLI_BINARY), args);
}

Outcome finish(QProcess& process) {
    Outcome o;
    if (!process.waitForFinished(WaitMs)) {
        process.kill();
        process.waitForFinished(WaitMs);
        o.err = "<still running after 30 s>";
        return o;
    }
    o.bySignal = process.exitStatus() == QProcess::CrashExit;
    o.status = process.exitCode();
    o.out = process.readAllStandardOutput();
    o.err += process.readAllStandardError();
    return o;
}

Outcome runCli(const QStringList& args, const QString& folder) {
    QProcess process;
    startCli(process, args, folder);
    return finish(process);
}

QByteArray fileAt(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// What is in a folder, apart from the simulator's own: its link, which goes
// with a pulled-out adapter, and its dump, which it replaces through
// temporary files of its own.
QStringList filesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.removeIf([](const QString& name) {
        return name == QLatin1String("ttyQX0") || name.startsWith(QLatin1String("sim.dump"));
    });
    return names;
}

const QByteArray OldFile(" 1\t 99\r\n");

// The simulated logger on its own pseudo-terminal, reached through a link
// in a folder of the test's own, which is also where qx736-cli runs.
struct Logger {
    QTemporaryDir dir;
    SimProcess sim;

    // At once by default; `paced` paces the line like 9600 baud, while a
    // recording is still taken at once.
    bool start(const QStringList& options = {}, bool paced = false) {
        const QStringList speed =
            paced ? QStringList{"--fast"} : QStringList{"--fast", "--no-wire-timing"};
        return dir.isValid() &&
               sim.start(QStringLiteral(QX_SIM_BINARY),
                         speed +
                             QStringList{"--dump", dir.filePath("sim.dump"), "--link", device()} +
                             options);
    }
    // A recording that takes count x interval, as a logger's does; the
    // line unpaced.
    bool startInRealTime() {
        return dir.isValid() && sim.start(QStringLiteral(QX_SIM_BINARY),
                                          {"--no-wire-timing", "--dump", dir.filePath("sim.dump"),
                                           "--link", device()});
    }
    QString device() const { return dir.filePath("ttyQX0"); }
    Outcome cli(const QStringList& args) const {
        return runCli(QStringList{"--port", device()} + args, dir.path());
    }
    // A recording of `count` measurements of `channels`, taken at once.
    // The command line ends once its bytes are written, which may be before
    // the simulator has read them: it returns only when the simulator has,
    // so that a test counting the bytes read afterwards counts none of these.
    bool record(const QString& count, const QString& channels) const {
        const qint64 before = bytesRead();
        const Outcome set = cli({"--quiet", "transfer", "--count", count, "--channels", channels});
        const Outcome started = cli({"start"});
        // The preamble, the command and the block; then "Starten".
        constexpr qint64 sent = 2 + 1 + 8 + 1;
        const bool read =
            before < 0 || QTest::qWaitFor([&] { return bytesRead() - before >= sent; }, 5000);
        return set.status == 0 && !set.bySignal && started.status == 0 && !started.bySignal && read;
    }
    qint64 bytesRead() const { return bytesReadBy(sim.process.processId()); }
};

enum class Fault { Silent, Gone, Disturbed, Busy, Missing, RefusedName };

const QString Defaults =
    QStringLiteral("quiet=0 trace= count=100 channels=1000 interval=100 output=Daten.txt");

}  // namespace

Q_DECLARE_METATYPE(Fault)

Q_DECLARE_METATYPE(messages::Message)

class TestCli : public QObject {
    Q_OBJECT

  private slots:
    // Run by ctest, the environment has none of them; run by hand, this
    // says so rather than pass on a machine that hides a fault.
    // Every test starts with an empty journal: a simulator started afresh
    // may get the device a recording of the test before was journalled on.
    void init() {
        journalHome_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", QFile::encodeName(journalHome_->path()));
    }

    void initTestCase() {
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            QVERIFY2(!qEnvironmentVariableIsSet(variable),
                     qPrintable(QStringLiteral("%1 is set: a window system would hide a fault")
                                    .arg(QLatin1String(variable))));
        }
        // As the program does before it parses: the parser's own errors in
        // German.
        QVERIFY(session::installGermanTexts());
    }

    void validLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("transfer as the window opens")
            << QStringList{"transfer"} << "transfer port= " + Defaults;
        QTest::newRow("transfer with everything")
            << QStringList{"transfer", "--count", "37", "--channels", "2,4", "--interval", "250"}
            << "transfer port= quiet=0 trace= count=37 channels=0101 interval=250 "
               "output=Daten.txt";
        QTest::newRow("values after =, channels in any order")
            << QStringList{"transfer", "--count=007", "--channels=3,1", "--interval=0"}
            << "transfer port= quiet=0 trace= count=7 channels=1010 interval=0 output=Daten.txt";
        // What the logger cannot hold is the procedure's to correct.
        QTest::newRow("a count beyond the logger")
            << QStringList{"transfer", "--count", "99999999", "--channels", "1,2,3,4"}
            << "transfer port= quiet=0 trace= count=99999999 channels=1111 interval=100 "
               "output=Daten.txt";
        QTest::newRow("global options before the command")
            << QStringList{"--port", "/dev/ttyUSB0", "--quiet", "--trace", "t.log", "start"}
            << "start port=/dev/ttyUSB0 quiet=1 trace=t.log count=100 channels=1000 "
               "interval=100 output=Daten.txt";
        QTest::newRow("global options after the command")
            << QStringList{"stop", "--port=COM2", "--trace", "t.log", "--quiet"}
            << "stop port=COM2 quiet=1 trace=t.log count=100 channels=1000 interval=100 "
               "output=Daten.txt";
        QTest::newRow("global options on both sides")
            << QStringList{"--quiet", "transfer", "--count", "5", "--port", "/dev/ttyS1"}
            << "transfer port=/dev/ttyS1 quiet=1 trace= count=5 channels=1000 interval=100 "
               "output=Daten.txt";
        QTest::newRow("program-start")
            << QStringList{"program-start"} << "program-start port= " + Defaults;
        QTest::newRow("readout to the default file")
            << QStringList{"readout"} << "readout port= " + Defaults;
        QTest::newRow("readout to standard output")
            << QStringList{"readout", "--output", "-"}
            << "readout port= quiet=0 trace= count=100 channels=1000 interval=100 output=-";
        QTest::newRow("readout to a name with a blank")
            << QStringList{"readout", "--output=Versuch 3.txt"}
            << "readout port= quiet=0 trace= count=100 channels=1000 interval=100 "
               "output=Versuch 3.txt";
        QTest::newRow("ports") << QStringList{"ports"} << "ports port= " + Defaults;
        QTest::newRow("the short options")
            << QStringList{"-q", "-p", "/dev/ttyUSB0", "readout", "-o", "-"}
            << "readout port=/dev/ttyUSB0 quiet=1 trace= count=100 channels=1000 interval=100 "
               "output=-";
        QTest::newRow("short options after the command, a value stuck on")
            << QStringList{"readout", "-oVersuch.txt", "-q", "-p/dev/ttyS1"}
            << "readout port=/dev/ttyS1 quiet=1 trace= count=100 channels=1000 interval=100 "
               "output=Versuch.txt";
    }
    void validLines() {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const cli::Parsed parsed = cli::parse(QStringList{"qx736-cli"} + args);
        QVERIFY2(parsed.invocation, qPrintable(parsed.standardError));
        QCOMPARE(parsed.standardError, QString());
        QCOMPARE(parsed.standardOutput, QString());
        QCOMPARE(describe(*parsed.invocation), expected);
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("no command") << QStringList{} << "Kein Befehl angegeben.";
        QTest::newRow("only global options") << QStringList{"--quiet"} << "Kein Befehl angegeben.";
        QTest::newRow("unknown command") << QStringList{"state"} << "Unbekannter Befehl „state“.";
        QTest::newRow("letters") << QStringList{"transfer", "--count", "ten"} << "nicht „ten“.";
        QTest::newRow("a leading number with letters")
            << QStringList{"transfer", "--count", "10x"} << "nicht „10x“.";
        QTest::newRow("a fraction") << QStringList{"transfer", "--count", "3.5"} << "nicht „3.5“.";
        QTest::newRow("a decimal comma")
            << QStringList{"transfer", "--interval", "2,5"} << "--interval nimmt eine ganze Zahl";
        QTest::newRow("a sign") << QStringList{"transfer", "--count", "+5"} << "nicht „+5“.";
        QTest::newRow("a negative count")
            << QStringList{"transfer", "--count", "-5"} << "nicht „-5“.";
        QTest::newRow("an exponent") << QStringList{"transfer", "--count", "1e3"} << "nicht „1e3“.";
        QTest::newRow("an empty count") << QStringList{"transfer", "--count="} << "keinen leeren";
        QTest::newRow("an empty interval")
            << QStringList{"transfer", "--interval", ""} << "keinen leeren";
        QTest::newRow("an empty channel list")
            << QStringList{"transfer", "--channels", ""} << "keinen leeren";
        QTest::newRow("an empty port") << QStringList{"--port", "", "start"} << "keinen leeren";
        QTest::newRow("an empty trace") << QStringList{"start", "--trace="} << "keinen leeren";
        QTest::newRow("an empty output")
            << QStringList{"readout", "--output", ""} << "keinen leeren";
        QTest::newRow("channel 5") << QStringList{"transfer", "--channels", "5"} << "nicht „5“.";
        QTest::newRow("channel 0")
            << QStringList{"transfer", "--channels", "0,1"} << "nicht „0,1“.";
        QTest::newRow("channel 5 among good ones")
            << QStringList{"transfer", "--channels", "1,5"} << "nicht „1,5“.";
        QTest::newRow("a channel twice")
            << QStringList{"transfer", "--channels", "2,2"} << "jeden einmal";
        QTest::newRow("an empty item")
            << QStringList{"transfer", "--channels", "1,,3"} << "nicht „1,,3“.";
        QTest::newRow("a trailing comma")
            << QStringList{"transfer", "--channels", "1,"} << "nicht „1,“.";
        QTest::newRow("blanks in the list")
            << QStringList{"transfer", "--channels", "1, 3"} << "nicht „1, 3“.";
        QTest::newRow("a missing value at the end")
            << QStringList{"transfer", "--count"} << "Nach „--count“ fehlt der Wert";
        QTest::newRow("a missing output")
            << QStringList{"readout", "--output"} << "Nach „--output“ fehlt der Wert";
        QTest::newRow("a missing port at the end")
            << QStringList{"start", "--port"} << "Nach „--port“ fehlt der Wert";
        QTest::newRow("an unknown option before the command")
            << QStringList{"--verbose", "start"} << "Unbekannte Option „--verbose“";
        QTest::newRow("an unknown option after the command")
            << QStringList{"transfer", "--speed", "9600"}
            << "transfer: Unbekannte Option „--speed“";
        QTest::newRow("an option of another command")
            << QStringList{"start", "--count", "5"} << "start: Unbekannte Option „--count“";
        QTest::newRow("a command's option before the command")
            << QStringList{"--count", "5", "transfer"} << "Unbekannte Option „--count“";
        QTest::newRow("an argument too many")
            << QStringList{"start", "now"} << "start: Unerwartetes Argument „now“.";
        QTest::newRow("a short option of another command")
            << QStringList{"start", "-o", "x"} << "start: Unbekannte Option „-o“";
        QTest::newRow("help for an unknown command")
            << QStringList{"help", "state"} << "help: Unbekannter Befehl „state“.";
        QTest::newRow("help for two commands")
            << QStringList{"help", "readout", "stop"} << "help: Unerwartetes Argument „stop“.";
        QTest::newRow("help with an unknown option")
            << QStringList{"help", "--all"} << "help: Unbekannte Option „--all“";
        QTest::newRow("a second command")
            << QStringList{"transfer", "start"} << "Unerwartetes Argument „start“.";
        QTest::newRow("a count twice") << QStringList{"transfer", "--count", "1", "--count", "2"}
                                       << "--count ist mehr als einmal angegeben.";
        QTest::newRow("a port on both sides")
            << QStringList{"--port", "/dev/ttyS0", "stop", "--port", "/dev/ttyS1"}
            << "--port ist mehr als einmal angegeben.";
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const cli::Parsed parsed = cli::parse(QStringList{"qx736-cli"} + args);
        QVERIFY(!parsed.invocation);
        QCOMPARE(parsed.exitStatus, int(cli::UsageError));
        QCOMPARE(parsed.standardOutput, QString());
        const QStringList lines = parsed.standardError.split('\n');
        QCOMPARE(lines.size(), 3);  // the error, the hint, and the end of the last line
        QVERIFY2(lines[0].startsWith("qx736-cli: ") && lines[0].contains(says),
                 qPrintable(lines[0]));
        // A command's error points to that command's help; one before any
        // command (or of help itself) to the overall help.
        QString command;
        for (int i = 0; i < args.size(); ++i) {
            const QString& a = args[i];
            if (a == "--port" || a == "-p" || a == "--trace") {
                ++i;
            } else if (a.startsWith('-') && a != "--quiet" && a != "-q") {
                break;
            } else if (!a.startsWith('-')) {
                if (a != "help" && QStringList{"transfer", "start", "program-start", "stop",
                                               "readout", "ports", "record", "status"}
                                       .contains(a)) {
                    command = a;
                }
                break;
            }
        }
        QCOMPARE(lines[1], command.isEmpty()
                               ? QStringLiteral("Hilfe: qx736-cli --help")
                               : QStringLiteral("Hilfe: qx736-cli %1 --help").arg(command));
    }

    // --help and --version answer wherever they stand, before any check of
    // the rest.
    void helpAndVersion_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("begins");
        QTest::newRow("--help") << QStringList{"--help"} << "Aufruf: qx736-cli ";
        QTest::newRow("-h") << QStringList{"-h"} << "Aufruf: qx736-cli ";
        QTest::newRow("after a command")
            << QStringList{"readout", "--help"} << "Aufruf: qx736-cli ";
        QTest::newRow("beside a bad value")
            << QStringList{"transfer", "--count", "abc", "--help"} << "Aufruf: qx736-cli ";
        QTest::newRow("help alone") << QStringList{"help"} << "Aufruf: qx736-cli [-p GERÄT]";
        // A command's help is its own: its usage line and its options.
        const QString readoutHelp = "Aufruf: qx736-cli [OPTIONEN] readout [-o DATEI]\n";
        QTest::newRow("readout --help") << QStringList{"readout", "--help"} << readoutHelp;
        QTest::newRow("readout -h") << QStringList{"readout", "-h"} << readoutHelp;
        QTest::newRow("help readout") << QStringList{"help", "readout"} << readoutHelp;
        QTest::newRow("help transfer")
            << QStringList{"-q", "help", "transfer"}
            << "Aufruf: qx736-cli [OPTIONEN] transfer [--count N] [--channels LISTE]\n"
               "                                      [--interval MS] [--discard]\n";
        QTest::newRow("--help before a command is the command's")
            << QStringList{"--help", "readout"} << readoutHelp;
        QTest::newRow("--help before an unknown command is the whole help")
            << QStringList{"--help", "state"} << "Aufruf: qx736-cli [-p GERÄT]";
        QTest::newRow("--version")
            << QStringList{"--version"} << QStringLiteral("qx736-cli %1\n").arg(QX736_VERSION);
        QTest::newRow("-V") << QStringList{"-V"}
                            << QStringLiteral("qx736-cli %1\n").arg(QX736_VERSION);
        QTest::newRow("--version after a command")
            << QStringList{"stop", "--version"}
            << QStringLiteral("qx736-cli %1\n").arg(QX736_VERSION);
    }
    void helpAndVersion() {
        QFETCH(QStringList, args);
        QFETCH(QString, begins);
        const cli::Parsed parsed = cli::parse(QStringList{"qx736-cli"} + args);
        QVERIFY(!parsed.invocation);
        QCOMPARE(parsed.exitStatus, 0);
        QCOMPARE(parsed.standardError, QString());
        QVERIFY2(parsed.standardOutput.startsWith(begins), qPrintable(parsed.standardOutput));
    }

    // The program itself from here on.

    // No window system behind it: neither Qt's nor the system's libraries
    // for one are loaded.
    void linksNoWindowSystem() {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QStringLiteral(QX_CLI_BINARY)});
        if (!ldd.waitForStarted(WaitMs)) {
            QSKIP("no ldd on this machine");
        }
        QVERIFY(ldd.waitForFinished(WaitMs));
        const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
        // Qt Network for the local socket on which it asks a window for the
        // port; nothing that needs a display.
        QVERIFY2(libraries.contains("libQt6Core.so") && libraries.contains("libQt6SerialPort.so") &&
                     libraries.contains("libQt6Network.so"),
                 qPrintable(libraries));
        for (const char* library :
             {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libGL", "libEGL", "libwayland"}) {
            QVERIFY2(!libraries.contains(QLatin1String(library)), qPrintable(libraries));
        }
    }

    // The transfer's bytes on the line, and the values the logger was
    // given on standard output, for command lines that need each of the
    // window's corrections.
    void transferBytesAndValues_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("printed");
        QTest::newRow("as the window opens") << QStringList{} << block(100, {1, 0, 0, 0}, 99)
                                             << "count=100 channels=1 interval=100\n";
        QTest::newRow("K2 and K4 every 250 ms")
            << QStringList{"--count", "37", "--channels", "4,2", "--interval", "250"}
            << block(37, {0, 2, 0, 4}, 248) << "count=37 channels=2,4 interval=250\n";
        QTest::newRow("more than 60000 values on four channels")
            << QStringList{"--count", "20000", "--channels", "1,2,3,4"}
            << block(15000, {1, 2, 3, 4}, 96) << "count=15000 channels=1,2,3,4 interval=100\n";
        QTest::newRow("more than 60000 on one")
            << QStringList{"--count", "70000"} << block(60000, {1, 0, 0, 0}, 99)
            << "count=60000 channels=1 interval=100\n";
        QTest::newRow("an interval shorter than the channels take")
            << QStringList{"--channels", "1,2,3", "--interval", "2"} << block(100, {1, 2, 3, 0}, 1)
            << "count=100 channels=1,2,3 interval=4\n";
        QTest::newRow("an interval beyond the field")
            << QStringList{"--interval", "99999"} << block(100, {1, 0, 0, 0}, 65535)
            << "count=100 channels=1 interval=65536\n";
        QTest::newRow("no measurements")
            << QStringList{"--count", "0", "--channels", "3"} << block(0, {0, 0, 3, 0}, 99)
            << "count=0 channels=3 interval=100\n";
        QTest::newRow("quiet, with the port after the command")
            << QStringList{"--count", "5", "--quiet"} << block(5, {1, 0, 0, 0}, 99) << "";
    }
    void transferBytesAndValues() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, block);
        QFETCH(QString, printed);
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QTemporaryDir dir;
        const Outcome o = runCli(
            QStringList{"transfer"} + args + QStringList{"--port", pty.slavePath()}, dir.path());
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        QCOMPARE(o.out, printed.toUtf8());
        QCOMPARE(o.err, QByteArray());
        QCOMPARE(pty.read(11), kPreamble + '\x01' + block);
        QCOMPARE(pty.read(1, 100), QByteArray());
    }

    // A usage error sends nothing: the device is not even opened.
    void usageErrorsSendNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("letters") << QStringList{"transfer", "--count", "ten"};
        QTest::newRow("a fraction") << QStringList{"transfer", "--interval", "12.5"};
        QTest::newRow("an empty value") << QStringList{"transfer", "--count", ""};
        QTest::newRow("channel 5") << QStringList{"transfer", "--channels", "1,5"};
        QTest::newRow("a missing value") << QStringList{"transfer", "--channels"};
        QTest::newRow("an unknown option") << QStringList{"start", "--now"};
        QTest::newRow("an unknown command") << QStringList{"begin"};
        QTest::newRow("no command") << QStringList{};
    }
    void usageErrorsSendNothing() {
        QFETCH(QStringList, args);
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QTemporaryDir dir;
        const Outcome o = runCli(QStringList{"--port", pty.slavePath()} + args, dir.path());
        QVERIFY2(o.status == 2 && !o.bySignal, said(o).constData());
        QCOMPARE(o.out, QByteArray());
        QVERIFY2(o.err.startsWith("qx736-cli: ") &&
                     QRegularExpression(QStringLiteral("\nHilfe: qx736-cli ([a-z-]+ )?--help\n$"))
                         .match(QString::fromUtf8(o.err))
                         .hasMatch() &&
                     o.err.count('\n') == 2,
                 o.err.constData());
        QCOMPARE(pty.read(1, 200), QByteArray());
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    void singleCommands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("byte");
        QTest::newRow("start") << "start" << 9;
        QTest::newRow("program-start") << "program-start" << 6;
        QTest::newRow("stop") << "stop" << 0;
    }
    void singleCommands() {
        QFETCH(QString, command);
        QFETCH(int, byte);
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QTemporaryDir dir;
        const Outcome o = runCli({command, "--port", pty.slavePath()}, dir.path());
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        QCOMPARE(o.out + o.err, QByteArray());
        QCOMPARE(pty.read(1), QByteArray(1, char(byte)));
        QCOMPARE(pty.read(1, 100), QByteArray());
    }

    // The same recording read out by the window and by the command line,
    // into a file and to standard output: the same bytes.
    void readoutAsTheWindowWritesIt_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<bool>("toStandardOutput");
        QTest::addColumn<int>("measurements");
        QTest::newRow("K2 and K4 into a file") << "37"
                                               << "2,4" << false << 37;
        QTest::newRow("K2 and K4 to standard output") << "37"
                                                      << "2,4" << true << 37;
        QTest::newRow("60000 values into a file") << "20000"
                                                  << "1,2,3,4" << false << 15000;
        QTest::newRow("no measurements to standard output") << "0"
                                                            << "1" << true << 0;
    }
    void readoutAsTheWindowWritesIt() {
        QFETCH(QString, count);
        QFETCH(QString, channels);
        QFETCH(bool, toStandardOutput);
        QFETCH(int, measurements);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        QVERIFY(logger.record(count, channels));

        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(QX_WINDOW_READOUT),
                     {logger.device(), logger.dir.filePath("window.txt")});
        const Outcome shown = finish(window);
        QVERIFY2(shown.status == 0 && !shown.bySignal, said(shown).constData());
        const QByteArray windowFile = fileAt(logger.dir.filePath("window.txt"));
        QCOMPARE(windowFile.count("\r\n"), measurements);

        const QStringList before = filesIn(logger.dir.path());
        const Outcome o =
            logger.cli({"readout", "--output", toStandardOutput ? QStringLiteral("-") : "cli.txt"});
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        const int k = int(channels.split(',').size());
        if (toStandardOutput) {
            QCOMPARE(o.out, windowFile);
            QCOMPARE(filesIn(logger.dir.path()), before);
        } else {
            QCOMPARE(o.out, QByteArray());
            QCOMPARE(fileAt(logger.dir.filePath("cli.txt")), windowFile);
        }
        QCOMPARE(QString::fromUtf8(o.err),
                 "qx736-cli: " +
                     messages::commandLine::summary(toStandardOutput ? QString() : "cli.txt",
                                                    measurements, k) +
                     "\n");
    }

    // Every kind of failure gives the exit status and the window the headline
    // of its group: a kind put in the wrong group, or one left out, shows
    // here before a script that tests for 3 takes a silent logger for a
    // pulled cable.
    void everyKindByItsGroup_data() {
        using procedures::Kind;
        QTest::addColumn<procedures::Kind>("kind");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("headline");
        const QString silent = QStringLiteral("Keine Antwort vom Logger");
        const QString file = QStringLiteral("Datei nicht geschrieben");
        QTest::newRow("no header") << Kind::NoHeader << 1 << silent;
        QTest::newRow("samples missing") << Kind::SamplesMissing << 1 << silent;
        QTest::newRow("line disturbed")
            << Kind::LineDisturbed << 1 << QStringLiteral("Leitung gestört");
        QTest::newRow("line not opened")
            << Kind::ComInterfaceError << 3 << QStringLiteral("COM Interface Error");
        QTest::newRow("not sent") << Kind::NotSent << 3 << QStringLiteral("Nicht gesendet");
        QTest::newRow("device gone")
            << Kind::DeviceGone << 3 << QStringLiteral("Gerät nicht erreichbar");
        QTest::newRow("no file name") << Kind::NoFileName << 4 << file;
        QTest::newRow("name too long") << Kind::NameTooLong << 4 << file;
        QTest::newRow("folder not usable") << Kind::FolderNotUsable << 4 << file;
        QTest::newRow("not a file") << Kind::NotAFile << 4 << file;
        QTest::newRow("file protected") << Kind::FileProtected << 4 << file;
        QTest::newRow("file not written") << Kind::FileNotWritten << 4 << file;
    }
    void everyKindByItsGroup() {
        QFETCH(procedures::Kind, kind);
        QFETCH(int, exitStatus);
        QFETCH(QString, headline);
        QCOMPARE(cli::exitStatusOf(kind), exitStatus);
        QCOMPARE(messages::text(kind), headline);
    }

    // Each fault as its exit status and its one line, the earlier data file
    // as it was and nothing left beside it.
    void faults_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("logger falls silent") << Fault::Silent << 1;
        QTest::newRow("adapter pulled out during the read-out") << Fault::Gone << 3;
        QTest::newRow("a stray byte on the line") << Fault::Disturbed << 1;
        QTest::newRow("device busy") << Fault::Busy << 3;
        QTest::newRow("device missing") << Fault::Missing << 3;
        QTest::newRow("a name refused before a byte is sent") << Fault::RefusedName << 4;
    }
    void faults() {
        QFETCH(Fault, fault);
        QFETCH(int, exitStatus);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        const QStringList options = fault == Fault::Silent ? QStringList{"--silent-after", "12"}
                                    : fault == Fault::Gone ? QStringList{"--hangup-after", "12"}
                                    : fault == Fault::Disturbed
                                        ? QStringList{"--stray-byte-at", "12"}
                                        : QStringList{};
        QVERIFY(logger.start(options));
        QVERIFY(logger.record("5", "1,2"));
        const QString data = logger.dir.filePath("Daten.txt");
        QVERIFY(writeFile(data, OldFile));

        QProcess holder;
        const auto release = qScopeGuard([&holder] {
            holder.closeWriteChannel();
            holder.waitForFinished(WaitMs);
        });
        QStringList args{"readout"};
        QString port = logger.device();
        if (fault == Fault::Busy) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("NUBIK_COM1", logger.device());
            holder.setProcessEnvironment(env);
            holder.start(QStringLiteral(QX_LINK_PROBE), {"hold"});
            QVERIFY(holder.waitForReadyRead(WaitMs));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("open"));
        } else if (fault == Fault::Missing) {
            port = logger.dir.filePath("ttyUSB7");
        } else if (fault == Fault::RefusedName) {
            args << "--output"
                 << "missing/Daten.txt";
        }
        const QStringList before = filesIn(logger.dir.path());
        const qint64 readBefore = logger.bytesRead();
        QElapsedTimer clock;
        clock.start();
        const Outcome o = runCli(QStringList{"--port", port} + args, logger.dir.path());
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(o.status == exitStatus && !o.bySignal, said(o).constData());
        QCOMPARE(o.out, QByteArray());
        QVERIFY2(o.err.startsWith("qx736-cli: ") && o.err.count('\n') == 1, o.err.constData());
        QCOMPARE(fileAt(data), OldFile);
        QCOMPARE(filesIn(logger.dir.path()), before);

        const QString told = QString::fromUtf8(o.err).trimmed();
        switch (fault) {
            case Fault::Silent:
                // Eight header bytes and two measurements of two channels.
                // It names the device asked and where that led.
                QCOMPARE(told, "qx736-cli: " +
                                   cli::oneLine(messages::samplesMissing(
                                       2, 5, "Daten.txt", port, QFileInfo(port).canonicalFilePath(),
                                       messages::Front::CommandLine)));
                QVERIFY2(told.contains("Gefragt wurde " + port) && told.contains("--port"),
                         qPrintable(told));
                break;
            case Fault::Gone:
                QVERIFY2(told.startsWith("qx736-cli: Gerät nicht erreichbar: " + port + ": "),
                         qPrintable(told));
                break;
            case Fault::Disturbed:
                QVERIFY2(told.startsWith("qx736-cli: Leitung gestört: "), qPrintable(told));
                QVERIFY2(told.contains("„Daten.txt“ bleibt unverändert"), qPrintable(told));
                break;
            case Fault::Busy:
                QVERIFY2(told.startsWith("qx736-cli: COM Interface Error: " + port + ": "),
                         qPrintable(told));
                QVERIFY2(told.contains(QStringLiteral("(Prozess %1)").arg(holder.processId())),
                         qPrintable(told));
                QCOMPARE(logger.bytesRead() - readBefore, qint64(0));
                break;
            case Fault::Missing:
                QVERIFY2(told.startsWith("qx736-cli: COM Interface Error: " + port + ": " +
                                         qt_error_string(ENOENT)),
                         qPrintable(told));
                QVERIFY2(told.contains("--port "), qPrintable(told));
                QVERIFY2(!told.contains("NUBIK_COM1"), qPrintable(told));
                break;
            case Fault::RefusedName:
                QVERIFY2(told.startsWith("qx736-cli: Datei nicht geschrieben: „missing/Daten.txt“"),
                         qPrintable(told));
                QCOMPARE(logger.bytesRead() - readBefore, qint64(0));
                break;
        }
    }

    // What is refused before a byte goes to the logger: a trace that is the
    // data file under any name, a trace that is no regular file, a port that
    // is one of the machine's own terminals, a name that would fail only at
    // the rename. The earlier data file and the folder stay as they were.
    void refusedBeforeAByteIsSent_data() {
        QTest::addColumn<QStringList>("args");   // before "readout"; "@" the folder
        QTest::addColumn<QStringList>("after");  // after "readout"
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("says");
        const QString sameFile = "dahin geht schon der Mitschnitt";
        QTest::newRow("trace is the data file")
            << QStringList{"--trace", "Daten.txt"} << QStringList{} << 2 << sameFile;
        QTest::newRow("trace ./D.txt, data file D.txt")
            << QStringList{"--trace", "./D.txt"} << QStringList{"--output", "D.txt"} << 2
            << sameFile;
        QTest::newRow("trace through a link to the data file")
            << QStringList{"--trace", "link"} << QStringList{} << 2 << sameFile;
        QTest::newRow("trace a hard link of the data file")
            << QStringList{"--trace", "hard"} << QStringList{} << 2 << sameFile;
        QTest::newRow("trace and data file new, one name")
            << QStringList{"--trace", "new.txt"} << QStringList{"--output", "@/new.txt"} << 2
            << sameFile;
        QTest::newRow("trace into a FIFO nobody reads")
            << QStringList{"--trace", "fifo"} << QStringList{} << 4 << "keine gewöhnliche Datei";
        QTest::newRow("trace /dev/full") << QStringList{"--trace", "/dev/full"} << QStringList{}
                                         << 4 << "keine gewöhnliche Datei";
        QTest::newRow("port /dev/tty") << QStringList{"--port", "/dev/tty"} << QStringList{} << 3
                                       << "/dev/tty ist das Terminal, in dem das Programm läuft";
        QTest::newRow("port tty") << QStringList{"--port", "tty"} << QStringList{} << 3
                                  << "/dev/tty ist das Terminal, in dem das Programm läuft";
        QTest::newRow("port a link to /dev/tty")
            << QStringList{"--port", "./to-tty"} << QStringList{} << 3
            << "/dev/tty ist das Terminal, in dem das Programm läuft";
        QTest::newRow("port /dev/ptmx") << QStringList{"--port", "/dev/ptmx"} << QStringList{} << 3
                                        << "/dev/ptmx ist die Vorlage für neue Pseudo-Terminals";
        const QString longName = "Daten" + QString(245, QLatin1Char('x'));
        QTest::newRow("an existing data file of 250 bytes")
            << QStringList{} << QStringList{"--output", longName} << 4
            << "um 7 Zeichen längeren Namen";
    }
    void refusedBeforeAByteIsSent() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, after);
        QFETCH(int, exitStatus);
        QFETCH(QString, says);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        QVERIFY(logger.record("5", "1"));
        const QString folder = logger.dir.path();
        const QString data = logger.dir.filePath("Daten.txt");
        QVERIFY(writeFile(data, OldFile));
        QVERIFY(writeFile(logger.dir.filePath("D.txt"), OldFile));
        QVERIFY(writeFile(logger.dir.filePath("Daten" + QString(245, QLatin1Char('x'))), OldFile));
        QVERIFY(QFile::link("Daten.txt", logger.dir.filePath("link")));
        QCOMPARE(::link(QFile::encodeName(data).constData(),
                        QFile::encodeName(logger.dir.filePath("hard")).constData()),
                 0);
        QCOMPARE(::mkfifo(QFile::encodeName(logger.dir.filePath("fifo")).constData(), 0600), 0);
        QVERIFY(QFile::link("/dev/tty", logger.dir.filePath("to-tty")));
        after.replaceInStrings("@", folder);
        if (!args.contains("--port")) {
            args << "--port" << logger.device();
        }
        const QStringList before = filesIn(folder);
        const qint64 readBefore = logger.bytesRead();

        QElapsedTimer clock;
        clock.start();
        const Outcome o = runCli(args + QStringList{"readout"} + after, folder);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(o.status == exitStatus && !o.bySignal, said(o).constData());
        QVERIFY2(o.err.startsWith("qx736-cli: ") && o.err.count('\n') == 1, o.err.constData());
        QVERIFY2(QString::fromUtf8(o.err).contains(says), o.err.constData());
        QCOMPARE(fileAt(data), OldFile);
        QCOMPARE(fileAt(logger.dir.filePath("D.txt")), OldFile);
        QCOMPARE(filesIn(folder), before);
        if (readBefore >= 0) {
            QCOMPARE(logger.bytesRead() - readBefore, qint64(0));
        }
    }

    // Root reads out in a shared folder where another user put Daten.txt
    // as a link to a file of root's: refused before the logger is asked,
    // and root's file stays as it was.
    void plantedLinkInASharedFolder() {
        QX_SKIP_WITHOUT_PTY();
        SharedFolderFixture fixture;
        if (const QString why = fixture.make(); !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        Logger logger;
        QVERIFY(logger.start());
        QVERIFY(logger.record("5", "1"));
        const qint64 readBefore = logger.bytesRead();
        const Outcome o = runCli({"--port", logger.device(), "readout"}, fixture.shared);
        QVERIFY2(o.status == 4 && !o.bySignal, said(o).constData());
        QVERIFY2(o.err.contains("Verweis eines anderen Benutzers"), o.err.constData());
        QCOMPARE(fixture.rootsFileNow(), SharedFolderFixture::rootsContent());
        QVERIFY(QFileInfo(fixture.plantedLink).isSymLink());
        if (readBefore >= 0) {
            QCOMPARE(logger.bytesRead() - readBefore, qint64(0));
        }
    }

    // A recording without values (a transfer and no start, or a transfer
    // after the recording) keeps a data file that holds data, with its own
    // status; where there is none, the empty file is made as before.
    void emptyRecording_data() {
        QTest::addColumn<bool>("fileBefore");
        QTest::addColumn<bool>("startedFirst");
        QTest::newRow("transfer, no start, a file with data") << true << false;
        QTest::newRow("recording, then a transfer, a file with data") << true << true;
        QTest::newRow("transfer, no start, no file") << false << false;
    }
    void emptyRecording() {
        QFETCH(bool, fileBefore);
        QFETCH(bool, startedFirst);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        if (startedFirst) {
            QVERIFY(logger.record("5", "1"));
        }
        // The transfer that clears the recording is meant to: --discard.
        const Outcome set = logger.cli({"--quiet", "transfer", "--discard", "--count", "5"});
        QVERIFY2(set.status == 0, said(set).constData());
        const QString data = logger.dir.filePath("Daten.txt");
        if (fileBefore) {
            QVERIFY(writeFile(data, OldFile));
        }
        const Outcome o = logger.cli({"readout"});
        if (!fileBefore) {
            QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
            QCOMPARE(fileAt(data), QByteArray());
            return;
        }
        QVERIFY2(o.status == 5 && !o.bySignal, said(o).constData());
        QCOMPARE(fileAt(data), OldFile);
        QCOMPARE(filesIn(logger.dir.path()), QStringList{"Daten.txt"});
        QVERIFY2(o.err.startsWith("qx736-cli: Aufzeichnung leer: ") && o.err.count('\n') == 1,
                 o.err.constData());
        QVERIFY2(o.err.contains("„Daten.txt“ enthält Daten und bleibt unverändert"),
                 o.err.constData());
    }

    // Started with standard input, output and error closed, as some
    // service managers do: the port must not become descriptor 2, where the
    // progress of a read-out would go to the logger.
    void closedStandardDescriptors() {
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start({}, true));
        QVERIFY(logger.record("200", "1,2"));
        const qint64 readBefore = logger.bytesRead();
        if (readBefore < 0) {
            QSKIP("the system counts no bytes read per process");
        }
        QProcess cli;
        cli.setChildProcessModifier([] {
            for (int fd = 0; fd <= 2; ++fd) {
                ::close(fd);
            }
        });
        startCli(cli, {"--port", logger.device(), "readout"}, logger.dir.path());
        const Outcome o = finish(cli);
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        // The preamble and the command, eight header requests, one request
        // per value: nothing else reached the logger.
        QCOMPARE(logger.bytesRead() - readBefore, qint64(3 + 8 + 200 * 2));
        QCOMPARE(fileAt(logger.dir.filePath("Daten.txt")),
                 expectedFile(logger.dir.filePath("sim.dump")));
    }

    // A trace that stops being written (here a file size limit, as a full
    // disk): the read-out goes on and writes the data file, then the trace's
    // failure is told and the status says so.
    void traceThatCannotBeWritten() {
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        QVERIFY(logger.record("200", "1"));
        QProcess cli;
        cli.setProcessEnvironment(noDisplay());
        cli.setWorkingDirectory(logger.dir.path());
        // 4 KiB (blocks of 512 bytes): the data file (under 2 KiB) fits, the
        // trace of some 600 lines does not.
        cli.start("sh", QStringList{"-c", "trap '' XFSZ; ulimit -f 8 && exec \"$0\" \"$@\"",
                                    QStringLiteral(QX_CLI_BINARY), "--port", logger.device(),
                                    "--trace", "t.log", "--quiet", "readout"});
        const Outcome o = finish(cli);
        QVERIFY2(o.status == 4 && !o.bySignal, said(o).constData());
        QCOMPARE(QString::fromUtf8(o.err), "qx736-cli: " +
                                               cli::oneLine(messages::traceNotWritten(
                                                   "t.log", false, qt_error_string(EFBIG))) +
                                               "\n");
        QCOMPARE(fileAt(logger.dir.filePath("Daten.txt")),
                 expectedFile(logger.dir.filePath("sim.dump")));
    }

    // The recording to standard output into a pipe nobody reads: the write
    // blocks, and a stop signal ends it within a second all the same.
    void stopSignalWhileAWriteBlocks() {
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        // Far more than a pipe holds.
        QVERIFY(logger.record("15000", "1,2,3,4"));
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        const auto closePipe = qScopeGuard([&pipeFds] {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        });
        const int writeEnd = pipeFds[1];
        QProcess cli;
        cli.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        startCli(cli, {"--port", logger.device(), "readout", "--output", "-"}, logger.dir.path());
        QVERIFY(cli.waitForStarted(WaitMs));
        // Once the whole recording is in and the write has filled the pipe.
        pollfd p{pipeFds[1], POLLOUT, 0};
        QTRY_VERIFY_WITH_TIMEOUT(::poll(&p, 1, 0) == 0 && cli.state() == QProcess::Running &&
                                     logger.bytesRead() > 3 + 8 + 60000,
                                 WaitMs);
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
        const Outcome o = finish(cli);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(o.bySignal && o.status == SIGTERM, said(o).constData());
        QCOMPARE(QString::fromUtf8(o.err),
                 "qx736-cli: " + messages::commandLine::stopped("SIGTERM", QString()) + "\n");
    }

    // Standard output into a pipe whose reader is gone, as into `head` that
    // has read enough: the help is a write that failed, told with the
    // system's reason and status 1, not a death by SIGPIPE without a word.
    // The child gets SIGPIPE's default, whatever this test inherited.
    void readerGone() {
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        ::close(pipeFds[0]);
        const int writeEnd = pipeFds[1];
        const auto closePipe = qScopeGuard([writeEnd] { ::close(writeEnd); });
        QProcess cli;
        cli.setChildProcessModifier([writeEnd] {
            ::dup2(writeEnd, STDOUT_FILENO);
            ::signal(SIGPIPE, SIG_DFL);
        });
        startCli(cli, {"--help"}, QDir::tempPath());
        QVERIFY(cli.waitForStarted(WaitMs));
        const Outcome o = finish(cli);
        QVERIFY2(!o.bySignal && o.status == 1, said(o).constData());
        QVERIFY2(o.err.startsWith("qx736-cli: Schreibfehler: "), said(o).constData());
    }

    // A logger that takes tens of milliseconds for each answer: a byte nobody
    // asked for comes after the check before the next request and is read
    // as its answer. Such a read-out never ends as a success, and the old
    // file stays. Five measurements of one channel: answers 9 to 13.
    void slowLogger_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("in step, 40 ms an answer") << QStringList{"--answer-delay", "40"} << 0;
        QTest::newRow("stray byte 5 ms after a sample")
            << QStringList{"--answer-delay", "40", "--stray-byte-at", "11"} << 1;
        QTest::newRow("stray byte 5 ms after a header byte")
            << QStringList{"--answer-delay", "60", "--stray-byte-at", "4"} << 1;
        QTest::newRow("a sample given twice 5 ms apart")
            << QStringList{"--answer-delay", "40", "--double-answer-at", "10"} << 1;
        QTest::newRow("the last sample given twice 5 ms apart")
            << QStringList{"--answer-delay", "80", "--double-answer-at", "13"} << 1;
        QTest::newRow("a trailing byte one answer time after the last")
            << QStringList{"--answer-delay", "40", "--trailing-bytes", "1"} << 1;
    }
    void slowLogger() {
        QFETCH(QStringList, options);
        QFETCH(int, exitStatus);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start(options, true));
        QVERIFY(logger.record("5", "1"));
        const QString data = logger.dir.filePath("Daten.txt");
        QVERIFY(writeFile(data, OldFile));
        const QStringList before = filesIn(logger.dir.path());

        const Outcome o = logger.cli({"readout"});
        QVERIFY2(o.status == exitStatus && !o.bySignal, said(o).constData());
        QCOMPARE(o.out, QByteArray());
        if (exitStatus == 0) {
            QCOMPARE(fileAt(data).count("\r\n"), 5);
            return;
        }
        QVERIFY2(o.err.startsWith("qx736-cli: Leitung gestört: "), o.err.constData());
        QCOMPARE(fileAt(data), OldFile);
        QCOMPARE(filesIn(logger.dir.path()), before);
    }

    // Answers 12 ms apart, as an adapter whose latency timer is left at its
    // default paces them: after the summary, once, how to set the timer. A
    // logger on a line at 9600 baud gets no advice, nor does --quiet.
    void latencyAdvice_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("advised");
        QTest::newRow("12 ms an answer")
            << QStringList{"--answer-delay", "12"} << QStringList{"readout"} << true;
        QTest::newRow("12 ms an answer, to standard output")
            << QStringList{"--answer-delay", "12"} << QStringList{"readout", "-o", "-"} << true;
        QTest::newRow("12 ms an answer, --quiet")
            << QStringList{"--answer-delay", "12"} << QStringList{"--quiet", "readout"} << false;
        QTest::newRow("at 9600 baud") << QStringList{} << QStringList{"readout"} << false;
    }
    void latencyAdvice() {
        QFETCH(QStringList, options);
        QFETCH(QStringList, args);
        QFETCH(bool, advised);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start(options, true));
        QVERIFY(logger.record("10", "1,2"));

        const Outcome o = logger.cli(args);
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        const QString err = QString::fromUtf8(o.err);
        const QString headline = messages::latencyAdvice(12, logger.device()).text;
        QCOMPARE(err.count(headline), advised ? 1 : 0);
        if (!advised) {
            QVERIFY2(!err.contains(QStringLiteral("latency_timer")), o.err.constData());
            return;
        }
        // After the summary; the command to copy on a line of its own.
        QVERIFY2(err.indexOf(QStringLiteral("10 Messungen, 2 Kanäle")) < err.indexOf(headline),
                 o.err.constData());
        QVERIFY2(err.contains(QRegularExpression(
                     QStringLiteral("\\n  sudo sh -c 'echo 1 > /sys/bus/usb-serial/devices/"
                                    "ttyUSB\\d+/latency_timer'\\n"))),
                 o.err.constData());
    }

    // A device of the dialout group: an operator outside it is told so, with
    // the remedy, and nothing is sent; root opens it.
    void forbiddenDevice_data() {
        QTest::addColumn<bool>("asNobody");
        QTest::newRow("as a user outside the group") << true;
        QTest::newRow("as root") << false;
    }
    void forbiddenDevice() {
        QFETCH(bool, asNobody);
        if (const QString why = whyNoDialoutDevice(); !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QVERIFY(makeDialoutDevice(pty.slavePath()));

        QProcess process;
        process.setProcessEnvironment(noDisplay());
        process.setWorkingDirectory(QStringLiteral("/"));
        const QStringList args{"--port", pty.slavePath(), "start"};
        if (asNobody) {
            process.start(QStringLiteral("setpriv"),
                          AsNobody + QStringList{QStringLiteral(QX_CLI_BINARY)} + args);
        } else {
            process.start(QStringLiteral(QX_CLI_BINARY), args);
        }
        const Outcome o = finish(process);
        if (!asNobody) {
            QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
            QCOMPARE(pty.read(1), QByteArray(1, char(protocol::Start)));
            return;
        }
        QVERIFY2(o.status == 3 && !o.bySignal, said(o).constData());
        QCOMPARE(QString::fromUtf8(o.err),
                 QStringLiteral("qx736-cli: COM Interface Error: %1: %2. Kein Zugriff: das Gerät "
                                "gehört der Gruppe dialout. Abhilfe: sudo adduser $USER dialout, "
                                "danach neu anmelden.\n")
                     .arg(pty.slavePath(), qt_error_string(EACCES)));
        QCOMPARE(pty.read(1, 200), QByteArray());
    }

    // A stop signal in the middle of a read-out: it ends after the current
    // measurement, within a second, by the same signal; the earlier data
    // file stays as it was and nothing is left beside it.
    void stopSignalDuringARead_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
        QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
    }
    void stopSignalDuringARead() {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start({}, true));
        // 3008 requests and answers at 9600 baud: more than six seconds.
        QVERIFY(logger.record("3000", "1"));
        const QString data = logger.dir.filePath("Daten.txt");
        QVERIFY(writeFile(data, OldFile));
        const QStringList before = filesIn(logger.dir.path());
        const qint64 readBefore = logger.bytesRead();
        if (readBefore < 0) {
            QSKIP("the system counts no bytes read per process");
        }

        QProcess cli;
        startCli(cli, {"--port", logger.device(), "readout"}, logger.dir.path());
        QVERIFY(cli.waitForStarted(WaitMs));
        // A hundred measurements in.
        QTRY_VERIFY_WITH_TIMEOUT(logger.bytesRead() - readBefore > 3 + 8 + 100, WaitMs);
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(cli.processId()), signalNumber);
        const Outcome o = finish(cli);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(o.bySignal && o.status == signalNumber, said(o).constData());
        QCOMPARE(QString::fromUtf8(o.err),
                 "qx736-cli: " + messages::commandLine::stopped(name, "Daten.txt") + "\n");
        QCOMPARE(fileAt(data), OldFile);
        QCOMPARE(filesIn(logger.dir.path()), before);
        // The port's lock file went with the line.
        const QString lockName =
            "LCK.." +
            QFileInfo(logger.device()).canonicalFilePath().remove("/dev/").replace('/', '_');
        for (const QString& folder : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")}) {
            QVERIFY2(!QFileInfo::exists(folder + "/" + lockName), qPrintable(lockName));
        }
    }

    // The progress line in-process, on a clock of its own: never wider
    // than the terminal less its last column, however narrow, and drawn on
    // a beat of its own, whenever the measurements come.
    void progressFitsAndKeepsTime_data() {
        QTest::addColumn<int>("columns");  // 0: the terminal does not say
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("stepMs");  // between two measurements
        QTest::newRow("80 columns") << 80 << 60000 << 7;
        QTest::newRow("40 columns") << 40 << 60000 << 7;
        QTest::newRow("20 columns, measurements slower than the beat") << 20 << 400 << 130;
        QTest::newRow("a width not known") << 0 << 60000 << 3;
        QTest::newRow("2 columns") << 2 << 400 << 7;
    }
    void progressFitsAndKeepsTime() {
        QFETCH(int, columns);
        QFETCH(int, total);
        QFETCH(int, stepMs);
        const int room = (columns > 0 ? columns : cli::Progress::DefaultColumns) - 1;
        QList<QPair<qint64, QString>> draws;
        qint64 now = 1000;
        cli::Progress progress(
            true,
            [&](const QByteArray& bytes) {
                draws.append({now, QString::fromUtf8(bytes)});
            },
            [&] { return now; }, [&] { return columns; });
        progress.header(total);
        int done = 0;
        for (; now < 1000 + 3000; now += stepMs) {
            progress.measured(++done);
        }
        progress.clear();
        QVERIFY(draws.size() >= 3);
        bool cut = false;
        for (const auto& draw : draws) {
            QVERIFY2(draw.second.startsWith('\r') && !draw.second.contains('\n'),
                     qPrintable(draw.second));
            for (const QString& part : draw.second.split('\r')) {
                QVERIFY2(part.size() <= room,
                         qPrintable(QStringLiteral("%1 columns: \"%2\"").arg(columns).arg(part)));
                cut = cut || part.endsWith(QChar(0x2026));
            }
        }
        // From ten columns on, shorter forms keep the time left to the end
        // of every line drawn after the header's; only narrower is cut.
        static const QRegularExpression endsInTime(QStringLiteral("[0-9]+:[0-9]{2}$"));
        QCOMPARE(cut, room < 9);
        if (room >= 9) {
            for (int i = 1; i + 1 < draws.size(); ++i) {
                const QString text = draws[i].second.mid(1).trimmed();
                QVERIFY2(endsInTime.match(text).hasMatch(), qPrintable(text));
            }
        }
        // Every draw but the header's and the clearing one on a beat of
        // 100 ms counted from the start, at most one a beat.
        for (int i = 1; i + 1 < draws.size(); ++i) {
            const qint64 since = draws[i].first - 1000;
            QVERIFY2(since / 100 > (draws[i - 1].first - 1000) / 100,
                     qPrintable(QStringLiteral("two draws in one beat, at %1").arg(since)));
            if (stepMs < cli::Progress::RedrawMs) {
                QVERIFY2(since % 100 < stepMs, qPrintable(QString::number(since)));
            }
        }
        if (stepMs < cli::Progress::RedrawMs) {
            // The header's, one on each beat from 100 to 2900 ms, the clearing.
            QCOMPARE(draws.size(), 1 + 29 + 1);
        }
    }

    // An error on one line reads as sentences: each part of the detail
    // ends with its full stop, so the next begins as a sentence, never as
    // "…zum Logger; Die serielle…".
    void errorLinesReadAsSentences_data() {
        QTest::addColumn<messages::Message>("message");
        QTest::addColumn<QString>("line");  // empty: only the general checks
        nubik::LineFailure terminal;
        terminal.kind = nubik::FailureKind::NotAPort;
        terminal.terminal = nubik::Terminal::Controlling;
        terminal.settings = "COM1:9600,N,8,1";
        terminal.device = "/dev/tty";
        QTest::newRow("the controlling terminal")
            << messages::comInterfaceError(terminal, messages::Front::CommandLine)
            << "COM Interface Error: /dev/tty ist das Terminal, in dem das Programm läuft, keine "
               "Schnittstelle zum Logger. Die serielle Schnittstelle des Loggers wählen, etwa: "
               "qx736-cli --port /dev/ttyUSB0 …";
        nubik::LineFailure missing;
        missing.kind = nubik::FailureKind::NotFound;
        missing.settings = "COM1:9600,N,8,1";
        missing.device = "/dev/ttyS0";
        missing.reason = "Die Datei oder das Verzeichnis konnte nicht gefunden werden";
        missing.ports = {{"/dev/ttyUSB1", "FT232R USB UART", "FTDI", "A9X3", "", "0403:6001"}};
        QTest::newRow("not found, a port there")
            << messages::comInterfaceError(missing, messages::Front::CommandLine)
            << "COM Interface Error: /dev/ttyS0: Die Datei oder das Verzeichnis konnte nicht "
               "gefunden werden. Vorhandene Schnittstellen: /dev/ttyUSB1 – FT232R USB UART, FTDI, "
               "A9X3, USB 0403:6001. Auswahl mit --port: qx736-cli --port /dev/ttyUSB1 …";
        nubik::LineFailure empty = missing;
        empty.device.clear();
        empty.ports.clear();
        QTest::newRow("the variable set but empty")
            << messages::comInterfaceError(empty, messages::Front::CommandLine) << QString();
        QTest::newRow("a silent logger")
            << messages::noHeader("Daten.txt", "/dev/ttyUSB0", "/dev/ttyUSB0",
                                  messages::Front::CommandLine)
            << QString();
    }
    void errorLinesReadAsSentences() {
        QFETCH(messages::Message, message);
        QFETCH(QString, line);
        const QString said = cli::oneLine(message);
        if (!line.isEmpty()) {
            QCOMPARE(said, line);
        }
        static const QRegularExpression capitalAfterSemicolon(QStringLiteral("; [A-ZÄÖÜ]"));
        QVERIFY2(!capitalAfterSemicolon.match(said).hasMatch(), qPrintable(said));
        QVERIFY2(!said.contains('\'') && !said.contains('"'), qPrintable(said));
    }

    // Which of the forms a line takes on a terminal of a given width: the
    // longest that leaves the last column free, the count and the time left
    // kept to the last.
    void lineFitsTheTerminal_data() {
        QTest::addColumn<QStringList>("forms");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("drawn");
        const QStringList readout = messages::commandLine::progressForms(1234, 15000, 28);
        const QStringList countdown = messages::commandLine::countdownForms(12, 100, 9);
        QTest::newRow("read-out, 200 columns")
            << readout << 200 << "Auslesen: 1234 von 15000 Messungen, 8 %, noch 0:28";
        QTest::newRow("read-out, 51 columns, the whole line with one free")
            << readout << 51 << "Auslesen: 1234 von 15000 Messungen, 8 %, noch 0:28";
        QTest::newRow("read-out, 50 columns")
            << readout << 50 << "Auslesen: 1234 von 15000, 8 %, noch 0:28";
        QTest::newRow("read-out, 40 columns") << readout << 40 << "1234 von 15000, 8 %, noch 0:28";
        QTest::newRow("read-out, 20 columns") << readout << 20 << "1234/15000 0:28";
        QTest::newRow("read-out, 10 columns") << readout << 10 << "1234 0:28";
        QTest::newRow("read-out, 8 columns") << readout << 8 << "1234";
        QTest::newRow("read-out, before the first measurement, 10 columns")
            << messages::commandLine::progressForms(0, 15000, -1) << 10 << "0/15000";
        QTest::newRow("countdown, 80 columns")
            << countdown << 80 << "Aufzeichnung: 12 von 100 Messungen, noch 0:09";
        QTest::newRow("countdown, 40 columns")
            << countdown << 40 << "Aufzeichnung: 12 von 100, noch 0:09";
        QTest::newRow("countdown, 10 columns") << countdown << 10 << "12 0:09";
        QTest::newRow("countdown of hours, 10 columns")
            << messages::commandLine::countdownForms(15000, 60000, 3 * 3600) << 10 << "3:00:00";
        QTest::newRow("nothing fits: cut") << readout << 3 << QString("1") + QChar(0x2026);
    }
    void lineFitsTheTerminal() {
        QFETCH(QStringList, forms);
        QFETCH(int, columns);
        QFETCH(QString, drawn);
        QCOMPARE(cli::Progress::fitted(forms, columns), drawn);
    }

    // On a terminal 10, 40 and 80 columns wide (a pseudo-terminal given its
    // size), the line drawn over itself stays within the width: no line
    // wraps, none is left behind, and the time left stays on it.
    void progressOnANarrowTerminal_data() {
        QTest::addColumn<bool>("record");
        QTest::addColumn<int>("columns");
        QTest::newRow("readout, 10 columns") << false << 10;
        QTest::newRow("readout, 40 columns") << false << 40;
        QTest::newRow("readout, 80 columns") << false << 80;
        QTest::newRow("record, 10 columns") << true << 10;
        QTest::newRow("record, 40 columns") << true << 40;
    }
    void progressOnANarrowTerminal() {
        QFETCH(bool, record);
        QFETCH(int, columns);
        if (record) {
            QX_SKIP_WITHOUT_PTY();
        }
        Logger logger;
        PtyPair terminal;
        QX_REQUIRE_PTY(terminal);
        if (record) {
            QVERIFY(logger.startInRealTime());
        } else {
            QVERIFY(logger.start({}, true));
            QVERIFY(logger.record("400", "1,2"));
        }
        {
            const int fd =
                ::open(QFile::encodeName(terminal.slavePath()).constData(), O_RDWR | O_NOCTTY);
            QVERIFY(fd >= 0);
            winsize size{};
            size.ws_col = static_cast<unsigned short>(columns);
            size.ws_row = 24;
            QCOMPARE(::ioctl(fd, TIOCSWINSZ, &size), 0);
            ::close(fd);
        }
        QProcess cli;
        const QByteArray terminalPath = QFile::encodeName(terminal.slavePath());
        cli.setChildProcessModifier([terminalPath] {
            const int fd = ::open(terminalPath.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0) {
                ::dup2(fd, STDERR_FILENO);
            }
        });
        startCli(cli,
                 record ? QStringList{"-p", logger.device(), "record", "--count", "12",
                                      "--interval", "100", "--channels", "1,2"}
                        : QStringList{"-p", logger.device(), "readout"},
                 logger.dir.path());
        const Outcome o = finish(cli);
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());

        const int measurements = record ? 12 : 400;
        const QString shown = QString::fromUtf8(terminal.read(1 << 20, 200));
        QStringList drawn = shown.split('\r');
        QVERIFY2(drawn.size() >= 4, qPrintable(shown));
        QCOMPARE(drawn.takeFirst(), QString());
        // The summary after it, wrapped to the terminal's width.
        const QString summary = drawn.takeLast();
        QCOMPARE(
            QString(summary).replace("\n  ", " "),
            "qx736-cli: " + messages::commandLine::summary("Daten.txt", measurements, 2) + "\n");
        // Only a word longer than the line stands alone on a longer one.
        for (const QString& line : summary.split('\n')) {
            QVERIFY2(line.size() < columns || !line.trimmed().contains(' '), qPrintable(summary));
        }
        static const QRegularExpression endsInTime(QStringLiteral("[0-9]+:[0-9]{2}$"));
        int timed = 0;
        for (const QString& text : drawn) {
            QVERIFY2(!text.contains('\n') && text.size() < columns,
                     qPrintable(QStringLiteral("\"%1\" on %2 columns").arg(text).arg(columns)));
            QVERIFY2(!text.endsWith(QChar(0x2026)), qPrintable(text));
            if (endsInTime.match(text.trimmed()).hasMatch()) {
                ++timed;
            }
        }
        // Shortened, not cut: "120 0:01" keeps the count and the time left.
        QVERIFY2(timed >= 2, qPrintable(shown));
    }

    // With standard error on a terminal, one line drawn over itself, at
    // most ten times a second, then the summary; on a pipe only the
    // summary.
    void progressOnATerminalOnly() {
        Logger logger;
        PtyPair terminal;
        QX_REQUIRE_PTY(terminal);
        QVERIFY(logger.start({}, true));
        // 808 requests and answers: about 1.7 s on the paced line.
        QVERIFY(logger.record("400", "1,2"));
        const QString summary =
            "qx736-cli: " + messages::commandLine::summary("Daten.txt", 400, 2) + "\n";

        QProcess cli;
        const QByteArray terminalPath = QFile::encodeName(terminal.slavePath());
        cli.setChildProcessModifier([terminalPath] {
            const int fd = ::open(terminalPath.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0) {
                ::dup2(fd, STDERR_FILENO);
            }
        });
        QElapsedTimer clock;
        clock.start();
        startCli(cli, {"--port", logger.device(), "readout"}, logger.dir.path());
        const Outcome o = finish(cli);
        const qint64 took = clock.elapsed();
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        QCOMPARE(o.err, QByteArray());

        const QString shown = QString::fromUtf8(terminal.read(1 << 20, 200));
        QStringList drawn = shown.split('\r');
        QVERIFY2(drawn.size() >= 4, qPrintable(shown));
        QCOMPARE(drawn.takeFirst(), QString());
        QCOMPARE(drawn.takeLast(), summary);
        QVERIFY2(drawn.takeLast().trimmed().isEmpty(), qPrintable(shown));  // the line wiped
        static const QRegularExpression line(QStringLiteral(
            "^Auslesen: ([0-9]+) von 400 Messungen, ([0-9]+) %(, noch [0-9]+:[0-9]{2})? *$"));
        int last = -1;
        bool timeLeft = false;
        for (const QString& text : drawn) {
            const QRegularExpressionMatch m = line.match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            QVERIFY(m.captured(1).toInt() >= last);
            QCOMPARE(m.captured(2).toInt(), m.captured(1).toInt() * 100 / 400);
            last = m.captured(1).toInt();
            timeLeft = timeLeft || !m.captured(3).isEmpty();
        }
        QVERIFY(timeLeft);
        QVERIFY2(drawn.size() >= 5 && drawn.size() <= took / 100 + 2,
                 qPrintable(QStringLiteral("%1 lines in %2 ms").arg(drawn.size()).arg(took)));

        const Outcome piped = logger.cli({"readout"});
        QVERIFY2(piped.status == 0 && !piped.bySignal, said(piped).constData());
        QCOMPARE(QString::fromUtf8(piped.err), summary);
        const Outcome quiet = logger.cli({"readout", "--quiet"});
        QCOMPARE(quiet.out + quiet.err, QByteArray());
    }

    // The trace of a transfer: where the line opened, every byte sent at
    // its time, and the line closed.
    void traceOfATransfer() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QTemporaryDir dir;
        const Outcome o = runCli({"--trace", "t.log", "--port", pty.slavePath(), "transfer",
                                  "--count", "5", "--channels", "2"},
                                 dir.path());
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        QList<double> times;
        const QStringList events = traceEvents(fileAt(dir.filePath("t.log")), &times);
        QCOMPARE(events,
                 (QStringList{"opened COM1:9600,N,8,1 " + pty.slavePath(), "> 00   0", "> 00   0",
                              "> 01   1", "> 00   0", "> 05   5", "> 00   0", "> 02   2",
                              "> 00   0", "> 00   0", "> 00   0", "> 63  99", "closed"}));
        // The preamble's two pauses of 20 ms stand before the third byte.
        QVERIFY2(times[3] >= 40 && times[3] < 1000, qPrintable(QString::number(times[3])));
        QCOMPARE(pty.read(11).size(), 11);
    }

    // ports lists what the message for a missing device lists.
    void portsAsTheMessageListsThem() {
        QTemporaryDir dir;
        const Outcome o = runCli({"ports"}, dir.path());
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        QCOMPARE(o.err, QByteArray());
        QString expected;
        for (const nubik::PortEntry& port : nubik::serialPorts()) {
            expected += messages::portLine(port) + "\n";
        }
        QCOMPARE(QString::fromUtf8(o.out),
                 expected.isEmpty() ? QStringLiteral("keine\n") : expected);
    }

    // The README's crontab line, run as cron runs it, on two nights: one
    // file each, the first night's left alone by the second.
    void cronLineOfTheReadme() {
        QFile readme(QStringLiteral(QX_README));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        static const QRegularExpression entry(
            QStringLiteral("^    [0-9]+ [0-9]+ \\* \\* \\* (.*qx736-cli.*)$"),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = entry.match(QString::fromUtf8(readme.readAll()));
        QVERIFY2(m.hasMatch(), "no crontab line in the README");
        // What cron does with a command: \% is %, a bare % ends it.
        QString command;
        const QString written = m.captured(1);
        for (int i = 0; i < written.size(); ++i) {
            if (written[i] == '\\' && i + 1 < written.size() && written[i + 1] == '%') {
                command += '%';
                ++i;
            } else if (written[i] == '%') {
                break;
            } else {
                command += written[i];
            }
        }
        // What differs from the lab: the device, and where the program is.
        QVERIFY2(command.contains("/dev/ttyUSB0"), qPrintable(command));
        // Cron searches /usr/bin:/bin only: the program by its full path.
        QVERIFY2(command.contains(" /usr/bin/qx736-cli "), qPrintable(command));
        command.replace(" /usr/bin/qx736-cli ", " " QX_CLI_BINARY " ");

        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        command.replace("/dev/ttyUSB0", logger.device());
        const QString home = logger.dir.filePath("home");
        const QString folder = home + "/Messungen";
        const QString bin = logger.dir.filePath("bin");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(bin));
        // date, as cron's shell finds it first, on the night it is told.
        QVERIFY(writeFile(bin + "/date",
                          "#!/bin/sh\n"
                          "[ \"$*\" = +%F ] || { echo \"date $*\" >&2; exit 1; }\n"
                          "cat \"$(dirname \"$0\")/tonight\"\n"));
        QVERIFY(QFile::setPermissions(bin + "/date", QFile::ReadOwner | QFile::ExeOwner));
        // Cron's environment: no display, no profile.
        QProcessEnvironment cron;
        cron.insert("HOME", home);
        cron.insert("LOGNAME", "operator");
        cron.insert("SHELL", "/bin/sh");
        cron.insert("PATH", bin + ":/usr/bin:/bin");
        // The operator's journal, which the day's transfer wrote to as well.
        cron.insert("XDG_STATE_HOME", qEnvironmentVariable("XDG_STATE_HOME"));

        const QList<std::pair<QString, QString>> nights{{"2026-12-23", "5"}, {"2026-12-24", "7"}};
        QByteArray firstNight;
        for (const auto& [night, count] : nights) {
            QVERIFY(logger.record(count, "1,4"));
            QVERIFY(writeFile(bin + "/tonight", night.toUtf8() + "\n"));
            QProcess shell;
            shell.setProcessEnvironment(cron);
            shell.setWorkingDirectory(home);
            shell.start(QStringLiteral("/bin/sh"), {"-c", command});
            const Outcome o = finish(shell);
            QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
            QCOMPARE(o.out + o.err, QByteArray());  // cron mails nothing
            const QByteArray file = fileAt(folder + "/Daten-" + night + ".txt");
            QCOMPARE(file.count("\r\n"), count.toInt());
            if (firstNight.isEmpty()) {
                firstNight = file;
            }
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 (QStringList{"Daten-2026-12-23.txt", "Daten-2026-12-24.txt"}));
        QCOMPARE(fileAt(folder + "/Daten-2026-12-23.txt"), firstNight);
    }

    // record: transfer, start, the wait of count x interval, the read-out.
    // Read out too early, the logger would hand over a recording cut short.
    void record_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("measurements");
        QTest::addColumn<int>("values");
        QTest::addColumn<QString>("printed");
        QTest::newRow("K1 and K3, 6 every 150 ms")
            << QStringList{"--count", "6", "--channels", "1,3", "--interval", "150"} << 6 << 2
            << "count=6 channels=1,3 interval=150\n";
        QTest::newRow("interval corrected up to what 4 channels take")
            << QStringList{"--count", "4", "--channels", "1,2,3,4", "--interval", "1"} << 4 << 4
            << "count=4 channels=1,2,3,4 interval=5\n";
    }
    void record() {
        QFETCH(QStringList, args);
        QFETCH(int, measurements);
        QFETCH(int, values);
        QFETCH(QString, printed);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.startInRealTime());
        const QString data = logger.dir.filePath("Versuch.txt");
        const Outcome o = logger.cli(QStringList{"record"} + args + QStringList{"--output", data});
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        QCOMPARE(QString::fromUtf8(o.out), printed);
        // No countdown on a pipe, only the read-out's summary.
        QCOMPARE(o.err.count('\n'), 1);
        const QByteArray file = fileAt(data);
        QCOMPARE(file.count("\r\n"), measurements);
        QCOMPARE(file.split('\n').first().count('\t'), values);

        // The journal keeps the file with what the header said of it.
        const auto written = journal::Journal().lastReadoutInto(data);
        QVERIFY(written);
        QCOMPARE(written->channels, printed.section("channels=", 1).section(' ', 0, 0));
        QCOMPARE(written->interval.value_or(-1), printed.section("interval=", 1).trimmed().toInt());
        QCOMPARE(written->measurements.value_or(-1), measurements);

        const Outcome status = logger.cli({"status"});
        QVERIFY2(status.status == 0, said(status).constData());
        const QString s = QString::fromUtf8(status.out);
        QVERIFY2(s.contains("\nstate=read\n") && s.contains("\nfile=" + data + "\n") &&
                     s.contains(QStringLiteral("\ncount=%1\n").arg(measurements)),
                 qPrintable(s));
    }

    // record -o -: standard output holds the recording and nothing else, as
    // a file would; the values the logger was given go to standard error.
    void recordToStandardOutput() {
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.startInRealTime());
        const Outcome o = logger.cli(
            {"record", "--count", "3", "--interval", "50", "--channels", "2", "-o", "-"});
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        const QList<QByteArray> lines = o.out.split('\n');
        QCOMPARE(lines.size(), 4);
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(lines[i].startsWith(" " + QByteArray::number(i + 1) + "\t") &&
                         lines[i].endsWith('\r'),
                     o.out.constData());
        }
        QVERIFY2(o.err.startsWith("count=3 channels=2 interval=50\n"), o.err.constData());
    }

    // On a terminal record counts the wait down on one line, second by
    // second, before the read-out's summary.
    void recordCountsDownOnATerminal() {
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        PtyPair terminal;
        QX_REQUIRE_PTY(terminal);
        QVERIFY(logger.startInRealTime());
        QProcess cli;
        const QByteArray terminalPath = QFile::encodeName(terminal.slavePath());
        cli.setChildProcessModifier([terminalPath] {
            const int fd = ::open(terminalPath.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0) {
                ::dup2(fd, STDERR_FILENO);
            }
        });
        // 12 x 100 ms, 2 % and a second more: 2.224 s, shown from 0:03 down.
        startCli(cli, {"--port", logger.device(), "record", "--count", "12", "--interval", "100"},
                 logger.dir.path());
        const Outcome o = finish(cli);
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        QCOMPARE(o.out, QByteArray("count=12 channels=1 interval=100\n"));

        const QString shown = QString::fromUtf8(terminal.read(1 << 20, 200));
        static const QRegularExpression countdown(
            QStringLiteral("^Aufzeichnung: ([0-9]+) von 12 Messungen, noch 0:0([0-9]) *$"));
        QList<int> secondsShown;
        int taken = -1;
        for (const QString& text : shown.split('\r', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = countdown.match(text);
            if (!m.hasMatch()) {
                continue;
            }
            QVERIFY(m.captured(1).toInt() >= taken && m.captured(1).toInt() <= 12);
            taken = m.captured(1).toInt();
            secondsShown << m.captured(2).toInt();
        }
        // Each second once, from the whole wait down to the last one; a
        // machine stalled for a second may skip one between.
        QVERIFY2(!secondsShown.isEmpty() && secondsShown.first() == 3 && secondsShown.last() == 1,
                 qPrintable(shown));
        for (int i = 1; i < secondsShown.size(); ++i) {
            QVERIFY2(secondsShown[i] < secondsShown[i - 1], qPrintable(shown));
        }
        QVERIFY2(shown.endsWith("qx736-cli: " + messages::commandLine::summary("Daten.txt", 12, 1) +
                                "\n"),
                 qPrintable(shown));
    }

    // The recording takes its time on the logger: record waits it out.
    void recordWaitsForTheRecording() {
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.startInRealTime());
        QElapsedTimer clock;
        clock.start();
        const Outcome o = logger.cli({"--quiet", "record", "--count", "10", "--interval", "100"});
        QVERIFY2(o.status == 0 && !o.bySignal, said(o).constData());
        QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(o.out + o.err, QByteArray());
        QCOMPARE(fileAt(logger.dir.filePath("Daten.txt")).count("\r\n"), 10);
    }

    // A transfer would clear a recording that was started and not read
    // out: refused, nothing sent, until --discard.
    void transferWouldDiscard_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("transfer") << QStringList{"transfer", "--count", "3"};
        QTest::newRow("record") << QStringList{"record", "--count", "3", "--interval", "2"};
    }
    void transferWouldDiscard() {
        QFETCH(QStringList, args);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        QVERIFY(logger.record("7", "2"));
        const qint64 readBefore = logger.bytesRead();
        const QStringList before = filesIn(logger.dir.path());

        const Outcome refused = logger.cli(args);
        QVERIFY2(refused.status == 6 && !refused.bySignal, said(refused).constData());
        QCOMPARE(refused.out, QByteArray());
        const QString told = QString::fromUtf8(refused.err);
        QVERIFY2(
            told.startsWith("qx736-cli: Aufzeichnung nicht ausgelesen: Die Aufzeichnung vom ") &&
                told.contains("(7 Messungen) wurde nicht ausgelesen. Übertragen löscht sie.") &&
                told.contains("--discard") && told.count('\n') == 1,
            qPrintable(told));
        if (readBefore >= 0) {
            QCOMPARE(logger.bytesRead(), readBefore);
        }
        QCOMPARE(filesIn(logger.dir.path()), before);

        const Outcome discarded = logger.cli(args + QStringList{"--discard"});
        QVERIFY2(discarded.status == 0 && !discarded.bySignal, said(discarded).constData());
        QVERIFY(discarded.out.startsWith("count=3 "));
    }

    // Read out since the start, nothing is lost: no question.
    void transferAfterTheReadout() {
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        QVERIFY(logger.record("7", "2"));
        QVERIFY(logger.cli({"--quiet", "readout"}).status == 0);
        const Outcome o = logger.cli({"transfer"});
        QVERIFY2(o.status == 0, said(o).constData());
    }

    // status says what the journal knows and sends nothing.
    void status_data() {
        QTest::addColumn<QList<QStringList>>("before");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("values");  // count, channels, interval lines
        QTest::newRow("nothing known") << QList<QStringList>{} << "unknown"
                                       << "count=\nchannels=\ninterval=\n";
        QTest::newRow("configured")
            << QList<QStringList>{{"transfer", "--count", "12", "--channels", "2,4"}}
            << "configured"
            << "count=12\nchannels=2,4\ninterval=100\n";
        QTest::newRow("recording")
            << QList<QStringList>{{"transfer", "--count", "60000", "--interval", "1000"}, {"start"}}
            << "recording"
            << "count=60000\nchannels=1\ninterval=1000\n";
        QTest::newRow("complete after its time")
            << QList<QStringList>{{"transfer", "--count", "1", "--interval", "2"}, {"start"}}
            << "complete"
            << "count=1\nchannels=1\ninterval=2\n";
        QTest::newRow("stopped") << QList<QStringList>{{"transfer"}, {"start"}, {"stop"}}
                                 << "complete"
                                 << "count=100\nchannels=1\ninterval=100\n";
        QTest::newRow("read") << QList<QStringList>{{"transfer", "--count", "3"},
                                                    {"start"},
                                                    {"readout", "--output", "d.txt"}}
                              << "read"
                              << "count=3\nchannels=1\ninterval=100\n";
    }
    void status() {
        QFETCH(QList<QStringList>, before);
        QFETCH(QString, state);
        QFETCH(QString, values);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        for (const QStringList& args : before) {
            const Outcome o = logger.cli(QStringList{"--quiet"} + args);
            QVERIFY2(o.status == 0, said(o).constData());
        }
        const qint64 readBefore = logger.bytesRead();
        const Outcome o = logger.cli({"status"});
        QVERIFY2(o.status == 0 && o.err.isEmpty(), said(o).constData());
        if (readBefore >= 0) {
            QCOMPARE(logger.bytesRead(), readBefore);
        }
        const QStringList lines = QString::fromUtf8(o.out).split('\n', Qt::SkipEmptyParts);
        QStringList keys;
        for (const QString& line : lines) {
            keys << line.section('=', 0, 0);
        }
        QCOMPARE(keys, (QStringList{"device", "state", "count", "channels", "interval", "started",
                                    "ends", "read", "file"}));
        QCOMPARE(lines[0], "device=" + QFileInfo(logger.device()).canonicalFilePath());
        QCOMPARE(lines[1], "state=" + state);
        QCOMPARE(lines.mid(2, 3).join('\n') + '\n', values);
        // Times in ISO 8601 with the offset, where they are known.
        static const QRegularExpression iso(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$");
        const QString started = lines[5].section('=', 1);
        QCOMPARE(started.isEmpty(), state == "unknown" || state == "configured");
        if (!started.isEmpty()) {
            QVERIFY2(iso.match(started).hasMatch(), qPrintable(started));
            QVERIFY2(iso.match(lines[6].section('=', 1)).hasMatch(), qPrintable(lines[6]));
        }
        if (state == "read") {
            QVERIFY2(iso.match(lines[7].section('=', 1)).hasMatch(), qPrintable(lines[7]));
            QCOMPARE(lines[8], "file=" + logger.dir.filePath("d.txt"));
        } else {
            QCOMPARE(lines[7], QStringLiteral("read="));
        }
    }

    // A device held by a window of this user: an idle one lends it, one in
    // the middle of a transfer or a read-out says no, and the command line
    // exits 3 saying so. The window is played here by this process: it
    // holds the line and answers on the window's socket.
    void deviceHeldByAWindow_data() {
        QTest::addColumn<bool>("lends");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("idle window") << true << 0;
        QTest::newRow("window in a read-out") << false << 3;
    }
    void deviceHeldByAWindow() {
        QFETCH(bool, lends);
        QFETCH(int, exitStatus);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        const procedures::LineRequest request{logger.device(), {}, {}};
        const QString key = journal::deviceKey(procedures::requestedDevice(request));
        QVERIFY(!procedures::connect(request).failure);
        const auto close = qScopeGuard([] { procedures::closeLine(); });
        int asked = 0;
        session::PortLender window([&] {
            ++asked;
            if (lends) {
                procedures::closeLine();
            }
            return lends;
        });
        if (window.listen(key) != session::ListenProblem::None) {
            QSKIP("no runtime folder of this user's own: nothing to lend on");
        }
        QProcess cli;
        startCli(cli, {"--port", logger.device(), "stop"}, logger.dir.path());
        QVERIFY(cli.waitForStarted(WaitMs));
        // This process answers for the window meanwhile: its events run.
        QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, WaitMs);
        Outcome o;
        o.bySignal = cli.exitStatus() == QProcess::CrashExit;
        o.status = cli.exitCode();
        o.out = cli.readAllStandardOutput();
        o.err = cli.readAllStandardError();
        QCOMPARE(asked, 1);
        QVERIFY2(o.status == exitStatus && !o.bySignal, said(o).constData());
        if (lends) {
            QCOMPARE(o.err, QByteArray());
        } else {
            QVERIFY2(o.err.startsWith("qx736-cli: COM Interface Error: ") &&
                         QString::fromUtf8(o.err).contains(messages::commandLine::windowBusy()) &&
                         o.err.count('\n') == 1,
                     o.err.constData());
        }
    }

    // Only the same user can make the window let go: another user finds no
    // runtime folder of the user's, and the window is never asked.
    void onlyTheSameUserAsks_data() {
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<QByteArrayList>("answers");  // what it may hear
        QTest::addColumn<int>("asked");
        QTest::newRow("the same user") << false << QByteArrayList{"lent\n"} << 1;
        // Its own runtime folder may exist or not; this user's it never enters.
        QTest::newRow("another user") << true << QByteArrayList{"no-folder\n", "no-window\n"} << 0;
    }
    void onlyTheSameUserAsks() {
        QFETCH(bool, asNobody);
        QFETCH(QByteArrayList, answers);
        QFETCH(int, asked);
        if (const QString why = whyNoDialoutDevice(); !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        const QString key = QStringLiteral("/dev/serial/by-id/usb-test-lending-port0");
        int requests = 0;
        session::PortLender window([&] {
            ++requests;
            return true;
        });
        if (window.listen(key) != session::ListenProblem::None) {
            QSKIP("no runtime folder of this user's own: nothing to lend on");
        }
        QProcess asker;
        // The other user is handed this user's folder by name, as a shared
        // environment would; it must not be taken.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QFileInfo(window.socketPath()).path());
        asker.setProcessEnvironment(env);
        if (asNobody) {
            asker.start("setpriv", AsNobody + QStringList{QStringLiteral(QX_LEND_ASKER), key});
        } else {
            asker.start(QStringLiteral(QX_LEND_ASKER), {key});
        }
        QVERIFY(asker.waitForStarted(WaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(asker.state() == QProcess::NotRunning, WaitMs);
        const QByteArray answer = asker.readAllStandardOutput();
        QVERIFY2(answers.contains(answer), answer.constData());
        QCOMPARE(requests, asked);
    }

    // record waits count × interval in 64 bits: at the limits the product
    // is past what an int holds, and a wait that wrapped would read out at
    // once, ending the recording before its first measurement.
    void recordWaitsPastAnInt_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("interval");
        QTest::newRow("65535 x 65535 ms") << "65535"
                                          << "65535";
        QTest::newRow("40320 x 60000 ms") << "40320"
                                          << "60000";
    }
    void recordWaitsPastAnInt() {
        QFETCH(QString, count);
        QFETCH(QString, interval);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.startInRealTime());
        QProcess cli;
        startCli(cli,
                 {"--port", logger.device(), "record", "--count", count, "--interval", interval},
                 logger.dir.path());
        QVERIFY(cli.waitForStarted(WaitMs));
        const QString journalFile = qEnvironmentVariable("XDG_STATE_HOME") + "/qx736/journal";
        QTRY_VERIFY_WITH_TIMEOUT(fileAt(journalFile).contains("\"start\""), WaitMs);
        // Still waiting a moment later, the logger not asked.
        QVERIFY(!cli.waitForFinished(1500));
        ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
        const Outcome o = finish(cli);
        QVERIFY2(o.bySignal && o.status == SIGTERM, said(o).constData());
        QVERIFY2(o.err.contains("Warten abgebrochen"), said(o).constData());
        QVERIFY(!QFileInfo::exists(logger.dir.filePath("Daten.txt")));
    }

    // A stop signal during record's set-up stops it before the start byte:
    // the logger is left configured, not recording. The journal's lock is
    // held meanwhile, so that the signal comes while the transfer is being
    // noted, between the transfer and the start.
    void stopBeforeTheStartByte_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void stopBeforeTheStartByte() {
        QFETCH(int, signalNumber);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        const QString folder = qEnvironmentVariable("XDG_STATE_HOME") + "/qx736";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        const int lock =
            ::open(QFile::encodeName(folder + "/journal.lock").constData(), O_RDWR | O_CREAT, 0600);
        QVERIFY(lock >= 0);
        const auto unlock = qScopeGuard([lock] { ::close(lock); });
        QVERIFY(::flock(lock, LOCK_EX) == 0);
        const qint64 before = logger.bytesRead();
        QProcess cli;
        startCli(cli, {"--port", logger.device(), "record", "--count", "5"}, logger.dir.path());
        QVERIFY(cli.waitForStarted(WaitMs));
        // The preamble, the command and the block have gone out.
        if (before >= 0) {
            QTRY_VERIFY_WITH_TIMEOUT(logger.bytesRead() - before >= 11, WaitMs);
        } else {
            QTest::qWait(300);
        }
        ::kill(static_cast<pid_t>(cli.processId()), signalNumber);
        QElapsedTimer clock;
        clock.start();
        const Outcome o = finish(cli);
        QVERIFY2(o.bySignal && o.status == signalNumber, said(o).constData());
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        if (before >= 0) {
            QTest::qWait(200);
            QCOMPARE(logger.bytesRead() - before, qint64(11));
        }
        // The transfer's entry was not written: not known, so asked about.
        QVERIFY(::flock(lock, LOCK_UN) == 0);
        const Outcome status = logger.cli({"status"});
        QVERIFY2(status.out.contains("\nstate=unknown\n"), said(status).constData());
        QCOMPARE(logger.cli({"transfer"}).status, 6);
    }

    // A window that answers a byte at a time, each within a moment, holds
    // the command line a few seconds in all, not for minutes; a stop
    // signal ends the wait at once, with its status.
    void lendingWaitIsBounded_data() {
        QTest::addColumn<int>("signalNumber");  // 0: none is sent
        QTest::newRow("no signal") << 0;
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void lendingWaitIsBounded() {
        QFETCH(int, signalNumber);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        const procedures::LineRequest request{logger.device(), {}, {}};
        const QString key = journal::deviceKey(procedures::requestedDevice(request));
        // This process holds the device, as a window would.
        QVERIFY(!procedures::connect(request).failure);
        const auto close = qScopeGuard([] { procedures::closeLine(); });
        const QStringList folders = session::runtimeFolders();
        if (folders.isEmpty()) {
            QSKIP("no runtime folder of this user's own: nothing to lend on");
        }
        const QString path = session::lendingSocket(folders.first(), key);
        QLocalServer::removeServer(path);
        QLocalServer dribbler;
        QVERIFY(dribbler.listen(path));
        const auto removeSocket = qScopeGuard([&] { dribbler.close(); });
        QList<QLocalSocket*> held;
        QTimer drip;
        connect(&dribbler, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket* s = dribbler.nextPendingConnection()) {
                held << s;
            }
        });
        connect(&drip, &QTimer::timeout, this, [&] {
            for (QLocalSocket* s : held) {
                s->write("x");
                s->flush();
            }
        });
        drip.start(200);

        QProcess cli;
        startCli(cli, {"--port", logger.device(), "stop"}, logger.dir.path());
        QVERIFY(cli.waitForStarted(WaitMs));
        QElapsedTimer clock;
        clock.start();
        if (signalNumber != 0) {
            QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), WaitMs);
            QTest::qWait(300);
            clock.restart();
            ::kill(static_cast<pid_t>(cli.processId()), signalNumber);
        }
        QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, WaitMs);
        const qint64 took = clock.elapsed();
        Outcome o;
        o.bySignal = cli.exitStatus() == QProcess::CrashExit;
        o.status = cli.exitCode();
        o.err = cli.readAllStandardError();
        QVERIFY(!held.isEmpty());
        if (signalNumber == 0) {
            QVERIFY2(o.status == 3 && !o.bySignal, said(o).constData());
            QVERIFY2(took < 6000, qPrintable(QString::number(took)));
            QVERIFY(QString::fromUtf8(o.err).contains(messages::commandLine::windowBusy()));
        } else {
            QVERIFY2(o.bySignal && o.status == signalNumber, said(o).constData());
            QVERIFY2(took < 1000, qPrintable(QString::number(took)));
        }
        // Nothing went to the logger, and nothing was journalled.
        QCOMPARE(journal::Journal().read().entries.size(), 0);
    }

    // The socket's folder is used only where it is the user's own and
    // closed to others, and not through a link.
    void lendingFolderMustBePrivate_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("used");
        QTest::newRow("own, 0700") << "0700" << true;
        QTest::newRow("own, 0755") << "0755" << false;
        QTest::newRow("own, 0770") << "0770" << false;
        QTest::newRow("a link to an own 0700 folder") << "link" << false;
        QTest::newRow("another user's, 0700") << "nobody" << false;
    }
    void lendingFolderMustBePrivate() {
        QFETCH(QString, kind);
        QFETCH(bool, used);
        QTemporaryDir dir;
        const QString folder = dir.filePath("run");
        const QString real = dir.filePath("real");
        QVERIFY(QDir().mkdir(real));
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0700) == 0);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(real, folder));
        } else {
            QVERIFY(QDir().mkdir(folder));
            const mode_t mode = kind == QLatin1String("0755")   ? 0755
                                : kind == QLatin1String("0770") ? 0770
                                                                : 0700;
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode) == 0);
            if (kind == QLatin1String("nobody")) {
                if (::geteuid() != 0) {
                    QSKIP("needs root to give the folder to another user");
                }
                QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
            }
        }
        const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        const QStringList folders = session::runtimeFolders();
        qputenv("XDG_RUNTIME_DIR", before);
        QCOMPARE(folders.contains(folder), used);
        QVERIFY(!folders.contains(real));
    }

    // Times in the local time of the one who asks, with its offset written
    // out: a script compares them with `date -Iseconds`.
    void statusTimesInLocalTime() {
        QX_SKIP_WITHOUT_PTY();
        if (!QFileInfo::exists("/usr/share/zoneinfo/Europe/Berlin")) {
            QSKIP("no time zone data");
        }
        Logger logger;
        QVERIFY(logger.start());
        QVERIFY(
            logger.cli({"--quiet", "transfer", "--count", "60", "--interval", "60000"}).status ==
            0);
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        QVERIFY(logger.cli({"start"}).status == 0);
        const QByteArray zoneBefore = qgetenv("TZ");
        const auto restore =
            qScopeGuard([&] { zoneBefore.isNull() ? qunsetenv("TZ") : qputenv("TZ", zoneBefore); });
        for (const char* zone : {"Europe/Berlin", "UTC"}) {
            qputenv("TZ", zone);
            const int offset = QTimeZone(zone).offsetFromUtc(QDateTime::currentDateTimeUtc()) / 60;
            const Outcome o = logger.cli({"status"});
            QVERIFY2(o.status == 0, said(o).constData());
            const QString text = QString::fromUtf8(o.out);
            const QString started = text.section("\nstarted=", 1).section('\n', 0, 0);
            const QString ends = text.section("\nends=", 1).section('\n', 0, 0);
            const QString suffix = QStringLiteral("+%1:%2")
                                       .arg(offset / 60, 2, 10, QLatin1Char('0'))
                                       .arg(offset % 60, 2, 10, QLatin1Char('0'));
            QVERIFY2(started.endsWith(suffix) && ends.endsWith(suffix), qPrintable(text));
            const QDateTime at = QDateTime::fromString(started, Qt::ISODate);
            QVERIFY2(at.isValid() && at >= before && at <= QDateTime::currentDateTimeUtc(),
                     qPrintable(started));
            // 60 measurements every minute: an hour.
            QCOMPARE(at.secsTo(QDateTime::fromString(ends, Qt::ISODate)), qint64(3600));
        }
    }

    // A journal that cannot be used stops no command but a transfer, which
    // it cannot vouch loses nothing: refused with 6 and why, unless
    // --discard. One line on standard error says what is wrong with it, and
    // status then knows nothing rather than something wrong.
    void unusableJournal() {
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        const QString blocker = logger.dir.filePath("state");
        QVERIFY(writeFile(blocker, "not a folder"));
        qputenv("XDG_STATE_HOME", QFile::encodeName(blocker));
        const Outcome refused = logger.cli({"transfer", "--count", "5"});
        QVERIFY2(refused.status == 6 && refused.out.isEmpty(), said(refused).constData());
        const QList<QByteArray> lines = refused.err.split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith("qx736-cli: Journal nicht benutzt: "), lines[0].constData());
        QVERIFY2(lines[1].startsWith(
                     "qx736-cli: " + messages::recordingNotKnownHeadline().toUtf8() + ": "),
                 lines[1].constData());
        QVERIFY(lines[1].contains("--discard"));

        const Outcome o = logger.cli({"transfer", "--discard", "--count", "5"});
        QVERIFY2(o.status == 0, said(o).constData());
        QCOMPARE(o.out, QByteArray("count=5 channels=1 interval=100\n"));
        QVERIFY2(o.err.startsWith("qx736-cli: Journal nicht benutzt: ") && o.err.count('\n') == 1,
                 o.err.constData());
        const Outcome quiet = logger.cli({"--quiet", "start"});
        QCOMPARE(quiet.status, 0);
        QCOMPARE(quiet.out + quiet.err, QByteArray());
        const Outcome status = logger.cli({"status"});
        QVERIFY(status.out.contains("\nstate=unknown\n"));
    }

    // A stop signal while record waits: the recording goes on in the
    // logger, the file stays as it was, and a later read-out gets it.
    void stopSignalWhileRecording_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
    }
    void stopSignalWhileRecording() {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.startInRealTime());
        const QString data = logger.dir.filePath("Daten.txt");
        QVERIFY(writeFile(data, OldFile));
        QProcess cli;
        startCli(cli, {"--port", logger.device(), "record", "--count", "20", "--interval", "100"},
                 logger.dir.path());
        QVERIFY(cli.waitForStarted(WaitMs));
        // Started: the journal says so.
        const QString journalFile = qEnvironmentVariable("XDG_STATE_HOME") + "/qx736/journal";
        QTRY_VERIFY_WITH_TIMEOUT(fileAt(journalFile).contains("\"start\""), WaitMs);
        ::kill(static_cast<pid_t>(cli.processId()), signalNumber);
        const Outcome o = finish(cli);
        QVERIFY2(o.bySignal && o.status == signalNumber, said(o).constData());
        QCOMPARE(QString::fromUtf8(o.err),
                 "qx736-cli: " + messages::commandLine::recordingLeft(name, "Daten.txt") + "\n");
        QCOMPARE(fileAt(data), OldFile);
        // Still known as started and not read: a transfer is refused.
        QCOMPARE(logger.cli({"transfer"}).status, 6);
        const Outcome read = logger.cli({"--quiet", "readout"});
        QVERIFY2(read.status == 0, said(read).constData());
        QVERIFY(fileAt(data) != OldFile && fileAt(data).count("\r\n") >= 1);
    }

    // What each command journals, read back: every row starts with a
    // recording taken and not read, so that what the command does to that
    // knowledge shows. output: where standard output goes.
    void journalled_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("started");    // the recording was started after its transfer
        QTest::addColumn<QString>("output");  // "read", "closed pipe", "full disk"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("journalled");
        QTest::addColumn<int>("then");  // journal::Answer

        const int unread = int(journal::Answer::Unread);
        const int nothing = int(journal::Answer::NothingToLose);
        QTest::newRow("stop") << QStringList{"stop"} << true << "read" << 0 << "stop" << unread;
        QTest::newRow("start") << QStringList{"start"} << true << "read" << 0 << "start" << unread;
        QTest::newRow("program-start")
            << QStringList{"program-start"} << true << "read" << 0 << "start" << unread;
        QTest::newRow("transfer refused")
            << QStringList{"transfer"} << true << "read" << 6 << "" << unread;
        QTest::newRow("transfer --discard")
            << QStringList{"transfer", "--discard"} << true << "read" << 0 << "transfer" << nothing;
        QTest::newRow("complete read-out into a file")
            << QStringList{"readout"} << true << "read" << 0 << "readout" << nothing;
        QTest::newRow("complete read-out to standard output")
            << QStringList{"readout", "-o", "-"} << true << "read" << 0 << "readout" << nothing;
        QTest::newRow("read-out into a closed pipe")
            << QStringList{"readout", "-o", "-"} << true << "closed pipe" << 4 << "stop" << unread;
        QTest::newRow("read-out into a full disk")
            << QStringList{"readout", "-o", "-"} << true << "full disk" << 4 << "stop" << unread;
        QTest::newRow("empty recording over a file with data")
            << QStringList{"readout"} << false << "read" << 5 << "readout" << nothing;
        QTest::newRow("not sent: the device is missing")
            << QStringList{"--port", "missing", "stop"} << true << "read" << 3 << "" << unread;
    }
    void journalled() {
        QFETCH(QStringList, args);
        QFETCH(bool, started);
        QFETCH(QString, output);
        QFETCH(int, status);
        QFETCH(QString, journalled);
        QFETCH(int, then);
        QX_SKIP_WITHOUT_PTY();
        Logger logger;
        QVERIFY(logger.start());
        const QString data = logger.dir.filePath("Daten.txt");
        QVERIFY(writeFile(data, OldFile));
        if (started) {
            QVERIFY(logger.record("5", "1"));
        } else {
            QCOMPARE(logger.cli({"--quiet", "transfer", "--count", "5"}).status, 0);
        }
        const QString key = journal::deviceKey(logger.device());
        const journal::Journal j;
        const auto answer = [&] {
            return int(j.knowledge(key, nullptr, journal::deviceInstance(key)).answer());
        };
        const int before = j.read().entries.size();
        QCOMPARE(answer(), int(started ? journal::Answer::Unread : journal::Answer::NothingToLose));

        QProcess cli;
        cli.setProcessEnvironment(noDisplay());
        cli.setWorkingDirectory(logger.dir.path());
        int pipeFds[2] = {-1, -1};
        const auto closePipe = qScopeGuard([&pipeFds] {
            for (int fd : pipeFds) {
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        });
        if (output == QLatin1String("closed pipe")) {
            QCOMPARE(::pipe(pipeFds), 0);
            ::close(pipeFds[0]);
            pipeFds[0] = -1;
            const int writeEnd = pipeFds[1];
            cli.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        } else if (output == QLatin1String("full disk")) {
            cli.setStandardOutputFile(QStringLiteral("/dev/full"));
        }
        const QStringList full = args.first() == QLatin1String("--port")
                                     ? args
                                     : QStringList{"--port", logger.device()} + args;
        cli.start(QStringLiteral(QX_CLI_BINARY), full);
        const Outcome o = finish(cli);
        QVERIFY2(o.status == status && !o.bySignal, said(o).constData());

        QStringList words;
        const QList<journal::Entry> entries = j.read().entries;
        for (const journal::Entry& e : entries.mid(before)) {
            static const char* const names[] = {"transfer", "start",   "stop",
                                                "readout",  "unknown", "damaged"};
            words << QLatin1String(names[int(e.event)]);
            QCOMPARE(e.device, key);
        }
        QCOMPARE(words.join(' '), journalled);
        QCOMPARE(answer(), then);
        if (journalled == QLatin1String("readout") && status == 0) {
            // What the read-out wrote, where it went, is what the journal
            // knows it by.
            const QByteArray content = args.contains("-") ? o.out : fileAt(data);
            QCOMPARE(entries.last().sha256,
                     QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
            QCOMPARE(entries.last().size.value_or(-1), content.size());
            QCOMPARE(entries.last().file, args.contains("-") ? QString() : data);
        }
    }

    // A pseudo-terminal's number is no lasting name: a simulator started
    // again on a number the first left behind is another logger, and the
    // recording the first one left unread is not asked about.
    void newSimulatorOnAReusedPty() {
        QX_SKIP_WITHOUT_PTY();
        QString firstKey;
        {
            Logger first;
            QVERIFY(first.start());
            QVERIFY(first.record("5", "1"));
            firstKey = journal::deviceKey(first.device());
            QCOMPARE(first.cli({"transfer"}).status, 6);
        }
        // The system hands out the lowest free number: the one just freed,
        // unless another program took it meanwhile.
        for (int attempt = 0; attempt < 5; ++attempt) {
            Logger second;
            QVERIFY(second.start());
            if (journal::deviceKey(second.device()) != firstKey) {
                continue;
            }
            const Outcome o = second.cli({"transfer"});
            QVERIFY2(o.status == 0, said(o).constData());
            return;
        }
        QSKIP("the pseudo-terminal's number was taken by another program each time");
    }

  private:
    std::unique_ptr<QTemporaryDir> journalHome_;
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
