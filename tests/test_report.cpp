// The one-page report: its text read back from the PDF as a reader would
// copy it, for a recording the journal knows and for files it does not, and
// qx736-cli report's outcomes. Runs with TZ=Europe/Berlin (CMakeLists.txt),
// so that a recording across the change to summer time shows both offsets.

#include "channels.h"
#include "journal.h"
#include "report.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int WaitMs = 60000;
const char Device[] = "/dev/serial/by-id/usb-QX736_Logger-if00-port0";

QByteArray dataFile(const QVector<QVector<int>>& lines) {
    QByteArray text;
    for (int i = 0; i < lines.size(); ++i) {
        text += ' ' + QByteArray::number(i + 1);
        for (const int v : lines[i]) {
            text += "\t " + QByteArray::number(v);
        }
        text += "\r\n";
    }
    return text;
}

// Two channels, K1 and K3. K1 falls as its quantity rises, so that its
// lowest value lies where its count is highest, first in measurement 2
// (again in 4); K3 is not set up.
const QVector<QVector<int>> Samples{{10, 100}, {200, 100}, {50, 100}, {200, 100}, {0, 101}};

// The recording starts a minute before the clocks go forward on the last
// Sunday of March 2027: 01:59 CET, and the next measurement is 03:00 CEST.
const QDateTime Started(QDate(2027, 3, 28), QTime(0, 59), Qt::UTC);
const QDateTime ReadOut(QDate(2027, 3, 28), QTime(1, 30), Qt::UTC);

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What the journal holds after transfer, start and read-out of `text`
// into `file`.
void journalReadout(const QString& file, const QByteArray& text) {
    journal::Entry transfer;
    transfer.event = journal::Event::Transfer;
    transfer.device = Device;
    transfer.at = Started.addSecs(-60);
    transfer.count = 5;
    transfer.channels = "1,3";
    transfer.interval = 60000;
    journal::Entry start = transfer;
    start.event = journal::Event::Start;
    start.at = Started;
    journal::Entry readout = transfer;
    readout.event = journal::Event::Readout;
    readout.at = ReadOut;
    readout.file = QFileInfo(file).absoluteFilePath();
    readout.measurements = 5;
    readout.sha256 = sha256(text).toLatin1();
    readout.size = text.size();
    for (const journal::Entry& e : {transfer, start, readout}) {
        QVERIFY(!journal::Journal().append(e));
    }
}

