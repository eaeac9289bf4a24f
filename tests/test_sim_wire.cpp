// The simulated line's pacing and faults on a clock of the test's own: when
// each request reaches the logger and each answer the console, and when the
// faults set in.

#include "wire.h"

#include <QList>
#include <QTest>

#include <chrono>
#include <cstdint>

using qxsim::Wire;

namespace {

Wire::Instant at(int us) {
    return Wire::Instant{} + std::chrono::microseconds(us);
}

int micros(Wire::Instant t) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(t - Wire::Instant{}).count());
}

std::optional<unsigned long> count(int n) {
    return n < 0 ? std::nullopt : std::optional<unsigned long>(static_cast<unsigned long>(n));
}

// A console that writes one byte at each of the given times (equal times in
// one write) and reads every answer the moment it is due, and a logger that
// answers every byte at once, its answers 0, 1, 2 ... The answers numbered
// (from 1) in readoutEnds are each the last of a read-out.
struct Run {
    QList<int> crossings;  // when each byte reached the logger, in us
    QList<int> arrivals;   // when each answer reached the console, in us
    QList<int> answers;    // which answer, in the order they arrived
    bool early = false;    // an answer could be read before it was due

    Run(Wire& wire, const QList<int>& writesUs, const QList<int>& readoutEnds = {}) {
        std::uint8_t next = 0;
        for (int i = 0; i < writesUs.size();) {
            const int now = writesUs[i];
            readUntil(wire, at(now));
            std::uint8_t bytes[16] = {};
            std::size_t n = 0;
            while (i < writesUs.size() && writesUs[i] == now) {
                bytes[n++] = 1;
                ++i;
            }
            wire.fromConsole(bytes, n, at(now));
            while (const auto in = wire.toLogger()) {
                crossings << micros(in->due);
                ++next;
                wire.answer(next - 1, in->due, readoutEnds.contains(next));
            }
        }
        readUntil(wire, Wire::Instant::max());
    }

    void readUntil(Wire& wire, Wire::Instant limit) {
        while (const auto due = wire.nextAnswerDue()) {
            if (*due > limit) {
                return;
            }
            std::uint8_t buffer[16];
            early =
                early || wire.due(*due - Wire::Instant::duration{1}, buffer, sizeof buffer) != 0;
            const std::size_t n = wire.due(*due, buffer, sizeof buffer);
            if (n == 0) {
                return;  // held back for a hangup
            }
            wire.delivered(n, *due);
            for (std::size_t i = 0; i < n; ++i) {
                arrivals << micros(*due);
                answers << buffer[i];
            }
        }
    }
};

}  // namespace

class TestSimWire : public QObject {
    Q_OBJECT

