// What the window journals for each of its commands, read back from the
// journal: every row starts with a recording known to run and not read, so
// that what a command does to that knowledge shows.

#include "fake_line.h"
#include "journal.h"
#include "logbook.h"
#include "main_window.h"
#include "nubik.h"
#include "port_lending.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>

using journal::Answer;
using journal::Event;

// Lets an Answer travel inside a QVariant, which the "then" column of window_data() and its QFETCH
// need.
Q_DECLARE_METATYPE(journal::Answer)

namespace {

// Eight bytes when four channel flags are passed: the count with its high byte first, the flags,
// then 0 and 1. For 3000 measurements the first two are 11 and 184, since 11 * 256 + 184 = 3000.
QList<int> header(int n, const QList<int>& channels) {
    return QList<int>{n / 256, n % 256} + channels + QList<int>{0, 1};
}

// n measurements of one channel, the values 1, 2, 3, ...
QList<int> recording(int n) {
    // One channel flag is set, so each measurement adds a single byte after the header:
    // recording(5) is 13 bytes long, ending in 1, 2, 3, 4, 5.
    QList<int> bytes = header(n, {1, 0, 0, 0});
    for (int i = 1; i <= n; ++i) {
        // Wraps to stay within a byte: the 256th measurement is 0, the 257th is 1 again.
        bytes << i % 256;
    }
    return bytes;
}

// Turns entries into one comparable string in journal order. No entries give an empty string,
// which is what the rows that expect nothing journalled compare against.
QString words(const QList<journal::Entry>& entries) {
    QStringList w;
    for (const journal::Entry& e : entries) {
        switch (e.event) {
            case Event::Transfer:
                w << QStringLiteral("transfer");
                break;
            case Event::Start:
                w << QStringLiteral("start");
                break;
            case Event::Stop:
                w << QStringLiteral("stop");
                break;
            case Event::Readout:
                w << QStringLiteral("readout");
                break;
            case Event::Unknown:
                w << QStringLiteral("unknown");
                break;
            case Event::Damaged:
                w << QStringLiteral("damaged");
                break;
        }
    }
    return w.join(QLatin1Char(' '));
}

}  // namespace

