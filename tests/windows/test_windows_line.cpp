// The Windows line on COM ports that the tests under Wine map to Linux
// pseudo-terminals (tests/windows/run-wine-tests.sh):
//
//   COM2    an echo: every byte sent comes back
//   COM5    a cable whose far end goes away once it has had a byte
//   COM6    another such cable
//   COM200  no port at all (COM201 neither)
//
// What the simulator behind COM1 cannot show: bytes that a driver would
// translate or take for flow control, a read's time-out, the byte a look
// for waiting input reads ahead, a port held by another handle, a missing
// port and its list of the ports there are. And what the line does above
// the Windows handle, as test_serial_line checks it on Linux.

#include "line.h"
#include "line_machine_cases.h"
#include "serial_line.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

using nubik::FailureKind;
using nubik::Line;

namespace {

const std::string Echo = "COM2:9600,N,8,1";

std::unique_ptr<Line> openedLine(const std::string& settings) {
    auto line = nubik::makeSerialLine();
    if (line->open(settings) == 0) {
        qWarning("%s: %s", settings.c_str(), qPrintable(line->errorString()));
        return nullptr;
    }
    return line;
}

// The shared cases' devices under Wine: the echo is the device that is
// there, and what reached it comes back.
class WineRig final : public line_cases::Rig {
  public:
    QString present() override { return QStringLiteral("COM2"); }
    bool reached(Line& line, quint8 byte) override { return line.read() == byte; }
    QString missing(int which) override {
        return which == 0 ? QStringLiteral("COM200") : QStringLiteral("COM201");
    }
    // Each cable goes away for good: every case that cuts takes the next.
    QString cuttable() override {
        static int next = 5;
        return QStringLiteral("COM%1").arg(next++);
    }
    void cut(Line& line) override { line.send(0x00); }
};

}  // namespace

class TestWindowsLine : public QObject {
    Q_OBJECT

  private slots:
    void oneAttemptPerCommand() {
        WineRig rig;
        line_cases::oneAttemptPerCommand(rig);
    }
    void closedLineStaysClosed() {
        WineRig rig;
        line_cases::closedLineStaysClosed(rig);
    }
    void freshOpenHasItsOwnAttempt() {
        WineRig rig;
        line_cases::freshOpenHasItsOwnAttempt(rig);
    }
    void failureSaysHowTheDeviceWasNamed_data() { line_cases::sourceRows(); }
    void failureSaysHowTheDeviceWasNamed() {
        WineRig rig;
        line_cases::failureSaysHowTheDeviceWasNamed(rig);
    }
    void lossClosesUntilTheNextCommand() {
        WineRig rig;
        line_cases::lossClosesUntilTheNextCommand(rig);
    }
    void lineGoneBeforeTheEventLoopTurns() {
        WineRig rig;
        line_cases::lineGoneBeforeTheEventLoopTurns(rig);
    }

    void bytesComeBackAsSent_data() {
        QTest::addColumn<QByteArray>("bytes");
        // None of these may be taken for flow control, dropped as a null
        // byte, or have a line end translated.
        QTest::newRow("NUL") << QByteArray(1, '\0');
        QTest::newRow("XON and XOFF") << QByteArray("\x11\x13", 2);
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("0xFF, the highest") << QByteArray(1, '\xff');
        QTest::newRow("a transfer's eleven")
            << QByteArray("\x00\x00\x01\x00\x19\x01\x00\x03\x00\x00\xc6", 11);
    }
    void bytesComeBackAsSent() {
        QFETCH(QByteArray, bytes);
        auto line = openedLine(Echo);
        QVERIFY(line);
        line->setTimeout(2000);
        for (const char c : bytes) {
            line->send(static_cast<quint8>(c));
        }
        QByteArray back;
        for (int i = 0; i < bytes.size(); ++i) {
            const int byte = line->read();
            QVERIFY2(byte >= 0, qPrintable(QStringLiteral("byte %1 did not come back").arg(i)));
            back.append(static_cast<char>(byte));
        }
        QCOMPARE(back.toHex(' '), bytes.toHex(' '));
        QVERIFY(line->state().open);
        QVERIFY(!line->takeReceiveErrors().any());
    }

