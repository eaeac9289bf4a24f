/*
 * Checks, without a serial line or a window, how numbers become the bytes sent to the logger and
 * how a port's settings text and number are read. The number checks build on each other: rounding,
 * then splitting a value into two bytes, then the block of eight bytes written and read back. Most
 * tests come as a pair: the function ending in _data fills a table, and QTest runs its partner
 * once per row, which fetches the columns by name. Column names and types must therefore agree in
 * both.
 */
#include "protocol.h"
#include "serial_line.h"

#include <QTest>

#include <optional>

using protocol::ConfigBlock;

// Lets a table column hold this type, which QTest passes around as a meta type. The macro has to
// stand outside any namespace or class, ahead of the first use.
Q_DECLARE_METATYPE(std::optional<nubik::PortSettings>)

class TestProtocol : public QObject {
    Q_OBJECT

  private slots:
    // Ties go to the even neighbour, so 2.5 gives 2 where std::round would give 3. The rows at
    // 2.4999 and 2.5001 show that only the exact tie is treated this way.
    void roundHalfEven_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("2.5 to even 2") << 2.5 << 2.0;
        QTest::newRow("3.5 to even 4") << 3.5 << 4.0;
        QTest::newRow("0.5 to 0") << 0.5 << 0.0;
        QTest::newRow("1.5 to 2") << 1.5 << 2.0;
        QTest::newRow("-2.5 to -2") << -2.5 << -2.0;
        QTest::newRow("-3.5 to -4") << -3.5 << -4.0;
        QTest::newRow("2.4999 down") << 2.4999 << 2.0;
        QTest::newRow("2.5001 up") << 2.5001 << 3.0;
        QTest::newRow("100.7 up") << 100.7 << 101.0;
        // The even neighbour lies above here, and 32768 no longer fits a signed 16-bit integer.
        QTest::newRow("32767.5 to even") << 32767.5 << 32768.0;
        QTest::newRow("whole stays") << 7.0 << 7.0;
    }
    void roundHalfEven() {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(protocol::roundHalfEven(value), expected);
    }

    void splitField16_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::newRow("100") << 100.0 << 0 << 100;
        // 58 * 256 + 152 = 15000.
        QTest::newRow("15000") << 15000.0 << 58 << 152;
        QTest::newRow("256") << 256.0 << 1 << 0;
        QTest::newRow("65535") << 65535.0 << 255 << 255;
        QTest::newRow("100.5 ties to even") << 100.5 << 0 << 100;
        // Rounding has to come before the split: 255.5 becomes 256, which is 1 and 0. Rounding the
        // low byte alone would give 256, too large for a byte.
        QTest::newRow("255.5 carries into high") << 255.5 << 1 << 0;
        // Without the clamp the value would wrap: 70000 - 65536 = 4464, sent as 17 and 112.
        QTest::newRow("above 16 bits clamps") << 70000.0 << 255 << 255;
        QTest::newRow("negative clamps") << -3.0 << 0 << 0;
    }
    void splitField16() {
        QFETCH(double, value);
        QFETCH(int, high);
        QFETCH(int, low);
        const auto f = protocol::splitField16(value);
        QCOMPARE(int(f.high), high);
        QCOMPARE(int(f.low), low);
        // Joining gives back the rounded value only inside the 16-bit range; a clamped value comes
        // back as 0 or 65535.
        if (value >= 0 && value <= 65535) {
            QCOMPARE(double(protocol::joinField16(f.high, f.low)), protocol::roundHalfEven(value));
        }
    }

    void configBlockEncode_data() {
        QTest::addColumn<double>("count");
        QTest::addColumn<QList<bool>>("channels");
        QTest::addColumn<double>("interval");
        QTest::addColumn<QList<int>>("bytes");
        // Byte order: count high and low, four channel places, interval high and low.
        QTest::newRow("initial window") << 100.0 << QList<bool>{true, false, false, false} << 99.0
                                        << QList<int>{0, 100, 1, 0, 0, 0, 0, 99};
        QTest::newRow("all four") << 15000.0 << QList<bool>{true, true, true, true} << 6.0
                                  << QList<int>{58, 152, 1, 2, 3, 4, 0, 6};
        // An unselected channel leaves a 0 in its place; the later ones do not move up. The count
        // is 117 * 256 + 48 = 30000.
        QTest::newRow("K2 and K4 carry their own numbers")
            << 30000.0 << QList<bool>{false, true, false, true} << 1.0
            << QList<int>{117, 48, 0, 2, 0, 4, 0, 1};
    }
    void configBlockEncode() {
        QFETCH(double, count);
        QFETCH(QList<bool>, channels);
        QFETCH(double, interval);
        QFETCH(QList<int>, bytes);
        ConfigBlock b;
        b.count = count;
        for (int c = 0; c < 4; ++c) {
            b.channels[c] = channels[c];
        }
        b.intervalField = interval;
        const auto encoded = b.encode();
        QCOMPARE(QList<int>(encoded.begin(), encoded.end()), bytes);
    }

    void headerDecode_data() {
        QTest::addColumn<QList<int>>("bytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("channels");
        QTest::newRow("transfer of the initial window")
            << QList<int>{0, 100, 1, 0, 0, 0, 0, 99} << 100 << 1;
        QTest::newRow("1 2 3 4") << QList<int>{58, 152, 1, 2, 3, 4, 0, 6} << 15000 << 4;
        QTest::newRow("0 2 0 4") << QList<int>{0, 5, 0, 2, 0, 4, 0, 1} << 5 << 2;
        // A channel counts only where its place holds its own number, so a nonzero byte alone is
        // not enough.
        QTest::newRow("2 in the first place does not count")
            << QList<int>{0, 5, 2, 0, 0, 0, 0, 1} << 5 << 0;
        QTest::newRow("1 in every place counts only K1")
            << QList<int>{0, 5, 1, 1, 1, 1, 0, 1} << 5 << 1;
        QTest::newRow("largest count") << QList<int>{255, 255, 1, 0, 0, 0, 0, 1} << 65535 << 1;
    }
    void headerDecode() {
        QFETCH(QList<int>, bytes);
        QFETCH(int, count);
        QFETCH(int, channels);
        std::array<int, 8> raw{};
        // std::copy does not check the target's size, so a row may hold at most eight bytes.
        std::copy(bytes.begin(), bytes.end(), raw.begin());
        const ConfigBlock b = ConfigBlock::decode(raw);
        QCOMPARE(b.count, double(count));
        QCOMPARE(b.selectedChannels(), channels);
    }

    void parseSettings_data() {
        using nubik::PortSettings;
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<PortSettings>>("expected");
        // Stop bits are kept in tenths, which lets 1.5 be the whole number 15.
        QTest::newRow("the console's own")
            << "COM1:9600,N,8,1" << std::optional(PortSettings{1, 9600, 'N', 8, 10});
        QTest::newRow("even, 7 bits, 2 stop")
            << "COM3:19200,E,7,2" << std::optional(PortSettings{3, 19200, 'E', 7, 20});
        // A lower-case parity letter is accepted and comes back as a capital; the port may have
        // two digits.
        QTest::newRow("odd, 5 bits, 1.5 stop")
            << "COM12:1200,o,5,1.5" << std::optional(PortSettings{12, 1200, 'O', 5, 15});
        QTest::newRow("mark") << "COM2:9600,M,8,1"
                              << std::optional(PortSettings{2, 9600, 'M', 8, 10});
        // From here on the whole text is refused: no field falls back to a default.
        QTest::newRow("empty") << "" << std::optional<PortSettings>();
        QTest::newRow("no colon") << "COM1 9600,N,8,1" << std::optional<PortSettings>();
        QTest::newRow("COM0") << "COM0:9600,N,8,1" << std::optional<PortSettings>();
        QTest::newRow("not COM") << "LPT1:9600,N,8,1" << std::optional<PortSettings>();
        QTest::newRow("no port number") << "COM:9600,N,8,1" << std::optional<PortSettings>();
        QTest::newRow("three fields") << "COM1:9600,N,8" << std::optional<PortSettings>();
        QTest::newRow("five fields") << "COM1:9600,N,8,1,X" << std::optional<PortSettings>();
        QTest::newRow("baud not a number") << "COM1:fast,N,8,1" << std::optional<PortSettings>();
        QTest::newRow("negative baud") << "COM1:-9600,N,8,1" << std::optional<PortSettings>();
        QTest::newRow("parity X") << "COM1:9600,X,8,1" << std::optional<PortSettings>();
        QTest::newRow("9 data bits") << "COM1:9600,N,9,1" << std::optional<PortSettings>();
        QTest::newRow("4 data bits") << "COM1:9600,N,4,1" << std::optional<PortSettings>();
        QTest::newRow("3 stop bits") << "COM1:9600,N,8,3" << std::optional<PortSettings>();
        // The text must be used up to its end; a parser that stopped after the 1 would accept
        // this.
        QTest::newRow("trailing blank") << "COM1:9600,N,8,1 " << std::optional<PortSettings>();
    }
    void parseSettings() {
        QFETCH(QString, text);
        QFETCH(std::optional<nubik::PortSettings>, expected);
        const auto got = nubik::parseSettings(text.toStdString());
        // A failed QCOMPARE leaves the function, so got is dereferenced below only when it holds a
        // value.
        QCOMPARE(got.has_value(), expected.has_value());
        if (expected) {
            QVERIFY(*got == *expected);
        }
    }

    // The variable is cleared first, so that a setting in the tester's own environment cannot
    // change the default expected for port 7.
    void deviceMapping() {
        qunsetenv("NUBIK_COM7");
        // This test is built for Linux only; the Windows programs reach COM1
        // by default under Wine (tests/windows/run-wine-tests.sh).
        QCOMPARE(nubik::deviceForPort(1), QStringLiteral("/dev/ttyS0"));
        // Ports count from 1, the ttyS devices from 0.
        QCOMPARE(nubik::deviceForPort(7), QStringLiteral("/dev/ttyS6"));
        qputenv("NUBIK_COM7", "/dev/ttyUSB0");
        // The same call now answers differently, so the variable must be read at each call, not
        // remembered from the first.
        QCOMPARE(nubik::deviceForPort(7), QStringLiteral("/dev/ttyUSB0"));
        // Only the named port is redirected.
        QVERIFY(nubik::deviceForPort(8) != QStringLiteral("/dev/ttyUSB0"));
        qunsetenv("NUBIK_COM7");
    }
};

// Creates no application object, so tests added here cannot use widgets or an event loop.
QTEST_APPLESS_MAIN(TestProtocol)
#include "test_protocol.moc"
