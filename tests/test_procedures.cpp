// The logger's procedures without any window: what goes out on the line,
// what comes back to the caller, and what stays on disk.

#include "commands.h"
#include "fake_line.h"
#include "messages.h"
#include "readout.h"
#include "transfer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using procedures::Kind;

Q_DECLARE_METATYPE(procedures::Kind)
Q_DECLARE_METATYPE(nubik::ReceiveErrors)

namespace {

const QByteArray OldContent = " 1\t 42\r\n";

QList<int> header(int n, QList<int> channels) {
    return QList<int>{n / 256, n % 256} + channels + QList<int>{0, 1};
}

// A recording of n measurements of the channels given, with made-up samples,
// and the data file it should become.
struct Recording {
    QList<int> bytes;
    QByteArray file;
};

Recording recording(int n, const QList<int>& channels) {
    Recording r;
    r.bytes = header(n, channels);
    int k = 0;
    for (int c = 0; c < 4; ++c) {
        k += channels[c] == c + 1 ? 1 : 0;
    }
    for (int i = 1; i <= n; ++i) {
        r.file += " " + QByteArray::number(i);
        for (int j = 0; j < k; ++j) {
            const int sample = (i * 37 + j * 11) % 256;
            r.bytes << sample;
            r.file += "\t " + QByteArray::number(sample);
        }
        r.file += "\r\n";
    }
    return r;
}

// Records what the read-out told it, and can stop it.
class Recorder final : public procedures::ReadoutObserver {
  public:
    int stopAfter = -1;
    int measurements = -1;
    int channels = -1;
    QList<int> done;

    void header(int n, int k) override {
        measurements = n;
        channels = k;
    }
    bool measured(int i) override {
        done << i;
        return i != stopAfter;
    }
};

struct Folder {
    QTemporaryDir dir;
    Folder() {
        QFile old(path());
        if (old.open(QIODevice::WriteOnly)) {
            old.write(OldContent);
        }
    }
    QString path() const { return dir.filePath(QStringLiteral("Daten.txt")); }
    QByteArray file() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }
};

}  // namespace

class TestProcedures : public QObject {
    Q_OBJECT

  private slots:
    void readoutInStep() {
        ScopedFakeLine line;
        Folder folder;
        const Recording r = recording(3, {1, 0, 3, 0});
        line->answers.assign(r.bytes.begin(), r.bytes.end());
        Recorder observer;

        const procedures::ReadoutResult result = procedures::readOut(folder.path(), observer);

        QVERIFY(!result.failure);
        QVERIFY(!result.stopped);
        QCOMPARE(folder.file(), r.file);
        QCOMPARE(folder.entries(), QStringList{"Daten.txt"});
        QCOMPARE(result.measurements, 3);
        QCOMPARE(result.channels, 2);
        QCOMPARE(observer.measurements, 3);
        QCOMPARE(observer.channels, 2);
        QCOMPARE(observer.done, (QList<int>{1, 2, 3}));
        // Each request only once nothing is waiting, each answer followed by
        // a look at what the UART flagged, and after the last answer a quiet
        // spell of the named length for a logger that answers at once.
        const QStringList& calls = line->calls;
        for (int i = 0; i < calls.size(); ++i) {
            if (calls[i] == "send 1") {
                QCOMPARE(calls[i - 1], QStringLiteral("waiting 0"));
            }
            if (calls[i] == "read") {
                QCOMPARE(calls[i + 1], QStringLiteral("errors"));
            }
        }
        QCOMPARE(calls.mid(calls.size() - 2),
                 (QStringList{QStringLiteral("waiting %1").arg(procedures::TrailingQuietMs),
                              QStringLiteral("errors")}));
    }

