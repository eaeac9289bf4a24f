#include "journal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using journal::Entry;
using journal::Event;
using journal::Journal;
using journal::Knowledge;
using journal::State;

Q_DECLARE_METATYPE(State)

namespace {

const QDateTime T0 = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
const QString Dev = QStringLiteral("/dev/serial/by-id/usb-A-port0");
const QString Other = QStringLiteral("/dev/ttyS0");

// One entry from a short word: "transfer 100 1,3 50", "start", "stop",
// "readout 100 1,3 50 /tmp/d.txt", "unknown", "damaged"; `@s` after the word
// is its time in seconds after T0, `!` makes it another device's.
Entry entryOf(const QString& text) {
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Entry e;
    e.device = Dev;
    QString head = words.takeFirst();
    if (head.startsWith(QLatin1Char('!'))) {
        e.device = Other;
        head.remove(0, 1);
    }
    const QStringList timed = head.split(QLatin1Char('@'));
    e.at = T0.addSecs(timed.value(1).toInt());
    const QString word = timed[0];
    if (word == QLatin1String("transfer") || word == QLatin1String("readout")) {
        e.event = word == QLatin1String("transfer") ? Event::Transfer : Event::Readout;
        (e.event == Event::Transfer ? e.count : e.measurements) = words.value(0).toInt();
        e.channels = words.value(1);
        e.interval = words.value(2).toInt();
        e.file = words.value(3);
    } else if (word == QLatin1String("start")) {
        e.event = Event::Start;
    } else if (word == QLatin1String("stop")) {
        e.event = Event::Stop;
    } else if (word == QLatin1String("damaged")) {
        e.event = Event::Damaged;
        e.device.clear();
    } else {
        e.event = Event::Unknown;
    }
    return e;
}

QList<Entry> entriesOf(const QString& script) {
    QList<Entry> entries;
    for (const QString& part : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        entries << entryOf(part.trimmed());
    }
    return entries;
}

bool writeFile(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace

class TestJournal : public QObject {
    Q_OBJECT

  private slots:
    // The state machine over what the programs wrote, at a time `now`
    // seconds after T0. ends: seconds after T0, -1 where it is not known.
    void states_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("now");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("count");  // -1: not known
        QTest::addColumn<int>("ends");
        QTest::addColumn<bool>("holdsUnread");

        QTest::newRow("nothing written") << "" << 0 << State::Unknown << -1 << -1 << false;
        QTest::newRow("another device's only")
            << "!transfer 100 1 100; !start" << 5 << State::Unknown << -1 << -1 << false;
        QTest::newRow("transferred")
            << "transfer 100 1 100" << 5 << State::Configured << 100 << -1 << false;
        QTest::newRow("recording, 100 x 100 ms ends after 10 s")
            << "transfer 100 1 100; start@2" << 5 << State::Recording << 100 << 12 << true;
        QTest::newRow("complete once its time is over")
            << "transfer 100 1 100; start@2" << 12 << State::Complete << 100 << 12 << true;
        QTest::newRow("stopped early is complete at the stop")
            << "transfer 100 1 100; start@2; stop@4" << 5 << State::Complete << 100 << 4 << true;
        QTest::newRow("stop while only configured changes nothing")
            << "transfer 100 1 100; stop@4" << 5 << State::Configured << 100 << -1 << false;
        QTest::newRow("read out") << "transfer 100 1 100; start@2; readout@20 100 1 100 /d.txt"
                                  << 30 << State::Read << 100 << 12 << false;
        QTest::newRow("started again after the read-out")
            << "transfer 100 1 100; start@2; readout@20 100 1 100 /d.txt; start@40" << 45
            << State::Recording << 100 << 50 << true;
        QTest::newRow("a new transfer forgets the recording")
            << "transfer 100 1 100; start@2; transfer@30 10 1,2 3" << 31 << State::Configured << 10
            << -1 << false;
        QTest::newRow("start without a known transfer: recording of unknown length")
            << "start@2" << 1000 << State::Recording << -1 << -1 << true;
        QTest::newRow("a command that may not have arrived makes it unknown")
            << "transfer 100 1 100; start@2; unknown@3" << 5 << State::Unknown << -1 << -1 << false;
        QTest::newRow("a damaged line may have been ours")
            << "transfer 100 1 100; start@2; damaged" << 5 << State::Unknown << -1 << -1 << false;
        QTest::newRow("a damaged line before a transfer is of no account")
            << "damaged; transfer 100 1 100; start@2" << 5 << State::Recording << 100 << 12 << true;
        QTest::newRow("start after a damaged line: length unknown")
            << "transfer 100 1 100; damaged; start@2" << 5 << State::Recording << -1 << -1 << true;
        QTest::newRow("another device's entries in between")
            << "transfer 100 1 100; !transfer 5 1 2; start@2; !readout@3 5 1 2 /x" << 5
            << State::Recording << 100 << 12 << true;
        QTest::newRow("read-out without a known start takes the header's values")
            << "readout@3 7 2,4 30 /d.txt" << 5 << State::Read << 7 << -1 << false;
    }
    void states() {
        QFETCH(QString, script);
        QFETCH(int, now);
        QFETCH(State, state);
        QFETCH(int, count);
        QFETCH(int, ends);
        QFETCH(bool, holdsUnread);
        const Knowledge k = journal::knowledgeFrom(entriesOf(script), Dev, T0.addSecs(now));
        QCOMPARE(journal::stateName(k.state), journal::stateName(state));
        QCOMPARE(k.count.value_or(-1), count);
        QCOMPARE(k.ends.isValid() ? T0.secsTo(k.ends) : -1, qint64(ends));
        QCOMPARE(k.holdsUnread(), holdsUnread);
    }

    void readoutKeepsItsFile() {
        const Knowledge k = journal::knowledgeFrom(
            entriesOf("transfer 100 2,4 100; start@2; readout@20 100 2,4 100 /data/d.txt"), Dev,
            T0.addSecs(30));
        QCOMPARE(k.file, QStringLiteral("/data/d.txt"));
        QCOMPARE(k.read, T0.addSecs(20));
        QCOMPARE(k.started, T0.addSecs(2));
        QCOMPARE(k.channels, QStringLiteral("2,4"));
    }

    // Every entry survives the file as it was written.
    void roundTrip() {
        QTemporaryDir dir;
        const Journal j(dir.path() + QStringLiteral("/state/qx736"));
        QList<Entry> written =
            entriesOf("transfer 60000 1 2; start@1; stop@2; readout@3 5 1,2,3,4 5 /a_b/ü.txt");
        written.last().sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
        written.last().size = qint64(5) << 40;
        for (const Entry& e : written) {
            QCOMPARE(j.append(e), QString());
        }
        const Journal::Contents c = j.read();
        QCOMPARE(c.damaged, 0);
        QCOMPARE(c.entries.size(), written.size());
        for (int i = 0; i < written.size(); ++i) {
            QCOMPARE(Journal::encode(c.entries[i]), Journal::encode(written[i]));
        }
        QCOMPARE(c.entries.last().file, QStringLiteral("/a_b/ü.txt"));
        QCOMPARE(c.entries.last().sha256, written.last().sha256);
        QCOMPARE(c.entries.last().size.value_or(-1), qint64(5) << 40);
        // Only its owner may look into what the journal says of the loggers.
        QCOMPARE(QFileInfo(j.folder()).permissions() & 0x0077, QFileDevice::Permissions());
    }

    // A read-out is found by the content it wrote, under any name: the
    // latest whose digest and size both match, and none of an old line that
    // has neither.
    void readoutByContent() {
        QTemporaryDir dir;
        const Journal j(dir.path());
        const QByteArray a(64, 'a');
        const QByteArray b = QByteArray(63, 'b') + 'c';
        const auto readout = [](const QString& words, const QByteArray& sha, qint64 size) {
            Entry e = entryOf(words);
            e.sha256 = sha;
            e.size = size;
            return e;
        };
        QCOMPARE(j.append(readout("readout@1 5 1 10 /d/first.txt", a, 40)), QString());
        QCOMPARE(j.append(readout("readout@2 5 1 10 /d/same-digest.txt", a, 41)), QString());
        QCOMPARE(j.append(readout("!readout@3 5 1 10 /d/second.txt", a, 40)), QString());
        QCOMPARE(j.append(readout("readout@4 5 1 10 /d/other.txt", b, 40)), QString());
        // A line of a program that kept no digest yet.
        QFile f(j.fileName());
        QVERIFY(f.open(QIODevice::Append));
        f.write(
            "{\"event\":\"readout\",\"device\":\"/dev/x\",\"at\":"
            "\"2026-03-02T08:00:05.000Z\",\"file\":\"/d/old.txt\",\"measurements\":5}\n");
        f.close();

        QCOMPARE(j.read().damaged, 0);
        const auto found = j.readoutWithContent(a.toUpper(), 40);
        QVERIFY(found);
        QCOMPARE(found->file, QStringLiteral("/d/second.txt"));
        QCOMPARE(found->device, Other);
        QCOMPARE(found->sha256, a);
        QCOMPARE(found->size.value_or(-1), 40);
        QCOMPARE(j.readoutWithContent(a, 41)->file, QStringLiteral("/d/same-digest.txt"));
        QVERIFY(!j.readoutWithContent(a, 39));
        QVERIFY(!j.readoutWithContent(QByteArray(64, 'e'), 40));
        QVERIFY(!j.readoutWithContent(QByteArray(), 0));
        const auto old = j.lastReadoutInto(QStringLiteral("/d/old.txt"));
        QVERIFY(old);
        QVERIFY(old->sha256.isEmpty());
        QVERIFY(!old->size);
    }

    void damagedLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("not JSON") << QByteArray("garbage");
        QTest::newRow("cut short") << QByteArray("{\"event\":\"start\",\"dev");
        QTest::newRow("an array") << QByteArray("[1,2]");
        QTest::newRow("unknown event") << QByteArray(
            R"({"event":"explode","device":"/dev/x","at":"2026-03-02T08:00:00.000Z"})");
        QTest::newRow("no device")
            << QByteArray(R"({"event":"start","at":"2026-03-02T08:00:00.000Z"})");
        QTest::newRow("no time") << QByteArray(R"({"event":"start","device":"/dev/x"})");
        QTest::newRow("negative count") << QByteArray(
            R"({"event":"transfer","device":"/dev/x","at":"2026-03-02T08:00:00.000Z","count":-5})");
        QTest::newRow("fractional interval") << QByteArray(
            R"({"event":"transfer","device":"/dev/x","at":"2026-03-02T08:00:00.000Z","interval":1.5})");
        QTest::newRow("count as text") << QByteArray(
            R"({"event":"transfer","device":"/dev/x","at":"2026-03-02T08:00:00.000Z","count":"9"})");
        QTest::newRow("NUL bytes") << QByteArray("\0\0\0\0", 4);
        QTest::newRow("digest too short") << QByteArray(
            R"({"event":"readout","device":"/dev/x","at":"2026-03-02T08:00:00.000Z","sha256":"abc"})");
        QTest::newRow("digest not hex") << QByteArray(
            R"({"event":"readout","device":"/dev/x","at":"2026-03-02T08:00:00.000Z",)"
            R"("sha256":"gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"})");
        QTest::newRow("negative size") << QByteArray(
            R"({"event":"readout","device":"/dev/x","at":"2026-03-02T08:00:00.000Z","size":-1})");
    }
    // A damaged line between a start and now leaves the state unknown, and
    // the rest of the file is still read.
    void damagedLines() {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const Journal j(dir.path());
        for (const Entry& e : entriesOf("transfer 100 1 100; start@2")) {
            QCOMPARE(j.append(e), QString());
        }
        QFile f(j.fileName());
        QVERIFY(f.open(QIODevice::Append));
        f.write(line + '\n');
        f.close();
        QCOMPARE(j.append(entryOf("!transfer 1 1 2")), QString());

        const Journal::Contents c = j.read();
        QCOMPARE(c.damaged, 1);
        QCOMPARE(c.entries.size(), 4);
        QString error;
        QCOMPARE(j.knowledge(Dev, &error).state, State::Unknown);
        QVERIFY2(error.contains(QStringLiteral("1 beschädigte")), qPrintable(error));
        QCOMPARE(j.knowledge(Other).state, State::Configured);
    }

