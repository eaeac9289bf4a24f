#include "console_stop_signals.h"
#include "fake_line.h"
#include "handlers.h"
#include "journal.h"
#include "main_window.h"
#include "nubik.h"
#include "trace_line.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <QThread>

#include <cerrno>
#include <csignal>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QByteArray OldContent = " 1\t 42\r\n";

// A window on a fake logger, a folder holding an earlier data file, and the
// messages the operator would have been shown.
struct Fixture {
    ScopedFakeLine line;
    QTemporaryDir dir;
    std::unique_ptr<QX736_Auslesen> window = std::make_unique<QX736_Auslesen>();
    QList<messages::Message> shown;
    QList<messages::Advice> advised;

    Fixture() {
        window->setMessageSink([this](const messages::Message& m) { shown << m; });
        window->setAdviceSink([this](const messages::Advice& a) { advised << a; });
        window->load();
        window->show();
        QFile old(path());
        if (old.open(QIODevice::WriteOnly)) {
            old.write(OldContent);
        }
        c().Text1->setText(path());
        line->calls.clear();
    }
    const Controls& c() const { return window->controls(); }
    QString path(const QString& name = QStringLiteral("Daten.txt")) const {
        return dir.filePath(name);
    }
    void answer(const QList<int>& bytes) { line->answers.assign(bytes.begin(), bytes.end()); }
    void click() { QTest::mouseClick(c().Auslesen, Qt::LeftButton); }
    QByteArray file() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }
    // Every request sent after the preamble and the read-out command.
    bool onlyRequestsAfterCommand() const {
        const std::vector<int> sent = line->sent();
        if (sent.size() < 3 || sent[0] != 0 || sent[1] != 0 || sent[2] != 2) {
            return false;
        }
        return std::all_of(sent.begin() + 3, sent.end(), [](int b) { return b == 1; }) &&
               int(sent.size()) - 3 == line->reads;
    }
};

// Counts how often a widget is actually drawn.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

QList<int> header(int n, QList<int> channels) {
    return QList<int>{n / 256, n % 256} + channels + QList<int>{0, 1};
}

}  // namespace

class TestReadout : public QObject {
    Q_OBJECT

  private slots:
    // Every test starts with an empty journal, so that a recording another
    // test started does not bring up the question before a transfer.
    void init() {
        journalHome_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", QFile::encodeName(journalHome_->path()));
    }

    void readout_data() {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QByteArray>("file");

        QTest::newRow("two measurements, two channels")
            << header(2, {1, 2, 0, 0}) + QList<int>{17, 200, 18, 201} << " 4" << 1
            << QByteArray(" 1\t 17\t 200\r\n 2\t 18\t 201\r\n");
        QTest::newRow("four channels") << header(1, {1, 2, 3, 4}) + QList<int>{0, 9, 128, 255}
                                       << " 4" << 0 << QByteArray(" 1\t 0\t 9\t 128\t 255\r\n");
        QTest::newRow("K2 and K4") << header(1, {0, 2, 0, 4}) + QList<int>{9, 255} << " 2" << 0
                                   << QByteArray(" 1\t 9\t 255\r\n");
        QTest::newRow("2 in the first place does not count")
            << header(2, {2, 0, 0, 0}) << " 0" << 1 << QByteArray(" 1\r\n 2\r\n");
        QTest::newRow("no channel, three measurements")
            << header(3, {0, 0, 0, 0}) << " 0" << 2 << QByteArray(" 1\r\n 2\r\n 3\r\n");
        QTest::newRow("no measurement") << header(0, {1, 0, 0, 0}) << " 0" << 0 << QByteArray();

        // The block a transfer of the initial window sends, read back.
        QList<int> initial = {0, 100, 1, 0, 0, 0, 0, 99};
        QByteArray lines;
        for (int i = 1; i <= 100; ++i) {
            initial << (i * 37) % 256;
            lines +=
                " " + QByteArray::number(i) + "\t " + QByteArray::number((i * 37) % 256) + "\r\n";
        }
        QTest::newRow("initial window's recording") << initial << " 100" << 50 << lines;

        QByteArray longest;
        for (int i = 1; i <= 65535; ++i) {
            longest += " " + QByteArray::number(i) + "\r\n";
        }
        QTest::newRow("65535 measurements fit the progress bar")
            << header(65535, {0, 0, 0, 0}) << " 0" << 32768 << longest;
    }
    void readout() {
        QFETCH(QList<int>, answers);
        QFETCH(QString, total);
        QFETCH(int, maximum);
        QFETCH(QByteArray, file);
        Fixture f;
        // A recording without values is written only where no file with
        // data is (emptyRecording has the rest).
        if (total == QLatin1String(" 0")) {
            QVERIFY(QFile::remove(f.path()));
        }
        f.answer(answers);
        f.click();

        QCOMPARE(f.shown.size(), 0);
        QCOMPARE(f.file(), file);
        QCOMPARE(f.c().Label1->text(), total);
        QCOMPARE(f.c().HScroll1->maximum(), maximum);
        QCOMPARE(f.c().HScroll1->value(), maximum);
        // Exactly as many requests as the header announced, and nothing else.
        QCOMPARE(f.line->reads, int(answers.size()));
        QVERIFY(f.line->answers.empty());
        QVERIFY(f.onlyRequestsAfterCommand());
        // What came and what the UART flagged before the command is dropped.
        QCOMPARE(f.line->calls.mid(0, 7), (QStringList{"send 0", "pause 10", "send 0", "pause 10",
                                                       "discard", "errors", "send 2"}));
        QCOMPARE(f.entries(), QStringList{"Daten.txt"});
        // The journal knows the file by what was written into it.
        const auto known = journal::Journal().readoutWithContent(
            QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex(), file.size());
        QVERIFY(known);
        QCOMPARE(known->file, QFileInfo(f.path()).absoluteFilePath());
    }