    // Every kind of byte the logger was not asked for: the read-out ends,
    // says where, writes nothing, and leaves the line empty so that the
    // next read-out starts in step.
    void lineDisturbed_data() {
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("afterRead");  // the read after which the extra bytes arrive
        QTest::addColumn<QList<int>>("extra");
        QTest::addColumn<int>("at");  // the measurement of the last answer read
        QTest::addColumn<int>("received");

        const QList<int> k1 = {1, 0, 0, 0};
        const Recording r = recording(200, k1);
        QTest::newRow("stray byte in the middle")
            << k1 << 200 << 8 + 100 << QList<int>{0xEE} << 100 << 100;
        QTest::newRow("one answer given twice")
            << k1 << 200 << 8 + 101 << QList<int>{r.bytes[8 + 100]} << 101 << 101;
        QTest::newRow("second header byte twice")
            << k1 << 200 << 2 << QList<int>{r.bytes[1]} << 0 << 0;
        QTest::newRow("three bytes after the last sample")
            << k1 << 200 << 8 + 200 << QList<int>{1, 2, 3} << 201 << 200;
        QTest::newRow("inside a measurement of four channels")
            << QList<int>{1, 2, 3, 4} << 5 << 8 + 4 + 2 << QList<int>{0} << 2 << 1;
        QTest::newRow("after the last header byte")
            << QList<int>{1, 2, 3, 4} << 5 << 8 << QList<int>{0} << 0 << 0;
        QTest::newRow("after the header of an empty recording")
            << k1 << 0 << 8 << QList<int>{7} << 0 << 0;
    }
    void lineDisturbed() {
        QFETCH(QList<int>, channels);
        QFETCH(int, n);
        QFETCH(int, afterRead);
        QFETCH(QList<int>, extra);
        QFETCH(int, at);
        QFETCH(int, received);
        const Recording r = recording(n, channels);

        for (const bool toFile : {true, false}) {
            ScopedFakeLine line;
            Folder folder;
            line->answers.assign(r.bytes.begin(), r.bytes.end());
            line->arriveAfterRead[afterRead] = std::vector<int>(extra.begin(), extra.end());
            Recorder observer;
            QByteArray data = "left over";

            const procedures::ReadoutResult result =
                toFile ? procedures::readOut(folder.path(), observer)
                       : procedures::readOutToMemory(data, observer);

            QVERIFY(result.failure);
            QCOMPARE(result.failure->kind, Kind::LineDisturbed);
            QCOMPARE(result.failure->disturbedAt, at);
            QCOMPARE(result.failure->received, received);
            QCOMPARE(folder.file(), OldContent);
            QCOMPARE(folder.entries(), QStringList{"Daten.txt"});
            QCOMPARE(data, toFile ? QByteArray("left over") : QByteArray());
            QVERIFY(line->unread.empty());
            // Not one request after the byte was seen.
            QCOMPARE(line->reads, afterRead);
            QCOMPARE(line->count("send 1"), afterRead);
        }
    }