    void readWaitsItsTimeOut_data() {
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("50 ms") << 50;
        QTest::newRow("400 ms") << 400;
    }
    void readWaitsItsTimeOut() {
        QFETCH(int, timeoutMs);
        auto line = openedLine(Echo);
        QVERIFY(line);
        line->setTimeout(timeoutMs);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(line->read(), -1);
        const qint64 took = clock.elapsed();
        // Not at once, as a read that ignored its time-out would; not far
        // beyond it either.
        QVERIFY2(took >= timeoutMs * 8 / 10, qPrintable(QString::number(took)));
        QVERIFY2(took < timeoutMs + 1500, qPrintable(QString::number(took)));
        QVERIFY(line->state().open);
    }

    // A look for waiting input reads the byte ahead; it is the next read's.
    void waitingInputIsReadNext() {
        auto line = openedLine(Echo);
        QVERIFY(line);
        line->setTimeout(1000);
        QVERIFY(!line->inputWaiting(100));
        line->send(0x5a);
        QVERIFY(line->inputWaiting(1000));
        QVERIFY(line->inputWaiting(0));
        QCOMPARE(line->read(), 0x5a);
        line->setTimeout(100);
        QCOMPARE(line->read(), -1);
    }

    // What was read ahead goes with the rest of the input.
    void discardDropsWhatWasReadAhead() {
        auto line = openedLine(Echo);
        QVERIFY(line);
        line->send(0x01);
        line->send(0x02);
        QVERIFY(line->inputWaiting(1000));
        // Both echoes are back before the input is dropped.
        QTest::qWait(200);
        line->discardInput();
        QVERIFY(!line->inputWaiting(100));
        line->setTimeout(100);
        QCOMPARE(line->read(), -1);
        line->send(0x03);
        line->setTimeout(1000);
        QCOMPARE(line->read(), 0x03);
    }

    void aSecondHolderIsRefused() {
        auto first = openedLine(Echo);
        QVERIFY(first);
        auto second = nubik::makeSerialLine();
        QCOMPARE(second->open(Echo), qint16(0));
        QCOMPARE(second->state().failure.kind, FailureKind::Busy);
        QCOMPARE(second->state().failure.device, QStringLiteral("COM2"));
        // Closed by its holder, the port is free again.
        first->close();
        QVERIFY(second->open(Echo) != 0);
    }

    void aMissingPortIsNamedWithThoseThere() {
        auto line = nubik::makeSerialLine();
        QCOMPARE(line->open("COM200:9600,N,8,1"), qint16(0));
        const nubik::LineFailure failure = line->state().failure;
        QCOMPARE(failure.kind, FailureKind::NotFound);
        QCOMPARE(failure.device, QStringLiteral("COM200"));
        QVERIFY2(line->errorString().startsWith(QStringLiteral("COM200: ")),
                 qPrintable(line->errorString()));
        QStringList listed;
        for (const nubik::PortEntry& port : failure.ports) {
            listed << port.device;
        }
        QVERIFY2(listed.contains(QStringLiteral("COM1")) && listed.contains(QStringLiteral("COM2")),
                 qPrintable(listed.join(QLatin1Char(' '))));
        QVERIFY(!listed.contains(QStringLiteral("COM200")));
        // Nothing sent, nothing read, nothing claimed open.
        line->send(0x00);
        QCOMPARE(line->read(), -1);
        QVERIFY(!line->state().open);
    }

    void settingsThatDoNotParse() {
        auto line = nubik::makeSerialLine();
        QCOMPARE(line->open("COM2:9600,X,8,1"), qint16(0));
        QCOMPARE(line->state().failure.kind, FailureKind::InvalidSettings);
        QVERIFY(line->errorString().startsWith(QStringLiteral("COM2:9600,X,8,1: ")));
    }
};

QTEST_GUILESS_MAIN(TestWindowsLine)
#include "test_windows_line.moc"
