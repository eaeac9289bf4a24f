/*
 * Checks the journal of what was sent to and read from loggers: as a pure state machine over
 * entries, as a file on disk, and with several processes writing at once. Short scripts become
 * Entry values through entriesOf; these go straight to knowledgeFrom with a chosen time, or
 * through Journal::append into a temporary folder and back by read or knowledge. Trouble is made
 * by hand around the Journal: raw bytes appended to its file, links, a held lock, a size limit, a
 * read-only mount. What the tests come back to is the answer whether a new transfer would lose a
 * recording.
 */
#include "journal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using journal::Answer;
using journal::Entry;
using journal::Event;
using journal::Journal;
using journal::Knowledge;
using journal::State;

// QTest::addColumn and QFETCH carry values through QVariant, which needs these two enums declared
// as meta types before their first use in a table.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(journal::Answer)

namespace {

// Fixed and in UTC, so that seconds added to it meet no clock change and it is the same moment as
// the "2026-03-02T08:00:00.000Z" in the raw JSON lines below.
const QDateTime T0 = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
// Two devices share one journal in these tests, so that entries of one can be shown to leave the
// state of the other alone.
const QString Dev = QStringLiteral("/dev/serial/by-id/usb-A-port0");
const QString Other = QStringLiteral("/dev/ttyS0");

// One entry from a short word: "transfer 100 1,3 50", "start", "stop",
// "readout 100 1,3 50 /tmp/d.txt", "unknown", "damaged"; `@s` after the word
// is its time in seconds after T0, `!` makes it another device's.
Entry entryOf(const QString& text) {
    // The words are split at spaces, so no field of a script, a file name included, can hold one.
    // Once the head is taken, words holds number, channels, interval and file at 0 to 3.
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Entry e;
    e.device = Dev;
    QString head = words.takeFirst();
    if (head.startsWith(QLatin1Char('!'))) {
        e.device = Other;
        head.remove(0, 1);
    }
    const QStringList timed = head.split(QLatin1Char('@'));
    // A head without `@` has no second part: value(1) is then an empty string, toInt gives 0 and
    // the entry is dated T0 itself. `stop@4` gives T0 plus 4 s.
    e.at = T0.addSecs(timed.value(1).toInt());
    const QString word = timed[0];
    if (word == QLatin1String("transfer") || word == QLatin1String("readout")) {
        // Both words carry the same four fields; only the number goes to a different place, count
        // for a transfer and measurements for a read-out. `transfer 100 1,3 50` gives count 100,
        // channels "1,3", interval 50 and an empty file.
        e.event = word == QLatin1String("transfer") ? Event::Transfer : Event::Readout;
        (e.event == Event::Transfer ? e.count : e.measurements) = words.value(0).toInt();
        // "No channel" needs a word of its own: an empty one would be skipped by the split, and
        // the interval would move into its place.
        e.channels = words.value(1) == QLatin1String("-") ? QString() : words.value(1);
        e.interval = words.value(2).toInt();
        e.file = words.value(3);
    } else if (word == QLatin1String("start")) {
        e.event = Event::Start;
    } else if (word == QLatin1String("stop")) {
        e.event = Event::Stop;
    } else if (word == QLatin1String("damaged")) {
        e.event = Event::Damaged;
        // A line that could not be read does not say whose it was. Without a device the entry has
        // to count against any logger, which the rows on damaged lines in states_data rely on.
        e.device.clear();
    } else {
        // Any other word ends here, so a misspelt one in a script is taken as a doubt and not
        // reported as an error.
        e.event = Event::Unknown;
    }
    return e;
}

QList<Entry> entriesOf(const QString& script) {
    QList<Entry> entries;
    // Skipping empty parts lets the empty script of the first row give an empty list; an empty
    // part handed to entryOf would make takeFirst run on no words.
    for (const QString& part : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        entries << entryOf(part.trimmed());
    }
    return entries;
}

bool writeFile(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    // The flush sends the buffered bytes out while the result can still be returned; a failure in
    // the destructor's close would go unseen.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace

// Each `_data` slot feeds the slot of the same name, row by row. The tests that use files each
// make a temporary folder of their own, so they do not depend on their order. What belongs to the
// whole process (the stop check, the file size limit, SIGXFSZ, XDG_STATE_HOME) is set only around
// the one call that needs it and put back before the outcome is compared, because a failing check
// returns at once.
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
        QTest::addColumn<journal::Answer>("answer");

        QTest::newRow("nothing written")
            << "" << 0 << State::Unknown << -1 << -1 << Answer::NothingToLose;
        QTest::newRow("another device's only")
            << "!transfer 100 1 100; !start" << 5 << State::Unknown << -1 << -1
            << Answer::NothingToLose;
        QTest::newRow("transferred")
            << "transfer 100 1 100" << 5 << State::Configured << 100 << -1 << Answer::NothingToLose;
        // 100 measurements at 100 ms take 10 s; started at second 2, the recording ends at second
        // 12. At second 5 it is still running.
        QTest::newRow("recording, 100 x 100 ms ends after 10 s")
            << "transfer 100 1 100; start@2" << 5 << State::Recording << 100 << 12
            << Answer::Unread;
        // Asked at exactly second 12, the end counts as reached: the boundary belongs to Complete,
        // not to Recording.
        QTest::newRow("complete once its time is over")
            << "transfer 100 1 100; start@2" << 12 << State::Complete << 100 << 12
            << Answer::Unread;
        // The stop moves the end from the computed second 12 to second 4, while the count stays
        // what was transferred.
        QTest::newRow("stopped early is complete at the stop")
            << "transfer 100 1 100; start@2; stop@4" << 5 << State::Complete << 100 << 4
            << Answer::Unread;
        QTest::newRow("stop while only configured changes nothing")
            << "transfer 100 1 100; stop@4" << 5 << State::Configured << 100 << -1
            << Answer::NothingToLose;
        QTest::newRow("read out") << "transfer 100 1 100; start@2; readout@20 100 1 100 /d.txt"
                                  << 30 << State::Read << 100 << 12 << Answer::NothingToLose;
        // The second start uses the transfer from before the read-out: 40 s plus 10 s gives 50,
        // and what was read no longer covers what the logger is recording now.
        QTest::newRow("started again after the read-out")
            << "transfer 100 1 100; start@2; readout@20 100 1 100 /d.txt; start@40" << 45
            << State::Recording << 100 << 50 << Answer::Unread;
        QTest::newRow("a new transfer forgets the recording")
            << "transfer 100 1 100; start@2; transfer@30 10 1,2 3" << 31 << State::Configured << 10
            << -1 << Answer::NothingToLose;
        // With neither count nor interval there is no end to compute, so even at second 1000 the
        // state stays Recording and does not turn to Complete.
        QTest::newRow("start without a known transfer: recording of unknown length")
            << "start@2" << 1000 << State::Recording << -1 << -1 << Answer::Unread;
        QTest::newRow("a command that may not have arrived makes it unknown")
            << "transfer 100 1 100; start@2; unknown@3" << 5 << State::Unknown << -1 << -1
            << Answer::NotKnown;
        // Unlike the row with only another device's entries, this doubt has no owner, so it is
        // held against this device too.
        QTest::newRow("a damaged line may have been ours")
            << "transfer 100 1 100; start@2; damaged" << 5 << State::Unknown << -1 << -1
            << Answer::NotKnown;
        QTest::newRow("a damaged line before a transfer is of no account")
            << "damaged; transfer 100 1 100; start@2" << 5 << State::Recording << 100 << 12
            << Answer::Unread;
        // The damaged line might have been another transfer, so the 100 before it may no longer be
        // the count. The start still proves that there is a recording, hence Unread and not
        // NotKnown.
        QTest::newRow("start after a damaged line: length unknown")
            << "transfer 100 1 100; damaged; start@2" << 5 << State::Recording << -1 << -1
            << Answer::Unread;
        QTest::newRow("another device's entries in between")
            << "transfer 100 1 100; !transfer 5 1 2; start@2; !readout@3 5 1 2 /x" << 5
            << State::Recording << 100 << 12 << Answer::Unread;
        QTest::newRow("a stop after a doubt leaves it in doubt")
            << "transfer 100 1 100; unknown@3; stop@4" << 5 << State::Unknown << -1 << -1
            << Answer::NotKnown;
        QTest::newRow("a start after a doubt: a recording, unread")
            << "unknown@3; start@4" << 5 << State::Recording << -1 << -1 << Answer::Unread;
        // The values come from the read-out itself, 5 measurements; the end stays unknown, because
        // no start was seen after the doubt.
        QTest::newRow("a read-out after a doubt reads what there was")
            << "unknown@3; readout@4 5 1 10 /d.txt" << 5 << State::Read << 5 << -1
            << Answer::NothingToLose;
        // Zero measurements end at the moment of the start, second 2, so the recording is Complete
        // with nothing in it. State and answer are separate: Complete alone does not mean Unread.
        QTest::newRow("a recording of no measurements holds nothing to lose")
            << "transfer 0 1 100; start@2" << 5 << State::Complete << 0 << 2
            << Answer::NothingToLose;
        // The time still runs to second 12 as for any 100 x 100 ms, but with no channel there are
        // no values, so the answer is NothingToLose while the state is Recording.
        QTest::newRow("a recording of no channel holds nothing to lose")
            << "transfer 100 - 100; start@2" << 5 << State::Recording << 100 << 12
            << Answer::NothingToLose;
        QTest::newRow("read-out without a known start takes the header's values")
            << "readout@3 7 2,4 30 /d.txt" << 5 << State::Read << 7 << -1 << Answer::NothingToLose;
    }
    void states() {
        QFETCH(QString, script);
        QFETCH(int, now);
        QFETCH(State, state);
        QFETCH(int, count);
        QFETCH(int, ends);
        QFETCH(journal::Answer, answer);
        // Called directly with a chosen `now`, so no file and no clock take part and rows on
        // either side of an end give the same result at any time.
        const Knowledge k = journal::knowledgeFrom(entriesOf(script), Dev, T0.addSecs(now));
        // The names are compared and not the enum values, so that a failure prints which states
        // were meant.
        QCOMPARE(journal::stateName(k.state), journal::stateName(state));
        QCOMPARE(k.count.value_or(-1), count);
        // An end that is not set is mapped to the -1 of the table. secsTo gives a qint64, and
        // QCOMPARE wants both sides of one type.
        QCOMPARE(k.ends.isValid() ? T0.secsTo(k.ends) : -1, qint64(ends));
        QCOMPARE(k.answer(), answer);
    }