    // A logger that takes 30 to 80 ms for each answer. A byte nobody asked
    // for then arrives after the check before the next request, while that
    // request waits for its answer, and is read as that answer: every later
    // value moves one place on, and at the end one answer is still to come,
    // as late as the logger answers. Such a recording is never committed.
    // Answers are counted from 1, header included: 9 is the first sample.
    void slowLogger_data() {
        QTest::addColumn<QList<int>>("delaysMs");
        QTest::addColumn<int>("lateAfter");  // the answer the extra bytes follow; 0: none
        QTest::addColumn<int>("lateMs");     // how long after it
        QTest::addColumn<QList<int>>("late");
        QTest::addColumn<bool>("inStep");

        const QList<int> even = {40};
        const QList<int> uneven = {30, 80, 55, 30};
        const int n = 4;
        const Recording r = recording(n, {1, 0, 0, 0});
        QTest::newRow("in step, 40 ms") << even << 0 << 0 << QList<int>{} << true;
        QTest::newRow("in step, 30 to 80 ms") << uneven << 0 << 0 << QList<int>{} << true;
        QTest::newRow("stray byte 5 ms after a sample")
            << even << 10 << 5 << QList<int>{0xEE} << false;
        QTest::newRow("stray byte 5 ms after a header byte")
            << even << 3 << 5 << QList<int>{0xEE} << false;
        QTest::newRow("sample given twice 5 ms apart")
            << even << 10 << 5 << QList<int>{r.bytes[9]} << false;
        QTest::newRow("sample given twice 3 ms apart, 30 to 80 ms")
            << uneven << 11 << 3 << QList<int>{r.bytes[10]} << false;
        QTest::newRow("last sample given twice 5 ms apart")
            << even << 8 + n << 5 << QList<int>{r.bytes[8 + n - 1]} << false;
        QTest::newRow("trailing byte one answer time after the last")
            << even << 8 + n << 40 << QList<int>{0xEE} << false;
        QTest::newRow("trailing byte after the last, 30 to 80 ms")
            << uneven << 8 + n << 60 << QList<int>{0xEE} << false;
    }
    void slowLogger() {
        QFETCH(QList<int>, delaysMs);
        QFETCH(int, lateAfter);
        QFETCH(int, lateMs);
        QFETCH(QList<int>, late);
        QFETCH(bool, inStep);
        const Recording r = recording(4, {1, 0, 0, 0});

        ScopedFakeLine line;
        Folder folder;
        line->answers.assign(r.bytes.begin(), r.bytes.end());
        line->answerDelaysMs.assign(delaysMs.begin(), delaysMs.end());
        if (lateAfter > 0) {
            line->lateAfterAnswer[lateAfter] = {lateMs, std::vector<int>(late.begin(), late.end())};
        }
        Recorder observer;

        const procedures::ReadoutResult result = procedures::readOut(folder.path(), observer);

        QCOMPARE(folder.entries(), QStringList{"Daten.txt"});
        if (inStep) {
            QVERIFY2(!result.failure,
                     result.failure ? qPrintable(messages::describe(*result.failure).detail) : "");
            QCOMPARE(folder.file(), r.file);
            return;
        }
        QVERIFY(result.failure);
        QCOMPARE(result.failure->kind, Kind::LineDisturbed);
        QCOMPARE(folder.file(), OldContent);
        // Where it was seen depends on the clock, but never before the
        // answer that the extra bytes followed.
        QVERIFY2(result.failure->disturbedAt >= std::max(0, lateAfter - 8),
                 qPrintable(QString::number(result.failure->disturbedAt)));
    }

    // A byte the UART flagged is no sample, whatever value came with it: a
    // break reads as 0. The read-out ends where it was read, writes nothing,
    // and says which errors were flagged.
    // What the UART flagged while the rest was dropped adds to what it
    // flagged with the answer: every kind of error counts in the sum.
    void receiveErrorsAddUp_data() {
        QTest::addColumn<int>("field");  // 0 breaks ... 4 buffer overruns
        QTest::newRow("breaks") << 0;
        QTest::newRow("framing") << 1;
        QTest::newRow("parity") << 2;
        QTest::newRow("overrun") << 3;
        QTest::newRow("buffer overrun") << 4;
    }
    void receiveErrorsAddUp() {
        QFETCH(int, field);
        const auto only = [field](quint32 n) {
            nubik::ReceiveErrors e;
            quint32* counts[] = {&e.breaks, &e.framing, &e.parity, &e.overrun, &e.bufferOverrun};
            *counts[field] = n;
            return e;
        };
        nubik::ReceiveErrors sum = only(2);
        sum += only(3);
        QVERIFY(sum == only(5));
        nubik::ReceiveErrors fromNone;
        fromNone += only(1);
        QVERIFY(fromNone.any());
        QVERIFY(fromNone == only(1));
    }

