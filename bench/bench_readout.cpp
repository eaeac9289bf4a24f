// What a read-out costs: the console's handler over the real serial layer
// against a raw termios loop on the same kind of pty peer, the wire-timed
// read-out against the wire's own time, memory against the recording's size,
// and the longest stretch without event processing; and qx736-cli's read-out
// against the same raw loop, and its start-up for a single command.
//
//   qx736-bench [--results FILE] [--quick]
//   qx736-bench --single VALUES CHANNELS [--wire]
//
// --quick runs every figure on tiny sizes, to keep the program working; its
// figures mean nothing and its targets are not judged.

#include "bench_report.h"
#include "commands.h"
#include "connection.h"
#include "main_window.h"
#include "process_time.h"
#include "readout.h"
#include "runtime_dir.h"
#include "sim_process.h"
#include "transfer.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

using report::fixed;
using report::peakResidentKiB;
using report::Row;

const char Usage[] =
    "Usage: qx736-bench [--results FILE] [--quick]\n"
    "       qx736-bench --single VALUES CHANNELS [--wire]\n";

struct Options {
    QString results;  // RESULTS.md to keep the figures in, or none
    bool quick = false;
    int singleValues = 0;  // --single: one read-out of this many values
    int singleChannels = 0;
    bool wire = false;
    bool help = false;
};

// Returns an error text, or an empty one. Before the application object, so
// that --help or a mistyped option starts no benchmark of minutes.
QString parse(int argc, char** argv, Options* options) {
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption quick(QStringLiteral("quick"));
    const QCommandLineOption wire(QStringLiteral("wire"));
    const QCommandLineOption results(QStringLiteral("results"), QString(), QStringLiteral("FILE"));
    // --single VALUES CHANNELS: the channels are the one argument beside it.
    const QCommandLineOption single(QStringLiteral("single"), QString(), QStringLiteral("VALUES"));
    QCommandLineParser parser;
    parser.addOptions({help, quick, wire, results, single});
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (!parser.parse(arguments)) {
        return parser.errorText();
    }
    options->help = parser.isSet(help);
    options->quick = parser.isSet(quick);
    options->wire = parser.isSet(wire);
    options->results = parser.value(results);
    QStringList rest = parser.positionalArguments();
    if (parser.isSet(single)) {
        if (rest.size() != 1) {
            return QStringLiteral("--single needs VALUES and CHANNELS");
        }
        bool valuesOk = false;
        bool channelsOk = false;
        options->singleValues = parser.value(single).toInt(&valuesOk);
        options->singleChannels = rest.takeFirst().toInt(&channelsOk);
        if (!valuesOk || !channelsOk || options->singleValues < 1 || options->singleChannels < 1 ||
            options->singleChannels > 4) {
            return QStringLiteral("--single needs VALUES of 1 or more and CHANNELS of 1 to 4");
        }
    }
    if (!rest.isEmpty()) {
        return QStringLiteral("unexpected argument: ") + rest.first();
    }
    if (options->wire && options->singleValues == 0) {
        return QStringLiteral("--wire goes with --single");
    }
    return {};
}

// 10 bits a byte at 9600 baud, each way.
constexpr double WirePairSeconds = 2 * 10.0 / 9600;

void sleepMs(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "qx736-bench: %s\n", qPrintable(why));
    std::exit(1);
}

// A simulated logger on its own pty, with its recording taken at once.
class Simulator : public SimProcess {
  public:
    Simulator(const QString& program, bool wireTiming) {
        QStringList args{"--fast"};
        if (!wireTiming) {
            args << "--no-wire-timing";
        }
        if (!start(program, args)) {
            fail("cannot start " + program + ": " + process.errorString());
        }
    }
};

// Timestamps every call that processes events: the event dispatcher says it
// is awake at the start of each call that does not wait.
class EventPassProbe : public QObject {
  public:
    void arm() {
        last_.reset();
        longestNs_ = 0;
        passes_ = 0;
        clock_.start();
        connection_ =
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
                    &EventPassProbe::pass, Qt::DirectConnection);
    }
    void disarm() { disconnect(connection_); }
    double longestGapSeconds() const { return double(longestNs_) / 1e9; }
    int passes() const { return passes_; }

  private:
    void pass() {
        const qint64 now = clock_.nsecsElapsed();
        if (last_) {
            longestNs_ = std::max(longestNs_, now - *last_);
        }
        last_ = now;
        ++passes_;
    }

    QMetaObject::Connection connection_;
    QElapsedTimer clock_;
    std::optional<qint64> last_;
    qint64 longestNs_ = 0;
    int passes_ = 0;
};

