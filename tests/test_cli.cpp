// qx736-cli: its command line in-process, then the program itself against
// the simulated logger and on pseudo-terminals, with no display and no Qt
// platform, so that a hidden dependency on a window system fails here.

#include "options.h"

#include <QTest>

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

const QString Defaults =
    QStringLiteral("quiet=0 trace= count=100 channels=1000 interval=100 output=Daten.txt");

}  // namespace

class TestCli : public QObject {
    Q_OBJECT

  private slots:
    // Run by ctest, the environment has none of them; run by hand, this
    // says so rather than pass on a machine that hides a fault.
    void initTestCase() {
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            QVERIFY2(!qEnvironmentVariableIsSet(variable),
                     qPrintable(QStringLiteral("%1 is set: a window system would hide a fault")
                                    .arg(QLatin1String(variable))));
        }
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
        QTest::newRow("no command") << QStringList{} << "no command given";
        QTest::newRow("only global options") << QStringList{"--quiet"} << "no command given";
        QTest::newRow("unknown command") << QStringList{"status"} << "unknown command 'status'";
        QTest::newRow("letters") << QStringList{"transfer", "--count", "ten"} << "not 'ten'";
        QTest::newRow("a leading number with letters")
            << QStringList{"transfer", "--count", "10x"} << "not '10x'";
        QTest::newRow("a fraction") << QStringList{"transfer", "--count", "3.5"} << "not '3.5'";
        QTest::newRow("a decimal comma")
            << QStringList{"transfer", "--interval", "2,5"} << "--interval takes a whole number";
        QTest::newRow("a sign") << QStringList{"transfer", "--count", "+5"} << "not '+5'";
        QTest::newRow("a negative count") << QStringList{"transfer", "--count", "-5"} << "not '-5'";
        QTest::newRow("an exponent") << QStringList{"transfer", "--count", "1e3"} << "not '1e3'";
        QTest::newRow("an empty count") << QStringList{"transfer", "--count="} << "empty";
        QTest::newRow("an empty interval") << QStringList{"transfer", "--interval", ""} << "empty";
        QTest::newRow("an empty channel list")
            << QStringList{"transfer", "--channels", ""} << "empty";
        QTest::newRow("an empty port") << QStringList{"--port", "", "start"} << "empty";
        QTest::newRow("an empty trace") << QStringList{"start", "--trace="} << "empty";
        QTest::newRow("an empty output") << QStringList{"readout", "--output", ""} << "empty";
        QTest::newRow("channel 5") << QStringList{"transfer", "--channels", "5"} << "not '5'";
        QTest::newRow("channel 0") << QStringList{"transfer", "--channels", "0,1"} << "not '0,1'";
        QTest::newRow("channel 5 among good ones")
            << QStringList{"transfer", "--channels", "1,5"} << "not '1,5'";
        QTest::newRow("a channel twice")
            << QStringList{"transfer", "--channels", "2,2"} << "each once";
        QTest::newRow("an empty item")
            << QStringList{"transfer", "--channels", "1,,3"} << "not '1,,3'";
        QTest::newRow("a trailing comma")
            << QStringList{"transfer", "--channels", "1,"} << "not '1,'";
        QTest::newRow("blanks in the list")
            << QStringList{"transfer", "--channels", "1, 3"} << "not '1, 3'";
        QTest::newRow("a missing value at the end")
            << QStringList{"transfer", "--count"} << "Missing value after '--count'";
        QTest::newRow("a missing output")
            << QStringList{"readout", "--output"} << "Missing value after '--output'";
        QTest::newRow("a missing port at the end")
            << QStringList{"start", "--port"} << "Missing value after '--port'";
        QTest::newRow("an unknown option before the command")
            << QStringList{"--verbose", "start"} << "Unknown option 'verbose'";
        QTest::newRow("an unknown option after the command")
            << QStringList{"transfer", "--speed", "9600"} << "transfer: Unknown option 'speed'";
        QTest::newRow("an option of another command")
            << QStringList{"start", "--count", "5"} << "start: Unknown option 'count'";
        QTest::newRow("a command's option before the command")
            << QStringList{"--count", "5", "transfer"} << "Unknown option 'count'";
        QTest::newRow("an argument too many")
            << QStringList{"start", "now"} << "start: unexpected argument 'now'";
        QTest::newRow("a second command")
            << QStringList{"transfer", "start"} << "unexpected argument 'start'";
        QTest::newRow("a count twice")
            << QStringList{"transfer", "--count", "1", "--count", "2"} << "--count given more";
        QTest::newRow("a port on both sides")
            << QStringList{"--port", "/dev/ttyS0", "stop", "--port", "/dev/ttyS1"}
            << "--port given more";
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
        QCOMPARE(lines[1], QStringLiteral("Try 'qx736-cli --help'."));
    }

    // --help and --version answer wherever they stand, before any check of
    // the rest.
    void helpAndVersion_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("begins");
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: qx736-cli ";
        QTest::newRow("-h") << QStringList{"-h"} << "Usage: qx736-cli ";
        QTest::newRow("after a command") << QStringList{"readout", "--help"} << "Usage: qx736-cli ";
        QTest::newRow("beside a bad value")
            << QStringList{"transfer", "--count", "abc", "--help"} << "Usage: qx736-cli ";
        QTest::newRow("--version")
            << QStringList{"--version"} << QStringLiteral("qx736-cli %1\n").arg(QX736_VERSION);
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
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
