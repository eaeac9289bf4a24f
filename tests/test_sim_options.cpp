// qx736-sim's command lines, parsed in-process: what each one sets, and the
// exit status and words a bad one gets.

#include "sim_options.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

#include <vector>

namespace {

// Copies the arguments behind a program name, as a shell would pass them. The vector of byte
// arrays is filled completely before any pointer into it is taken, so no later growth can disturb
// argv. Both vectors end with this call, so the outcome is read by the tests only after the
// argument buffers are gone.
qxsim::ParseOutcome parse(const QStringList& arguments) {
    std::vector<QByteArray> storage{QByteArray("qx736-sim")};
    for (const QString& a : arguments) {
        storage.push_back(a.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& s : storage) {
        // The non-const data() gives writable characters, as the argv of a real main has; a const
        // pointer would not fit char*.
        argv.push_back(s.data());
    }
    // The closing null is in argv but not in the count: for "--seed 42" the count is 3 and argv
    // has 4 entries.
    argv.push_back(nullptr);
    return qxsim::parseOptions(static_cast<int>(storage.size()), argv.data());
}

// The options in one line, so a row can say what it expects at a glance.
QString describe(const qxsim::Options& o) {
    QStringList parts{QStringLiteral("seed=%1").arg(o.seed)};
    if (o.fast) {
        parts << QStringLiteral("fast");
    }
    if (!o.wireTiming) {
        parts << QStringLiteral("untimed");
    }
    if (!o.dumpPath.empty()) {
        parts << QStringLiteral("dump=") + QString::fromStdString(o.dumpPath);
    }
    if (!o.linkPath.empty()) {
        parts << QStringLiteral("link=") + QString::fromStdString(o.linkPath);
    }
    // This and the next four are tested for being set, not for being nonzero, so a given 0 still
    // shows, as in "hangup=0".
    if (o.silentAfter) {
        parts << QStringLiteral("silent=%1").arg(*o.silentAfter);
    }
    if (o.hangupAfter) {
        parts << QStringLiteral("hangup=%1").arg(*o.hangupAfter);
    }
    if (o.replugAfter) {
        parts << QStringLiteral("replug=%1").arg(*o.replugAfter);
    }
    if (o.strayByteAt) {
        parts << QStringLiteral("stray=%1").arg(*o.strayByteAt);
    }
    if (o.doubleAnswerAt) {
        parts << QStringLiteral("double=%1").arg(*o.doubleAnswerAt);
    }
    // Here and for the delay 0 means none, so "--trailing-bytes 0" and leaving the option out read
    // the same.
    if (o.trailingBytes != 0) {
        parts << QStringLiteral("trailing=%1").arg(o.trailingBytes);
    }
    if (o.answerDelayMs != 0) {
        parts << QStringLiteral("delay=%1").arg(o.answerDelayMs);
    }
    return parts.join(' ');
}

// Stands in for an unset exit status in the comparisons, so it has to differ from the statuses the
// rows expect, 0 and 2.
constexpr int Serve = -1;  // no exit status: the simulator goes on to serve

// The last line of every expected error text. Its newline counts, since the texts are compared
// whole.
const QString TryHelp = QStringLiteral("Hilfe: qx736-sim --help\n");

}  // namespace

// Qt Test runs the private slots and calls the slot with the suffix _data first, then the test
// once for each row. QFETCH finds a column by its name and type, so both must change together in
// the two slots.
class TestSimOptions : public QObject {
    Q_OBJECT

  private slots:
    void goodCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("options");