struct ReadOutRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int pairs = 0;
};

// The console as an operator drives it, on the offscreen platform: transfer,
// start, read-out into a real data file.
ReadOutRun consoleReadOut(const Simulator& sim, int values, int channels,
                          EventPassProbe* probe = nullptr) {
    QTemporaryDir dir;
    qputenv("NUBIK_COM1", sim.device.toLocal8Bit());
    QStringList shown;
    QX736_Auslesen window;
    window.setMessageSink(
        [&shown](const messages::Message& m) { shown << m.text + ": " + m.detail; });
    // A simulator started for the measurement holds nothing worth keeping.
    window.setQuestionSink([](const messages::Message&) { return true; });
    window.load();
    window.show();
    const Controls& c = window.controls();
    c.Text1->setText(dir.filePath("Daten.txt"));
    const int measurements = values / channels;
    c.Text2->setText(QString::number(measurements));
    c.Text3->setText(QStringLiteral("100"));
    QCheckBox* boxes[] = {c.Check1, c.Check2, c.Check3, c.Check4};
    for (int i = 0; i < 4; ++i) {
        boxes[i]->setChecked(i < channels);
    }
    c.Messung->click();
    c.Command1->click();
    QCoreApplication::processEvents();

    if (probe) {
        probe->arm();
    }
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    c.Auslesen->click();
    ReadOutRun run;
    run.wallSeconds = double(clock.nsecsElapsed()) / 1e9;
    run.cpuSeconds = cpuSeconds() - cpuBefore;
    run.pairs = 8 + measurements * channels;
    if (probe) {
        probe->disarm();
    }

    if (!shown.isEmpty()) {
        fail("the read-out failed: " + shown.join("; "));
    }
    QFile data(dir.filePath("Daten.txt"));
    if (!data.open(QIODevice::ReadOnly) || data.readAll().count("\r\n") != measurements) {
        fail("the data file does not hold the recording");
    }
    return run;
}

// What a read-out takes after its last measurement: the quiet spell that
// shows no byte followed the last answer, the flush and the rename.
class LastMeasurement final : public procedures::ReadoutObserver {
  public:
    explicit LastMeasurement(const QElapsedTimer& clock) : clock_(clock) {}
    bool measured(int) override {
        lastNs = clock_.nsecsElapsed();
        return true;
    }
    qint64 lastNs = 0;

  private:
    const QElapsedTimer& clock_;
};

double readOutTailSeconds(const Simulator& sim, int values) {
    QTemporaryDir dir;
    qputenv("NUBIK_COM1", sim.device.toLocal8Bit());
    if (procedures::connect({}).failure) {
        fail("cannot open " + sim.device);
    }
    procedures::Configuration wanted;
    wanted.count = values;
    procedures::transfer(wanted);
    procedures::sendCommand(protocol::Start);
    QElapsedTimer clock;
    clock.start();
    LastMeasurement observer(clock);
    const procedures::ReadoutResult result =
        procedures::readOut(dir.filePath("Daten.txt"), observer);
    const qint64 endNs = clock.nsecsElapsed();
    procedures::closeLine();
    if (result.failure || result.measurements != values) {
        fail("the read-out for its tail failed");
    }
    return double(endNs - observer.lastNs) / 1e9;
}

// The least a program can do for the same exchange: one byte out, poll, one
// byte in, on a raw 8N1 line.
ReadOutRun rawReadOut(const Simulator& sim, int values, int channels) {
    const int fd = ::open(sim.device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        fail("raw loop cannot open " + sim.device);
    }
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B9600);
    tcsetattr(fd, TCSANOW, &tio);
    auto send = [fd](unsigned char byte) {
        if (::write(fd, &byte, 1) != 1) {
            fail("raw loop cannot write");
        }
    };
    auto request = [&]() {
        send(1);
        pollfd p{fd, POLLIN, 0};
        unsigned char byte = 0;
        if (::poll(&p, 1, 300) != 1 || ::read(fd, &byte, 1) != 1) {
            fail("raw loop got no answer");
        }
        return int(byte);
    };

    // Configure and start through the raw line too, so both loops read the
    // same size of recording.
    const int measurements = values / channels;
    const unsigned char block[8] = {static_cast<unsigned char>(measurements >> 8),
                                    static_cast<unsigned char>(measurements & 0xff),
                                    1,
                                    static_cast<unsigned char>(channels >= 2 ? 2 : 0),
                                    static_cast<unsigned char>(channels >= 3 ? 3 : 0),
                                    static_cast<unsigned char>(channels >= 4 ? 4 : 0),
                                    0,
                                    static_cast<unsigned char>(100 - channels)};
    send(0);
    sleepMs(20);
    send(0);
    sleepMs(20);
    send(1);
    for (unsigned char b : block) {
        send(b);
    }
    send(9);
    sleepMs(20);

    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    send(0);
    sleepMs(10);
    send(0);
    sleepMs(10);
    send(2);
    int header[8];
    for (int& b : header) {
        b = request();
    }
    const int n = header[0] * 256 + header[1];
    if (n != measurements) {
        fail("raw loop read a header for " + QString::number(n) + " measurements");
    }
    for (int i = 0; i < measurements * channels; ++i) {
        request();
    }
    ReadOutRun run;
    run.wallSeconds = double(clock.nsecsElapsed()) / 1e9;
    run.cpuSeconds = cpuSeconds() - cpuBefore;
    run.pairs = 8 + measurements * channels;
    ::close(fd);
    return run;
}