  private slots:
    // One byte time is 1/960 s, 1041.67 us.
    void pacingAndFaults_data() {
        QTest::addColumn<bool>("paced");
        QTest::addColumn<int>("silentAfter");  // -1: never
        QTest::addColumn<int>("hangupAfter");  // -1: never
        QTest::addColumn<QList<int>>("writes");
        QTest::addColumn<QList<int>>("crossings");
        QTest::addColumn<QList<int>>("arrivals");
        QTest::addColumn<int>("hangupBy");  // -1: none

        QTest::newRow("paced: one request")
            << true << -1 << -1 << QList<int>{0} << QList<int>{1041} << QList<int>{2083} << -1;
        QTest::newRow("paced: written together, crossing one after another")
            << true << -1 << -1 << QList<int>{0, 0, 0} << QList<int>{1041, 2083, 3125}
            << QList<int>{2083, 3125, 4166} << -1;
        QTest::newRow("paced: a request on a busy line waits its turn")
            << true << -1 << -1 << QList<int>{0, 0, 500} << QList<int>{1041, 2083, 3125}
            << QList<int>{2083, 3125, 4166} << -1;
        QTest::newRow("paced: requests apart")
            << true << -1 << -1 << QList<int>{0, 10000} << QList<int>{1041, 11041}
            << QList<int>{2083, 12083} << -1;
        QTest::newRow("untimed: at once") << false << -1 << -1 << QList<int>{0, 0, 700}
                                          << QList<int>{0, 0, 700} << QList<int>{0, 0, 700} << -1;
        QTest::newRow("silent after 2: requests still taken")
            << false << 2 << -1 << QList<int>{0, 0, 0, 5} << QList<int>{0, 0, 0, 5}
            << QList<int>{0, 0} << -1;
        QTest::newRow("silent after 0")
            << false << 0 << -1 << QList<int>{0, 3} << QList<int>{0, 3} << QList<int>{} << -1;
        QTest::newRow("hang up after 2: the rest held back")
            << false << -1 << 2 << QList<int>{0, 0, 0, 10} << QList<int>{0, 0, 0, 10}
            << QList<int>{0, 0} << 1000000;
        QTest::newRow("paced: hang up after 1, a second after it was sent")
            << true << -1 << 1 << QList<int>{0, 0} << QList<int>{1041, 2083} << QList<int>{2083}
            << 1002083;
        QTest::newRow("hang up after all there was")
            << false << -1 << 3 << QList<int>{0, 4, 8} << QList<int>{0, 4, 8} << QList<int>{0, 4, 8}
            << 1000008;
        QTest::newRow("silent before the hangup count: no hangup")
            << false << 1 << 2 << QList<int>{0, 4, 8} << QList<int>{0, 4, 8} << QList<int>{0} << -1;
    }
    void pacingAndFaults() {
        QFETCH(bool, paced);
        QFETCH(int, silentAfter);
        QFETCH(int, hangupAfter);
        QFETCH(QList<int>, writes);
        QFETCH(QList<int>, crossings);
        QFETCH(QList<int>, arrivals);
        QFETCH(int, hangupBy);

        Wire wire(paced, {count(silentAfter), count(hangupAfter), std::nullopt, std::nullopt, 0});
        const Run run(wire, writes);
        QCOMPARE(run.crossings, crossings);
        QCOMPARE(run.arrivals, arrivals);
        QVERIFY(!run.early);
        QList<int> inOrder;
        for (int i = 0; i < arrivals.size(); ++i) {
            inOrder << i;
        }
        QCOMPARE(run.answers, inOrder);
        QCOMPARE(wire.hangupBy() ? micros(*wire.hangupBy()) : -1, hangupBy);
    }