    void receiveErrors_data() {
        QTest::addColumn<int>("flaggedRead");  // the read whose byte was flagged
        QTest::addColumn<nubik::ReceiveErrors>("errors");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("received");

        nubik::ReceiveErrors brk;
        brk.breaks = 1;
        nubik::ReceiveErrors framing;
        framing.framing = 1;
        nubik::ReceiveErrors parity;
        parity.parity = 2;
        nubik::ReceiveErrors overrun;
        overrun.overrun = 1;
        nubik::ReceiveErrors buffer;
        buffer.bufferOverrun = 3;
        nubik::ReceiveErrors breakAndFraming;
        breakAndFraming.breaks = 1;
        breakAndFraming.framing = 1;

        // Five measurements of two channels: reads 9 to 18 are the samples.
        QTest::newRow("break in the header") << 1 << brk << 0 << 0;
        QTest::newRow("framing error at the last header byte") << 8 << framing << 0 << 0;
        QTest::newRow("break in the middle") << 8 + 5 << brk << 3 << 2;
        QTest::newRow("parity errors in the middle") << 8 + 6 << parity << 3 << 2;
        QTest::newRow("overrun at the first sample") << 9 << overrun << 1 << 0;
        QTest::newRow("buffer overrun at the last answer") << 8 + 10 << buffer << 5 << 4;
        QTest::newRow("break with its framing error at the last answer")
            << 8 + 10 << breakAndFraming << 5 << 4;
    }
    void receiveErrors() {
        QFETCH(int, flaggedRead);
        QFETCH(nubik::ReceiveErrors, errors);
        QFETCH(int, at);
        QFETCH(int, received);
        Recording r = recording(5, {1, 2, 0, 0});
        // What the driver hands on for a break.
        r.bytes[flaggedRead - 1] = errors.breaks ? 0 : r.bytes[flaggedRead - 1];

        for (const bool toFile : {true, false}) {
            ScopedFakeLine line;
            Folder folder;
            line->answers.assign(r.bytes.begin(), r.bytes.end());
            line->errorsWithRead[flaggedRead] = errors;
            Recorder observer;
            QByteArray data = "left over";

            const procedures::ReadoutResult result =
                toFile ? procedures::readOut(folder.path(), observer)
                       : procedures::readOutToMemory(data, observer);

            QVERIFY(result.failure);
            QCOMPARE(result.failure->kind, Kind::ReceiveError);
            QVERIFY(result.failure->receiveErrors == errors);
            QCOMPARE(result.failure->disturbedAt, at);
            QCOMPARE(result.failure->received, received);
            QCOMPARE(folder.file(), OldContent);
            QCOMPARE(folder.entries(), QStringList{"Daten.txt"});
            QCOMPARE(data, toFile ? QByteArray("left over") : QByteArray());
            // Not one request after the flagged byte.
            QCOMPARE(line->reads, flaggedRead);
            QCOMPARE(line->count("send 1"), flaggedRead);
            const messages::Message m = messages::describe(*result.failure);
            QCOMPARE(m.text, QStringLiteral("Leitung gestört"));
            QVERIFY2(m.detail.contains(toFile ? QStringLiteral("bleibt unverändert")
                                              : QStringLiteral("nichts geschrieben")),
                     qPrintable(m.detail));
        }
    }

    // What the UART flagged before the read-out began came with bytes the
    // read-out drops unread; it does not spoil the recording.
    void receiveErrorsBeforeTheReadout() {
        ScopedFakeLine line;
        Folder folder;
        const Recording r = recording(3, {1, 0, 0, 0});
        line->answers.assign(r.bytes.begin(), r.bytes.end());
        line->pendingErrors.breaks = 1;
        line->pendingErrors.framing = 4;
        Recorder observer;

        const procedures::ReadoutResult result = procedures::readOut(folder.path(), observer);

        QVERIFY(!result.failure);
        QCOMPARE(folder.file(), r.file);
    }

    void readoutToMemoryIsTheFilesBytes() {
        const Recording r = recording(40, {1, 2, 0, 4});
        ScopedFakeLine line;
        line->answers.assign(r.bytes.begin(), r.bytes.end());
        Recorder observer;
        QByteArray data;
        const procedures::ReadoutResult result = procedures::readOutToMemory(data, observer);
        QVERIFY(!result.failure);
        QCOMPARE(data, r.file);
    }

    void stoppedAfterAMeasurement() {
        ScopedFakeLine line;
        Folder folder;
        const Recording r = recording(10, {1, 0, 0, 0});
        line->answers.assign(r.bytes.begin(), r.bytes.end());
        Recorder observer;
        observer.stopAfter = 3;

        const procedures::ReadoutResult result = procedures::readOut(folder.path(), observer);

        QVERIFY(result.stopped);
        QVERIFY(!result.failure);
        QCOMPARE(observer.done, (QList<int>{1, 2, 3}));
        QCOMPARE(line->reads, 8 + 3);
        QCOMPARE(folder.file(), OldContent);
        QCOMPARE(folder.entries(), QStringList{"Daten.txt"});
    }

