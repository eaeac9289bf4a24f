/*
 * Feeds a simulated data logger the byte sequences of its serial protocol and checks what it
 * answers, on a made-up clock, so nothing here waits for real time. A `Session` owns one logger
 * and its clock: bytes go in through `send`, `configure` and `readOut`, and the answers come back
 * as one byte array, a header of 8 bytes followed by the samples, interleaved by channel. Expected
 * samples come from the logger itself: `record` makes a complete fast recording, and
 * `singleChannel` one with a single channel to compare an interleaved read-out with. Such
 * comparisons hold only between recordings made with the same seed.
 */
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QTest>

#include <array>
#include <chrono>

#include "logger.h"
#include "logger_bytes.h"

using qxsim::Logger;

namespace {

// Counts from the clock's zero point, so a test's times depend on nothing but the milliseconds it
// names.
Logger::TimePoint at(int ms) {
    return Logger::TimePoint{} + std::chrono::milliseconds(ms);
}

// Takes the header by value and returns the changed copy. The count goes in high byte first: 300
// becomes 0x01, 0x2C. This gives the header expected when fewer measurements were taken than
// configured.
QByteArray withCount(QByteArray header, int n) {
    header[0] = static_cast<char>(n >> 8);
    header[1] = static_cast<char>(n & 0xFF);
    return header;
}

// Drives the logger the way the console does, on a clock that advances by
// a fixed step per byte.
struct Session {
    // With `fast` a recording is complete by the time the next byte arrives; without it the
    // measurements follow the clock. The default seed is also that of `record`, so the samples of
    // both can be compared.
    explicit Session(bool fast = true, std::uint32_t seed = Logger::kDefaultSeed)
        : logger(seed, fast) {}

    // Each byte arrives at the current time and the clock advances afterwards, so `stepMs` is the
    // gap between neighbouring bytes and also passes once after the last. Bytes the logger doesn't
    // answer add nothing to the result.
    QByteArray send(const QByteArray& bytes, int stepMs = 1) {
        QByteArray answers;
        for (char c : bytes) {
            const auto reply = logger.receive(static_cast<std::uint8_t>(c), at(nowMs));
            if (reply.answer) {
                answers.append(static_cast<char>(*reply.answer));
            }
            // Looked at after the answer was appended, so the answer that ends a read-out is
            // included: a read-out of the header alone gives 8.
            if (reply.event == Logger::Event::ReadoutFinished) {
                ++finishedEvents;
                finishedAfter = answers.size();
            }
            nowMs += stepMs;
        }
        return answers;
    }

    // The eight configuration bytes follow the command 0x01 directly, at the default step of 1 ms.
    void configure(const QByteArray& configuration) { send(kPreamble + '\x01' + configuration); }

    // Sends `requests` next-byte requests, however many the logger answers.
    QByteArray readOut(int requests, int stepMs = 1) {
        // What the command itself is answered is dropped, and the counters are reset after it, so
        // they cover the requests alone.
        send(kPreamble + '\x02', stepMs);
        finishedEvents = 0;
        finishedAfter = -1;
        return send(QByteArray(requests, '\x01'), stepMs);
    }

    Logger logger;
    // Tests also add to this directly, to let time pass without sending a byte.
    int nowMs = 0;
    int finishedEvents = 0;
    // Number of answers received when the read-out finished, or -1 if it hasn't since the last
    // `readOut` began.
    qsizetype finishedAfter = -1;
};

// Requests beyond the expected end. Without them a logger that sends too many bytes would go
// unnoticed.
constexpr int kSurplusRequests = 5;

// Header, then one byte per channel and measurement, then the surplus: 5 measurements of 4
// channels need 8 + 20 + 5 = 33.
int requestsFor(int n, int k) {
    return 8 + n * k + kSurplusRequests;
}

// A complete fast recording, read out with some requests to spare.
QByteArray record(const QByteArray& configuration, int n, int k,
                  std::uint32_t seed = Logger::kDefaultSeed) {
    Session s(true, seed);
    s.configure(configuration);
    s.send("\x09");
    return s.readOut(requestsFor(n, k));
}

// Picks one channel out of the interleaved samples. `position` counts the recorded channels from
// 0, not the channel numbers: with K2 and K4 recorded, K4 is position 1 and its samples lie at 9,
// 11, 13 and so on.
QByteArray channelSamples(const QByteArray& readout, int k, int position) {
    QByteArray column;
    for (qsizetype i = 8 + position; i < readout.size(); i += k) {
        column.append(readout[i]);
    }
    return column;
}

// What one channel records on its own: no interleaving to get wrong.
QByteArray singleChannel(int channel, int n) {
    // A channel is selected by its own number in its own place, so channel 3 gives {0, 0, 3, 0};
    // `channel` must be 1 to 4.
    std::array<int, 4> channelBytes{0, 0, 0, 0};
    channelBytes[channel - 1] = channel;
    return channelSamples(record(block(n, channelBytes, 10), n, 1), 1, 0);
}

}  // namespace

