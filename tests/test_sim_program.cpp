#include "logger_bytes.h"
#include "pty_pair.h"
#include "shared_folder_fixture.h"
#include "sim_process.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace {

constexpr int kTimeoutMs = 5000;

// The program under test.
struct Sim : SimProcess {
    bool start(const QStringList& arguments) {
        return SimProcess::start(QStringLiteral(QX_SIM_BINARY), arguments);
    }
};

// A console's side of the line, deliberately left in the terminal's default
// mode: only the simulator's raw setup keeps echo and newline translation
// from corrupting the exchange.
struct Device {
    explicit Device(const QString& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Device() {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    bool write(const QByteArray& bytes) const {
        return ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
    }

    // Whatever arrives until `count` bytes are in or `timeoutMs` has passed.
    QByteArray read(int count, int timeoutMs = kTimeoutMs) const {
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        while (bytes.size() < count) {
            const auto left = static_cast<int>(timeoutMs - timer.elapsed());
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0 || !(p.revents & POLLIN)) {
                break;
            }
            char buffer[256];
            const ssize_t n =
                ::read(fd, buffer, std::min<qsizetype>(sizeof buffer, count - bytes.size()));
            if (n <= 0) {
                break;
            }
            bytes.append(buffer, n);
        }
        return bytes;
    }

    // What has arrived and is waiting now, without waiting for more.
    QByteArray waiting() const {
        QByteArray bytes;
        char buffer[256];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, n);
        }
        return bytes;
    }

    int fd;
};

const QByteArray kReadout = kPreamble + '\x02';

bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestSimProgram : public QObject {
    Q_OBJECT

  private slots:
    void exchange_data();
    void exchange();
    void stopsOnSignal_data();
    void stopsOnSignal();
    void refusesToReplaceAFile();
    void refusesADumpAtTheLink_data();
    void refusesADumpAtTheLink();
    void dumpLeavesItsNeighboursAlone();
    void dumpFollowsASymbolicLink_data();
    void dumpFollowsASymbolicLink();
    void dumpNeverReplacesAFifo();
    void dumpRefusesAPlantedLink();
    void rejectsBadUsage_data();
    void rejectsBadUsage();
    void silentAfter();
    void lineFaults_data();
    void lineFaults();
    void hangupAfter();
    void replugAfter();
    void idleWithoutConsoleDoesNotSpin();
};

void TestSimProgram::exchange_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("paced");

    QTest::newRow("no wire timing") << QStringList{"--no-wire-timing"} << false;
    QTest::newRow("wire timing") << QStringList{} << true;
}

void TestSimProgram::exchange() {
    QX_SKIP_WITHOUT_PTY();
    QFETCH(QStringList, options);
    QFETCH(bool, paced);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dump = dir.filePath("dump.txt");

    Sim sim;
    QVERIFY(sim.start(options + QStringList{"--fast", "--dump", dump}));
    Device device(sim.device);
    QVERIFY(device.fd >= 0);

    // 0x0A in the interval field: a line in cooked mode would turn it into
    // CR LF and the block would come out one byte long.
    constexpr int n = 20;
    constexpr int k = 3;
    const QByteArray configuration = block(n, {1, 2, 0, 4}, 0x010A);
    QVERIFY(device.write(kPreamble + '\x01' + configuration + '\x09' + kReadout));

    QByteArray readout;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 8 + n * k; ++i) {
        QVERIFY(device.write("\x01"));
        const QByteArray answer = device.read(1);
        QCOMPARE(answer.size(), 1);
        readout += answer;
    }
    const qint64 elapsedMs = timer.elapsed();
    QCOMPARE(readout.left(8), configuration);

    if (paced) {
        // Every request and every answer crosses the wire for 1/960 s.
        const double wireMs = (8 + n * k) * 2 * 1000.0 / 960.0;
        QVERIFY2(elapsedMs >= wireMs * 0.95,
                 qPrintable(QString("read-out took %1 ms").arg(elapsedMs)));
    }

    QByteArray expected;
    for (int m = 0; m < n; ++m) {
        expected += QByteArray::number(m + 1);
        for (int c = 0; c < k; ++c) {
            expected += ' ' + QByteArray::number(static_cast<std::uint8_t>(readout[8 + m * k + c]));
        }
        expected += '\n';
    }
    QTRY_COMPARE_WITH_TIMEOUT(readFile(dump), expected, kTimeoutMs);

    QVERIFY(sim.stop());
    QCOMPARE(sim.process.exitCode(), 0);
}