    void missingJournalKnowsNothing() {
        QTemporaryDir dir;
        const Journal j(dir.path() + QStringLiteral("/never"));
        QString error = QStringLiteral("untouched");
        QCOMPARE(j.knowledge(Dev, &error).state, State::Unknown);
        QCOMPARE(error, QString());
        QVERIFY(!QFileInfo::exists(j.folder()));
    }

    // A folder that cannot be made (a file stands in its way, which stops
    // root too) or a journal that is not a file: one line, no exception.
    void unwritable_data() {
        QTest::addColumn<QString>("inWay");
        QTest::addColumn<QString>("folder");
        QTest::newRow("a file where the folder goes") << "state"
                                                      << "state/qx736";
        QTest::newRow("a folder where the file goes") << "qx736/journal/"
                                                      << "qx736";
    }
    void unwritable() {
        QFETCH(QString, inWay);
        QFETCH(QString, folder);
        QTemporaryDir dir;
        if (inWay.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(dir.path()).mkpath(inWay));
        } else {
            QVERIFY(writeFile(dir.filePath(inWay), "x"));
        }
        const Journal j(dir.filePath(folder));
        const QString error = j.append(entryOf("transfer 1 1 2"));
        QVERIFY(!error.isEmpty());
        QVERIFY2(!error.contains(QLatin1Char('\n')), qPrintable(error));
        QCOMPARE(j.knowledge(Dev).state, State::Unknown);
    }

    // A folder only its owner may write: root appends anyway, another user
    // is refused with one line, and neither stops.
    void folderOfAnotherUser_data() {
        QTest::addColumn<bool>("asNobody");
        QTest::newRow("root") << false;
        QTest::newRow("another user") << true;
    }
    void folderOfAnotherUser() {
        QFETCH(bool, asNobody);
        if (::geteuid() != 0) {
            QSKIP("needs root to run the appender as another user");
        }
        QTemporaryDir dir;
        // Reachable by everyone, writable by root alone.
        QVERIFY(QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QString folder = dir.filePath(QStringLiteral("qx736"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
        QProcess p;
        const QStringList args{folder, QStringLiteral("/dev/a"), QStringLiteral("3")};
        if (asNobody) {
            p.start(QStringLiteral("setpriv"),
                    QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                QStringLiteral(QX_JOURNAL_APPENDER)} +
                        args);
        } else {
            p.start(QStringLiteral(QX_JOURNAL_APPENDER), args);
        }
        QVERIFY(p.waitForFinished(30000));
        const QByteArray err = p.readAllStandardError();
        const Journal j(folder);
        if (asNobody) {
            QCOMPARE(p.exitCode(), 1);
            QVERIFY2(err.count('\n') == 1 && err.startsWith(QFile::encodeName(folder)),
                     err.constData());
            QCOMPARE(j.knowledge(QStringLiteral("/dev/a")).state, State::Unknown);
        } else {
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(err, QByteArray());
            QCOMPARE(j.knowledge(QStringLiteral("/dev/a")).count.value_or(-1), 2);
        }
    }

    // The file is rewritten small; what it tells of each device stays.
    void boundedSize() {
        QTemporaryDir dir;
        Journal j(dir.path());
        j.setLimits(4000, 5);
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(j.append(entryOf(QStringLiteral("!transfer@%1 %1 1 2").arg(i))), QString());
            if (i == 150) {
                QCOMPARE(j.append(entryOf("transfer@150 100 1 100")), QString());
                QCOMPARE(j.append(entryOf("start@151")), QString());
            }
            QVERIFY(QFileInfo(j.fileName()).size() <= 4000 + 200);
        }
        const Journal::Contents c = j.read();
        QCOMPARE(c.damaged, 0);
        const Knowledge mine = j.knowledge(Dev);
        QCOMPARE(mine.state, State::Complete);
        QCOMPARE(mine.count.value_or(-1), 100);
        QCOMPARE(j.knowledge(Other).count.value_or(-1), 199);
        QVERIFY(!QFileInfo::exists(j.fileName() + QStringLiteral(".tmp")));
    }

    // Two programs at once: every entry arrives whole.
    void concurrentAppenders() {
        QTemporaryDir dir;
        Journal j(dir.path());
        const int each = 300;
        QList<QProcess*> running;
        for (const QString& device : {QStringLiteral("/dev/a"), QStringLiteral("/dev/b")}) {
            auto* p = new QProcess(this);
            p->start(QStringLiteral(QX_JOURNAL_APPENDER),
                     {dir.path(), device, QString::number(each)});
            running << p;
        }
        for (QProcess* p : running) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->readAllStandardError(), QByteArray());
            QCOMPARE(p->exitCode(), 0);
        }
        const Journal::Contents c = j.read();
        QCOMPARE(c.damaged, 0);
        QCOMPARE(c.entries.size(), 2 * each);
        QCOMPARE(j.knowledge(QStringLiteral("/dev/a")).count.value_or(-1), each - 1);
        QCOMPARE(j.knowledge(QStringLiteral("/dev/b")).count.value_or(-1), each - 1);
    }

    // Rewrites while the other appends: nothing lost beyond the limit's
    // cut, no line torn.
    void concurrentRewrites() {
        QTemporaryDir dir;
        const int each = 200;
        QList<QProcess*> running;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& device : {QStringLiteral("/dev/a"), QStringLiteral("/dev/b")}) {
            auto* p = new QProcess(this);
            env.insert(QStringLiteral("QX_JOURNAL_LIMIT"), QStringLiteral("3000"));
            p->setProcessEnvironment(env);
            p->start(QStringLiteral(QX_JOURNAL_APPENDER),
                     {dir.path(), device, QString::number(each)});
            running << p;
        }
        for (QProcess* p : running) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        const Journal j(dir.path());
        QCOMPARE(j.read().damaged, 0);
        QCOMPARE(j.knowledge(QStringLiteral("/dev/a")).count.value_or(-1), each - 1);
        QCOMPARE(j.knowledge(QStringLiteral("/dev/b")).count.value_or(-1), each - 1);
        QVERIFY(QFileInfo(j.fileName()).size() < 6000);
    }

    void deviceKeys() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("by-id")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dev")));
        const QString node = dir.filePath(QStringLiteral("dev/ttyUSB0"));
        const QString lone = dir.filePath(QStringLiteral("dev/ttyS1"));
        QVERIFY(writeFile(node, ""));
        QVERIFY(writeFile(lone, ""));
        const QString byId = dir.filePath(QStringLiteral("by-id"));
        const QString stable = byId + QStringLiteral("/usb-Maker_Adapter_A9X3-if00-port0");
        QVERIFY(QFile::link(node, stable));
        const QString alias = dir.filePath(QStringLiteral("logger"));
        QVERIFY(QFile::link(node, alias));

        // Every name of the adapter is one key: its stable name.
        QCOMPARE(journal::deviceKey(node, byId), stable);
        QCOMPARE(journal::deviceKey(alias, byId), stable);
        QCOMPARE(journal::deviceKey(stable, byId), stable);
        // Without a stable name, the node itself.
        QCOMPARE(journal::deviceKey(lone, byId), QFileInfo(lone).canonicalFilePath());
        // A name that leads nowhere stays as named.
        QCOMPARE(journal::deviceKey(dir.filePath(QStringLiteral("dev/../dev/none")), byId),
                 QDir::cleanPath(dir.filePath(QStringLiteral("dev/none"))));
    }

    void folderFromEnvironment_data() {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("folder");
        QTest::newRow("set") << QByteArray("/srv/state") << "/srv/state/qx736";
        QTest::newRow("unset") << QByteArray() << QDir::homePath() + "/.local/state/qx736";
        QTest::newRow("relative is ignored")
            << QByteArray("state") << QDir::homePath() + "/.local/state/qx736";
    }
    void folderFromEnvironment() {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, folder);
        const QByteArray before = qgetenv("XDG_STATE_HOME");
        stateHome.isEmpty() ? qunsetenv("XDG_STATE_HOME") : qputenv("XDG_STATE_HOME", stateHome);
        const QString got = journal::defaultFolder();
        qputenv("XDG_STATE_HOME", before);
        QCOMPARE(got, folder);
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "test_journal.moc"
