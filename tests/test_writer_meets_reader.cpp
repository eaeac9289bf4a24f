// The data file has two owners: the read-out writes it, the viewer reads it.
// Here the one's output is the other's input, so that the two cannot drift
// apart unnoticed: a recording read out through the fake line, to a file and
// to memory, is read back by the viewer's reader as the same measurements.

#include "data_file.h"
#include "fake_line.h"
#include "readout.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>

namespace {

using Channels = std::array<bool, 4>;

// Every value a sample can take turns up in a long recording, and the first
// measurement of four channels holds both ends: 0, 85, 170, 255.
int sample(int measurement, int column) {
    return ((measurement - 1) * 251 + column * 85) % 256;
}

// What the logger answers: the header (count, the channel bytes, an interval
// field of 1), then the samples one by one.
std::deque<int> answers(int n, const Channels& channels) {
    std::deque<int> bytes{n >> 8, n & 0xFF};
    int k = 0;
    for (int c = 0; c < 4; ++c) {
        bytes.push_back(channels[c] ? c + 1 : 0);
        k += channels[c] ? 1 : 0;
    }
    bytes.push_back(0);
    bytes.push_back(1);
    for (int i = 1; i <= n; ++i) {
        for (int j = 0; j < k; ++j) {
            bytes.push_back(sample(i, j));
        }
    }
    return bytes;
}

}  // namespace

Q_DECLARE_METATYPE(Channels)

class TestWriterMeetsReader : public QObject {
    Q_OBJECT

  private slots:
    void sameMeasurements_data() {
        QTest::addColumn<int>("measurements");
        QTest::addColumn<Channels>("channels");
        QTest::newRow("one channel") << 5 << Channels{true, false, false, false};
        QTest::newRow("four channels") << 5 << Channels{true, true, true, true};
        QTest::newRow("channels 2 and 4") << 3 << Channels{false, true, false, true};
        QTest::newRow("empty recording") << 0 << Channels{true, false, false, false};
        QTest::newRow("a count but no channel") << 3 << Channels{false, false, false, false};
        QTest::newRow("65535 on one channel, the most a header can hold")
            << 65535 << Channels{true, false, false, false};
    }
    void sameMeasurements() {
        QFETCH(int, measurements);
        QFETCH(Channels, channels);
        int k = 0;
        for (bool on : channels) {
            k += on ? 1 : 0;
        }
        const auto check = [&](const datafile::Result& read) {
            QVERIFY2(read.ok(),
                     qPrintable(QStringLiteral("line %1: %2").arg(read.badLine).arg(read.problem)));
            QCOMPARE(read.recording.measurements, measurements);
            // Without a measurement there is no line to tell the columns by.
            QCOMPARE(read.recording.columns.size(), measurements > 0 ? k : 0);
            for (int j = 0; j < read.recording.columns.size(); ++j) {
                const QVector<quint8>& column = read.recording.columns[j];
                QCOMPARE(column.size(), measurements);
                for (int i = 1; i <= measurements; ++i) {
                    if (column[i - 1] != sample(i, j)) {
                        QFAIL(qPrintable(QStringLiteral("measurement %1, column %2: %3, not %4")
                                             .arg(i)
                                             .arg(j + 1)
                                             .arg(column[i - 1])
                                             .arg(sample(i, j))));
                    }
                }
            }
        };
        procedures::ReadoutObserver quiet;

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Daten.txt"));
        {
            ScopedFakeLine line;
            line->answers = answers(measurements, channels);
            const procedures::ReadoutResult written = procedures::readOut(path, quiet);
            QVERIFY(!written.failure);
            QCOMPARE(written.measurements, measurements);
            QCOMPARE(written.channels, k);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        check(datafile::read(file));
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(file.atEnd());

        // The same exchange kept in memory, as the command line writes it to
        // standard output: the same bytes, the same measurements.
        QByteArray data;
        {
            ScopedFakeLine line;
            line->answers = answers(measurements, channels);
            QVERIFY(!procedures::readOutToMemory(data, quiet).failure);
        }
        file.seek(0);
        QCOMPARE(data, file.readAll());
        check(datafile::parse(data));
    }
};

QTEST_GUILESS_MAIN(TestWriterMeetsReader)
#include "test_writer_meets_reader.moc"