void TestSimProgram::stopsOnSignal_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("staleLink");

    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("replacing a stale link") << int(SIGTERM) << true;
}

void TestSimProgram::stopsOnSignal() {
    QX_SKIP_WITHOUT_PTY();
    QFETCH(int, signalNumber);
    QFETCH(bool, staleLink);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("qx736");
    if (staleLink) {
        QVERIFY(::symlink("/nonexistent/tty", QFile::encodeName(link).constData()) == 0);
    }

    Sim sim;
    QVERIFY(sim.start({"--no-wire-timing", "--link", link}));
    QCOMPARE(QFile::symLinkTarget(link), sim.device);
    {
        Device device(link);
        QVERIFY(device.fd >= 0);
        QVERIFY(device.write(kReadout + '\x01'));
        QCOMPARE(device.read(1), QByteArray(1, '\0'));
    }

    QVERIFY(sim.stop(signalNumber));
    QCOMPARE(sim.process.exitCode(), 0);
    QVERIFY(!exists(link));
}

void TestSimProgram::refusesToReplaceAFile() {
    QX_SKIP_WITHOUT_PTY();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("precious");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }

    QProcess process;
    process.start(QStringLiteral(QX_SIM_BINARY), {"--link", path});
    QVERIFY(process.waitForFinished(kTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(readFile(path), QByteArray("keep"));
}

// The link leads to the device: a dump there would be written onto the line.
// Refused before anything is made, however the two names are spelled.
void TestSimProgram::refusesADumpAtTheLink_data() {
    QTest::addColumn<QString>("dump");  // in the test's folder
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("dumpIsALinkToTheLink");

    QTest::newRow("the same name") << "X"
                                   << "X" << false;
    QTest::newRow("the same name spelled otherwise") << "./sub/../X"
                                                     << "X" << false;
    QTest::newRow("a dump that is a link to the link") << "D"
                                                       << "X" << true;
}

void TestSimProgram::refusesADumpAtTheLink() {
    QFETCH(QString, dump);
    QFETCH(QString, link);
    QFETCH(bool, dumpIsALinkToTheLink);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    if (dumpIsALinkToTheLink) {
        QVERIFY(QFile::link(link, dir.filePath(dump)));
    }

    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(QX_SIM_BINARY), {"--dump", dump, "--link", link});
    QVERIFY(process.waitForFinished(kTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QByteArray said = process.readAllStandardError();
    QVERIFY2(said.contains("ist der Link"), said.constData());
    QVERIFY(!exists(dir.filePath(link)));
    QCOMPARE(QFileInfo(dir.filePath(dump)).isSymLink(), dumpIsALinkToTheLink);
}

// The dump goes through a temporary file of its own: a file named like the
// one earlier versions used is not touched, and none is left behind. The
// dump keeps its mode.
void TestSimProgram::dumpLeavesItsNeighboursAlone() {
    QX_SKIP_WITHOUT_PTY();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dump = dir.filePath("dump.txt");
    for (const QString& name : {dump, dump + ".tmp"}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    QCOMPARE(::chmod(QFile::encodeName(dump).constData(), 0640), 0);
    QCOMPARE(::chmod(QFile::encodeName(dump + ".tmp").constData(), 0600), 0);

    Sim sim;
    QVERIFY(sim.start({"--no-wire-timing", "--dump", dump}));
    // Written at start-up, before the device was printed: no measurements.
    QCOMPARE(readFile(dump), QByteArray());
    QCOMPARE(QFileInfo(dump).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                QFile::WriteUser | QFile::ReadGroup);
    QVERIFY(sim.stop());
    QCOMPARE(sim.process.exitCode(), 0);

    QCOMPARE(readFile(dump + ".tmp"), QByteArray("keep"));
    QCOMPARE(QFileInfo(dump + ".tmp").permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"dump.txt", "dump.txt.tmp"}));
}

void TestSimProgram::dumpFollowsASymbolicLink_data() {
    QTest::addColumn<QString>("target");  // of the link named as the dump
    QTest::addColumn<bool>("targetExists");

    QTest::newRow("to a file") << "real.txt" << true;
    QTest::newRow("to a file through another link") << "hop" << true;
    QTest::newRow("to nothing yet") << "new.txt" << false;
}

void TestSimProgram::dumpFollowsASymbolicLink() {
    QX_SKIP_WITHOUT_PTY();
    QFETCH(QString, target);
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath(target == "new.txt" ? "new.txt" : "real.txt");
    if (targetExists) {
        QFile file(real);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    if (target == "hop") {
        QVERIFY(QFile::link("real.txt", dir.filePath("hop")));
    }
    const QString dump = dir.filePath("dump.txt");
    QVERIFY(QFile::link(target, dump));

    Sim sim;
    QVERIFY(sim.start({"--no-wire-timing", "--dump", dump}));
    QVERIFY(sim.stop());
    QCOMPARE(sim.process.exitCode(), 0);

    QVERIFY(QFileInfo(dump).isSymLink());
    QCOMPARE(QFileInfo(dump).symLinkTarget(), dir.filePath(target));
    QVERIFY(QFileInfo(real).isFile() && !QFileInfo(real).isSymLink());
    QCOMPARE(readFile(real), QByteArray());
}

// Root's dump named in a shared folder where another user has put that name
// as a link to a file of root's: not followed, the file stays.
void TestSimProgram::dumpRefusesAPlantedLink() {
    QX_SKIP_WITHOUT_PTY();
    SharedFolderFixture fixture;
    if (const QString why = fixture.make(QStringLiteral("dump.txt")); !why.isEmpty()) {
        QSKIP(qPrintable(why));
    }
    QProcess process;
    process.start(QStringLiteral(QX_SIM_BINARY),
                  {"--no-wire-timing", "--dump", fixture.plantedLink});
    QVERIFY(process.waitForFinished(kTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QByteArray said = process.readAllStandardError();
    QVERIFY2(said.contains("another user's symbolic link"), said.constData());
    QCOMPARE(fixture.rootsFileNow(), SharedFolderFixture::rootsContent());
    QVERIFY(QFileInfo(fixture.plantedLink).isSymLink());
}

// What is not a regular file is never replaced by the dump.
void TestSimProgram::dumpNeverReplacesAFifo() {
    QX_SKIP_WITHOUT_PTY();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);

    QProcess process;
    process.start(QStringLiteral(QX_SIM_BINARY), {"--no-wire-timing", "--dump", fifo});
    QVERIFY(process.waitForFinished(kTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QVERIFY(!process.readAllStandardError().isEmpty());
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"fifo"});
}

void TestSimProgram::rejectsBadUsage_data() {
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("unknown option") << QStringList{"--bogus"};
    QTest::newRow("seed not a number") << QStringList{"--seed", "x"};
    QTest::newRow("seed out of range") << QStringList{"--seed", "4294967296"};
    QTest::newRow("negative byte count") << QStringList{"--silent-after", "-1"};
    QTest::newRow("missing value") << QStringList{"--hangup-after"};
    QTest::newRow("stray argument") << QStringList{"/dev/ttyS0"};
}

void TestSimProgram::rejectsBadUsage() {
    QFETCH(QStringList, arguments);

    QProcess process;
    process.start(QStringLiteral(QX_SIM_BINARY), arguments);
    QVERIFY(process.waitForFinished(kTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QVERIFY(!process.readAllStandardError().isEmpty());
}

void TestSimProgram::silentAfter() {
    QX_SKIP_WITHOUT_PTY();
    Sim sim;
    QVERIFY(sim.start({"--no-wire-timing", "--fast", "--silent-after", "3"}));
    Device device(sim.device);
    QVERIFY(device.fd >= 0);

    const QByteArray configuration = block(2, {1, 0, 0, 0}, 10);
    QVERIFY(device.write(kPreamble + '\x01' + configuration + '\x09'));
    QVERIFY(device.write(kReadout + QByteArray(10, '\x01')));
    QCOMPARE(device.read(3), configuration.left(3));
    QCOMPARE(device.read(7, 300), QByteArray());

    QVERIFY(device.write(kReadout + QByteArray(10, '\x01')));
    QCOMPARE(device.read(10, 300), QByteArray());
    QCOMPARE(sim.process.state(), QProcess::Running);

    QVERIFY(sim.stop());
    QCOMPARE(sim.process.exitCode(), 0);
}

// A console that asks for one byte at a time and looks, after each answer,
// what else is already waiting: the extra byte of a fault is there at the
// very answer it was put at, paced or not, and trailing bytes come after the
// last answer. The next read-out is in step again, and the reference for the
// first.
void TestSimProgram::lineFaults_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("strayByteAt");     // 0: none
    QTest::addColumn<int>("doubleAnswerAt");  // 0: none
    QTest::addColumn<int>("trailingBytes");

    // Four measurements of K1: answers 1 to 8 the header, 9 to 12 the samples.
    QTest::newRow("stray byte in the header") << QStringList{"--stray-byte-at", "2"} << 2 << 0 << 0;
    QTest::newRow("untimed: stray byte in the header")
        << QStringList{"--no-wire-timing", "--stray-byte-at", "2"} << 2 << 0 << 0;
    QTest::newRow("stray byte before the second sample")
        << QStringList{"--stray-byte-at", "10"} << 10 << 0 << 0;
    QTest::newRow("second header byte twice")
        << QStringList{"--double-answer-at", "2"} << 0 << 2 << 0;
    QTest::newRow("untimed: the last sample twice")
        << QStringList{"--no-wire-timing", "--double-answer-at", "12"} << 0 << 12 << 0;
    QTest::newRow("three bytes after the last sample")
        << QStringList{"--trailing-bytes", "3"} << 0 << 0 << 3;
    QTest::newRow("untimed: three bytes after the last sample")
        << QStringList{"--no-wire-timing", "--trailing-bytes", "3"} << 0 << 0 << 3;
}

void TestSimProgram::lineFaults() {
    QX_SKIP_WITHOUT_PTY();
    QFETCH(QStringList, options);
    QFETCH(int, strayByteAt);
    QFETCH(int, doubleAnswerAt);
    QFETCH(int, trailingBytes);

    Sim sim;
    QVERIFY(sim.start(options + QStringList{"--fast"}));
    Device device(sim.device);
    QVERIFY(device.fd >= 0);
    constexpr int n = 4;
    constexpr int total = 8 + n;
    const QByteArray configuration = block(n, {1, 0, 0, 0}, 10);
    QVERIFY(device.write(kPreamble + '\x01' + configuration + '\x09'));

    // Per request: the byte read as its answer, then what was waiting.
    QList<QByteArray> got;
    QVERIFY(device.write(kReadout));
    for (int i = 0; i < total; ++i) {
        QVERIFY(device.write("\x01"));
        const QByteArray answer = device.read(1);
        QCOMPARE(answer.size(), 1);
        got << answer + device.waiting();
    }
    // Paced, each trailing byte a byte time after the one before: whatever
    // comes within a bounded wait, and then nothing more.
    const QByteArray trailing = device.read(trailingBytes + 1, 300);

    QVERIFY(device.write(kReadout));
    QByteArray reference;
    for (int i = 0; i < total; ++i) {
        QVERIFY(device.write("\x01"));
        reference += device.read(1);
    }
    QCOMPARE(reference.size(), total);
    QCOMPARE(reference.left(8), configuration);
    QCOMPARE(device.read(1, 300), QByteArray());

    QList<QByteArray> expected;
    for (int i = 1; i <= total; ++i) {
        const QByteArray answer = reference.mid(i - 1, 1);
        expected << (i == strayByteAt      ? '\xEE' + answer
                     : i == doubleAnswerAt ? answer + answer
                                           : answer);
    }
    // Untimed, the trailing bytes come with the last answer.
    const QByteArray afterLast = got.last().mid(expected.last().size()) + trailing;
    got.last().truncate(expected.last().size());
    QCOMPARE(got, expected);
    QCOMPARE(afterLast, QByteArray(trailingBytes, '\xEE'));

    QVERIFY(sim.stop());
    QCOMPARE(sim.process.exitCode(), 0);
}

void TestSimProgram::hangupAfter() {
    QX_SKIP_WITHOUT_PTY();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("qx736");

    Sim sim;
    QVERIFY(sim.start({"--no-wire-timing", "--hangup-after", "3", "--link", link}));
    Device device(sim.device);
    QVERIFY(device.fd >= 0);

    QVERIFY(device.write(kReadout + QByteArray(10, '\x01')));
    QCOMPARE(device.read(10), QByteArray(3, '\0'));

    pollfd p{device.fd, POLLIN, 0};
    QCOMPARE(::poll(&p, 1, kTimeoutMs), 1);
    QVERIFY(p.revents & POLLHUP);
    // The link went with the device: opened again, it leads nowhere.
    QVERIFY(!exists(link));
    QCOMPARE(sim.process.state(), QProcess::Running);

    QVERIFY(sim.stop());
    QCOMPARE(sim.process.exitCode(), 0);
}

// Pulled out and plugged back in: a new device behind the link, and the
// recording still on the logger.
void TestSimProgram::replugAfter() {
    QX_SKIP_WITHOUT_PTY();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("qx736");

    Sim sim;
    QVERIFY(sim.start({"--no-wire-timing", "--fast", "--hangup-after", "3", "--replug-after",
                       "1000", "--link", link}));
    const QByteArray configuration = block(2, {1, 0, 0, 0}, 10);
    QElapsedTimer beforeHangup;
    beforeHangup.start();
    {
        Device device(link);
        QVERIFY(device.fd >= 0);
        QVERIFY(device.write(kPreamble + '\x01' + configuration + '\x09'));
        QVERIFY(device.write(kReadout + QByteArray(10, '\x01')));
        QCOMPARE(device.read(10), configuration.left(3));
        pollfd p{device.fd, POLLIN, 0};
        QCOMPARE(::poll(&p, 1, kTimeoutMs), 1);
        QVERIFY(p.revents & POLLHUP);
        QVERIFY(!exists(link));
    }

    // The new device's path comes on a line of its own.
    QElapsedTimer waited;
    waited.start();
    while (!sim.process.canReadLine() && waited.elapsed() < kTimeoutMs) {
        sim.process.waitForReadyRead(100);
    }
    QVERIFY(sim.process.canReadLine());
    const QString replugged = QString::fromLocal8Bit(sim.process.readLine().trimmed());
    QVERIFY2(beforeHangup.elapsed() >= 1000, qPrintable(QString::number(beforeHangup.elapsed())));
    QCOMPARE(QFile::symLinkTarget(link), replugged);

    Device device(link);
    QVERIFY(device.fd >= 0);
    QVERIFY(device.write(kReadout + QByteArray(10, '\x01')));
    const QByteArray readout = device.read(10);
    QCOMPARE(readout.left(8), configuration);
    QCOMPARE(readout.size(), 10);

    QVERIFY(sim.stop());
    QCOMPARE(sim.process.exitCode(), 0);
    QVERIFY(!exists(link));
}

void TestSimProgram::idleWithoutConsoleDoesNotSpin() {
    QX_SKIP_WITHOUT_PTY();
    Sim sim;
    QVERIFY(sim.start({"--no-wire-timing"}));
    {
        // A console that came and went: the case in which a pty master with
        // no slave left open reports a hangup on every poll.
        Device device(sim.device);
        QVERIFY(device.fd >= 0);
        QVERIFY(device.write(kReadout + '\x01'));
        QCOMPARE(device.read(1).size(), 1);
    }

    const auto cpuTicks = [&sim] {
        QFile stat(QString("/proc/%1/stat").arg(sim.process.processId()));
        if (!stat.open(QIODevice::ReadOnly)) {
            return -1LL;
        }
        // Fields after the parenthesised command name; utime and stime are
        // the 14th and 15th of the whole line.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.value(11).toLongLong() + fields.value(12).toLongLong();
    };
    const long long before = cpuTicks();
    QVERIFY(before >= 0);
    constexpr int windowMs = 600;
    QTest::qWait(windowMs);
    const long long used = cpuTicks() - before;
    const long long window = windowMs * sysconf(_SC_CLK_TCK) / 1000;
    QVERIFY2(used * 4 < window, qPrintable(QString("%1 of %2 ticks busy").arg(used).arg(window)));

    QVERIFY(sim.stop());
}

QTEST_GUILESS_MAIN(TestSimProgram)
#include "test_sim_program.moc"
