#include "nubik.h"
#include "process_time.h"
#include "pty_pair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Points COM1 at a device for one test and closes the line afterwards.
class ScopedCom1 {
  public:
    explicit ScopedCom1(const QString& device) { qputenv("NUBIK_COM1", device.toLocal8Bit()); }
    ~ScopedCom1() {
        CLOSECOM();
        qunsetenv("NUBIK_COM1");
    }
};

}  // namespace

class TestSerialLine : public QObject {
    Q_OBJECT

  private slots:
    void bytesBothWays() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);
        TIMEINIT();

        // Every byte value, both ways, untouched by any line discipline
        // (no CR/LF translation, no XON/XOFF, no echo).
        QByteArray all;
        for (int b = 0; b < 256; ++b) {
            all.append(char(b));
            SENDBYTE(qint16(b));
        }
        QCOMPARE(pty.read(256), all);

        QVERIFY(pty.write(all));
        for (int b = 0; b < 256; ++b) {
            QCOMPARE(int(READBYTE()), b);
        }
    }

    void discardDropsWhatWasNotRead() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);

        // Arrived together: once the first is read, the rest is on this side.
        QVERIFY(pty.write(QByteArray("\x05\x06\x07")));
        QCOMPARE(int(READBYTE()), 5);
        nubik::discardInput();
        QVERIFY(pty.write(QByteArray("\x09")));
        QCOMPARE(int(READBYTE()), 9);
    }

    void readTimesOut() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(int(READBYTE()), -1);
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= 280 && waited < 1500, qPrintable(QString::number(waited)));

        // A time-out is ordinary: the line stays usable.
        QVERIFY(pty.write(QByteArray("\x2a", 1)));
        QCOMPARE(int(READBYTE()), 42);
    }

    void openFails_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("reasonMentions");
        QTest::newRow("missing device") << "/nonexistent/ttyQX"
                                        << "COM1:9600,N,8,1"
                                        << "/nonexistent/ttyQX";
        QTest::newRow("not a terminal") << "/dev/null"
                                        << "COM1:9600,N,8,1"
                                        << "/dev/null";
        QTest::newRow("malformed settings") << ""
                                            << "COM1:9600;N;8;1"
                                            << "COM1:9600;N;8;1";
        QTest::newRow("empty settings") << ""
                                        << ""
                                        << "Einstellung";
    }
    void openFails() {
        QFETCH(QString, device);
        QFETCH(QString, settings);
        QFETCH(QString, reasonMentions);
        PtyPair pty;  // a valid device for the rows that fail on the text alone
        ScopedCom1 com(device.isEmpty() ? pty.slavePath() : device);
        QCOMPARE(int(OPENCOM(settings.toStdString())), 0);
        QVERIFY2(nubik::lastOpenError().contains(reasonMentions),
                 qPrintable(nubik::lastOpenError()));

        // Nothing on a closed line hurts or waits.
        QElapsedTimer clock;
        clock.start();
        SENDBYTE(0);
        QCOMPARE(int(READBYTE()), -1);
        DELAY(0);
        CLOSECOM();
        QVERIFY(clock.elapsed() < 100);
    }

    void mappingReachesTheNamedDevice() {
        PtyPair first;
        PtyPair second;
        QX_REQUIRE_PTY(first);
        QX_REQUIRE_PTY(second);
        qputenv("NUBIK_COM2", second.slavePath().toLocal8Bit());
        ScopedCom1 com(first.slavePath());
        QVERIFY(OPENCOM("COM2:9600,N,8,1") != 0);
        SENDBYTE(0x55);
        QCOMPARE(second.read(1, 500), QByteArray("\x55", 1));
        QCOMPARE(first.read(1, 100), QByteArray());
        qunsetenv("NUBIK_COM2");
    }

    void peerGoneClosesTheLine_data() {
        QTest::addColumn<bool>("sendFirst");
        QTest::newRow("found by a read") << false;
        QTest::newRow("found by a send") << true;
    }
    void peerGoneClosesTheLine() {
        QFETCH(bool, sendFirst);
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        TIMEOUTS(300);
        pty.hangUp();

        // The first call finds the device gone. Events processed afterwards,
        // as after a single command's click, must not wake a notifier on the
        // dead fd.
        if (sendFirst) {
            SENDBYTE(1);
        } else {
            READBYTE();
        }
        const double cpuBefore = cpuSeconds();
        QEventLoop idle;
        QTimer::singleShot(300, &idle, &QEventLoop::quit);
        idle.exec();
        QVERIFY2(cpuSeconds() - cpuBefore < 0.1,
                 qPrintable(QString::number(cpuSeconds() - cpuBefore)));

        // From then on every call is answered at once and burns no processor
        // time.
        QElapsedTimer clock;
        clock.start();
        const double cpuMid = cpuSeconds();
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(int(READBYTE()), -1);
            SENDBYTE(1);
        }
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(cpuSeconds() - cpuMid < 0.2);
    }

    void sendWaitsUntilHandedOver() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        ScopedCom1 com(pty.slavePath());
        QVERIFY(OPENCOM("COM1:9600,N,8,1") != 0);
        SENDBYTE(7);
        // No event loop ran: the byte must already be with the system.
        QCOMPARE(pty.read(1, 0), QByteArray("\x07", 1));
    }

    void delayPauses() {
        QElapsedTimer clock;
        clock.start();
        DELAY(20);
        QVERIFY(clock.elapsed() >= 19);
        QVERIFY(clock.elapsed() < 500);
    }
};

QTEST_GUILESS_MAIN(TestSerialLine)
#include "test_serial_line.moc"