    // A read-out must add to what is known and not replace it: the file and the time of reading
    // come from its entry, while the start at second 2 comes from an earlier one.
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
        // Neither "state" nor "qx736" exists yet; the first append has to make both.
        const Journal j(dir.path() + QStringLiteral("/state/qx736"));
        QList<Entry> written =
            entriesOf("transfer 60000 1 2; start@1; stop@2; readout@3 5 1,2,3,4 5 /a_b/ü.txt");
        written.last().sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
        // 5 << 40 is 5497558138880, too large for 32 bits, so a size narrowed to int on the way
        // would show. It is below 2^53, so a JSON number held as a double keeps it exactly.
        written.last().size = qint64(5) << 40;
        for (const Entry& e : written) {
            QVERIFY(!j.append(e));
        }
        const Journal::Contents c = j.read();
        QCOMPARE(c.damaged, 0);
        QCOMPARE(c.entries.size(), written.size());
        for (int i = 0; i < written.size(); ++i) {
            // Comparing encoded lines covers the fields encode writes, but a field it left out
            // would be missing on both sides and go unnoticed. That is why file, digest and size
            // are also compared directly below.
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
        // Two digests of the right form, 64 hex digits each. With the sizes they give the four
        // read-outs three different contents: a with 40 bytes twice, a with 41, and b with 40.
        const QByteArray a(64, 'a');
        const QByteArray b = QByteArray(63, 'b') + 'c';
        const auto readout = [](const QString& words, const QByteArray& sha, qint64 size) {
            Entry e = entryOf(words);
            e.sha256 = sha;
            e.size = size;
            return e;
        };
        QVERIFY(!j.append(readout("readout@1 5 1 10 /d/first.txt", a, 40)));
        QVERIFY(!j.append(readout("readout@2 5 1 10 /d/same-digest.txt", a, 41)));
        QVERIFY(!j.append(readout("!readout@3 5 1 10 /d/second.txt", a, 40)));
        QVERIFY(!j.append(readout("readout@4 5 1 10 /d/other.txt", b, 40)));
        // A line of a program that kept no digest yet.
        QFile f(j.fileName());
        // The line goes in behind the Journal's back, since append would encode a present-day
        // Entry. It is the last and has the latest time, so a search that ignored the missing
        // digest would stop at it.
        QVERIFY(f.open(QIODevice::Append));
        f.write(
            "{\"event\":\"readout\",\"device\":\"/dev/x\",\"at\":"
            "\"2026-03-02T08:00:05.000Z\",\"file\":\"/d/old.txt\",\"measurements\":5}\n");
        f.close();

        QCOMPARE(j.read().damaged, 0);
        // Asked in upper case, the digest must still match the stored lower-case one. First and
        // second.txt both fit; the later wins, although it is another device's.
        const auto found = j.readoutWithContent(a.toUpper(), 40);
        QVERIFY(found);
        QCOMPARE(found->file, QStringLiteral("/d/second.txt"));
        QCOMPARE(found->device, Other);
        QCOMPARE(found->sha256, a);
        QCOMPARE(found->size.value_or(-1), 40);
        // Same digest, other size: 41 must lead to the one entry with that size and not to the
        // later one with 40.
        QCOMPARE(j.readoutWithContent(a, 41)->file, QStringLiteral("/d/same-digest.txt"));
        QVERIFY(!j.readoutWithContent(a, 39));
        QVERIFY(!j.readoutWithContent(QByteArray(64, 'e'), 40));
        // The old line has neither digest nor size. An empty digest with size 0 must not be taken
        // as equal to those gaps.
        QVERIFY(!j.readoutWithContent(QByteArray(), 0));
        // Without a digest the old read-out can still be found by the name of its file, and its
        // missing values stay missing instead of turning into zeros.
        const auto old = j.lastReadoutInto(QStringLiteral("/d/old.txt"));
        QVERIFY(old);
        QVERIFY(old->sha256.isEmpty());
        QVERIFY(!old->size);
    }