// qx736-cli as a script runs it, in a process of its own; fails the
// benchmark unless it ends well.
void runCli(const QString& cli, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(cli, args);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        fail("qx736-cli " + args.join(' ') + " failed");
    }
}

// The command line's read-out: configured and started through it as well,
// then one read-out process timed from its start to its end, so that its
// start-up counts.
ReadOutRun cliReadOut(const QString& cli, const Simulator& sim, int values, int channels) {
    QTemporaryDir dir;
    const int measurements = values / channels;
    QStringList list;
    for (int c = 1; c <= channels; ++c) {
        list << QString::number(c);
    }
    const QStringList port{"--port", sim.device, "--quiet"};
    runCli(cli,
           port + QStringList{"transfer", "--discard", "--count", QString::number(measurements),
                              "--channels", list.join(','), "--interval", "100"});
    runCli(cli, port + QStringList{"start"});

    const double cpuBefore = childCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    runCli(cli, port + QStringList{"readout", "--output", dir.filePath("Daten.txt")});
    ReadOutRun run;
    run.wallSeconds = double(clock.nsecsElapsed()) / 1e9;
    run.cpuSeconds = childCpuSeconds() - cpuBefore;
    run.pairs = 8 + measurements * channels;
    QFile data(dir.filePath("Daten.txt"));
    if (!data.open(QIODevice::ReadOnly) || data.readAll().count("\r\n") != measurements) {
        fail("the command line's data file does not hold the recording");
    }
    return run;
}