        QTest::newRow("none") << QStringList{} << "seed=736";
        QTest::newRow("every option")
            << QStringList{"--seed",         "42", "--fast",         "--no-wire-timing",
                           "--dump",         "d",  "--link",         "l",
                           "--silent-after", "3",  "--hangup-after", "0",
                           "--replug-after", "250"}
            << "seed=42 fast untimed dump=d link=l silent=3 hangup=0 replug=250";
        // The option is given twice, so the line shows only the later value, but the 0 must be
        // accepted too or there would be an exit status. 86400000 is 24 * 60 * 60 * 1000, the
        // largest time taken.
        QTest::newRow("replug at once, and after a day")
            << QStringList{"--hangup-after", "0", "--replug-after", "0", "--replug-after=86400000"}
            << "seed=736 hangup=0 replug=86400000";
        // The rule that a replug needs a hangup can only be judged once all the options are read:
        // here the hangup comes second.
        QTest::newRow("replug before its hangup")
            << QStringList{"--replug-after", "5", "--hangup-after", "7"}
            << "seed=736 hangup=7 replug=5";
        // 2^32 - 1, the last seed that fits; one more is refused among the bad command lines.
        QTest::newRow("largest seed, = form")
            << QStringList{"--seed=4294967295"} << "seed=4294967295";
        QTest::newRow("abbreviated option") << QStringList{"--no-wire"} << "seed=736 untimed";
        // 2^64 - 1, so the count needs a full unsigned 64-bit type on its whole way into the line.
        QTest::newRow("largest byte count") << QStringList{"--hangup-after", "18446744073709551615"}
                                            << "seed=736 hangup=18446744073709551615";
        QTest::newRow("line faults") << QStringList{"--stray-byte-at", "101",
                                                    "--double-answer-at=2", "--trailing-bytes", "3"}
                                     << "seed=736 stray=101 double=2 trailing=3";
        QTest::newRow("the first answer, the most trailing bytes")
            << QStringList{"--stray-byte-at",  "1",   "--double-answer-at", "1",
                           "--trailing-bytes", "4096"}
            << "seed=736 stray=1 double=1 trailing=4096";
        QTest::newRow("largest answer number")
            << QStringList{"--stray-byte-at", "18446744073709551615"}
            << "seed=736 stray=18446744073709551615";
        QTest::newRow("no trailing bytes") << QStringList{"--trailing-bytes", "0"} << "seed=736";
        QTest::newRow("a slow logger with a stray byte")
            << QStringList{"--answer-delay", "40", "--stray-byte-at", "12"}
            << "seed=736 stray=12 delay=40";
        QTest::newRow("the longest answer delay, and none")
            << QStringList{"--answer-delay=3000"} << "seed=736 delay=3000";
        QTest::newRow("answer delay 0: at once")
            << QStringList{"--answer-delay", "0"} << "seed=736";
        QTest::newRow("the later of two wins")
            << QStringList{"--seed", "1", "--seed", "2"} << "seed=2";
    }
    void goodCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, options);
        const qxsim::ParseOutcome outcome = parse(arguments);
        // Compared first, because a failed QCOMPARE leaves the test: a refused command line is
        // reported as such and not as odd options.
        QCOMPARE(outcome.exitStatus.value_or(Serve), Serve);
        QCOMPARE(describe(outcome.options), options);
        QCOMPARE(QString::fromStdString(outcome.standardOutput), QString());
        QCOMPARE(QString::fromStdString(outcome.standardError), QString());
    }

    // --help prints the usage and leaves with 0, unless a bad option came first.
    void help_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("alone") << QStringList{"--help"} << 0;
        QTest::newRow("-h") << QStringList{"-h"} << 0;
        QTest::newRow("after good options") << QStringList{"--fast", "--help"} << 0;
        // Parsing stops at --help, so the stray argument behind it is never complained about. In
        // the last row the bad seed comes first and wins for the same reason.
        QTest::newRow("before a stray argument") << QStringList{"--help", "x"} << 0;
        QTest::newRow("after a bad seed") << QStringList{"--seed", "x", "--help"} << 2;
    }
    void help() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        const qxsim::ParseOutcome outcome = parse(arguments);
        QCOMPARE(outcome.exitStatus.value_or(Serve), status);
        QCOMPARE(QString::fromStdString(outcome.standardOutput),
                 status == 0 ? QString::fromUtf8(qxsim::kUsage) : QString());
    }

    // Bad usage leaves with 2 and nothing on standard output: what is wrong,
    // worded as the other programs word it, and where the help is.
    void badCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");

        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << "qx736-sim: Unbekannte Option „--bogus“.\n" + TryHelp;
        // The message names the option without its "=1".
        QTest::newRow("unknown option with a value")
            << QStringList{"--bogus=1"} << "qx736-sim: Unbekannte Option „--bogus“.\n" + TryHelp;
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << "qx736-sim: Unbekannte Option „-x“.\n" + TryHelp;
        QTest::newRow("missing value")
            << QStringList{"--hangup-after"}
            << "qx736-sim: Nach „--hangup-after“ fehlt der Wert.\n" + TryHelp;
        QTest::newRow("a value for an option that takes none")
            << QStringList{"--fast=1"}
            << "qx736-sim: Nach „--fast“ ist kein Wert erlaubt.\n" + TryHelp;
        QTest::newRow("seed not a number")
            << QStringList{"--seed", "x"} << "qx736-sim: Ungültiger Startwert „x“.\n" + TryHelp;
        // 2^32, which would wrap to seed 0 if it were cut to 32 bits instead of refused.
        QTest::newRow("seed out of range")
            << QStringList{"--seed", "4294967296"}
            << "qx736-sim: Ungültiger Startwert „4294967296“.\n" + TryHelp;
        QTest::newRow("seed with a sign")
            << QStringList{"--seed", "+5"} << "qx736-sim: Ungültiger Startwert „+5“.\n" + TryHelp;
        QTest::newRow("seed with trailing letters")
            << QStringList{"--seed", "5x"} << "qx736-sim: Ungültiger Startwert „5x“.\n" + TryHelp;
        // An empty value is still a value: it gets the words for a bad seed, not those for a
        // missing value.
        QTest::newRow("empty seed")
            << QStringList{"--seed="} << "qx736-sim: Ungültiger Startwert „“.\n" + TryHelp;
        // C's strtoull takes a minus sign and would turn -1 into 2^64 - 1, a count that is
        // otherwise allowed, so the sign itself has to be refused.
        QTest::newRow("negative byte count")
            << QStringList{"--silent-after", "-1"}
            << "qx736-sim: Ungültige Zahl von Bytes „-1“.\n" + TryHelp;
        QTest::newRow("byte count too large")
            << QStringList{"--silent-after", "18446744073709551616"}
            << "qx736-sim: Ungültige Zahl von Bytes „18446744073709551616“.\n" + TryHelp;
        QTest::newRow("replug time with a unit")
            << QStringList{"--replug-after", "5s"} << "qx736-sim: Ungültige Zeit „5s“.\n" + TryHelp;
        QTest::newRow("replug time over a day")
            << QStringList{"--replug-after", "86400001"}
            << "qx736-sim: Ungültige Zeit „86400001“.\n" + TryHelp;
        const QString replugAlone = "qx736-sim: --replug-after braucht --hangup-after.\n" + TryHelp;
        // Even a replug time of 0 needs the hangup: what counts is that the option was given, not
        // its value.
        QTest::newRow("replug without a hangup")
            << QStringList{"--replug-after", "0"} << replugAlone;
        QTest::newRow("replug with other options but no hangup")
            << QStringList{"--silent-after", "3", "--link", "l", "--replug-after", "250"}
            << replugAlone;
        // Answers are counted from 1, so 0 names none and is refused, unlike the byte counts,
        // where 0 is a good value.
        const QString noAnswer0 = "qx736-sim: Ungültige Nummer einer Antwort „0“.\n" + TryHelp;
        QTest::newRow("stray byte at answer 0") << QStringList{"--stray-byte-at", "0"} << noAnswer0;
        QTest::newRow("double answer 0") << QStringList{"--double-answer-at", "0"} << noAnswer0;
        QTest::newRow("stray byte at a negative answer")
            << QStringList{"--stray-byte-at", "-3"}
            << "qx736-sim: Ungültige Nummer einer Antwort „-3“.\n" + TryHelp;
        QTest::newRow("double answer not a number")
            << QStringList{"--double-answer-at", "last"}
            << "qx736-sim: Ungültige Nummer einer Antwort „last“.\n" + TryHelp;
        QTest::newRow("trailing bytes past 4096")
            << QStringList{"--trailing-bytes", "4097"}
            << "qx736-sim: Ungültige Zahl von Bytes „4097“.\n" + TryHelp;
        QTest::newRow("answer delay past 3000") << QStringList{"--answer-delay", "3001"}
                                                << "qx736-sim: Ungültige Zeit „3001“.\n" + TryHelp;
        QTest::newRow("answer delay with a unit")
            << QStringList{"--answer-delay", "40ms"}
            << "qx736-sim: Ungültige Zeit „40ms“.\n" + TryHelp;
        QTest::newRow("negative answer delay")
            << QStringList{"--answer-delay", "-5"} << "qx736-sim: Ungültige Zeit „-5“.\n" + TryHelp;
        // A good option before it does not help: an argument that is no option is refused wherever
        // parsing reaches it.
        QTest::newRow("stray argument")
            << QStringList{"--fast", "/dev/ttyS0"}
            << "qx736-sim: Unerwartetes Argument „/dev/ttyS0“.\n" + TryHelp;
    }
    void badCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const qxsim::ParseOutcome outcome = parse(arguments);
        QCOMPARE(outcome.exitStatus.value_or(Serve), 2);
        QCOMPARE(QString::fromStdString(outcome.standardOutput), QString());
        QCOMPARE(QString::fromStdString(outcome.standardError), says);
    }
};

// Makes a main with a QCoreApplication, so the test needs no display. The moc file is included
// below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestSimOptions)
#include "test_sim_options.moc"
