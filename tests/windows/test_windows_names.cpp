// Names as Windows has them, asked of the system itself under Wine
// (tests/windows/run-wine-tests.sh): a COM port's one spelling, and the
// device names no data file may have, in any folder.

#include "data_file_check.h"
#include "nubik.h"
#include "port_system.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestWindowsNames : public QObject {
    Q_OBJECT

  private slots:
    void onePortName_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("name");
        QTest::newRow("as the Device Manager writes it") << "COM3"
                                                         << "COM3";
        QTest::newRow("lower case") << "com3"
                                    << "COM3";
        QTest::newRow("device namespace") << "\\\\.\\COM3"
                                          << "COM3";
        QTest::newRow("device namespace, lower case, COM12") << "\\\\.\\com12"
                                                             << "COM12";
        QTest::newRow("with forward slashes") << "//./COM3"
                                              << "COM3";
        QTest::newRow("blanks around it") << " COM3 "
                                          << "COM3";
        // Not the same port: Windows takes the number as written.
        QTest::newRow("leading zero kept") << "COM03"
                                           << "COM03";
        QTest::newRow("another device of the namespace") << "\\\\.\\CNCA0"
                                                         << "CNCA0";
    }
    void onePortName() {
        QFETCH(QString, given);
        QFETCH(QString, name);
        QCOMPARE(nubik::canonicalPortName(given), name);
    }

    // COM2 is mapped by the tests; COM200 is nobody's, and COM5X no name
    // of a port at all.
    void portsOfThisPc_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::newRow("COM2") << "COM2" << true;
        QTest::newRow("com2 in the device namespace") << "\\\\.\\com2" << true;
        QTest::newRow("COM200") << "COM200" << false;
        QTest::newRow("COM5X") << "COM5X" << false;
        QTest::newRow("a path") << "C:\\COM2" << false;
    }
    void portsOfThisPc() {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QCOMPARE(nubik::isSystemPort(name), known);
        // Refused before it is opened, with the system's reason and the list.
        nubik::choosePortDevice(1, name);
        const auto refused = nubik::unknownPort(1);
        nubik::choosePortDevice(1, QString());
        QCOMPARE(bool(refused), !known);
        if (refused) {
            QVERIFY(!refused->reason.isEmpty());
            QVERIFY(!refused->ports.isEmpty());
        }
    }

    void deviceNamesRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        for (const char* device : {"NUL", "nul", "CON", "PRN", "AUX", "aux.txt", "com3.txt",
                                   "COM9.csv", "lpt1", "LPT9.log", "nul.tar.gz", "CON ", "aux ."}) {
            QTest::newRow(device) << QString::fromLatin1(device) << true;
        }
        // Near misses are plain files.
        for (const char* file : {"Daten.txt", "console.txt", "auxiliary.txt", "com10.txt",
                                 "COM0.txt", "lpt.txt", "nullen.txt", "xcon.txt"}) {
            QTest::newRow(file) << QString::fromLatin1(file) << false;
        }
    }
    void deviceNamesRefused() {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto refusal = filecheck::checkWritable(dir.filePath(name));
        if (refused) {
            QVERIFY(refusal);
            QCOMPARE(int(refusal->reason), int(filecheck::Reason::IsDevice));
        } else {
            QVERIFY2(!refusal, refusal ? qPrintable(refusal->where) : "");
        }
    }
};

QTEST_GUILESS_MAIN(TestWindowsNames)
#include "test_windows_names.moc"
