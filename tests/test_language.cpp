// Every text the four programs print on their command line is German: the
// help, the version, the usage errors, the command line's own lines. Each
// program runs as a user starts it from a shell, with no display at all,
// so that what Qt itself says comes through its German translation as well.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

constexpr int WaitMs = 30000;

// English that a text of ours once had, or that Qt says untranslated: one
// of these as a word of its own is a text nobody translated. Option names
// and the commands (transfer, readout, ...) are the user's to type and stay.
const QRegularExpression English(
    QStringLiteral("\\b(Usage|Try|Unknown|unknown|Missing|Unexpected|unexpected|options?|"
                   "value|invalid|given|needs|shows?|exits?|default|the|and|of|or|to|is|"
                   "with|without|file|line|none|error|Options|Commands|Exit)\\b"));

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// outputFile: where standard output goes instead of the pipe read here.
Run run(const QString& program, const QStringList& args, const QString& outputFile = QString()) {
    QProcess p;
    if (!outputFile.isEmpty()) {
        p.setStandardOutputFile(outputFile);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QLatin1String(variable));
    }
    // A user's German session or none: the texts are German either way.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("LC_ALL"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QX_BIN_DIR "/") + program, args);
    Run r;
    if (!p.waitForFinished(WaitMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished(WaitMs);
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

const QStringList Programs{"qx736", "qx736-cli", "qx736-view", "qx736-sim"};

}  // namespace

class TestLanguage : public QObject {
    Q_OBJECT

  private slots:
    // The same answer from each of the four: the help, the version, an
    // unknown option and an option without its value, worded alike.
    void everyProgram_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");  // {P}: the program; a prefix for the help
        QTest::addColumn<bool>("whole");        // expected is the whole text
        for (const QString& program : Programs) {
            const QByteArray p = program.toUtf8();
            QTest::addRow("%s --help", p.constData())
                << program << QStringList{"--help"} << 0 << "Aufruf: {P} " << false;
            QTest::addRow("%s -h", p.constData())
                << program << QStringList{"-h"} << 0 << "Aufruf: {P} " << false;
            QTest::addRow("%s --version", p.constData())
                << program << QStringList{"--version"} << 0 << "{P} " QX736_VERSION "\n"
                << true;
            QTest::addRow("%s -V", p.constData())
                << program << QStringList{"-V"} << 0 << "{P} " QX736_VERSION "\n"
                << true;
            QTest::addRow("%s, an unknown option", p.constData())
                << program << QStringList{"--bogus"} << 2
                << "{P}: Unbekannte Option „--bogus“.\nHilfe: {P} --help\n"
                << true;
        }
        const auto missing = [](const char* program, const char* option) {
            QTest::addRow("%s, %s without its value", program, option)
                << program << QStringList{option} << 2
                << QStringLiteral("{P}: Nach „%1“ fehlt der Wert.\nHilfe: {P} --help\n")
                       .arg(QLatin1String(option))
                << true;
        };
        missing("qx736", "--port");
        missing("qx736-cli", "--port");
        missing("qx736-view", "--export");
        missing("qx736-sim", "--seed");
    }
    void everyProgram() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QFETCH(bool, whole);
        expected.replace(QStringLiteral("{P}"), program);
        const Run r = run(program, args);
        QCOMPARE(r.exitCode, exitCode);
        const QString said = exitCode == 0 ? r.out : r.err;
        QCOMPARE(exitCode == 0 ? r.err : r.out, QString());
        if (whole) {
            QCOMPARE(said, expected);
        } else {
            QVERIFY2(said.startsWith(expected), qPrintable(said));
        }
        const QRegularExpressionMatch english = English.match(said);
        QVERIFY2(!english.hasMatch(),
                 qPrintable(QStringLiteral("English \"%1\" in: %2").arg(english.captured(), said)));
    }

    // A help or a version that cannot be written is no success: status 1
    // and the reason on standard error, in each program. A usage error
    // writes nothing on standard output and keeps its status 2.
    void unwritableAnswer_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");  // {P}: the program; how standard error begins
        for (const QString& program : Programs) {
            const QByteArray p = program.toUtf8();
            for (const char* option : {"--help", "--version"}) {
                QTest::addRow("%s %s > /dev/full", p.constData(), option)
                    << program << QStringList{QLatin1String(option)} << 1 << "{P}: Schreibfehler: ";
            }
            QTest::addRow("%s --bogus > /dev/full", p.constData())
                << program << QStringList{"--bogus"} << 2 << "{P}: Unbekannte Option";
        }
        QTest::newRow("qx736-cli readout --help > /dev/full")
            << "qx736-cli" << QStringList{"readout", "--help"} << 1 << "{P}: Schreibfehler: ";
    }
    void unwritableAnswer() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        if (!QFile::exists(QStringLiteral("/dev/full"))) {
            QSKIP("no /dev/full here");
        }
        expected.replace(QStringLiteral("{P}"), program);
        const Run r = run(program, args, QStringLiteral("/dev/full"));
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.startsWith(expected), qPrintable(r.err));
        // One line for the write, nothing from Qt or the system besides.
        if (exitCode == 1) {
            QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        }
    }

    // The rest of what the command line and the console say before any
    // line is opened: a command's help, its usage errors, the lack of a
    // display.
    void moreTexts_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("qx736-cli readout --help")
            << "qx736-cli" << QStringList{"readout", "--help"} << 0;
        QTest::newRow("qx736-cli help transfer")
            << "qx736-cli" << QStringList{"help", "transfer"} << 0;
        QTest::newRow("qx736-cli no command") << "qx736-cli" << QStringList{} << 2;
        QTest::newRow("qx736-cli an unknown command") << "qx736-cli" << QStringList{"begin"} << 2;
        QTest::newRow("qx736-cli a bad count")
            << "qx736-cli" << QStringList{"transfer", "--count", "ten"} << 2;
        QTest::newRow("qx736-cli bad channels")
            << "qx736-cli" << QStringList{"transfer", "--channels", "1,5"} << 2;
        QTest::newRow("qx736-cli a port twice")
            << "qx736-cli" << QStringList{"-p", "a", "stop", "--port", "b"} << 2;
        QTest::newRow("qx736-cli an argument too many")
            << "qx736-cli" << QStringList{"stop", "now"} << 2;
        QTest::newRow("qx736 without a display") << "qx736" << QStringList{} << 1;
        QTest::newRow("qx736 an argument") << "qx736" << QStringList{"Daten.txt"} << 2;
        QTest::newRow("qx736-view without a display") << "qx736-view" << QStringList{} << 1;
        QTest::newRow("qx736-view two files") << "qx736-view" << QStringList{"a", "b"} << 2;
        QTest::newRow("qx736-view a bad size")
            << "qx736-view" << QStringList{"--export", "x.png", "--size", "9x"} << 2;
        QTest::newRow("qx736-view no data file")
            << "qx736-view" << QStringList{"--export", "x.png", "/nonexistent/Daten.txt"} << 1;
        QTest::newRow("qx736-sim a bad seed") << "qx736-sim" << QStringList{"--seed", "x"} << 2;
        QTest::newRow("qx736-sim replug alone")
            << "qx736-sim" << QStringList{"--replug-after", "5"} << 2;
    }
    void moreTexts() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        const Run r = run(program, args);
        QCOMPARE(r.exitCode, exitCode);
        const QString said = r.out + r.err;
        QVERIFY(!said.isEmpty());
        const QRegularExpressionMatch english = English.match(said);
        QVERIFY2(!english.hasMatch(),
                 qPrintable(QStringLiteral("English \"%1\" in: %2").arg(english.captured(), said)));
    }

    // The usage errors read as one person wrote them: a sentence each, with
    // „…“ around what was typed, and the help to read next, the command's
    // own where a command was named.
    void usageErrorsReadAlike_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("qx736-cli, no command")
            << "qx736-cli" << QStringList{}
            << "qx736-cli: Kein Befehl angegeben.\nHilfe: qx736-cli --help\n";
        QTest::newRow("qx736-cli, an unknown command")
            << "qx736-cli" << QStringList{"begin"}
            << "qx736-cli: Unbekannter Befehl „begin“.\nHilfe: qx736-cli --help\n";
        QTest::newRow("qx736-cli, a command's unknown option")
            << "qx736-cli" << QStringList{"transfer", "--bogus"}
            << "qx736-cli: transfer: Unbekannte Option „--bogus“.\n"
               "Hilfe: qx736-cli transfer --help\n";
        QTest::newRow("qx736-cli, a short option unknown to the command")
            << "qx736-cli" << QStringList{"start", "-o", "x"}
            << "qx736-cli: start: Unbekannte Option „-o“.\nHilfe: qx736-cli start --help\n";
        QTest::newRow("qx736-cli, a fraction")
            << "qx736-cli" << QStringList{"transfer", "--count", "3.5"}
            << "qx736-cli: --count nimmt eine ganze Zahl von Messungen, nicht „3.5“.\n"
               "Hilfe: qx736-cli transfer --help\n";
        QTest::newRow("qx736-cli, a port twice")
            << "qx736-cli" << QStringList{"-p", "a", "stop", "--port", "b"}
            << "qx736-cli: --port ist mehr als einmal angegeben.\nHilfe: qx736-cli stop --help\n";
        QTest::newRow("qx736-cli, an argument too many")
            << "qx736-cli" << QStringList{"stop", "now"}
            << "qx736-cli: stop: Unerwartetes Argument „now“.\nHilfe: qx736-cli stop --help\n";
        QTest::newRow("qx736-cli, help for no such command")
            << "qx736-cli" << QStringList{"help", "begin"}
            << "qx736-cli: help: Unbekannter Befehl „begin“.\nHilfe: qx736-cli --help\n";
        QTest::newRow("qx736, an argument")
            << "qx736" << QStringList{"Daten.txt"}
            << "qx736: Unerwartetes Argument „Daten.txt“.\nHilfe: qx736 --help\n";
        QTest::newRow("qx736, an option typed with one dash")
            << "qx736" << QStringList{"-bogus"}
            << "qx736: Unbekannte Option „-bogus“.\nHilfe: qx736 --help\n";
        QTest::newRow("qx736-view, two files")
            << "qx736-view" << QStringList{"a", "b"}
            << "qx736-view: Unerwartetes Argument „b“.\nHilfe: qx736-view --help\n";
        QTest::newRow("qx736-sim, a bad seed")
            << "qx736-sim" << QStringList{"--seed", "x"}
            << "qx736-sim: Ungültiger Startwert „x“.\nHilfe: qx736-sim --help\n";
        QTest::newRow("qx736-sim, a value where none is taken")
            << "qx736-sim" << QStringList{"--fast=1"}
            << "qx736-sim: Nach „--fast“ ist kein Wert erlaubt.\nHilfe: qx736-sim --help\n";
        QTest::newRow("qx736-sim, replug alone")
            << "qx736-sim" << QStringList{"--replug-after", "5"}
            << "qx736-sim: --replug-after braucht --hangup-after.\nHilfe: qx736-sim --help\n";
    }
    void usageErrorsReadAlike() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        const Run r = run(program, args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, said);
    }

    // Every help fits a terminal of 80 columns, a command's own too.
    void helpFitsEightyColumns_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        for (const QString& program : Programs) {
            QTest::addRow("%s --help", program.toUtf8().constData())
                << program << QStringList{"--help"};
        }
        for (const char* command : {"transfer", "start", "program-start", "stop", "readout",
                                    "ports", "record", "status"}) {
            QTest::addRow("qx736-cli help %s", command)
                << "qx736-cli" << QStringList{"help", QLatin1String(command)};
        }
    }
    void helpFitsEightyColumns() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const Run r = run(program, args);
        QCOMPARE(r.exitCode, 0);
        for (const QString& line : r.out.split(QLatin1Char('\n'))) {
            QVERIFY2(line.size() < 80,
                     qPrintable(QStringLiteral("%1 columns: %2").arg(line.size()).arg(line)));
        }
    }

    // The check itself finds what it is for: the texts these programs
    // printed before they spoke German.
    void englishIsFound_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("a usage line") << "Usage: qx736-cli [--port DEVICE]";
        QTest::newRow("Qt's parser") << "qx736-cli: Unknown option 'p'.";
        QTest::newRow("the hint") << "Try 'qx736-sim --help'.";
        QTest::newRow("a help line") << "  --help         shows this text and exits";
        QTest::newRow("the empty port list") << "none";
    }
    void englishIsFound() {
        QFETCH(QString, text);
        QVERIFY(English.match(text).hasMatch());
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "test_language.moc"