void write(const QString& fileName, const QByteArray& text) {
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

QByteArray contents(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tool's standard output, or a failed check.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(WaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s: %s", qPrintable(program), p.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page's text as pdftotext gives it, every run of blanks and line ends
// one blank. As it reads the page by blocks, a table's cell broken over two
// lines reads as one; as it lays the page out (-layout), a label reads
// beside its value. Both, one after the other.
QString pageText(const QString& pdf) {
    QString text;
    for (const QStringList& how : {QStringList{}, QStringList{QStringLiteral("-layout")}}) {
        text += run(QStringLiteral("pdftotext"), how + QStringList{pdf, QStringLiteral("-")}) +
                QStringLiteral("\n=====\n");
    }
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

int pages(const QString& pdf) {
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                                         QRegularExpression::MultilineOption)
                                          .match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

class TestReport : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QByteArray stateBefore_, configBefore_;

    // A set-up of K1 for the logger: a falling line, in °C with one decimal.
    void setUpChannels() {
        channels::Setup setup = channels::defaultSetup();
        channels::Channel& k1 = setup.channels[0];
        k1.name = "Temperatur";
        k1.unit = "°C";
        k1.calibration = {0, 100, 250, 0};
        k1.decimals = 1;
        QCOMPARE(channels::Store().save({{Device, setup}}), QString());
    }

  private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() ||
            QStandardPaths::findExecutable("pdfinfo").isEmpty()) {
            QSKIP(
                "pdftotext and pdfinfo (poppler-utils) are not installed: make setup installs "
                "them");
        }
        QCOMPARE(QDateTime(QDate(2027, 3, 28), QTime(1, 59)).offsetFromUtc(), 3600);
    }

    // Each test with a journal and a set-up of its own.
    void init() {
        QVERIFY(dir_.isValid());
        stateBefore_ = qgetenv("XDG_STATE_HOME");
        configBefore_ = qgetenv("XDG_CONFIG_HOME");
        const QString name = QString::fromLatin1(QTest::currentTestFunction()) + '-' +
                             QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        QVERIFY(QDir(dir_.path()).mkpath(name));
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir_.filePath(name + "/state")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(name + "/config")));
    }
    void cleanup() {
        qputenv("XDG_STATE_HOME", stateBefore_);
        qputenv("XDG_CONFIG_HOME", configBefore_);
    }

    // The whole page of a recording the journal knows, with one channel set
    // up: its figures in the unit with their times, the recording across
    // the change of offset, the hash, and the journal's word for it.
    void knownRecording() {
        const QString folder = QFileInfo(qEnvironmentVariable("XDG_STATE_HOME")).path();
        const QString data = folder + "/Daten.txt";
        const QByteArray text = dataFile(Samples);
        write(data, text);
        journalReadout(data, text);
        setUpChannels();

        QString error;
        const std::optional<report::Input> input = report::gather(data, &error);
        QVERIFY2(input, qPrintable(error));
        const QString pdf = folder + "/Bericht.pdf";
        QVERIFY2(report::write(*input, pdf, &error), qPrintable(error));
        QCOMPARE(pages(pdf), 1);
        const QString page = pageText(pdf);
        for (const QString& expected : QStringList{
                 "Bericht der Aufzeichnung Daten.txt",
                 // K1: the count 200 reads 20,0 °C, first in measurement 2,
                 // the first after the clocks went forward.
                 "Temperatur",
                 "roh 0 → 100,0 °C; roh 250 → 0,0 °C",
                 "20,0 °C Messung 2, 28.03.2027 03:00:00",
                 "100,0 °C Messung 5, 28.03.2027 03:03:00",
                 "63,20 °C",
                 // K3 as its raw counts.
                 "keine (Rohwerte)",
                 "100 Messung 1, 28.03.2027 01:59:00",
                 "101 Messung 5, 28.03.2027 03:03:00",
                 "100,2",
                 QString("Logger ") + Device,
                 "Beginn 28.03.2027 01:59:00 (UTC+01:00)",
                 "Ende 28.03.2027 03:03:00 (UTC+02:00)",
                 "Intervall 60 s",
                 "Messungen 5",
                 "Kanäle K1, K3",
                 "Größe " + QString::number(text.size()) + " Bytes",
                 "SHA-256 " + sha256(text),
                 "Das Journal bestätigt: dieser Inhalt ist Byte für Byte, was die Auslesung vom "
                 "28.03.2027 03:30:00 (UTC+02:00) von " +
                     QString(Device) + " schrieb",
             }) {
            QVERIFY2(page.contains(expected), qPrintable(expected + "\n  not in: " + page));
        }
        // Not the raw note of a recording nobody knows.
        QVERIFY(!page.contains("Rohwerte 0 bis 255"));
        // The report only reads its data file.
        QCOMPARE(contents(data), text);
    }

    // What the page says of a file the journal cannot vouch for, and of a
    // copy it can.
    void vouching_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("expected");
        const QString raw = "die Werte sind Rohwerte 0 bis 255, die Zeitachse zählt die Messungen";
        QTest::newRow("a byte-exact copy in another folder")
            << "copy"
            << QStringList{"Das Journal bestätigt: dieser Inhalt ist Byte für Byte", "Temperatur",
                           "Beginn 28.03.2027 01:59:00 (UTC+01:00)"};
        QTest::newRow("one byte changed since the read-out")
            << "changed"
            << QStringList{
                   "Das Journal bestätigt nicht, dass die Datei unverändert ist: die "
                   "Auslesung vom 28.03.2027 03:30:00 (UTC+02:00) schrieb unter diesem "
                   "Namen einen anderen Inhalt.",
                   raw, "Beginn nicht bekannt", "Kanäle K1, K2 (nach den Spalten der Datei)"};
        QTest::newRow("content the journal never saw")
            << "unknown"
            << QStringList{
                   "Das Journal bestätigt nicht, dass die Datei unverändert ist: es kennt "
                   "keine Auslesung mit diesem Inhalt.",
                   raw, "Logger nicht bekannt"};
        QTest::newRow("a journal that cannot be read")
            << "journal unreadable"
            << QStringList{
                   "Ob die Datei unverändert ist, lässt sich nicht sagen: das Journal "
                   "ist nicht lesbar",
                   raw};
    }
    void vouching() {
        QFETCH(QString, how);
        QFETCH(QStringList, expected);
        const QString folder = QFileInfo(qEnvironmentVariable("XDG_STATE_HOME")).path();
        const QString readOut = folder + "/Daten.txt";
        QByteArray text = dataFile(Samples);
        write(readOut, text);
        setUpChannels();
        QString data = readOut;
        if (how == "copy") {
            journalReadout(readOut, text);
            QVERIFY(QDir(folder).mkdir("Kopie"));
            data = folder + "/Kopie/Messung vom März.txt";
            QVERIFY(QFile::copy(readOut, data));
        } else if (how == "changed") {
            journalReadout(readOut, text);
            text.replace("\t 50\t", "\t 51\t");
            write(readOut, text);
        } else if (how == "journal unreadable") {
            journalReadout(readOut, text);
            const QString journalFile = journal::Journal().fileName();
            QVERIFY(QFile::remove(journalFile));
            QVERIFY(QDir().mkpath(journalFile));
        }
        QString error;
        const std::optional<report::Input> input = report::gather(data, &error);
        QVERIFY2(input, qPrintable(error));
        const QString pdf = folder + "/Bericht.pdf";
        QVERIFY2(report::write(*input, pdf, &error), qPrintable(error));
        QCOMPARE(pages(pdf), 1);
        const QString page = pageText(pdf);
        for (const QString& e : expected) {
            QVERIFY2(page.contains(e), qPrintable(e + "\n  not in: " + page));
        }
        // The hash is always that of what the file holds now.
        QVERIFY2(page.contains("SHA-256 " + sha256(text)), qPrintable(page));
    }

    // qx736-cli report as a script runs it: its statuses, where the report
    // goes, and that a failure leaves what was there.
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");  // DATA: the data file, DIR: the folder
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("report");  // where it is, relative to DIR; empty: none
        QTest::addColumn<QString>("said");    // on standard error
        const QByteArray good = dataFile(Samples);
        QTest::newRow("beside the data file")
            << QStringList{"report", "DATA"} << good << 0 << "Daten.pdf"
            << "qx736-cli: Bericht geschrieben: DIR/Daten.pdf\n";
        QTest::newRow("named without a folder")
            << QStringList{"report", "Daten.txt"} << good << 0 << "Daten.pdf"
            << "qx736-cli: Bericht geschrieben: Daten.pdf\n";
        QTest::newRow("-o, quiet")
            << QStringList{"-q", "report", "-o", "DIR/b.pdf", "DATA"} << good << 0 << "b.pdf"
            << "";
        QTest::newRow("no data file named") << QStringList{"report"} << good << 2 << ""
                                            << "report: Keine Datendatei angegeben.";
        QTest::newRow("two data files") << QStringList{"report", "DATA", "DATA"} << good << 2 << ""
                                        << "Unerwartetes Argument";
        QTest::newRow("data file missing")
            << QStringList{"report", "DIR/Fehlt.txt"} << good << 8 << ""
            << "qx736-cli: DIR/Fehlt.txt: keine solche Datei\n";
        QTest::newRow("not a read-out")
            << QStringList{"report", "DATA"} << QByteArray("Messung;Wert\r\n") << 8 << ""
            << "Zeile 1: Buchstaben statt Zahlen";
        QTest::newRow("report onto a folder")
            << QStringList{"report", "-o", "DIR", "DATA"} << good << 4 << ""
            << "keine reguläre Datei";
        QTest::newRow("report in a folder that is not there")
            << QStringList{"report", "-o", "DIR/fort/b.pdf", "DATA"} << good << 4 << ""
            << "DIR/fort/b.pdf nicht gespeichert";
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, data);
        QFETCH(int, status);
        QFETCH(QString, report);
        QFETCH(QString, said);
        const QString folder = QFileInfo(qEnvironmentVariable("XDG_STATE_HOME")).path();
        const QString dataName = folder + "/Daten.txt";
        write(dataName, data);
        for (QString& a : args) {
            a.replace("DATA", dataName).replace("DIR", folder);
        }
        QProcess cli;
        // No display: the report needs none.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        cli.setProcessEnvironment(env);
        cli.setWorkingDirectory(folder);
        cli.start(QStringLiteral(QX_CLI_BINARY), args);
        QVERIFY(cli.waitForFinished(WaitMs));
        const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
        QCOMPARE(cli.exitCode(), status);
        QVERIFY2(said.isEmpty() ? err.isEmpty() : err.contains(said.replace("DIR", folder)),
                 qPrintable(err));
        QCOMPARE(cli.readAllStandardOutput(), QByteArray());
        const QStringList pdfs = QDir(folder).entryList({"*.pdf"}, QDir::Files);
        QCOMPARE(pdfs, report.isEmpty() ? QStringList() : QStringList{report});
        if (!report.isEmpty()) {
            QCOMPARE(pages(folder + '/' + report), 1);
        }
        QCOMPARE(contents(dataName), data);
    }
};

QTEST_MAIN(TestReport)
#include "test_report.moc"