// Every test builds its own sessions, so no logger state passes from one test or row to the next.
class TestSimLogger : public QObject {
    Q_OBJECT

  private slots:
    void readoutLayout_data();
    void readoutLayout();
    void signalsFollowSeedAndChannel();
    void resetEndsReadoutButKeepsRecording();
    void commandsAfterReadout_data();
    void commandsAfterReadout();
    void readoutDuringRealTimeRecording_data();
    void readoutDuringRealTimeRecording();
    void readoutWithoutSamples_data();
    void readoutWithoutSamples();
    void blockWithGaps_data();
    void blockWithGaps();
};

void TestSimLogger::readoutLayout_data() {
    QTest::addColumn<QByteArray>("configuration");
    QTest::addColumn<char>("startCommand");
    QTest::addColumn<QList<int>>("channels");

    const QByteArray all = block(5, {1, 2, 3, 4}, 96);
    QTest::newRow("all four, start") << all << '\x09' << QList<int>{1, 2, 3, 4};
    QTest::newRow("all four, program start") << all << '\x06' << QList<int>{1, 2, 3, 4};
    QTest::newRow("K1 only") << block(7, {1, 0, 0, 0}, 99) << '\x09' << QList<int>{1};
    QTest::newRow("K2 and K4") << block(6, {0, 2, 0, 4}, 98) << '\x09' << QList<int>{2, 4};
    QTest::newRow("count above 255") << block(300, {0, 0, 3, 0}, 9) << '\x09' << QList<int>{3};
    // Only the third byte equals its own place: 2 and 1 are valid numbers but in each other's
    // place, and the 3 in fourth place doesn't select K4.
    QTest::newRow("channel bytes of a neighbour do not select")
        << block(4, {2, 1, 3, 3}, 50) << '\x09' << QList<int>{3};
    QTest::newRow("other non-zero channel bytes do not select")
        << block(3, {1, 255, 4, 4}, 50) << '\x06' << QList<int>{1, 4};
}

void TestSimLogger::readoutLayout() {
    QFETCH(QByteArray, configuration);
    QFETCH(char, startCommand);
    QFETCH(QList<int>, channels);
    // The casts keep a byte above 127 from turning negative where `char` is signed, which would
    // spoil the count.
    const int n = (static_cast<std::uint8_t>(configuration[0]) << 8) |
                  static_cast<std::uint8_t>(configuration[1]);
    const auto k = static_cast<int>(channels.size());

    Session s;
    s.configure(configuration);
    s.send(QByteArray(1, startCommand));
    const QByteArray readout = s.readOut(requestsFor(n, k));

    QCOMPARE(readout.size(), 8 + n * k);
    // The header repeats the configuration unchanged because the recording is complete: the count
    // taken equals the count asked for.
    QCOMPARE(readout.left(8), configuration);
    for (int position = 0; position < k; ++position) {
        // The reference was recorded with interval field 10, the rows use others, so this also
        // checks that the samples don't depend on the interval.
        QCOMPARE(channelSamples(readout, k, position), singleChannel(channels[position], n));
    }

    // One event, raised with the last sample: the surplus requests must not raise another.
    QCOMPARE(s.finishedEvents, 1);
    QCOMPARE(s.finishedAfter, readout.size());

    // The dump is what an end-to-end test compares the console's file with.
    QByteArray dump;
    // One line per measurement, numbered from 1. With two channels the third line (m = 2) holds
    // the bytes at 12 and 13.
    for (int m = 0; m < n; ++m) {
        dump += QByteArray::number(m + 1);
        for (int position = 0; position < k; ++position) {
            dump +=
                ' ' + QByteArray::number(static_cast<std::uint8_t>(readout[8 + m * k + position]));
        }
        dump += '\n';
    }
    QCOMPARE(QByteArray::fromStdString(s.logger.dumpText()), dump);
}