// Milliseconds from starting a program to its end.
double processMs(const QString& program, const QStringList& args) {
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        fail(program + " " + args.join(' ') + " failed");
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

const ReadOutRun& faster(const ReadOutRun& a, const ReadOutRun& b) {
    return a.wallSeconds <= b.wallSeconds ? a : b;
}

struct Fastest {
    ReadOutRun program;
    ReadOutRun raw;
};

// A program's read-out and the raw loop's on the same simulator, taken in
// turns so that a slow spell of the machine falls on both, and the fastest
// of each counted: the rest is noise from elsewhere.
template <typename ReadOut>
Fastest fastestInTurns(const Simulator& sim, int values, int channels, int repeats,
                       const ReadOut& readOut) {
    Fastest best{readOut(sim, values, channels), rawReadOut(sim, values, channels)};
    for (int i = 1; i < repeats; ++i) {
        best.program = faster(best.program, readOut(sim, values, channels));
        best.raw = faster(best.raw, rawReadOut(sim, values, channels));
    }
    return best;
}

// The peak of one read-out, measured in a process of its own so that one
// size's high-water mark does not hide the other's.
long peakOfChild(const QString& self, int values) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {"--single", QString::number(values), "4"});
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        fail("memory probe failed");
    }
    bool ok = false;
    const long kib = child.readAllStandardOutput().split(' ').value(0).toLong(&ok);
    if (!ok) {
        fail("memory probe printed no figure");
    }
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    session::provideRuntimeDir();
    Options options;
    const QString error = parse(argc, argv, &options);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "qx736-bench: %s\n%s", qPrintable(error), Usage);
        return 2;
    }
    if (options.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString simulator = app.applicationDirPath() + "/qx736-sim";
    const QString cli = app.applicationDirPath() + "/qx736-cli";

    // One read-out in a process of its own: for the memory figure, and to
    // profile a single case (perf record qx736-bench --single 60000 1).
    if (options.singleValues > 0) {
        Simulator sim(simulator, options.wire);
        const ReadOutRun run = consoleReadOut(sim, options.singleValues, options.singleChannels);
        std::printf("%ld KiB peak, %.3f s wall, %.3f s processor\n", peakResidentKiB(),
                    run.wallSeconds, run.cpuSeconds);
        return 0;
    }

    const bool quick = options.quick;
    const QString results = options.results;
    const int softwareValues = quick ? 400 : 60000;
    const int wireValues = quick ? 40 : 2000;
    const int repeats = quick ? 1 : 5;

    QList<Row> rows;

    // 1. Software cost, both loops against the same simulator.
    for (const auto& [channels, target] : {std::pair{1, 0.6}, std::pair{4, 0.8}}) {
        Simulator sim(simulator, false);
        const auto [console, raw] = fastestInTurns(
            sim, softwareValues, channels, repeats,
            [](const Simulator& s, int values, int k) { return consoleReadOut(s, values, k); });
        const double consoleRate = console.pairs / console.wallSeconds;
        const double rawRate = raw.pairs / raw.wallSeconds;
        const double ratio = consoleRate / rawRate;
        rows << Row{QStringLiteral("1. Software cost, %1 values, k = %2: console / raw loop, "
                                   "pairs per second")
                        .arg(softwareValues)
                        .arg(channels),
                    QStringLiteral("%1 / %2 = %3")
                        .arg(fixed(consoleRate, 0), fixed(rawRate, 0), fixed(ratio, 2)),
                    QStringLiteral("≥ %1").arg(fixed(target, 1)), ratio >= target};
    }

    // 2. and 4. The wire: one wire-timed read-out per channel count, its
    // event passes timed as it runs, and the raw loop on the same simulator
    // to show what the platform itself adds to the line's time.
    for (int channels : {1, 4}) {
        Simulator sim(simulator, true);
        EventPassProbe probe;
        const ReadOutRun run = consoleReadOut(sim, wireValues, channels, &probe);
        const ReadOutRun raw = rawReadOut(sim, wireValues, channels);
        const double wire = run.pairs * WirePairSeconds;
        const double ratio = run.wallSeconds / wire;
        const double cpuShare = run.cpuSeconds / run.wallSeconds;
        rows << Row{QStringLiteral("2. Wire, %1 values, k = %2: wall time / (8 + n·k) × 2 "
                                   "bytes at 9600 baud")
                        .arg(wireValues)
                        .arg(channels),
                    QStringLiteral("%1 s / %2 s = %3 (raw loop: %4)")
                        .arg(fixed(run.wallSeconds, 3), fixed(wire, 3), fixed(ratio, 3),
                             fixed(raw.wallSeconds / wire, 3)),
                    QStringLiteral("≤ 1.02"), ratio <= 1.02};
        rows << Row{
            QStringLiteral("2. Wire, k = %1: console processor time / wall time").arg(channels),
            QStringLiteral("%1 s / %2 s = %3 % (raw loop: %4 %)")
                .arg(fixed(run.cpuSeconds, 3), fixed(run.wallSeconds, 3), fixed(100 * cpuShare, 1),
                     fixed(100 * raw.cpuSeconds / raw.wallSeconds, 1)),
            QStringLiteral("≤ 5 %"), cpuShare <= 0.05};
        if (channels == 4) {
            const double measurementWire = channels * WirePairSeconds;
            const double gap = probe.longestGapSeconds();
            rows << Row{
                QStringLiteral("4. Responsiveness, k = 4: longest gap between two calls "
                               "that process events, during the read-out"),
                QStringLiteral("%1 ms (%2 calls for %3 measurements)")
                    .arg(fixed(1000 * gap, 2))
                    .arg(probe.passes())
                    .arg(wireValues / channels),
                QStringLiteral("≤ 2 × %1 ms = %2 ms")
                    .arg(fixed(1000 * measurementWire, 2), fixed(2000 * measurementWire, 2)),
                gap > 0 && gap <= 2 * measurementWire};
        }
    }

    // 5. The quiet spell after the last answer costs a read-out that spell
    // and hardly more: the longest of several tails, against it.
    {
        Simulator sim(simulator, true);
        double longest = 0;
        for (int i = 0; i < repeats; ++i) {
            longest = std::max(longest, readOutTailSeconds(sim, quick ? 10 : 100));
        }
        const double allowed = (procedures::TrailingQuietMs + 5) / 1000.0;
        rows << Row{QStringLiteral("5. After the last answer: the quiet spell of %1 ms, flush "
                                   "and rename, longest of %2 read-outs")
                        .arg(procedures::TrailingQuietMs)
                        .arg(repeats),
                    QStringLiteral("%1 ms").arg(fixed(1000 * longest, 1)),
                    QStringLiteral("≤ %1 + 5 ms").arg(procedures::TrailingQuietMs),
                    longest <= allowed};
    }

    // 6. The command line: the same software cost and the same wire as the
    // window's, against the raw loop on the same simulator, each read-out a
    // process of its own as a script starts it.
    const auto cliRun = [&cli](const Simulator& s, int values, int k) {
        return cliReadOut(cli, s, values, k);
    };
    for (const auto& [channels, target] : {std::pair{1, 0.6}, std::pair{4, 0.8}}) {
        Simulator sim(simulator, false);
        const auto [line, raw] = fastestInTurns(sim, softwareValues, channels, repeats, cliRun);
        const double lineRate = line.pairs / line.wallSeconds;
        const double rawRate = raw.pairs / raw.wallSeconds;
        const double ratio = lineRate / rawRate;
        rows << Row{QStringLiteral("6. Command line, software cost, %1 values, k = %2: "
                                   "qx736-cli / raw loop, pairs per second")
                        .arg(softwareValues)
                        .arg(channels),
                    QStringLiteral("%1 / %2 = %3")
                        .arg(fixed(lineRate, 0), fixed(rawRate, 0), fixed(ratio, 2)),
                    QStringLiteral("≥ %1").arg(fixed(target, 1)), ratio >= target};
    }
    for (int channels : {1, 4}) {
        Simulator sim(simulator, true);
        // The best of three each: a slow spell of the machine is not the
        // program's.
        const auto [line, raw] =
            fastestInTurns(sim, wireValues, channels, std::min(repeats, 3), cliRun);
        const double wire = line.pairs * WirePairSeconds;
        const double ratio = line.wallSeconds / raw.wallSeconds;
        rows << Row{QStringLiteral("6. Command line, wire, %1 values, k = %2: qx736-cli "
                                   "readout, start to end / raw loop")
                        .arg(wireValues)
                        .arg(channels),
                    QStringLiteral("%1 s / %2 s = %3 (wire's own time %4 s)")
                        .arg(fixed(line.wallSeconds, 3), fixed(raw.wallSeconds, 3), fixed(ratio, 3),
                             fixed(wire, 3)),
                    QStringLiteral("≤ 1.02"), ratio <= 1.02};
        const double cpuShare = line.cpuSeconds / line.wallSeconds;
        rows << Row{QStringLiteral("6. Command line, wire, k = %1: processor time / wall time")
                        .arg(channels),
                    QStringLiteral("%1 s / %2 s = %3 %")
                        .arg(fixed(line.cpuSeconds, 3), fixed(line.wallSeconds, 3),
                             fixed(100 * cpuShare, 1)),
                    QStringLiteral("≤ 5 %"), cpuShare <= 0.05};
    }

    // 7. The command line's start-up for a single command: what each of a
    // script's commands costs beyond its bytes.
    {
        Simulator sim(simulator, false);
        QList<double> stop;
        QList<double> bare;
        for (int i = 0; i < (quick ? 3 : 21); ++i) {
            stop << processMs(cli, {"--port", sim.device, "stop"});
            bare << processMs(QStringLiteral("/bin/true"), {});
        }
        std::sort(stop.begin(), stop.end());
        std::sort(bare.begin(), bare.end());
        const double median = stop[stop.size() / 2];
        rows << Row{
            QStringLiteral("7. Command line start-up: qx736-cli stop, start to end, "
                           "median (worst) of %1")
                .arg(stop.size()),
            QStringLiteral("%1 ms (%2 ms; /bin/true: %3 ms)")
                .arg(fixed(median, 1), fixed(stop.last(), 1), fixed(bare[bare.size() / 2], 1)),
            QStringLiteral("≤ 50 ms"), median <= 50};
    }

    // 3. Memory.
    const int smallValues = quick ? 40 : 600;
    const int largeValues = quick ? 400 : 60000;
    const long small = peakOfChild(app.applicationFilePath(), smallValues);
    const long large = peakOfChild(app.applicationFilePath(), largeValues);
    rows << Row{QStringLiteral("3. Memory, k = 4: peak resident, %1 values against %2")
                    .arg(largeValues)
                    .arg(smallValues),
                QStringLiteral("%1 KiB − %2 KiB = %3 KiB").arg(large).arg(small).arg(large - small),
                QStringLiteral("≤ 2048 KiB"), large - small <= 2048};

    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.figure.at(0) < b.figure.at(0); });
    const QString machine = report::machineLine();
    const QString figures = report::table(rows, !quick);
    std::printf("%s\n\n%s", qPrintable(machine), qPrintable(figures));
    // The written analysis around the figures survives a new run.
    if (!results.isEmpty() && !report::writeResults(results, QStringLiteral("bench"),
                                                    QStringLiteral("Read-out benchmark"),
                                                    report::block(machine, figures))) {
        fail("cannot write " + results);
    }
    return 0;
}
