// The viewer's line of what the logger is doing, from the journal: the
// wording for each state, and the line in a viewer's window as the journal
// changes beside it.

#include "journal.h"
#include "logger_status.h"
#include "window.h"

#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// QTest's data tables keep each cell by its Qt meta-type, so this lets a whole Knowledge be a
// column in wording_data() and come back through QFETCH in wording(). The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(journal::Knowledge)

namespace {

// The day is fixed and the zone is local, since the expected texts quote wall-clock times such as
// 12:03:10. Times built in UTC could read differently depending on the machine's zone.
QDateTime local(int h, int m, int s) {
    return QDateTime(QDate(2027, 1, 1), QTime(h, m, s), Qt::LocalTime);
}

// An empty optional for count or interval stands for a set-up that is not known. Times, file and
// measurements keep their defaults here, so rows that need them fill them in afterwards.
journal::Knowledge known(journal::State state, std::optional<int> count, const QString& channels,
                         std::optional<int> interval) {
    journal::Knowledge k;
    k.state = state;
    k.count = count;
    k.channels = channels;
    k.interval = interval;
    return k;
}

// Works on its own copy, so a Knowledge shared between rows is not altered by the call. An empty
// optional means that value brings no “statt” into the text.
journal::Knowledge askedFor(journal::Knowledge k, std::optional<double> count,
                            std::optional<double> interval) {
    k.askedCount = count;
    k.askedInterval = interval;
    return k;
}

}  // namespace

// The wording is checked by calling loggerstatus::text() with a given clock, so each row is exact.
// The window test takes the long way instead, from journal entries to the status line under the
// real clock, and therefore waits and allows for passing time.
class TestLoggerStatus : public QObject {
    Q_OBJECT