void TestSimLogger::signalsFollowSeedAndChannel() {
    constexpr int n = 200;
    const QByteArray all = block(n, {1, 2, 3, 4}, 10);
    const QByteArray first = record(all, n, 4, 1);

    // Equal seeds must give equal bytes first; otherwise the differences checked below would prove
    // nothing about the seed.
    QCOMPARE(record(all, n, 4, 1), first);

    const QByteArray other = record(all, n, 4, 2);
    QList<QByteArray> channels;
    for (int position = 0; position < 4; ++position) {
        const QByteArray samples = channelSamples(first, 4, position);
        QVERIFY2(samples != channelSamples(other, 4, position),
                 qPrintable(QString("K%1 ignores the seed").arg(position + 1)));
        QSet<char> distinct(samples.begin(), samples.end());
        QVERIFY2(distinct.size() >= 20,
                 qPrintable(QString("K%1 is nearly constant").arg(position + 1)));
        for (const QByteArray& earlier : channels) {
            QVERIFY2(samples != earlier, "two channels carry the same signal");
        }
        channels.append(samples);
    }
}

void TestSimLogger::resetEndsReadoutButKeepsRecording() {
    constexpr int n = 4;
    const QByteArray configuration = block(n, {1, 2, 0, 0}, 20);
    const QByteArray full = record(configuration, n, 2);

    Session s;
    s.configure(configuration);
    s.send("\x09");
    // Eleven bytes are the header and three samples, so the read-out breaks off in the middle of
    // the second measurement.
    QCOMPARE(s.readOut(11), full.left(11));
    // Built by length, since a string literal holding just a zero byte would count as empty. The
    // reset is not answered.
    QCOMPARE(s.send(QByteArray(1, '\0')), QByteArray());
    // Starts again at the header rather than at the twelfth byte; the second full read-out shows
    // that reading doesn't use up the recording.
    QCOMPARE(s.readOut(requestsFor(n, 2)), full);
    QCOMPARE(s.readOut(requestsFor(n, 2)), full);
}

// The console ends a read-out by sending nothing; the next command it sends,
// alone as single commands are, still acts.
void TestSimLogger::commandsAfterReadout_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("newRecording");
    QTest::newRow("Starten") << QByteArray("\x09") << true;
    QTest::newRow("Programmstart") << QByteArray("\x06") << true;
    // The length is given because the text would otherwise end at its leading zero byte.
    QTest::newRow("Reset/Stop, then Starten") << QByteArray("\x00\x09", 2) << true;
    QTest::newRow("an unknown byte") << QByteArray("\x05") << false;
}

void TestSimLogger::commandsAfterReadout() {
    QFETCH(QByteArray, command);
    QFETCH(bool, newRecording);
    constexpr int n = 10;
    const QByteArray configuration = block(n, {1, 0, 0, 0}, 99);  // 100 ms period

    Session s(false);
    s.configure(configuration);
    s.send("\x09");
    s.nowMs += 250;  // three measurements taken, at 0, 100 and 200 ms
    const QByteArray first = s.readOut(8 + 3);
    QCOMPARE(first.left(2), QByteArray("\x00\x03", 2));

    s.send(command);
    s.nowMs += 550;  // a new recording has six by now
    // A new recording measures at 0, 100, up to 500 ms after its start. After the unknown byte the
    // count stays at three, since the recording stopped by the first read-out doesn't resume.
    const QByteArray second = s.readOut(8);
    QCOMPARE(second.left(2), newRecording ? QByteArray("\x00\x06", 2) : QByteArray("\x00\x03", 2));
}

void TestSimLogger::readoutDuringRealTimeRecording_data() {
    QTest::addColumn<int>("stopAfterMs");
    QTest::addColumn<int>("taken");

    // Ten measurements of K1 and K3, interval field 98: period 98 + 2 = 100 ms.
    QTest::newRow("at the start") << 0 << 1;
    QTest::newRow("just before the second") << 99 << 1;
    QTest::newRow("at the second") << 100 << 2;
    // A period of 98 ms, without the two channels added, would have taken a third measurement at
    // 196 ms.
    QTest::newRow("period includes the channel count") << 199 << 2;
    QTest::newRow("midway") << 450 << 5;
    QTest::newRow("at the last") << 900 << 10;
    QTest::newRow("long after the last") << 60000 << 10;
}