    // What the operator asked for, where a transfer corrected it: kept
    // through the file and known for the last transfer, while a line of a
    // program that kept nothing of it still reads as a plain transfer.
    void askedValues_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QVariant>("count");  // invalid: none
        QTest::addColumn<QVariant>("interval");
        // The object is left open here; each row closes it, after adding its own fields. 15000 and
        // 10 are what was really sent, so the asked values must not replace them.
        const QByteArray head = R"({"event":"transfer","device":"/dev/x",)"
                                R"("at":"2026-03-02T08:00:00.000Z","count":15000,)"
                                R"("channels":"1,2,3,4","interval":10)";
        QTest::newRow("an old line without them") << head + "}" << QVariant() << QVariant();
        QTest::newRow("the count corrected")
            << head + R"(,"askedCount":20000})" << QVariant(20000.0) << QVariant();
        QTest::newRow("the interval corrected")
            << head + R"(,"askedInterval":2})" << QVariant() << QVariant(2.0);
        // The asked values are kept as doubles because they record what was typed, which may be no
        // possible setting. The sent count and interval are stricter: a negative or fractional one
        // makes the line damaged, as damagedLines_data shows.
        QTest::newRow("a fraction and a negative")
            << head + R"(,"askedCount":100.5,"askedInterval":-3})" << QVariant(100.5)
            << QVariant(-3.0);
    }
    void askedValues() {
        QFETCH(QByteArray, line);
        QFETCH(QVariant, count);
        QFETCH(QVariant, interval);
        // Turns an absent value into an invalid QVariant, the same as the table uses for none, so
        // that absent and 0 stay apart in the comparison.
        const auto asked = [](const std::optional<double>& v) {
            return v ? QVariant(*v) : QVariant();
        };
        const auto decoded = Journal::decode(line);
        // Checked before any use: decode returns an empty optional for a line it refuses, and the
        // lines below dereference it.
        QVERIFY(decoded);
        QCOMPARE(decoded->count.value_or(-1), 15000);
        QCOMPARE(decoded->interval.value_or(-1), 10);
        QCOMPARE(asked(decoded->askedCount), count);
        QCOMPARE(asked(decoded->askedInterval), interval);

        QTemporaryDir dir;
        const Journal j(dir.path());
        QVERIFY(!j.append(*decoded));
        // entryOf names the device Dev, but the decoded line belongs to /dev/x. Without this
        // change the start would belong to another logger and /dev/x would stay merely configured.
        Entry start = entryOf("start@1");
        start.device = decoded->device;
        QVERIFY(!j.append(start));
        const QList<Entry> back = j.read().entries;
        QCOMPARE(back.size(), 2);
        QCOMPARE(asked(back[0].askedCount), count);
        QCOMPARE(asked(back[0].askedInterval), interval);
        // Known for the transfer, and through the recording it set up.
        const Knowledge k = j.knowledge(QStringLiteral("/dev/x"));
        QVERIFY(k.holdsUnread());
        QCOMPARE(asked(k.askedCount), count);
        QCOMPARE(asked(k.askedInterval), interval);
        // A transfer that corrected nothing forgets the last one's.
        Entry plain = *decoded;
        plain.askedCount.reset();
        plain.askedInterval.reset();
        // Dated after the start at second 1, so the order in time agrees with the order in the
        // file.
        plain.at = T0.addSecs(2);
        QVERIFY(!j.append(plain));
        const Knowledge after = j.knowledge(QStringLiteral("/dev/x"));
        QVERIFY(!after.askedCount);
        QVERIFY(!after.askedInterval);
    }

    // Each line is damaged in its own way: no JSON at all, JSON of the wrong shape, a field that
    // must be there missing, or a field of the wrong type or range.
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
        // The length is given because a QByteArray made from a plain C string would end at the
        // first NUL and be empty.
        QTest::newRow("NUL bytes") << QByteArray("\0\0\0\0", 4);
        QTest::newRow("digest too short") << QByteArray(
            R"({"event":"readout","device":"/dev/x","at":"2026-03-02T08:00:00.000Z","sha256":"abc"})");
        // 64 characters, the right length, so this row can fail only on the characters, as the one
        // above fails on the length.
        QTest::newRow("digest not hex") << QByteArray(
            R"({"event":"readout","device":"/dev/x","at":"2026-03-02T08:00:00.000Z",)"
            R"("sha256":"gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"})");
        QTest::newRow("asked count as text") << QByteArray(
            R"({"event":"transfer","device":"/dev/x","at":"2026-03-02T08:00:00.000Z","askedCount":"9"})");
        QTest::newRow("negative size") << QByteArray(
            R"({"event":"readout","device":"/dev/x","at":"2026-03-02T08:00:00.000Z","size":-1})");
    }
    // A damaged line between a start and now leaves the state unknown, and
    // the rest of the file is still read.
    void damagedLines() {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const Journal j(dir.path());
        // Before the damage Dev is known to hold an unread recording, so an Unknown afterwards can
        // come only from the damaged line.
        for (const Entry& e : entriesOf("transfer 100 1 100; start@2")) {
            QVERIFY(!j.append(e));
        }
        QFile f(j.fileName());
        QVERIFY(f.open(QIODevice::Append));
        f.write(line + '\n');
        f.close();
        // An append after the damage must still work, and it gives the other device a transfer
        // that the damaged line does not precede in vain: being later, it settles that device's
        // state.
        QVERIFY(!j.append(entryOf("!transfer 1 1 2")));

        const Journal::Contents c = j.read();
        QCOMPARE(c.damaged, 1);
        // Transfer, start, the damaged line and the other device's transfer: the damaged one keeps
        // its place among the entries, since its position decides whose state it puts in doubt.
        QCOMPARE(c.entries.size(), 4);
        journal::Problem problem;
        const Knowledge k = j.knowledge(Dev, &problem);
        QCOMPARE(k.state, State::Unknown);
        QCOMPARE(k.answer(), journal::Answer::NotKnown);
        QCOMPARE(problem.what, journal::Problem::What::Damaged);
        // The caller learns how many lines were unreadable as well as that there were some.
        QCOMPARE(problem.lines, 1);
        // Its transfer came after the damaged line, so there is no doubt left for this device.
        QCOMPARE(j.knowledge(Other).state, State::Configured);
    }

    void missingJournalKnowsNothing() {
        QTemporaryDir dir;
        const Journal j(dir.path() + QStringLiteral("/never"));
        journal::Problem problem;
        // Preset to a problem on purpose: knowledge must clear what it was given when there is
        // nothing to report, or a caller reusing the variable would see an old one.
        problem.what = journal::Problem::What::Locked;
        const Knowledge k = j.knowledge(Dev, &problem);
        QCOMPARE(k.state, State::Unknown);
        // A logger never seen is no doubt.
        QCOMPARE(k.answer(), journal::Answer::NothingToLose);
        QVERIFY(!problem);
        // Asking must not create anything; the folder is made by the first append.
        QVERIFY(!QFileInfo::exists(j.folder()));
    }

    // A folder that cannot be made (a file stands in its way, which stops
    // root too) or a journal that is not a file: one line, no exception.
    void unwritable_data() {
        // The slash at the end tells unwritable what to make: "qx736/journal/" becomes a folder,
        // "state" a file with one byte.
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
        // Any problem will do here; which kind is reported for which obstacle is checked in
        // notTurnedAgainstItsUser.
        QVERIFY(j.append(entryOf("transfer 1 1 2")));
        const Knowledge k = j.knowledge(Dev);
        QCOMPARE(k.state, State::Unknown);
        // The counterpart of missingJournalKnowsNothing: a journal that is absent raises no doubt,
        // one that is there but cannot be used does.
        QCOMPARE(k.answer(), journal::Answer::NotKnown);
    }

    // A journal that could be turned against its user is not used: no link
    // is followed, no mode changed, nothing waited on; what it would have
    // vouched for is not known. `setUp` builds it in `base`, and names
    // what must stay untouched.
    void notTurnedAgainstItsUser_data() {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<int>("what");  // Problem::What
        QTest::newRow("the folder a link to a private one")
            << "folder-link" << int(journal::Problem::What::FolderNotPrivate);
        QTest::newRow("the folder open to others")
            << "folder-0755" << int(journal::Problem::What::FolderNotPrivate);
        QTest::newRow("the folder another user's")
            << "folder-nobody" << int(journal::Problem::What::FolderNotPrivate);
        QTest::newRow("the journal a link to a victim's file")
            << "file-link" << int(journal::Problem::What::NotAFile);
        QTest::newRow("the lock a link to a victim's file")
            << "lock-link" << int(journal::Problem::What::NotAFile);
        QTest::newRow("the journal a FIFO") << "file-fifo" << int(journal::Problem::What::NotAFile);
        QTest::newRow("the journal a folder")
            << "file-folder" << int(journal::Problem::What::NotAFile);
    }
    void notTurnedAgainstItsUser() {
        QFETCH(QString, setUp);
        QFETCH(int, what);
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("qx736"));
        const QString victim = base.filePath(QStringLiteral("victim"));
        // 18 bytes with the line end; the size is compared at the end, so an entry written through
        // a link would show.
        QVERIFY(writeFile(victim, "the victim's data\n"));
        const QString elsewhere = base.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(elsewhere));
        // Owner everything, others read and enter: mode 0705. A change of mode made through a link
        // would be seen against this value.
        QVERIFY(QFile::setPermissions(
            elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadOther | QFileDevice::ExeOther));
        // The permissions are set explicitly because mkdir leaves them to the umask. With the
        // folder itself in order, what a row puts inside it or changes about it is the only thing
        // to object to.
        const auto privateFolder = [&] {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(QFile::setPermissions(
                folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        };
        if (setUp == QLatin1String("folder-link")) {
            // The target is made private first, so that the link itself is the only reason left to
            // refuse the folder.
            QVERIFY(QFile::setPermissions(elsewhere, QFileDevice::ReadOwner |
                                                         QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner));
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (setUp == QLatin1String("folder-0755")) {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(QFile::setPermissions(
                folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadOther | QFileDevice::ExeOther));
        } else if (setUp == QLatin1String("folder-nobody")) {
            if (::geteuid() != 0) {
                QSKIP("needs root to give the folder to another user");
            }
            privateFolder();
            // Only the owner changes; the mode stays at owner-only. A check of the mode alone
            // would let this folder pass.
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        } else {
            privateFolder();
            // The rest of the rows put something in place of a file inside a good folder:
            // lock-link in place of the lock, the others in place of the journal.
            const QString name =
                folder + (setUp == QLatin1String("lock-link") ? "/journal.lock" : "/journal");
            if (setUp == QLatin1String("file-fifo")) {
                // Opening a FIFO normally waits until somebody opens its other end, and here
                // nobody does. The time limit below catches such a wait.
                QVERIFY(::mkfifo(QFile::encodeName(name).constData(), 0600) == 0);
            } else if (setUp == QLatin1String("file-folder")) {
                QVERIFY(QDir().mkdir(name));
            } else {
                QVERIFY(QFile::link(victim, name));
            }
        }
        // lstat looks at a link itself and not at its target, so in the folder-link row the mode
        // of folder is the link's own, while elsewhere is compared separately.
        const auto modeOf = [](const QString& path) {
            struct stat st {};
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                          : -1;
        };
        // Taken after the set-up and before the Journal exists, so any difference at the end is
        // the Journal's doing.
        const int elsewhereMode = modeOf(elsewhere);
        const int folderMode = modeOf(folder);

        const Journal j(folder);
        QElapsedTimer clock;
        clock.start();
        const journal::Problem appended = j.append(entryOf("transfer 100 1 100"));
        journal::Problem problem;
        const Knowledge k = j.knowledge(Dev, &problem);
        // Nothing waited on a FIFO or a lock.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(int(appended.what), what);
        // The lock is not needed to read: then the entry it kept out is
        // what is in doubt.
        if (setUp != QLatin1String("lock-link")) {
            // Reading reports the same obstacle as writing, except with the lock replaced: the
            // journal can then be read, and only the append has failed for the reason in the
            // table.
            QCOMPARE(int(problem.what), what);
        }
        QCOMPARE(k.answer(), Answer::NotKnown);
        QCOMPARE(k.state, State::Unknown);
        QVERIFY(!j.readoutWithContent(QByteArray(64, 'a'), 1));
        // Nothing reached through a link, no mode changed.
        QCOMPARE(QFile(victim).size(), qint64(18));
        // Hidden files are listed too, so that a lock, journal or temporary file made through the
        // folder link would be found whatever its name.
        QCOMPARE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList());
        QCOMPARE(modeOf(elsewhere), elsewhereMode);
        QCOMPARE(modeOf(folder), folderMode);
    }

    // Another user cannot write the journal of root, and is told on one
    // line; a journal made by this user is closed to others.
    void folderOfAnotherUser() {
        if (::geteuid() != 0) {
            QSKIP("needs root to run the appender as another user");
        }
        QTemporaryDir dir;
        // The other user must be able to pass through the temporary folder, which QTemporaryDir
        // makes for its owner only. Otherwise the refusal would come from here and not from the
        // journal's own folder.
        QVERIFY(QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QString folder = dir.filePath(QStringLiteral("qx736"));
        const Journal j(folder);
        QVERIFY(!j.append(entryOf("transfer 100 1 100")));
        QProcess p;
        // setpriv starts the appender with another user and group and without root's further
        // groups, which could otherwise still give it access.
        p.start(QStringLiteral("setpriv"),
                QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                            QStringLiteral(QX_JOURNAL_APPENDER), folder, Dev, "3"});
        QVERIFY(p.waitForFinished(30000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitCode(), 1);
        // Exactly one line end and the folder's path at the front: one message in all, although
        // three entries were asked for.
        QVERIFY2(err.count('\n') == 1 && err.startsWith(QFile::encodeName(folder)),
                 err.constData());
        // Root's own entry is still the last word on this device; entries from the appender would
        // have replaced the count of 100.
        QCOMPARE(j.knowledge(Dev).count.value_or(-1), 100);
    }

    // A lock held by a stuck program is waited for a bounded time, a stop
    // signal ends the wait at once, and the entry missed leaves the logger
    // in doubt after the lock is free again, until a transfer.
    void heldLock_data() {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("held past the wait") << false;
        QTest::newRow("a stop signal meanwhile") << true;
    }
    void heldLock() {
        QFETCH(bool, stopped);
        QTemporaryDir dir;
        const Journal j(dir.path() + QStringLiteral("/qx736"));
        // Also makes the folder and the lock file, which the open below expects to find, as it
        // passes no O_CREAT.
        QVERIFY(!j.append(entryOf("transfer 100 1 100")));
        {
            const int holder = ::open(QFile::encodeName(j.folder() + "/journal.lock").constData(),
                                      O_RDWR | O_CLOEXEC);
            QVERIFY(holder >= 0);
            // flock belongs to the open file, not to the process, so this second descriptor blocks
            // the Journal although both live in one program. LOCK_NB keeps the test itself from
            // hanging.
            QVERIFY(::flock(holder, LOCK_EX | LOCK_NB) == 0);
            // The plus turns the lambda into a plain function pointer, which gives both branches
            // of the conditional one type. The check is set for the whole process, hence its reset
            // straight after the append.
            journal::setStopCheck(stopped ? +[] { return true; } : nullptr);
            QElapsedTimer clock;
            clock.start();
            const journal::Problem p = j.append(entryOf("start@2"));
            const qint64 waited = clock.elapsed();
            journal::setStopCheck(nullptr);
            ::close(holder);
            QCOMPARE(p.what,
                     stopped ? journal::Problem::What::Stopped : journal::Problem::What::Locked);
            // With a stop signal the append must be back in under 200 ms. Without one it must have
            // really waited, at least 1900 ms, but not beyond 5000 ms.
            QVERIFY2(stopped ? waited < 200 : (waited >= 1900 && waited < 5000),
                     qPrintable(QString::number(waited)));
        }
        // The start is not in the journal, and it does not pretend to know.
        const Knowledge k = j.knowledge(Dev);
        QCOMPARE(k.answer(), Answer::NotKnown);
        // The file on its own would say Configured, since the start is not in it. The doubt says
        // why that is not believed: an entry was missed.
        QCOMPARE(k.doubt, journal::Doubt::Missed);
        QCOMPARE(journal::stateName(k.state), QStringLiteral("unknown"));
        // Another logger's state is not in doubt.
        QVERIFY(!j.append(entryOf("!transfer 5 1 2")));
        // This append works and comes after the missed start, yet it clears nothing for Dev: the
        // doubt is kept for each device separately.
        QCOMPARE(j.knowledge(Other).answer(), Answer::NothingToLose);
        QCOMPARE(j.knowledge(Dev).answer(), Answer::NotKnown);
        // A new transfer says again what the logger holds.
        QVERIFY(!j.append(entryOf("transfer@3 10 1 100")));
        // The transfer replaces what the logger held, so whatever the missed start did no longer
        // matters.
        QCOMPARE(j.knowledge(Dev).state, State::Configured);
        QCOMPARE(j.knowledge(Dev).answer(), Answer::NothingToLose);
    }

    // A journal on a file system that went read-only can take no entry,
    // nor the marker that would put the logger in doubt: a start missed
    // that way leaves the transfer before it as the last word. Whatever the
    // file says then, it cannot vouch that a transfer would lose nothing.
    void readOnlyFileSystem() {
        QTemporaryDir dir;
        const QByteArray base = QFile::encodeName(dir.filePath(QStringLiteral("state")));
        // Private from the beginning, as is the root of the file system mounted over it, so that
        // ownership and mode give no cause for refusal.
        QVERIFY(::mkdir(base.constData(), 0700) == 0);
        if (::mount("tmpfs", base.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            QSKIP("needs a tmpfs of its own (root, allowed to mount)");
        }
        // Unmounts on every way out, a failed check included. It is declared after dir and so
        // destroyed before it, which lets QTemporaryDir remove a folder that is no longer a mount
        // point. MNT_DETACH works even while something in it is still open.
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{base};
        const Journal j(QFile::decodeName(base) + QStringLiteral("/qx736"));
        QVERIFY(!j.append(entryOf("transfer 100 1 100")));
        // The same mount is switched to read-only with the transfer already in it, so reading goes
        // on working and only writing fails.
        QVERIFY(::mount("tmpfs", base.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                        "size=64k,mode=0700") == 0);
        QVERIFY(j.append(entryOf("start@1")));
        journal::Problem problem;
        const Knowledge k = j.knowledge(Dev, &problem);
        QCOMPARE(k.answer(), Answer::NotKnown);
        QCOMPARE(journal::stateName(k.state), QStringLiteral("unknown"));
        // Reading itself succeeds; the problem reported is that nothing could be written, which is
        // what makes the file's last word unreliable.
        QCOMPARE(problem.what, journal::Problem::What::NotWritten);
        // What read-outs wrote is still read: verify and the viewer need no entry.
        QCOMPARE(j.read().entries.size(), 1);
    }

    // Every entry whole or absent: a line cut short before (a program that
    // died, a disk that was full) stays one damaged line and does not
    // swallow the next; an entry the file cannot take whole is taken back.
    void wholeOrAbsent() {
        QTemporaryDir dir;
        const Journal j(dir.path() + QStringLiteral("/qx736"));
        QVERIFY(!j.append(entryOf("!transfer 5 1 2")));
        QFile f(j.fileName());
        QVERIFY(f.open(QIODevice::Append));
        // No line end: the next append has to begin a new line itself, or its entry would be
        // joined to this rest and lost with it.
        f.write("{\"event\":\"start\",\"dev");
        f.close();
        QVERIFY(!j.append(entryOf("transfer@2 100 1 100")));
        Journal::Contents c = j.read();
        QCOMPARE(c.damaged, 1);
        // The other device's transfer, the cut line as a damaged entry, and the new transfer,
        // which came through whole.
        QCOMPARE(c.entries.size(), 3);
        // The transfer follows the damaged line, so that line no longer matters to this device.
        QCOMPARE(j.knowledge(Dev).state, State::Configured);

        // No room for more than a few bytes: as a full disk does, the file
        // takes part of the line and then nothing.
        const qint64 before = QFileInfo(j.fileName()).size();
        rlimit old{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without special rights.
        rlimit small = old;
        // Room for ten more bytes, less than any entry needs: a write can put down the beginning
        // of the line before it fails.
        small.rlim_cur = rlim_t(before + 10);
        // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, which the
        // append can then report.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        const journal::Problem p = j.append(entryOf("start@3"));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        QCOMPARE(p.what, journal::Problem::What::NotWritten);
        QCOMPARE(p.systemError, EFBIG);
        // Back to the length from before: the bytes that did fit have been cut off again, so this
        // failure leaves no second damaged line.
        QCOMPARE(QFileInfo(j.fileName()).size(), before);
        c = j.read();
        QCOMPARE(c.damaged, 1);
        QCOMPARE(c.entries.size(), 3);
        // The start may have gone out: not known, rather than "configured".
        QCOMPARE(j.knowledge(Dev).answer(), Answer::NotKnown);
        QVERIFY(!j.append(entryOf("start@4")));
        // A later start does not settle the doubt about the missed one. The read-out below does,
        // because it tells what the logger held and that it is now in a file.
        QCOMPARE(j.knowledge(Dev).answer(), Answer::NotKnown);
        QVERIFY(!j.append(entryOf("readout@5 100 1 100 /d.txt")));
        QCOMPARE(j.knowledge(Dev).answer(), Answer::NothingToLose);
    }

    // The file is rewritten small, and keeps what each device's state
    // needs however many start and stop cycles came since its transfer.
    void boundedSize_data() {
        QTest::addColumn<QString>("history");  // of Dev, before the other device's traffic
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("file");
        // One transfer followed by start@2; stop@3 up to start@200; stop@201, which makes 201
        // entries. Only the transfer and the last pair decide the state.
        QString cycles = QStringLiteral("transfer 100 1 100");
        for (int i = 1; i <= 100; ++i) {
            cycles += QStringLiteral("; start@%1; stop@%2").arg(2 * i).arg(2 * i + 1);
        }
        QTest::newRow("100 start/stop cycles after a transfer")
            << cycles << State::Complete << 100 << "";
        // The count stays the transfer's 100, although the read-outs report 0, 7 and 1; the file
        // is the latest read-out's. The stop at second 305 comes after that read-out and leaves
        // the state at Read.
        QTest::newRow("read-outs before and after the last start")
            << cycles +
                   "; readout@300 0 1 100 /a.txt; readout@301 7 1 100 /b.txt; start@302; "
                   "stop@303; readout@304 1 1 100 /c.txt; stop@305"
            << State::Read << 100 << "/c.txt";
        // The doubt wipes out the 100. The first read-out after it supplies 7, and the second
        // changes the file but not the count. A rewrite that kept only the last read-out would
        // give 9.
        QTest::newRow("the first read-out after a doubt sets the values")
            << cycles + "; unknown@300; readout@301 7 1 100 /a.txt; readout@302 9 1 100 /b.txt"
            << State::Read << 7 << "/b.txt";
    }
    void boundedSize() {
        QFETCH(QString, history);
        QFETCH(State, state);
        QFETCH(int, count);
        QFETCH(QString, file);
        QTemporaryDir dir;
        Journal j(dir.path());
        // 6000 is the size in bytes that the loop below holds the file to, small enough that these
        // histories force rewrites.
        j.setLimits(6000, 3);
        const QList<Entry> mine = entriesOf(history);
        // The state worked out in memory from the full history is the measure: the shortened file
        // must lead to the same start and end. Second 1000 lies after everything in the scripts.
        const Knowledge expected = journal::knowledgeFrom(mine, Dev, T0.addSecs(1000));
        QCOMPARE(journal::stateName(expected.state), journal::stateName(state));
        for (const Entry& e : mine) {
            QVERIFY(!j.append(e));
        }
        for (int i = 0; i < 200; ++i) {
            // The same number serves as time and as count, so the last transfer, i = 199, has
            // count 1199. This traffic keeps forcing rewrites long after Dev has fallen silent.
            QVERIFY(!j.append(entryOf(QStringLiteral("!transfer@%1 %1 1 2").arg(1000 + i))));
            QVERIFY(QFileInfo(j.fileName()).size() <= 6000);
        }
        const Journal::Contents c = j.read();
        QCOMPARE(c.damaged, 0);
        // Uses the same fixed time as `expected`, which j.knowledge gives no way to pass, so that
        // both sides are worked out for one moment.
        const Knowledge k = journal::knowledgeFrom(c.entries, Dev, T0.addSecs(1000));
        QCOMPARE(journal::stateName(k.state), journal::stateName(state));
        QCOMPARE(k.count.value_or(-1), count);
        QCOMPARE(k.file, file);
        QCOMPARE(k.started, expected.started);
        QCOMPARE(k.ends, expected.ends);
        QCOMPARE(j.knowledge(Other).count.value_or(-1), 1199);
        // A finished rewrite must not leave its temporary file behind.
        QVERIFY(!QFileInfo::exists(j.folder() + QStringLiteral("/journal.new")));
    }

    // Many loggers read out often fill the rewrite's room with read-outs no
    // state needs; those of the longest idle go first, and the idle logger
    // whose recording was never read out keeps it.
    void rewriteKeepsStatesBeforeReadouts() {
        // The oldest entries of all, and the only ones of Dev. A cut that simply dropped the
        // oldest lines would lose exactly the unread recording.
        QList<Entry> entries = entriesOf(QStringLiteral("transfer 100 1 100; start@1"));
        for (int r = 0; r < 10; ++r) {
            for (int d = 0; d < 10; ++d) {
                // Ten rounds over ten devices, dated from second 100 to 199: the device changes
                // fastest, so each has its last read-out in round 9.
                Entry e = entryOf(QStringLiteral("readout@%1 100 1,2 100 /lab/versuch-%2-%3.txt")
                                      .arg(100 + r * 10 + d)
                                      .arg(r)
                                      .arg(d));
                e.device = QStringLiteral("/dev/ttyUSB%1").arg(d);
                entries << e;
            }
        }
        const qint64 maxBytes = 4000;
        // Tested as a pure function on a list, without a file. The limit in bytes counts the
        // encoded lines, which the loop below adds up in the same way.
        const QList<Entry> kept = Journal::compacted(entries, 32, maxBytes);
        qint64 size = 0;
        for (const Entry& e : kept) {
            size += Journal::encode(e).size();
        }
        QVERIFY2(size <= maxBytes, qPrintable(QString::number(size)));
        const QDateTime now = T0.addSecs(1000);
        QCOMPARE(journal::knowledgeFrom(kept, Dev, now).answer(), Answer::Unread);
        for (int d = 0; d < 10; ++d) {
            const Knowledge k =
                journal::knowledgeFrom(kept, QStringLiteral("/dev/ttyUSB%1").arg(d), now);
            QCOMPARE(journal::stateName(k.state), QStringLiteral("read"));
            // Of the ten read-outs of a device the one from round 9 must survive, since it names
            // the file its state refers to.
            QCOMPARE(k.file, QStringLiteral("/lab/versuch-9-%1.txt").arg(d));
        }
    }

    // A journal grown large (by an older program, or many loggers) is
    // rewritten once, quickly, and twenty transfers started at once all
    // arrive.
    void largeJournalAndManyWriters() {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/qx736");
        {
            const Journal j(folder);
            QVERIFY(!j.append(entryOf("transfer 100 1 100")));
            QByteArray big;
            // Ten MiB spread over 5000 device names, all written after Dev's transfer. Even one
            // line for each of them would be a lot to keep, so the rewrite has to choose.
            for (int i = 0; big.size() < 10 * 1024 * 1024; ++i) {
                Entry e = entryOf(QStringLiteral("transfer %1 1 100").arg(i));
                e.device = QStringLiteral("/dev/serial/by-id/usb-%1").arg(i % 5000);
                // The encoded entries are joined with nothing between them, because encode ends
                // its line itself.
                big += Journal::encode(e);
            }
            QFile f(j.fileName());
            QVERIFY(f.open(QIODevice::Append));
            QCOMPARE(f.write(big), big.size());
            f.close();
            // This one append meets the oversized file and must shrink it as well as add its own
            // entry.
            QVERIFY(!j.append(entryOf("start@2")));
        }
        QVERIFY(QFileInfo(folder + "/journal").size() <= 256 * 1024);
        QList<QProcess*> running;
        for (int i = 0; i < 20; ++i) {
            auto* p = new QProcess(this);
            // The appender gets the folder, a device and the number of entries to write. All
            // twenty are started before any is waited for, so that they compete for the lock.
            p->start(QStringLiteral(QX_JOURNAL_APPENDER),
                     {folder, QStringLiteral("/dev/w%1").arg(i), QStringLiteral("1")});
            running << p;
        }
        for (QProcess* p : running) {
            QVERIFY(p->waitForFinished(60000));
            // The error output is compared first, so that a failure shows the program's own
            // message and not just its exit code.
            QCOMPARE(p->readAllStandardError(), QByteArray());
            QCOMPARE(p->exitCode(), 0);
        }
        const Journal j(folder);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(j.knowledge(QStringLiteral("/dev/w%1").arg(i)).state, State::Configured);
        }
        // Dev's transfer was the very first line and its start came after the ten MiB. Both had to
        // survive for the recording to count as unread with 100 measurements.
        QVERIFY(j.knowledge(Dev).holdsUnread());
        QCOMPARE(j.knowledge(Dev).count.value_or(-1), 100);
    }

    // Two programs at once: every entry arrives whole.
    void concurrentAppenders() {
        QTemporaryDir dir;
        Journal j(dir.path());
        // Enough entries for the two programs to overlap many times, while the file stays small
        // enough that none of them is cut away; the total of 600 below depends on that.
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
        // The appender counts its transfers from 0, so after 300 of them the last known count is
        // 299. A lower one would mean that the last entry was lost or overtaken.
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
            // Passes the small limit to the appenders, which then have to rewrite the file again
            // and again while the other one is writing.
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
        // The number of entries cannot be checked here, since rewrites drop old ones. What must
        // hold is that the last transfer of each device, count 199, is still there.
        QCOMPARE(j.knowledge(QStringLiteral("/dev/a")).count.value_or(-1), each - 1);
        QCOMPARE(j.knowledge(QStringLiteral("/dev/b")).count.value_or(-1), each - 1);
        // Twice the limit given to the appenders: a loose bound that still fails if the file just
        // kept growing, as 400 entries would take far more.
        QVERIFY(QFileInfo(j.fileName()).size() < 6000);
    }

    void deviceKeys() {
        QTemporaryDir dir;
        // Builds a small device tree of its own and passes its by-id folder to deviceKey, so the
        // result does not depend on what is plugged into the machine. Plain files serve as the
        // nodes.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("by-id")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dev")));
        const QString node = dir.filePath(QStringLiteral("dev/ttyUSB0"));
        const QString lone = dir.filePath(QStringLiteral("dev/ttyS1"));
        QVERIFY(writeFile(node, ""));
        QVERIFY(writeFile(lone, ""));
        const QString byId = dir.filePath(QStringLiteral("by-id"));
        const QString stable = byId + QStringLiteral("/usb-Maker_Adapter_A9X3-if00-port0");
        // QFile::link takes the target first: the stable name is the link and points to the node,
        // as the names under /dev/serial/by-id do.
        QVERIFY(QFile::link(node, stable));
        const QString alias = dir.filePath(QStringLiteral("logger"));
        QVERIFY(QFile::link(node, alias));

        // Every name of the adapter is one key: its stable name.
        QCOMPARE(journal::deviceKey(node, byId), stable);
        // The alias and the stable name are two links side by side to one node; the key is found
        // through the node they share.
        QCOMPARE(journal::deviceKey(alias, byId), stable);
        QCOMPARE(journal::deviceKey(stable, byId), stable);
        // Without a stable name, the node itself.
        QCOMPARE(journal::deviceKey(lone, byId), QFileInfo(lone).canonicalFilePath());
        // Windows' name of a port is the same wherever a program starts.
        QCOMPARE(journal::deviceKey(QStringLiteral("com12"), byId), QStringLiteral("COM12"));
        // A name that leads nowhere stays as named.
        QCOMPARE(journal::deviceKey(dir.filePath(QStringLiteral("dev/../dev/none")), byId),
                 QDir::cleanPath(dir.filePath(QStringLiteral("dev/none"))));
    }

    void folderFromEnvironment_data() {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("folder");
        QTest::newRow("set") << QByteArray("/srv/state") << "/srv/state/qx736";
        // An empty array stands for a variable that is not set at all; the test then removes it
        // from the environment.
        QTest::newRow("unset") << QByteArray() << QDir::homePath() + "/.local/state/qx736";
        QTest::newRow("relative is ignored")
            << QByteArray("state") << QDir::homePath() + "/.local/state/qx736";
    }
    void folderFromEnvironment() {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, folder);
        const QByteArray before = qgetenv("XDG_STATE_HOME");
        stateHome.isEmpty() ? qunsetenv("XDG_STATE_HOME") : qputenv("XDG_STATE_HOME", stateHome);
        // Taken while the variable has the row's value. The comparison waits until after the next
        // line, because a failing QCOMPARE returns at once and would leave that value to the tests
        // that follow.
        const QString got = journal::defaultFolder();
        qputenv("XDG_STATE_HOME", before);
        QCOMPARE(got, folder);
    }
};

// A main without a display: QCoreApplication is enough for the QProcess calls. The include after
// it is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestJournal)
#include "test_journal.moc"