  private slots:
    // QTest calls this before each test function and again before each data row, so no row sees
    // entries written by another. The variable has to be set before a Journal or a window is
    // created in the test body.
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", QFile::encodeName(home_->path()));
    }

    void wording_data() {
        using journal::State;
        QTest::addColumn<journal::Knowledge>("knowledge");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("said");
        const QDateTime now = local(12, 3, 4);
        QTest::newRow("nothing known") << journal::Knowledge() << now << QString();
        QTest::newRow("after a transfer")
            << known(State::Configured, 100, "1", 100) << now
            << "Logger eingerichtet: 100 Messungen, K1, alle 100 ms. Er wartet auf „Starten“.";
        // A count of 1 takes the singular “Messung”, and the last channel is joined with “und”
        // instead of a comma.
        QTest::newRow("three channels") << known(State::Configured, 1, "1,3,4", 5) << now
                                        << "Logger eingerichtet: 1 Messung, K1, K3 und K4, alle "
                                           "5 ms. Er wartet auf „Starten“.";
        const journal::Knowledge four = known(State::Configured, 15000, "1,2,3,4", 10);
        QTest::newRow("count corrected")
            << askedFor(four, 20000, std::nullopt) << now
            << "Logger eingerichtet: 15000 Messungen (statt 20000), K1, K2, K3 und K4, alle 10 "
               "ms. Er wartet auf „Starten“.";
        QTest::newRow("interval corrected")
            << askedFor(known(State::Configured, 100, "1,2,3", 4), std::nullopt, 2) << now
            << "Logger eingerichtet: 100 Messungen, K1, K2 und K3, alle 4 ms (statt 2). Er "
               "wartet auf „Starten“.";
        // An asked interval of 0 must still be shown as “statt 0”: zero is a value here, and only
        // an empty optional means nothing was asked.
        QTest::newRow("both corrected")
            << askedFor(known(State::Configured, 15000, "1,2,3,4", 5), 60000, 0) << now
            << "Logger eingerichtet: 15000 Messungen (statt 60000), K1, K2, K3 und K4, alle 5 "
               "ms (statt 0). Er wartet auf „Starten“.";
        // The asked values are doubles so that a fraction survives until it is shown; 100.5 has to
        // appear with a decimal comma, as 100,5.
        QTest::newRow("a fraction asked, in the operator's German")
            << askedFor(known(State::Configured, 100, "1", 3), 100.5, 2.5) << now
            << "Logger eingerichtet: 100 Messungen (statt 100,5), K1, alle 3 ms (statt 2,5). Er "
               "wartet auf „Starten“.";
        QTest::newRow("a negative count asked")
            << askedFor(known(State::Configured, 0, "1", 100), -5, std::nullopt) << now
            << "Logger eingerichtet: 0 Messungen (statt -5), K1, alle 100 ms. Er wartet auf "
               "„Starten“.";
        // askedCount stays at 20000 and only the state changes, which proves that the state
        // decides whether “statt” appears. No end time is set either, so the text says “fertig”
        // without a clock time.
        journal::Knowledge runningCorrected = askedFor(four, 20000, std::nullopt);
        runningCorrected.state = State::Complete;
        QTest::newRow("once started, the correction is no more news")
            << runningCorrected << now
            << "Aufzeichnung fertig: 15000 Messungen, K1, K2, K3 und K4, alle 10 ms. Noch nicht "
               "ausgelesen.";
        // 100 measurements at 100 ms take 10 s, so a start at 12:03:00 ends at 12:03:10. At
        // 12:03:04, 4000 ms have passed, which gives 40 measurements and 0:06 left.
        journal::Knowledge running = known(State::Recording, 100, "1", 100);
        running.started = local(12, 3, 0);
        running.ends = journal::endOf(running.started, 100, 100);
        QTest::newRow("a recording running")
            << running << now
            << "Logger zeichnet auf: 40 von 100 Messungen, noch 0:06 (fertig um 12:03:10).";
        // After 9.5 s there are 95 measurements and half a second left. The remainder is rounded
        // up to 0:01, so the line does not show 0:00 while the recording still runs.
        QTest::newRow("the last second of it")
            << running << local(12, 3, 9).addMSecs(500)
            << "Logger zeichnet auf: 95 von 100 Messungen, noch 0:01 (fertig um 12:03:10).";
        // 60000 measurements at 1000 ms last 16:40:00, so the end falls at 02:40 on the next day,
        // shown without a date. Two hours in, 7200 are done and 14:40:00 remain, now written with
        // hours.
        journal::Knowledge hours = known(State::Recording, 60000, "1", 1000);
        hours.started = local(10, 0, 0);
        hours.ends = journal::endOf(hours.started, 60000, 1000);
        QTest::newRow("a long one") << hours << local(12, 0, 0)
                                    << "Logger zeichnet auf: 7200 von 60000 Messungen, noch "
                                       "14:40:00 (fertig um 02:40:00).";
        // Without count and interval neither progress nor an end can be worked out, so the start
        // time is all the text can give.
        journal::Knowledge started = known(State::Recording, std::nullopt, QString(), std::nullopt);
        started.started = local(12, 0, 0);
        QTest::newRow("started, set-up not known")
            << started << now << "Logger zeichnet auf, seit 12:00:00.";
        // The copy keeps the start and end of the running case, which is why this text can name
        // 12:03:10 as the time it finished.
        journal::Knowledge complete = running;
        complete.state = State::Complete;
        QTest::newRow("complete, not read")
            << complete << local(12, 4, 0)
            << "Aufzeichnung fertig um 12:03:10: 100 Messungen, K1, alle 100 ms. Noch nicht "
               "ausgelesen.";
        // The set-up asked for 100 but 37 were read; the text must report the measurements read,
        // not the count.
        journal::Knowledge read = known(State::Read, 100, "2,4", 250);
        read.read = local(12, 5, 0);
        read.measurements = 37;
        read.file = "/home/operator/Daten.txt";
        QTest::newRow("read, a recording stopped early")
            << read << now
            << "Ausgelesen um 12:05:00: 37 Messungen, K2 und K4, alle 250 ms, in "
               "„/home/operator/Daten.txt“.";
        // An empty file name is how a read-out to standard output is told from one into a file.
        read.file.clear();
        QTest::newRow("read to standard output")
            << read << now
            << "Ausgelesen um 12:05:00: 37 Messungen, K2 und K4, alle 250 ms, auf die "
               "Standardausgabe.";
    }
    void wording() {
        QFETCH(journal::Knowledge, knowledge);
        QFETCH(QDateTime, now);
        QFETCH(QString, said);
        QCOMPARE(loggerstatus::text(knowledge, now), said);
    }

    // The viewer's window follows the journal: nothing while it knows
    // nothing, then the transfer, the recording counted down, the read-out.
    // Of two loggers the one heard of last is shown.
    void inTheWindow() {
        // With the fresh state directory from init() the journal starts empty, so the window must
        // first show no text and hide its status bar.
        const journal::Journal diary;
        ViewerWindow window(QDir(home_->path()).filePath("Daten.txt"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* status = window.findChild<LoggerStatus*>("loggerStatus");
        QVERIFY(status);
        QCOMPARE(status->text(), QString());
        QVERIFY(!window.statusBar()->isVisible());

        // The entry is taken by value and stamped with the present moment, so the order of the
        // calls is the order in which the loggers were heard of. append() yields something false
        // on success. A failed QVERIFY in here leaves only the lambda, though the test is still
        // marked as failed.
        const auto note = [&](journal::Event event, const QString& device, journal::Entry e) {
            e.event = event;
            e.device = device;
            e.at = QDateTime::currentDateTimeUtc();
            QVERIFY(!diary.append(e));
        };
        journal::Entry set;
        set.count = 30;
        set.channels = "1";
        set.interval = 100;
        note(journal::Event::Transfer, "/dev/ttyUSB0", set);
        // The window takes up the new entry on its own while events are processed, so the text is
        // polled for up to 5 s instead of compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(
            status->text(),
            QStringLiteral("Logger eingerichtet: 30 Messungen, K1, alle 100 ms. Er wartet auf "
                           "„Starten“."),
            5000);
        QVERIFY(window.statusBar()->isVisible());

        note(journal::Event::Start, "/dev/ttyUSB0", {});
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith("Logger zeichnet auf: "), 5000);
        // The recording lasts 30 times 100 ms, that is 3 s. Depending on when the poll catches the
        // line, 0:03 or already 0:02 is left, and both are accepted.
        const QString first = status->text();
        QVERIFY2(first.contains(" von 30 Messungen, noch 0:03 ") ||
                     first.contains(" von 30 Messungen, noch 0:02 "),
                 qPrintable(first));
        // The countdown runs without anything new in the journal.
        QTRY_VERIFY_WITH_TIMEOUT(status->text() != first, 3000);

        journal::Entry other;
        other.count = 5;
        other.channels = "2";
        other.interval = 10;
        note(journal::Event::Transfer, "/dev/ttyUSB1", other);
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains("5 Messungen, K2, alle 10 ms"), 5000);

        // The last entry was for ttyUSB1; this one for ttyUSB0 has to bring the first logger back
        // into the line.
        journal::Entry readout;
        readout.file = "/tmp/Versuch.txt";
        readout.measurements = 30;
        readout.channels = "1";
        readout.interval = 100;
        note(journal::Event::Readout, "/dev/ttyUSB0", readout);
        // The time after “Ausgelesen um” comes from the real clock, so only the text before and
        // after it is compared.
        QTRY_VERIFY_WITH_TIMEOUT(
            status->text().startsWith("Ausgelesen um ") &&
                status->text().endsWith(": 30 Messungen, K1, alle 100 ms, in „/tmp/Versuch.txt“."),
            5000);

        // A logger on a pseudo-terminal, as make run's simulator: its
        // entries carry the instance that tells it from an earlier one.
        journal::Entry simulated;
        simulated.count = 7;
        simulated.channels = "1,2";
        simulated.interval = 50;
        simulated.instance = "1798829733038";
        note(journal::Event::Transfer, "/dev/pts/3", simulated);
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains("7 Messungen, K1 und K2, alle 50 ms"),
                                 5000);
    }

  private:
    // Replacing the pointer in init() destroys the previous QTemporaryDir, which removes that
    // directory and the journal in it.
    std::unique_ptr<QTemporaryDir> home_;
};

// The test shows a real window, so it needs the full application object that this macro creates,
// not a core application alone.
QTEST_MAIN(TestLoggerStatus)
#include "test_logger_status.moc"