    // A recording without values (no measurement, or no channel) never
    // replaces a file that holds data: the file stays, and the operator is
    // told why the recording is empty. An empty file, or none, takes it as
    // before.
    void emptyRecording_data() {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QByteArray>("before");  // "<missing>": no file at the name
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QByteArray>("after");
        const QList<int> eightZeros = {0, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("only zeros, a file with data")
            << eightZeros << OldContent << true << OldContent;
        QTest::newRow("no measurement of one channel, a file with data")
            << header(0, {1, 0, 0, 0}) << OldContent << true << OldContent;
        QTest::newRow("three measurements of no channel, a file with data")
            << header(3, {0, 0, 0, 0}) << OldContent << true << OldContent;
        QTest::newRow("only zeros, an empty file")
            << eightZeros << QByteArray() << false << QByteArray();
        QTest::newRow("only zeros, no file")
            << eightZeros << QByteArray("<missing>") << false << QByteArray();
        QTest::newRow("three measurements of no channel, no file")
            << header(3, {0, 0, 0, 0}) << QByteArray("<missing>") << false
            << QByteArray(" 1\r\n 2\r\n 3\r\n");
        QTest::newRow("one value replaces the file as ever")
            << header(1, {0, 0, 3, 0}) + QList<int>{0} << OldContent << false
            << QByteArray(" 1\t 0\r\n");
    }
    void emptyRecording() {
        QFETCH(QList<int>, answers);
        QFETCH(QByteArray, before);
        QFETCH(bool, kept);
        QFETCH(QByteArray, after);
        Fixture f;
        if (before == "<missing>") {
            QVERIFY(QFile::remove(f.path()));
        } else {
            QFile file(f.path());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(before), before.size());
        }
        f.answer(answers);
        f.click();

        QCOMPARE(f.file(), after);
        QCOMPARE(f.entries(), QStringList{"Daten.txt"});
        QCOMPARE(f.line->reads, int(answers.size()));
        if (!kept) {
            QCOMPARE(f.shown.size(), 0);
            return;
        }
        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, messages::Kind::RecordingEmpty);
        const QString& detail = f.shown[0].detail;
        QVERIFY2(detail.contains("nicht gestartet") && detail.contains("neu übertragen"),
                 qPrintable(detail));
        QVERIFY2(detail.contains("„" + f.path() + "“ enthält Daten und bleibt unverändert"),
                 qPrintable(detail));
    }

    // The file name box names the trace's file, under this or another name:
    // refused before a byte goes to the logger, the trace goes on.
    void traceIsTheDataFile_data() {
        QTest::addColumn<QString>("typed");  // in the folder
        QTest::newRow("the trace's name") << "trace.log";
        QTest::newRow("a link to the trace") << "link";
        QTest::newRow("a hard link of the trace") << "hard";
    }
    void traceIsTheDataFile() {
        QFETCH(QString, typed);
        Fixture f;
        const QString trace = f.path("trace.log");
        QVERIFY(!nubik::traceLineTo(trace));
        QVERIFY(QFile::link(trace, f.path("link")));
        QCOMPARE(::link(QFile::encodeName(trace).constData(),
                        QFile::encodeName(f.path("hard")).constData()),
                 0);
        f.c().Text1->setText(f.path(typed));
        f.answer(header(1, {1, 0, 0, 0}) + QList<int>{7});
        f.click();

        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, messages::Kind::TraceIsDataFile);
        QVERIFY2(f.shown[0].detail.contains("Der Logger wurde nicht gefragt"),
                 qPrintable(f.shown[0].detail));
        QCOMPARE(f.line->reads, 0);
        QVERIFY(f.line->sent().empty());
        QFile written(trace);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray());
        QCOMPARE(f.file(), OldContent);
    }

    // A trace that stops being written during a read-out (a file size
    // limit, as a full disk): the read-out writes the data file, and the
    // window says once that the trace has a gap.
    void traceThatCannotBeWritten() {
        Fixture f;
        QVERIFY(!nubik::traceLineTo(f.path("trace.log")));
        QList<int> answers = header(200, {1, 0, 0, 0});
        QByteArray expected;
        for (int i = 1; i <= 200; ++i) {
            answers << i % 256;
            expected += " " + QByteArray::number(i) + "\t " + QByteArray::number(i % 256) + "\r\n";
        }
        f.answer(answers);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        f.click();
        const QByteArray first = f.file();
        f.answer(header(1, {1, 0, 0, 0}) + QList<int>{9});
        f.click();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(first, expected);
        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, messages::Kind::TraceNotWritten);
        QVERIFY2(f.shown[0].detail.contains(qt_error_string(EFBIG)), qPrintable(f.shown[0].detail));
        QVERIFY2(f.shown[0].detail.contains("trace.log"), qPrintable(f.shown[0].detail));
        QCOMPARE(f.file(), QByteArray(" 1\t 9\r\n"));
    }

    // During the read-out the focus waits on the window itself, not in the
    // file name box, and no key changes the name there; afterwards the
    // focus goes back, whatever the outcome, unless the operator put it
    // elsewhere meanwhile.
    void focusDuringTheReadout_data() {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("operatorDoes");  // "", "count box", "name box"
        QTest::addColumn<QString>("focusAfter");
        const QList<int> done = header(3, {1, 0, 0, 0}) + QList<int>{1, 2, 3};
        QTest::newRow("done") << done << ""
                              << "Auslesen";
        QTest::newRow("logger stopped answering") << header(3, {1, 0, 0, 0}) + QList<int>{1} << ""
                                                  << "Auslesen";
        QTest::newRow("operator clicked into the count box") << done << "count box"
                                                             << "Text2";
        QTest::newRow("operator typed into the window") << done << "keys"
                                                        << "Auslesen";
        QTest::newRow("operator clicked into the name box and typed") << done << "name box"
                                                                      << "Text1";
    }
    void focusDuringTheReadout() {
        QFETCH(QList<int>, answers);
        QFETCH(QString, operatorDoes);
        QFETCH(QString, focusAfter);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.answer(answers);
        const QString name = f.c().Text1->text();
        QStringList focusDuring;
        QString nameDuring;
        f.line->onRead = [&](int reads) {
            if (reads != 9) {
                return;
            }
            focusDuring << QApplication::focusWidget()->objectName();
            if (operatorDoes == "count box") {
                QTest::mouseClick(f.c().Text2, Qt::LeftButton);
            } else if (operatorDoes == "name box") {
                QTest::mouseClick(f.c().Text1, Qt::LeftButton);
                QTest::keyClick(f.c().Text1, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(f.c().Text1, "x.txt");
                QTest::keyClick(f.c().Text1, Qt::Key_Backspace);
            }
            // Whatever the focus: a key to the window as the operator presses it.
            QTest::keyClicks(QApplication::focusWidget(), "y");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
            nameDuring = f.c().Text1->text();
        };
        f.c().Auslesen->setFocus(Qt::MouseFocusReason);
        f.click();
        QCOMPARE(focusDuring, QStringList{"QX736_Auslesen"});
        QCOMPARE(nameDuring, name);
        QCOMPARE(f.c().Text1->text(), name);
        QVERIFY(!f.c().Text1->isReadOnly());
        QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
        QCOMPARE(f.shown.size(), answers.size() == 11 ? 0 : 1);
    }

    void progressAfterEachLine() {
        Fixture f;
        f.answer(header(5, {1, 0, 0, 0}) + QList<int>{1, 2, 3, 4, 5});
        QList<int> values;
        f.line->onRead = [&](int reads) {
            if (reads >= 10) {  // the sample of measurement reads - 8, after line reads - 9
                values << f.c().HScroll1->value();
            }
        };
        f.click();
        values << f.c().HScroll1->value();
        QCOMPARE(f.c().HScroll1->maximum(), 2);
        QCOMPARE(values, (QList<int>{0, 1, 2, 2, 2}));
    }

    // On a slow line the operator sees the bar move while the read-out runs;
    // on any line it is not drawn once per line, and it is drawn again
    // normally when the read-out is over.
    void progressIsDrawnWhileItRuns() {
        Fixture f;
        const int n = 800;
        QList<int> answers = header(n, {1, 0, 0, 0});
        for (int i = 0; i < n; ++i) {
            answers << i % 256;
        }
        f.answer(answers);
        QCoreApplication::processEvents();
        PaintCounter counter(f.c().HScroll1);
        QElapsedTimer clock;
        int paintsBeforeLast = -1;
        f.line->onRead = [&](int reads) {
            if (reads == 9) {
                clock.start();
            }
            if (reads > 8) {
                QThread::usleep(500);  // about a byte's time each way at 9600 baud
            }
            if (reads == 8 + n) {
                paintsBeforeLast = counter.paints;
            }
        };
        f.click();
        const qint64 ms = clock.elapsed();

        QCOMPARE(f.shown.size(), 0);
        QVERIFY2(paintsBeforeLast >= 2, qPrintable(QString::number(paintsBeforeLast)));
        // One drawing per 100 ms at most, with room for a slow machine.
        QVERIFY2(paintsBeforeLast <= ms / 100 + 2,
                 qPrintable(QStringLiteral("%1 in %2 ms").arg(paintsBeforeLast).arg(ms)));
        QVERIFY(f.c().HScroll1->updatesEnabled());
        const int paintsAtEnd = counter.paints;
        f.c().HScroll1->setValue(0);
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > paintsAtEnd, 5000);
    }

    // An answer that came after its request had timed out waits on the line;
    // taken as the next read-out's first byte, it would shift every byte.
    void lateAnswerIsNotReadAsTheNextHeader() {
        Fixture f;
        f.line->unread = {0};
        f.answer(header(2, {1, 0, 0, 0}) + QList<int>{17, 18});
        f.click();
        QCOMPARE(f.shown.size(), 0);
        QCOMPARE(f.c().Label1->text(), QStringLiteral(" 2"));
        QCOMPARE(f.file(), QByteArray(" 1\t 17\r\n 2\t 18\r\n"));
    }

    void relativeNameResolvesAgainstTheCurrentFolder() {
        Fixture f;
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(f.dir.path()));
        f.c().Text1->setText(QStringLiteral("Daten.txt"));
        f.answer(header(1, {1, 0, 0, 0}) + QList<int>{7});
        f.click();
        QDir::setCurrent(saved);
        QCOMPARE(f.file(), QByteArray(" 1\t 7\r\n"));
    }

    // A logger that stops answering must not put made-up values into the
    // file: the read-out ends, and the earlier file stays as it was.
    void noAnswer_data() {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<messages::Kind>("kind");
        QTest::addColumn<int>("received");  // measurements that arrived whole
        QTest::addColumn<QString>("total");
        QTest::newRow("silent from the start")
            << QList<int>{} << messages::Kind::NoHeader << 0 << "";
        QTest::newRow("header cut short")
            << QList<int>{0, 5, 1} << messages::Kind::NoHeader << 0 << "";
        QTest::newRow("after two of five measurements")
            << header(5, {1, 2, 0, 0}) + QList<int>{1, 2, 3, 4, 5} << messages::Kind::SamplesMissing
            << 2 << " 10";
    }
    void noAnswer() {
        QFETCH(QList<int>, answers);
        QFETCH(messages::Kind, kind);
        QFETCH(int, received);
        QFETCH(QString, total);
        Fixture f;
        f.answer(answers);
        f.click();

        QCOMPARE(f.file(), OldContent);
        QCOMPARE(f.entries(), QStringList{"Daten.txt"});
        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, kind);
        if (kind == messages::Kind::SamplesMissing) {
            const QString asked = nubik::portDevice(1);
            QCOMPARE(f.shown[0].detail,
                     messages::samplesMissing(received, 5, f.path(), asked,
                                              QFileInfo(asked).canonicalFilePath())
                         .detail);
        }
        QVERIFY(f.shown[0].detail.contains(f.path()));
        // It stopped at the first request that went unanswered.
        QCOMPARE(f.line->reads, int(answers.size()) + 1);
        QVERIFY(f.onlyRequestsAfterCommand());
        QCOMPARE(f.c().Label1->text(), total);
        QVERIFY(f.c().Auslesen->isEnabled());
        QVERIFY(f.c().HScroll1->updatesEnabled());
        QCOMPARE(f.line->count("close"), 0);
    }

    // A byte nobody asked for: the window says so, and the old file stays.
    void disturbedLineIsShown() {
        Fixture f;
        f.answer(header(5, {1, 0, 0, 0}) + QList<int>{1, 2, 3, 4, 5});
        f.line->arriveAfterRead[8 + 2] = {0xEE};
        f.click();
        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, messages::Kind::LineDisturbed);
        QVERIFY2(f.shown[0].detail.startsWith("Bei Messung 2 von 5"),
                 qPrintable(f.shown[0].detail));
        QVERIFY(f.shown[0].detail.contains(f.path()));
        QCOMPARE(f.file(), OldContent);
        QCOMPARE(f.entries(), QStringList{"Daten.txt"});
        QVERIFY(f.c().Auslesen->isEnabled());
    }

    // A byte the serial port flagged (a break, read as 0): the window says
    // where and what, and the old file stays.
    void flaggedByteIsShown() {
        Fixture f;
        f.answer(header(5, {1, 0, 0, 0}) + QList<int>{1, 2, 0, 4, 5});
        f.line->errorsWithRead[8 + 3].breaks = 1;
        f.click();
        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, messages::Kind::ReceiveError);
        QCOMPARE(f.shown[0].text, QStringLiteral("Leitung gestört"));
        QVERIFY2(f.shown[0].detail.startsWith(
                     "Bei Messung 3 von 5 meldete die Schnittstelle eine Unterbrechung (Break)"),
                 qPrintable(f.shown[0].detail));
        QVERIFY(f.shown[0].detail.contains(f.path()));
        QCOMPARE(f.line->reads, 8 + 3);
        QCOMPARE(f.file(), OldContent);
        QCOMPARE(f.entries(), QStringList{"Daten.txt"});
        QVERIFY(f.c().Auslesen->isEnabled());
    }

    // A slow logger's stray byte, read as the next answer, through the
    // window: never a shifted file.
    void slowLoggersStrayByteIsShown() {
        Fixture f;
        f.answer(header(3, {1, 0, 0, 0}) + QList<int>{1, 2, 3});
        f.line->answerDelaysMs = {40};
        f.line->lateAfterAnswer[9] = {5, {0xEE}};
        f.click();
        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, messages::Kind::LineDisturbed);
        QCOMPARE(f.file(), OldContent);
        QCOMPARE(f.entries(), QStringList{"Daten.txt"});
    }

    // Answers that take as long as a USB adapter's latency timer holds them
    // back: after the read-out, once a session, the operator is told how to
    // set the timer. A logger that answers at once, one a little slow, and a
    // slow read-out that failed get no advice.
    void latencyAdvice_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("readouts");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("advised");
        QTest::newRow("at once") << 0 << 1 << true << 0;
        QTest::newRow("5 ms an answer") << 5 << 1 << true << 0;
        QTest::newRow("12 ms an answer") << 12 << 1 << true << 1;
        QTest::newRow("12 ms an answer, read out twice") << 12 << 2 << true << 1;
        QTest::newRow("12 ms an answer, the last missing") << 12 << 1 << false << 0;
    }
    void latencyAdvice() {
        QFETCH(int, delayMs);
        QFETCH(int, readouts);
        QFETCH(bool, complete);
        QFETCH(int, advised);
        Fixture f;
        if (delayMs > 0) {
            f.line->answerDelaysMs = {delayMs};
        }
        const QList<int> values = complete ? QList<int>{1, 2, 3, 4} : QList<int>{1, 2, 3};
        for (int i = 0; i < readouts; ++i) {
            f.answer(header(4, {1, 0, 0, 0}) + values);
            f.click();
            QCOMPARE(f.shown.size(), complete ? 0 : 1);
        }
        QCOMPARE(f.advised.size(), advised);
        if (advised > 0) {
            QCOMPARE(f.file(), QByteArray(" 1\t 1\r\n 2\t 2\r\n 3\t 3\r\n 4\t 4\r\n"));
            const messages::Advice& a = f.advised[0];
            QVERIFY2(a.text.contains(QStringLiteral("achtmal schneller")), qPrintable(a.text));
            // The mean as measured: the delay, and what the line adds to it.
            QVERIFY2(a.detail.contains(QStringLiteral("im Mittel 12 ms")) ||
                         a.detail.contains(QStringLiteral("im Mittel 13 ms")),
                     qPrintable(a.detail));
            QVERIFY2(a.detail.contains(QStringLiteral("/latency_timer'")), qPrintable(a.detail));
        }
    }

    // The line, not the logger, is what went: not open when the read-out
    // began, or lost during it. The message names the device, and the
    // earlier file stays as it was.
    void lineGone_data() {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("openAtStart");
        QTest::newRow("not open at the start") << QList<int>{} << false;
        QTest::newRow("lost during the header") << QList<int>{0, 5, 1} << true;
        QTest::newRow("lost after two of five measurements")
            << header(5, {1, 2, 0, 0}) + QList<int>{1, 2, 3, 4, 5} << true;
    }
    void lineGone() {
        QFETCH(QList<int>, answers);
        QFETCH(bool, openAtStart);
        Fixture f;
        nubik::LineFailure gone;
        gone.kind = nubik::FailureKind::Gone;
        gone.device = QStringLiteral("/dev/ttyUSB0");
        gone.reason = QStringLiteral("Input/output error");
        const int lostAt = int(answers.size()) + 1;
        f.line->lineState = {openAtStart, gone};
        f.line->onRead = [&f, gone, lostAt](int reads) {
            if (reads == lostAt) {
                f.line->lineState = {false, gone};
            }
        };
        f.answer(answers);
        f.click();

        QCOMPARE(f.file(), OldContent);
        QCOMPARE(f.entries(), QStringList{"Daten.txt"});
        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, messages::Kind::DeviceGone);
        QVERIFY2(f.shown[0].detail.startsWith("/dev/ttyUSB0: Input/output error"),
                 qPrintable(f.shown[0].detail));
        QVERIFY(f.shown[0].detail.contains(f.path()));
        QVERIFY(f.c().Auslesen->isEnabled());
    }

    // Refused at the click: not a byte to the logger, and what is at the
    // name stays as it was. The whole table of names is test_data_file's.
    void refusedAtTheClick_data() {
        QTest::addColumn<QString>("name");  // relative to the fixture's folder; "" for empty
        QTest::addColumn<messages::Kind>("kind");
        QTest::newRow("missing folder") << "missing/Daten.txt" << messages::Kind::FolderNotUsable;
        QTest::newRow("a folder") << "folder" << messages::Kind::NotAFile;
        QTest::newRow("a FIFO") << "fifo" << messages::Kind::NotAFile;
        QTest::newRow("a read-only file") << "read-only.txt" << messages::Kind::FileProtected;
        QTest::newRow("name part of 300 characters")
            << QString(300, QLatin1Char('n')) << messages::Kind::NameTooLong;
        QTest::newRow("empty name") << "" << messages::Kind::NoFileName;
    }
    void refusedAtTheClick() {
        QFETCH(QString, name);
        QFETCH(messages::Kind, kind);
        Fixture f;
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder")));
        QCOMPARE(::mkfifo(QFile::encodeName(f.path("fifo")).constData(), 0644), 0);
        QFile readOnly(f.path("read-only.txt"));
        QVERIFY(readOnly.open(QIODevice::WriteOnly));
        readOnly.write(OldContent);
        readOnly.close();
        QVERIFY(readOnly.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QStringList before = f.entries();
        const QString target = name.isEmpty() ? QString() : f.path(name);
        const QFileInfo at(target);
        const QFile::Permissions permissions = at.permissions();
        f.c().Text1->setText(target);
        f.c().Label1->setText(QStringLiteral(" 7"));
        f.answer(header(2, {1, 0, 0, 0}) + QList<int>{5, 6});
        f.click();

        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, kind);
        QVERIFY2(target.isEmpty() || f.shown[0].detail.contains(QStringLiteral("„%1“").arg(target)),
                 qPrintable(f.shown[0].detail));
        // Nothing went over the line, not even the preamble.
        QCOMPARE(f.line->calls, QStringList());
        QCOMPARE(f.c().Label1->text(), QStringLiteral(" 7"));
        QCOMPARE(f.entries(), before);
        QCOMPARE(f.file(), OldContent);
        QVERIFY(QDir(f.path("folder")).isEmpty());
        QCOMPARE(QFileInfo(target).isDir(), at.isDir());
        QCOMPARE(QFileInfo(target).isFile(), at.isFile());
        QCOMPARE(QFileInfo(target).permissions(), permissions);
        QVERIFY(f.c().Auslesen->isEnabled());

        // The window stays usable: the next click with a good name reads out.
        f.c().Text1->setText(f.path());
        f.click();
        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.file(), QByteArray(" 1\t 5\r\n 2\t 6\r\n"));
    }

    // What changes at the name while the samples come in is found before
    // the rename, without asking the logger again.
    void changedDuringTheReadout_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("file made read-only") << "read-only";
        QTest::newRow("file replaced by a FIFO") << "fifo";
        QTest::newRow("folder removed") << "folder gone";
    }
    void changedDuringTheReadout() {
        QFETCH(QString, change);
        Fixture f;
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub")));
        const QString name = f.path("sub/Daten.txt");
        QFile old(name);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(OldContent);
        old.close();
        f.c().Text1->setText(name);
        const int measurements = 20;
        QList<int> answers = header(measurements, {1, 2, 0, 0});
        for (int i = 0; i < 2 * measurements; ++i) {
            answers << i;
        }
        f.answer(answers);
        const QByteArray encoded = QFile::encodeName(name);
        f.line->onRead = [&](int reads) {
            if (reads != 12) {
                return;
            }
            if (change == "read-only") {
                ::chmod(encoded.constData(), 0444);
            } else if (change == "fifo") {
                ::unlink(encoded.constData());
                ::mkfifo(encoded.constData(), 0644);
            } else {
                QDir(f.path("sub")).removeRecursively();
            }
        };
        f.click();

        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, messages::Kind::FileNotWritten);
        QVERIFY2(f.shown[0].detail.contains(name), qPrintable(f.shown[0].detail));
        // Every sample was asked for once, after one preamble.
        QCOMPARE(f.line->reads, 8 + 2 * measurements);
        QVERIFY(f.onlyRequestsAfterCommand());
        const QFileInfo at(name);
        if (change == "read-only") {
            QFile kept(name);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), OldContent);
            QCOMPARE(at.permissions() & QFile::WriteOwner, QFile::Permissions());
        } else if (change == "fifo") {
            QVERIFY(!at.isFile() && at.exists());
        } else {
            QVERIFY(!QFileInfo::exists(f.path("sub")));
        }
        QCOMPARE(f.entries().size(), change == "folder gone" ? 1 : 2);
    }

    // The system refuses to let the file grow past a limit, as on a full
    // disk: once while lines are still being written, once only in the last
    // flush, where a save file would otherwise still report success.
    void diskFull_data() {
        QTest::addColumn<int>("measurements");
        QTest::addColumn<int>("limit");
        QTest::newRow("while writing") << 3000 << 4096;
        QTest::newRow("in the final flush") << 5 << 8;
    }
    void diskFull() {
        QFETCH(int, measurements);
        QFETCH(int, limit);
        Fixture f;
        QList<int> answers = header(measurements, {1, 2, 3, 4});
        for (int i = 0; i < measurements * 4; ++i) {
            answers << i % 256;
        }
        f.answer(answers);

        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = rlim_t(limit);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        f.click();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, messages::Kind::FileNotWritten);
        // The system's reason, not the save file's "canceled" or "Unknown error".
        QVERIFY2(f.shown[0].detail.contains(qt_error_string(EFBIG)), qPrintable(f.shown[0].detail));
        QCOMPARE(f.file(), OldContent);
        QCOMPARE(f.entries(), QStringList{"Daten.txt"});
        QVERIFY(f.c().HScroll1->updatesEnabled());
    }

    // A byte from another button would land inside the logger's exchange.
    void buttonsDuringReadout() {
        Fixture f;
        f.answer(header(3, {1, 0, 0, 0}) + QList<int>{1, 2, 3});
        QStringList enabledDuring;
        f.line->onRead = [&](int reads) {
            if (reads != 10) {
                return;
            }
            for (QPushButton* b : {f.c().Messung, f.c().Command1, f.c().Reset, f.c().Programmstart,
                                   f.c().Auslesen}) {
                if (b->isEnabled()) {
                    enabledDuring << b->objectName();
                }
                QTest::mouseClick(b, Qt::LeftButton);
            }
        };
        f.click();
        QCOMPARE(enabledDuring, QStringList());
        QVERIFY(f.onlyRequestsAfterCommand());
        QCOMPARE(f.line->reads, 11);
        QCOMPARE(f.file(), QByteArray(" 1\t 1\r\n 2\t 2\r\n 3\t 3\r\n"));
        for (QPushButton* b :
             {f.c().Messung, f.c().Command1, f.c().Reset, f.c().Programmstart, f.c().Auslesen}) {
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        }
    }

    // Closing ends the read-out after the current measurement, keeps the old
    // file, and only then releases the line, once.
    // The close button, or Ctrl-C in the terminal and the session's end.
    void closeDuringReadout_data() {
        QTest::addColumn<int>("signalNumber");  // 0: the close button
        QTest::newRow("close button") << 0;
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void closeDuringReadout() {
        QFETCH(int, signalNumber);
        Fixture f;
        new StopSignals(f.window.get());
        f.answer(header(5, {1, 2, 0, 0}) + QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        QStringList callsAtClose;
        f.line->onRead = [&](int reads) {
            if (reads == 11) {  // the first sample of measurement 2
                if (signalNumber == 0) {
                    // As a click on the title bar's button arrives: an event
                    // the read-out must let through between two measurements.
                    QCoreApplication::postEvent(f.window.get(), new QCloseEvent);
                } else {
                    std::raise(signalNumber);
                }
                callsAtClose = f.line->calls;
            }
        };
        f.click();
        QCOMPARE(callsAtClose.count("close"), 0);
        QCOMPARE(f.line->reads, 8 + 2 * 2);
        QCOMPARE(f.line->count("close"), 1);
        QVERIFY(!f.window->isVisible());
        QCOMPARE(f.shown.size(), 0);
        QCOMPARE(f.file(), OldContent);
        QCOMPARE(f.entries(), QStringList{"Daten.txt"});
        f.window.reset();
        QCOMPARE(f.line->count("close"), 1);
    }

    void stopSignalWhileIdleClosesTheWindow() {
        Fixture f;
        new StopSignals(f.window.get());
        std::raise(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), 5000);
        QCOMPARE(f.line->count("close"), 1);
        QCOMPARE(f.file(), OldContent);
    }

  private:
    std::unique_ptr<QTemporaryDir> journalHome_;
};

QTEST_MAIN(TestReadout)
#include "test_readout.moc"