    void silentLoggerToMemory() {
        ScopedFakeLine line;
        const Recording r = recording(5, {1, 0, 0, 0});
        line->answers.assign(r.bytes.begin(), r.bytes.begin() + 10);
        Recorder observer;
        QByteArray data;
        const procedures::ReadoutResult result = procedures::readOutToMemory(data, observer);
        QVERIFY(result.failure);
        QCOMPARE(result.failure->kind, Kind::SamplesMissing);
        QCOMPARE(result.failure->received, 2);
        QVERIFY(data.isEmpty());
        // Worded without a file to speak of.
        QVERIFY(!messages::describe(*result.failure).detail.contains(QLatin1String("„“")));
    }

    // What the logger was given, as the caller gets it back, and the same
    // values in the bytes that went out.
    void transfer_data() {
        QTest::addColumn<double>("count");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<double>("interval");
        QTest::addColumn<double>("countSent");
        QTest::addColumn<double>("intervalSent");
        QTest::addColumn<QList<int>>("block");

        QTest::newRow("defaults") << 100.0 << "1000" << 100.0 << 100.0 << 100.0
                                  << QList<int>{0, 100, 1, 0, 0, 0, 0, 99};
        QTest::newRow("four channels cut to 15000") << 20000.0 << "1111" << 10.0 << 15000.0 << 10.0
                                                    << QList<int>{58, 152, 1, 2, 3, 4, 0, 6};
        QTest::newRow("interval raised to channels + 1")
            << 100.0 << "1110" << 2.0 << 100.0 << 4.0 << QList<int>{0, 100, 1, 2, 3, 0, 0, 1};
        QTest::newRow("no channel, count too large for the field")
            << 70000.0 << "0000" << 0.0 << 65535.0 << 1.0 << QList<int>{255, 255, 0, 0, 0, 0, 0, 1};
        // The limit itself: one value more is cut back to it.
        QTest::newRow("one channel at the limit") << 60000.0 << "1000" << 100.0 << 60000.0 << 100.0
                                                  << QList<int>{234, 96, 1, 0, 0, 0, 0, 99};
        QTest::newRow("one channel one over the limit")
            << 60001.0 << "1000" << 100.0 << 60000.0 << 100.0
            << QList<int>{234, 96, 1, 0, 0, 0, 0, 99};
        QTest::newRow("fraction rounded in the block only")
            << 100.5 << "1000" << 100.0 << 100.5 << 100.0 << QList<int>{0, 100, 1, 0, 0, 0, 0, 99};
    }
    void transfer() {
        QFETCH(double, count);
        QFETCH(QString, channels);
        QFETCH(double, interval);
        QFETCH(double, countSent);
        QFETCH(double, intervalSent);
        QFETCH(QList<int>, block);
        ScopedFakeLine line;
        procedures::Configuration wanted;
        wanted.count = count;
        for (int c = 0; c < 4; ++c) {
            wanted.channels[c] = channels[c] == QLatin1Char('1');
        }
        wanted.interval = interval;

        const procedures::Transferred sent = procedures::transfer(wanted);

        QCOMPARE(sent.count, countSent);
        QCOMPARE(sent.interval, intervalSent);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(sent.channels[c], channels[c] == QLatin1Char('1'));
        }
        QVERIFY(!sent.failure);
        const std::vector<int> expected = [&] {
            std::vector<int> bytes{0, 0, 1};
            bytes.insert(bytes.end(), block.begin(), block.end());
            return bytes;
        }();
        QCOMPARE(line->sent(), expected);
        QCOMPARE(std::vector<int>(sent.block.begin(), sent.block.end()),
                 std::vector<int>(block.begin(), block.end()));
    }

    void commandOnALineThatIsNotOpen() {
        ScopedFakeLine line;
        line->lineState.open = false;
        line->lineState.failure.kind = nubik::FailureKind::NotFound;
        const auto failure = procedures::sendCommand(protocol::Start);
        QVERIFY(failure);
        QCOMPARE(failure->kind, Kind::NotSent);
        QCOMPARE(failure->line.kind, nubik::FailureKind::NotFound);
        QCOMPARE(line->sent(), std::vector<int>{9});
    }
};

QTEST_GUILESS_MAIN(TestProcedures)
#include "test_procedures.moc"