    // The bytes a fault adds: where they go and when they arrive. 238 is the
    // stray byte, 0xEE; the logger's answers are 0, 1, 2 ...
    void extraBytes_data() {
        QTest::addColumn<bool>("paced");
        QTest::addColumn<int>("strayByteAt");     // -1: never
        QTest::addColumn<int>("doubleAnswerAt");  // -1: never
        QTest::addColumn<int>("trailingBytes");
        QTest::addColumn<QList<int>>("readoutEnds");
        QTest::addColumn<int>("silentAfter");  // -1: never
        QTest::addColumn<int>("hangupAfter");  // -1: never
        QTest::addColumn<QList<int>>("writes");
        QTest::addColumn<QList<int>>("bytes");
        QTest::addColumn<QList<int>>("arrivals");

        const QList<int> none;
        QTest::newRow("stray byte before answer 2")
            << false << 2 << -1 << 0 << none << -1 << -1 << QList<int>{0, 10, 20}
            << QList<int>{0, 238, 1, 2} << QList<int>{0, 10, 10, 20};
        // The stray byte takes the line for a byte time; the answer, a byte
        // time later than it would have been, brings it along.
        QTest::newRow("paced: stray byte and answer 2 arrive together")
            << true << 2 << -1 << 0 << none << -1 << -1 << QList<int>{0, 10000, 20000}
            << QList<int>{0, 238, 1, 2} << QList<int>{2083, 13125, 13125, 22083};
        QTest::newRow("stray byte before the first answer")
            << false << 1 << -1 << 0 << none << -1 << -1 << QList<int>{0} << QList<int>{238, 0}
            << QList<int>{0, 0};
        QTest::newRow("answer 2 twice")
            << false << -1 << 2 << 0 << none << -1 << -1 << QList<int>{0, 10, 20}
            << QList<int>{0, 1, 1, 2} << QList<int>{0, 10, 10, 20};
        QTest::newRow("paced: answer 1 and its copy arrive together")
            << true << -1 << 1 << 0 << none << -1 << -1 << QList<int>{0, 10000}
            << QList<int>{0, 0, 1} << QList<int>{3125, 3125, 12083};
        QTest::newRow("stray byte and copy at the same answer")
            << false << 1 << 1 << 0 << none << -1 << -1 << QList<int>{0, 10}
            << QList<int>{238, 0, 0, 1} << QList<int>{0, 0, 0, 10};
        QTest::newRow("at an answer never asked for: nothing added")
            << false << 4 << 4 << 0 << none << -1 << -1 << QList<int>{0, 10, 20}
            << QList<int>{0, 1, 2} << QList<int>{0, 10, 20};
        QTest::newRow("paced: three trailing bytes, one after another")
            << true << -1 << -1 << 3 << QList<int>{2} << -1 << -1 << QList<int>{0, 10000}
            << QList<int>{0, 1, 238, 238, 238} << QList<int>{2083, 12083, 13125, 14166, 15208};
        QTest::newRow("trailing bytes after the first read-out only")
            << false << -1 << -1 << 2 << QList<int>{1, 2} << -1 << -1 << QList<int>{0, 10}
            << QList<int>{0, 238, 238, 1} << QList<int>{0, 0, 0, 10};
        QTest::newRow("no read-out read to its end: no trailing bytes")
            << false << -1 << -1 << 2 << none << -1 << -1 << QList<int>{0, 10} << QList<int>{0, 1}
            << QList<int>{0, 10};
        QTest::newRow("silent: no stray byte either")
            << false << 2 << -1 << 0 << none << 1 << -1 << QList<int>{0, 10} << QList<int>{0}
            << QList<int>{0};
        QTest::newRow("silent before the read-out's end: no trailing bytes")
            << false << -1 << -1 << 3 << QList<int>{2} << 1 << -1 << QList<int>{0, 10}
            << QList<int>{0} << QList<int>{0};
        // A hangup counts answers, not what a fault added: the stray byte
        // before the last answer still goes out, the copy after it is lost.
        QTest::newRow("hang up after 2: stray byte before answer 2 sent")
            << false << 2 << -1 << 0 << none << -1 << 2 << QList<int>{0, 0, 0}
            << QList<int>{0, 238, 1} << QList<int>{0, 0, 0};
        QTest::newRow("hang up after 2: the copy of answer 2 lost")
            << false << -1 << 2 << 0 << none << -1 << 2 << QList<int>{0, 0, 0} << QList<int>{0, 1}
            << QList<int>{0, 0};
        QTest::newRow("hang up after 3 with a copy of answer 1")
            << false << -1 << 1 << 0 << none << -1 << 3 << QList<int>{0, 0, 0, 0}
            << QList<int>{0, 0, 1, 2} << QList<int>{0, 0, 0, 0};
    }
    void extraBytes() {
        QFETCH(bool, paced);
        QFETCH(int, strayByteAt);
        QFETCH(int, doubleAnswerAt);
        QFETCH(int, trailingBytes);
        QFETCH(QList<int>, readoutEnds);
        QFETCH(int, silentAfter);
        QFETCH(int, hangupAfter);
        QFETCH(QList<int>, writes);
        QFETCH(QList<int>, bytes);
        QFETCH(QList<int>, arrivals);

        Wire wire(paced, {count(silentAfter), count(hangupAfter), count(strayByteAt),
                          count(doubleAnswerAt), static_cast<unsigned long>(trailingBytes)});
        const Run run(wire, writes, readoutEnds);
        QCOMPARE(run.answers, bytes);
        QCOMPARE(run.arrivals, arrivals);
        QVERIFY(!run.early);
        QCOMPARE(bool(wire.hangupBy()), hangupAfter >= 0);
    }