void TestSimLogger::readoutDuringRealTimeRecording() {
    QFETCH(int, stopAfterMs);
    QFETCH(int, taken);
    constexpr int n = 10;
    constexpr int k = 2;
    const QByteArray configuration = block(n, {1, 0, 3, 0}, 98);

    Session s(false);
    s.configure(configuration);
    // The start command arrives at exactly this time, as `send` advances the clock only
    // afterwards.
    const int start = s.nowMs;
    s.send("\x09");
    // Set rather than added to, which drops the step after the start command: the first byte of
    // the read-out arrives exactly `stopAfterMs` after the start. In the row for 100 ms that is
    // the very moment of the second measurement.
    s.nowMs = start + stopAfterMs;
    // Slow requests: a recording that was not stopped would keep growing.
    const QByteArray readout = s.readOut(requestsFor(n, k), 1000);

    QCOMPARE(readout.left(8), withCount(configuration, taken));
    // Stopping early must only cut the recording short: what was taken equals the beginning of the
    // complete fast one.
    QCOMPARE(readout.mid(8), record(configuration, n, k).mid(8, taken * k));
}

void TestSimLogger::readoutWithoutSamples_data() {
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("header");

    const QByteArray zeros(8, '\0');
    const QByteArray configure = kPreamble + '\x01';
    const QByteArray twoChannels = block(5, {1, 2, 0, 0}, 10);
    const QByteArray noChannels = block(5, {0, 0, 0, 0}, 10);
    // No byte stands in its own channel's place, so nothing is selected, yet the header must
    // return these bytes as they were sent.
    const QByteArray strayChannels = block(5, {4, 3, 2, 1}, 10);
    const QByteArray noCount = block(0, {1, 2, 3, 4}, 10);

    QTest::newRow("before any configuration") << QByteArray() << zeros;
    QTest::newRow("start before any configuration") << QByteArray("\x09") << zeros;
    QTest::newRow("unknown bytes in idle") << QByteArray("\x03\x04\x05\x07\x08\xff") << zeros;
    QTest::newRow("configured, never started")
        << configure + twoChannels << withCount(twoChannels, 0);
    QTest::newRow("n = 0") << configure + noCount + '\x09' << noCount;
    QTest::newRow("k = 0") << configure + noChannels + '\x09' << withCount(noChannels, 0);
    QTest::newRow("k = 0 with stray channel bytes")
        << configure + strayChannels + '\x06' << withCount(strayChannels, 0);
    QTest::newRow("new configuration clears the recording")
        << configure + twoChannels + '\x09' + configure + noChannels << withCount(noChannels, 0);
}

void TestSimLogger::readoutWithoutSamples() {
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, header);

    Session s;
    s.send(setup);
    QCOMPARE(s.readOut(8 + kSurplusRequests), header);
    // With no samples to follow, the read-out ends with the last header byte.
    QCOMPARE(s.finishedAfter, 8);
    // The surplus requests must not have been taken as "a block follows".
    QCOMPARE(s.readOut(8 + kSurplusRequests), header);
}

void TestSimLogger::blockWithGaps_data() {
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("back to back") << 1 << true;
    QTest::newRow("at the limit") << int(Logger::kBlockGapLimit.count()) << true;
    QTest::newRow("beyond the limit") << int(Logger::kBlockGapLimit.count()) + 1 << false;
}

void TestSimLogger::blockWithGaps() {
    QFETCH(int, gapMs);
    QFETCH(bool, accepted);
    const QByteArray first = block(3, {1, 0, 0, 0}, 10);
    const QByteArray second = block(2, {0, 2, 0, 0}, 50);

    Session s;
    s.configure(first);
    s.send("\x09");
    s.send(kPreamble + '\x01');
    // The gap applies between the bytes of the block; its first byte still follows the command
    // after 1 ms.
    s.send(second, gapMs);
    s.nowMs += 2000;

    const QByteArray readout = s.readOut(requestsFor(3, 1));
    if (accepted) {
        // An accepted block replaces the configuration and clears the recording, so just the new
        // header comes back, with count 0.
        QCOMPARE(readout, withCount(second, 0));
    } else {
        // A block given up leaves the earlier configuration and recording whole, and its remaining
        // bytes must not disturb them.
        QCOMPARE(readout, record(first, 3, 1));
    }
}

QTEST_APPLESS_MAIN(TestSimLogger)
#include "test_sim_logger.moc"