class TestJournalled : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function and each data row, so every row begins with an
    // empty journal in a directory of its own. Without it, entries of earlier rows would be
    // counted in the tests that expect exactly one.
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", QFile::encodeName(home_->path()));
    }

    // Each row names a button by its object name, the state of the line and the bytes the logger
    // answers with, then what the click must add to the journal and what is known of the recording
    // afterwards.
    void window_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("line");  // "open", "not open" (never opened), "lost"
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("closeAtRead");  // the operator closes the window then; 0: never
        QTest::addColumn<int>("fileLimit");    // bytes a file may grow to; 0: no limit
        QTest::addColumn<QString>("journalled");
        QTest::addColumn<Answer>("then");

        const QList<int> none;
        // Stopping reads nothing out, so the recording stays unread although the command is
        // journalled.
        QTest::newRow("Reset/Stop") << "Reset"
                                    << "open" << none << 0 << 0 << "stop" << Answer::Unread;
        QTest::newRow("Starten") << "Command1"
                                 << "open" << none << 0 << 0 << "start" << Answer::Unread;
        QTest::newRow("Programmstart") << "Programmstart"
                                       << "open" << none << 0 << 0 << "start" << Answer::Unread;
        QTest::newRow("Übertragen, asked and confirmed")
            << "Messung"
            << "open" << none << 0 << 0 << "transfer" << Answer::NothingToLose;
        // In the three "not open" rows no command reached the logger: nothing is journalled and
        // the earlier knowledge stands.
        QTest::newRow("Nicht gesendet: Starten")
            << "Command1"
            << "not open" << none << 0 << 0 << "" << Answer::Unread;
        QTest::newRow("Nicht gesendet: Reset/Stop")
            << "Reset"
            << "not open" << none << 0 << 0 << "" << Answer::Unread;
        QTest::newRow("Nicht gesendet: Übertragen")
            << "Messung"
            << "not open" << none << 0 << 0 << "" << Answer::Unread;
        // When the line goes while sending, it can't be told whether the command arrived. The
        // journal says so, and the answer drops from Unread to NotKnown.
        QTest::newRow("lost while sending Reset/Stop")
            << "Reset"
            << "lost" << none << 0 << 0 << "unknown" << Answer::NotKnown;
        QTest::newRow("lost while sending Übertragen")
            << "Messung"
            << "lost" << none << 0 << 0 << "unknown" << Answer::NotKnown;
        QTest::newRow("complete read-out")
            << "Auslesen"
            << "open" << recording(5) << 0 << 0 << "readout" << Answer::NothingToLose;
        // The eight header bytes and two of the five values arrive. A partial read-out must not
        // count as one, so it is journalled as a stop and the recording remains unread.
        QTest::newRow("read-out failed after the header")
            << "Auslesen"
            << "open" << recording(5).mid(0, 10) << 0 << 0 << "stop" << Answer::Unread;
        QTest::newRow("read-out without a header")
            << "Auslesen"
            << "open" << none << 0 << 0 << "" << Answer::Unread;
        QTest::newRow("read-out stopped by closing the window")
            << "Auslesen"
            << "open" << recording(50) << 20 << 0 << "stop" << Answer::Unread;
        // The answer is the header alone with a count of 0. It still counts as a complete
        // read-out, though the chosen file already holds data.
        QTest::newRow("empty recording over a file with data")
            << "Auslesen"
            << "open" << header(0, {1, 0, 0, 0}) << 0 << 0 << "readout" << Answer::NothingToLose;
        // 3000 lines as long as the old file's single one, 8 bytes, would need 24000, far above
        // the 4096 allowed. The bytes all arrive from the logger, but as they can't all be stored
        // the recording must stay unread.
        QTest::newRow("read-out into a full disk")
            << "Auslesen"
            << "open" << recording(3000) << 0 << 4096 << "stop" << Answer::Unread;
    }
    void window() {
        QFETCH(QString, button);
        QFETCH(QString, line);
        QFETCH(QList<int>, answers);
        QFETCH(int, closeAtRead);
        QFETCH(int, fileLimit);
        QFETCH(QString, journalled);
        QFETCH(Answer, then);

        // Declared before the window so that it is destroyed after it.
        ScopedFakeLine fake;
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("Daten.txt"));
        QFile old(data);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(" 1\t 42\r\n") == 8);
        old.close();

        auto window = std::make_unique<QX736_Auslesen>();
        QList<messages::Message> shown;
        QList<messages::Message> asked;
        window->setMessageSink([&](const messages::Message& m) { shown << m; });
        // Answers yes to each question and keeps it, so that the command goes ahead and the number
        // of questions can be checked below.
        window->setQuestionSink([&](const messages::Message& m) {
            asked << m;
            return true;
        });
        window->load();
        window->show();
        window->controls().Text1->setText(data);
        fake->answers.assign(answers.begin(), answers.end());
        if (closeAtRead > 0) {
            fake->onRead = [&](int reads) {
                if (reads == closeAtRead) {
                    window->close();
                }
            };
        }

        // A long recording, started and not read: what the window knows.
        logbook::Logbook book([] { return nubik::portDevice(1); });
        procedures::Transferred configured;
        configured.count = 100;
        configured.channels = {true, false, false, false};
        configured.interval = 100000;
        // Written through a logbook of the test's own, not through the window: the window can
        // learn of this recording only from the journal.
        book.transferred(configured);
        book.sent(protocol::Start, std::nullopt);
        // Counts the entries made by the preparation, so that those added by the click can be cut
        // out with mid(before).
        const int before = journal::Journal().read().entries.size();
        QCOMPARE(book.knowledge().answer(), Answer::Unread);

        // Set only now, after the window has loaded, so that the failure meets the command under
        // test.
        if (line != QLatin1String("open")) {
            nubik::LineFailure failure;
            failure.kind = line == QLatin1String("lost") ? nubik::FailureKind::Gone
                                                         : nubik::FailureKind::NotFound;
            failure.device = QStringLiteral("/dev/ttyUSB0");
            fake->lineState = {false, failure};
        }
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Exceeding the file size limit raises SIGXFSZ, which by default ends the process.
        // Ignored, it leaves the write to fail with an error the program can handle, as on a full
        // disk.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (fileLimit > 0) {
            rlimit small = saved;
            // Only the soft limit is lowered. The hard one stays, so the process may raise the
            // limit again without privileges. It holds for every file the process writes, the
            // journal included.
            small.rlim_cur = rlim_t(fileLimit);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        QTest::mouseClick(window->findChild<QPushButton*>(button), Qt::LeftButton);
        // The limit goes back before the signal handler does, so that no write can meet the small
        // limit with the default handler in force.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        const QList<journal::Entry> entries = journal::Journal().read().entries;
        QCOMPARE(words(entries.mid(before)), journalled);
        // The prepared entries and the window's must share one key, or they would tell of
        // different devices.
        for (const journal::Entry& e : entries) {
            QCOMPARE(e.device, journal::deviceKey(nubik::portDevice(1)));
        }
        // The book took no part in the click, so a changed answer shows that it follows what the
        // window journalled.
        QCOMPARE(book.knowledge().answer(), then);
        // Übertragen asks first: the journal knows of the recording.
        QCOMPARE(asked.size(), button == QLatin1String("Messung") ? 1 : 0);
        // More than eight answers means that values followed the header; the empty recording, with
        // exactly eight, is left out here.
        if (journalled == QLatin1String("readout") && answers.size() > 8) {
            const journal::Entry& read = entries.last();
            QCOMPARE(read.file, QFileInfo(data).absoluteFilePath());
            QFile f(data);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray content = f.readAll();
            // The digest is taken over the file as it lies on disk, so the entry must describe the
            // finished file, line ends included.
            QCOMPARE(read.sha256,
                     QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
            // A missing size becomes -1, which no file can have, so it fails the comparison.
            QCOMPARE(read.size.value_or(-1), content.size());
        }
    }

    // "Übertragen" journals what the logger got, and what the operator had
    // asked for where the correction changed it: the viewer says so.
    void transferKeepsWhatWasAsked_data() {
        QTest::addColumn<QString>("count");  // as typed into "Messungen"
        QTest::addColumn<int>("channels");   // how many, from K1 on
        QTest::addColumn<QString>("interval");
        QTest::addColumn<int>("sentCount");
        QTest::addColumn<int>("sentInterval");
        QTest::addColumn<QVariant>("askedCount");  // invalid: none kept
        QTest::addColumn<QVariant>("askedInterval");
        QTest::newRow("nothing corrected")
            << "100" << 1 << "100" << 100 << 100 << QVariant() << QVariant();
        // 15000 on four channels makes 60000 values in all, as does 30000 on two in the row
        // "both". The interval of 10 is accepted, so no asked interval is kept.
        QTest::newRow("20000 on four channels")
            << "20000" << 4 << "10" << 15000 << 10 << QVariant(20000.0) << QVariant();
        // Three channels get 4 in place of 2, and two channels get 3 in place of 0 in the next
        // row: one more than the number of channels.
        QTest::newRow("an interval too short for three channels")
            << "100" << 3 << "2" << 100 << 4 << QVariant() << QVariant(2.0);
        // An asked interval of 0.0 is a valid QVariant, distinct from the invalid one that means
        // nothing was kept.
        QTest::newRow("both") << "60000" << 2 << "0" << 30000 << 3 << QVariant(60000.0)
                              << QVariant(0.0);
        // Confirmed, "1.500" is a recording of 2, as the block rounds it.
        QTest::newRow("a point in the count, confirmed")
            << "1.500" << 1 << "100" << 2 << 100 << QVariant(1.5) << QVariant();
    }
    void transferKeepsWhatWasAsked() {
        QFETCH(QString, count);
        QFETCH(int, channels);
        QFETCH(QString, interval);
        QFETCH(int, sentCount);
        QFETCH(int, sentInterval);
        QFETCH(QVariant, askedCount);
        QFETCH(QVariant, askedInterval);

        ScopedFakeLine fake;
        auto window = std::make_unique<QX736_Auslesen>();
        QList<messages::Message> shown;
        window->setMessageSink([&](const messages::Message& m) { shown << m; });
        // Confirms the count when the window asks about it, which the row with "1.500" depends on.
        window->setCountQuestionSink([](const QString&, const QString&) { return true; });
        window->load();
        const auto& c = window->controls();
        c.Text2->setText(count);
        c.Text3->setText(interval);
        const QList<QCheckBox*> boxes{c.Check1, c.Check2, c.Check3, c.Check4};
        for (int i = 0; i < boxes.size(); ++i) {
            boxes[i]->setChecked(i < channels);
        }
        QTest::mouseClick(c.Messung, Qt::LeftButton);
        // The corrections go through without a message; only the journal entry tells of them.
        QVERIFY(shown.isEmpty());

        const QList<journal::Entry> entries = journal::Journal().read().entries;
        QCOMPARE(words(entries), QStringLiteral("transfer"));
        const journal::Entry& e = entries.first();
        QCOMPARE(e.count.value_or(-1), sentCount);
        QCOMPARE(e.interval.value_or(-1), sentInterval);
        // Maps an absent value to an invalid QVariant, so that "none kept" and a kept 0 compare as
        // different.
        const auto asked = [](const std::optional<double>& v) {
            return v ? QVariant(*v) : QVariant();
        };
        QCOMPARE(asked(e.askedCount), askedCount);
        QCOMPARE(asked(e.askedInterval), askedInterval);
        // What the block carried is what was journalled.
        const std::vector<int> bytes = fake->sent();
        // Must come before the subtraction: the size is unsigned, and 8 taken from less would wrap
        // to a huge index.
        QVERIFY(bytes.size() >= 8);
        const std::size_t at = bytes.size() - 8;
        // The block is the last eight bytes sent, whatever went before. The channel bytes are
        // passed as 0, since only the count in the first two and the interval in the last two are
        // compared.
        const auto block = protocol::ConfigBlock::decode(
            {bytes[at], bytes[at + 1], 0, 0, 0, 0, bytes[at + 6], bytes[at + 7]});
        QCOMPARE(int(block.count), sentCount);
        // The field holds the interval less the number of channels: 4 on three channels is sent as
        // 1, 100 on one channel as 99.
        QCOMPARE(int(block.intervalField) + channels, sentInterval);
    }

    // The journal's key is taken when a command runs: a window started
    // before its device existed journals it under the name the device has
    // then, as the command line does.
    void keyTakenAtTheCommand() {
        ScopedFakeLine fake;
        QTemporaryDir dir;
        const QString node = dir.filePath(QStringLiteral("ttyUSB7"));
        const QString alias = dir.filePath(QStringLiteral("logger"));
        // Port 1 now leads to a name that doesn't exist yet, and the window is built and loaded in
        // that state.
        qputenv("NUBIK_COM1", QFile::encodeName(alias));
        auto window = std::make_unique<QX736_Auslesen>();
        window->setMessageSink([](const messages::Message&) {});
        window->load();
        // Plugged in now: the name leads to the device.
        QFile f(node);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(QFile::link(node, alias));
        // The line is offered under the key the command line finds now.
        const QStringList folders = session::runtimeFolders();
        // Without a runtime folder or an offered socket there is nothing to compare, and first()
        // needs a list that isn't empty.
        if (!folders.isEmpty() && !window->lendingSocket().isEmpty()) {
            // The window renews its offer in its own time, so this keeps the event loop running
            // and retries for up to five seconds.
            QTRY_COMPARE_WITH_TIMEOUT(
                window->lendingSocket(),
                session::lendingSocket(folders.first(), QFileInfo(node).canonicalFilePath()), 5000);
        }
        QTest::mouseClick(window->controls().Reset, Qt::LeftButton);
        // Cleared before the comparisons, which leave the function when they fail and would pass
        // the variable on to later tests.
        qunsetenv("NUBIK_COM1");
        const QList<journal::Entry> entries = journal::Journal().read().entries;
        QCOMPARE(entries.size(), 1);
        // The key is the path of the device itself, with the link resolved, not the alias the port
        // was given.
        QCOMPARE(entries[0].device, QFileInfo(node).canonicalFilePath());
    }

  private:
    // Keeps the current state directory alive; init() replaces it, which deletes the previous one
    // with its journal.
    std::unique_ptr<QTemporaryDir> home_;
};

QTEST_MAIN(TestJournalled)
#include "test_journalled.moc"