    // A slow logger: every answer the delay after its request crossed, and
    // the extra bytes of a fault a few milliseconds apart from the answer,
    // so that a console finds nothing waiting when it asks again. 238 is
    // the stray byte; the logger's answers are 0, 1, 2 ...
    void slowLogger_data() {
        QTest::addColumn<bool>("paced");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("strayByteAt");     // -1: never
        QTest::addColumn<int>("doubleAnswerAt");  // -1: never
        QTest::addColumn<int>("trailingBytes");
        QTest::addColumn<QList<int>>("writes");
        QTest::addColumn<QList<int>>("bytes");
        QTest::addColumn<QList<int>>("arrivals");

        QTest::newRow("untimed: 40 ms after each request")
            << false << 40 << -1 << -1 << 0 << QList<int>{0, 50000} << QList<int>{0, 1}
            << QList<int>{40000, 90000};
        QTest::newRow("paced: 40 ms after the request crossed, then a byte time")
            << true << 40 << -1 << -1 << 0 << QList<int>{0} << QList<int>{0} << QList<int>{42083};
        QTest::newRow("stray byte 5 ms after request 2, its answer 40 ms after")
            << false << 40 << 2 << -1 << 0 << QList<int>{0, 50000} << QList<int>{0, 238, 1}
            << QList<int>{40000, 55000, 90000};
        QTest::newRow("answer 2 and its copy 5 ms apart")
            << false << 40 << -1 << 2 << 0 << QList<int>{0, 50000} << QList<int>{0, 1, 1}
            << QList<int>{40000, 90000, 95000};
        QTest::newRow("short delay: the extra bytes half of it apart")
            << false << 4 << 1 << 1 << 0 << QList<int>{0} << QList<int>{238, 0, 0}
            << QList<int>{2000, 4000, 6000};
        QTest::newRow("paced: trailing bytes an answer delay after the last answer")
            << true << 30 << -1 << -1 << 2 << QList<int>{0} << QList<int>{0, 238, 238}
            << QList<int>{32083, 63125, 64166};
    }
    void slowLogger() {
        QFETCH(bool, paced);
        QFETCH(int, delayMs);
        QFETCH(int, strayByteAt);
        QFETCH(int, doubleAnswerAt);
        QFETCH(int, trailingBytes);
        QFETCH(QList<int>, writes);
        QFETCH(QList<int>, bytes);
        QFETCH(QList<int>, arrivals);

        Wire wire(paced,
                  {std::nullopt, std::nullopt, count(strayByteAt), count(doubleAnswerAt),
                   static_cast<unsigned long>(trailingBytes), std::chrono::milliseconds(delayMs)});
        const Run run(wire, writes, {static_cast<int>(writes.size())});
        QCOMPARE(run.answers, bytes);
        QCOMPARE(run.arrivals, arrivals);
        QVERIFY(!run.early);
    }

    // The console's side took only part of a write: the rest stays due, in
    // order, and counts towards a hangup only once it is sent.
    void partialWrite() {
        Wire wire(false, {std::nullopt, 3, std::nullopt, std::nullopt, 0});
        const std::uint8_t requests[3] = {1, 1, 1};
        wire.fromConsole(requests, 3, at(0));
        std::uint8_t next = 10;
        while (const auto in = wire.toLogger()) {
            wire.answer(next++, in->due);
        }
        std::uint8_t buffer[8];
        QCOMPARE(wire.due(at(0), buffer, sizeof buffer), std::size_t(3));
        wire.delivered(1, at(1));
        QVERIFY(!wire.hangupBy());
        QCOMPARE(wire.due(at(1), buffer, sizeof buffer), std::size_t(2));
        QCOMPARE(buffer[0], 11);
        QCOMPARE(buffer[1], 12);
        wire.delivered(2, at(2));
        QCOMPARE(micros(*wire.hangupBy()), 1000002);
    }

    // The line going down loses what was on it and ends a pending hangup.
    void clear() {
        Wire wire(true, {std::nullopt, 1, std::nullopt, std::nullopt, 0});
        const std::uint8_t requests[2] = {1, 1};
        wire.fromConsole(requests, 2, at(0));
        const auto first = wire.toLogger();
        QVERIFY(first);
        wire.answer(7, first->due);
        std::uint8_t buffer[8];
        wire.delivered(wire.due(at(5000), buffer, sizeof buffer), at(5000));
        QVERIFY(wire.hangupBy());

        wire.clear();
        QVERIFY(!wire.hangupBy());
        QVERIFY(!wire.toLogger());
        QVERIFY(!wire.nextAnswerDue());

        // Plugged in again: the hangup is not repeated, every answer goes out.
        wire.fromConsole(requests, 2, at(10000));
        std::uint8_t next = 20;
        while (const auto in = wire.toLogger()) {
            wire.answer(next++, in->due);
        }
        QCOMPARE(wire.due(at(20000), buffer, sizeof buffer), std::size_t(2));
        QCOMPARE(buffer[0], 20);
        wire.delivered(2, at(20000));
        QVERIFY(!wire.hangupBy());
    }
};

QTEST_GUILESS_MAIN(TestSimWire)
#include "test_sim_wire.moc"
