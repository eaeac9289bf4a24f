// What the viewer costs: from a start of the program to its first picture,
// a redraw after zooming, a replaced file on the screen after the rename,
// and the memory a full recording takes.
//
//   qx736-bench-view [--results FILE] [--quick]
//   qx736-bench-view --first-picture DATAFILE
//
// --quick runs every figure on tiny sizes, to keep the program working; its
// figures mean nothing and its targets are not judged. --first-picture is
// the child process the start and memory figures are taken from.

#include "bench_report.h"
#include "plot.h"
#include "runtime_dir.h"
#include "window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

using report::fixed;
using report::peakResidentKiB;
using report::Row;

constexpr QSize WindowSize(1200, 600);

const char Usage[] = "Usage: qx736-bench-view [--results FILE] [--quick]\n";

struct Options {
    QString results;  // RESULTS.md to keep the figures in, or none
    bool quick = false;
    QString firstPicture;  // the child's data file
    bool help = false;
};

// Returns an error text, or an empty one. Before the application object, so
// that a mistyped option starts no benchmark of minutes.
QString parse(int argc, char** argv, Options* options) {
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption quick(QStringLiteral("quick"));
    const QCommandLineOption results(QStringLiteral("results"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption firstPicture(QStringLiteral("first-picture"), QString(),
                                          QStringLiteral("FILE"));
    QCommandLineParser parser;
    parser.addOptions({help, quick, results, firstPicture});
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (!parser.parse(arguments)) {
        return parser.errorText();
    }
    if (!parser.positionalArguments().isEmpty()) {
        return QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
    }
    options->help = parser.isSet(help);
    options->quick = parser.isSet(quick);
    options->results = parser.value(results);
    options->firstPicture = parser.value(firstPicture);
    return {};
}

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "qx736-bench-view: %s\n", qPrintable(why));
    std::exit(1);
}

// A recording like the simulator's: a sine, a triangle, a sawtooth and a
// random walk, so that the curves are as busy as real ones.
QByteArray recording(int measurements, int columns, int seed) {
    std::mt19937 random(seed);
    int walk = 128;
    QByteArray text;
    text.reserve(measurements * (7 + 5 * columns));
    for (int i = 1; i <= measurements; ++i) {
        walk = std::clamp(walk + int(random() % 7) - 3, 0, 255);
        const int samples[4] = {int(127.5 + 127 * std::sin((i + seed) / 40.0)),
                                std::abs((i + seed) % 510 - 255), (i * 3 + seed) % 256, walk};
        text += ' ' + QByteArray::number(i);
        for (int c = 0; c < columns; ++c) {
            text += "\t " + QByteArray::number(samples[c]);
        }
        text += "\r\n";
    }
    return text;
}

void writeFile(const QString& name, const QByteArray& text) {
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        fail("cannot write " + name);
    }
}

// Runs the event loop until done() holds, at most ms milliseconds.
template <typename Done>
bool waitFor(Done done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// The child: the viewer's window on the file, and once its first picture is
// painted, the peak resident size, then exit.
int firstPicture(const QString& dataFile) {
    ViewerWindow window(dataFile);
    window.resize(WindowSize);
    QObject::connect(window.plot()->canvas(), &PlotCanvas::painted, [] {
        std::printf("painted %ld\n", peakResidentKiB());
        std::fflush(stdout);
        std::_Exit(0);
    });
    window.show();
    return QApplication::exec();
}

struct Child {
    double startMs = 0;  // from starting the process to its line
    long peakKiB = 0;
};

Child runFirstPicture(const QString& self, const QString& dataFile) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(self, {"--first-picture", dataFile});
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (!child.waitForReadyRead(30000)) {
            fail("the viewer painted no picture of " + dataFile);
        }
        line += child.readAllStandardOutput();
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    child.waitForFinished(30000);
    bool ok = false;
    const long kib = line.trimmed().split(' ').value(1).toLong(&ok);
    if (!line.startsWith("painted ") || !ok) {
        fail("the viewer's child printed " + QString::fromLatin1(line));
    }
    return {ms, kib};
}

double median(QVector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double worst(const QVector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

// A window on the file, shown and painted.
struct ShownWindow {
    explicit ShownWindow(const QString& dataFile) : window(dataFile) {
        window.resize(WindowSize);
        window.show();
        bool painted = false;
        const auto c = QObject::connect(window.plot()->canvas(), &PlotCanvas::painted,
                                        [&painted] { painted = true; });
        if (!waitFor([&] { return painted; }, 10000)) {
            fail("the window was not painted");
        }
        QObject::disconnect(c);
    }
    ViewerWindow window;
};

// Zooming in and out over the recording, each step drawn at once.
QVector<double> zoomRedraws(const QString& dataFile, int steps) {
    ShownWindow shown(dataFile);
    Plot* plot = shown.window.plot();
    const QCPRange whole = plot->wholeRange();
    QVector<double> ms;
    for (int i = 0; i < steps; ++i) {
        // From the whole recording down to a twentieth of it and back.
        const double share = 1.0 - 0.95 * std::abs(std::sin(i * M_PI / steps));
        const double centre = whole.lower + whole.size() * (0.3 + 0.4 * i / steps);
        plot->canvas()->xAxis->setRange(centre, whole.size() * share, Qt::AlignCenter);
        QElapsedTimer clock;
        clock.start();
        plot->canvas()->replot(QCustomPlot::rpImmediateRefresh);
        ms << double(clock.nsecsElapsed()) / 1e6;
    }
    return ms;
}

// A file renamed onto the shown one, as a read-out does, until a picture
// of the new recording is painted. Each has a length of its own, which tells
// its picture from the one before.
QVector<double> replacements(const QString& dataFile, int measurements, int times) {
    ShownWindow shown(dataFile);
    PlotCanvas* canvas = shown.window.plot()->canvas();
    QVector<double> ms;
    for (int i = 1; i <= times; ++i) {
        const int length = measurements - i;
        const QByteArray text = recording(length, 4, i);
        bool painted = false;
        const auto c = QObject::connect(canvas, &PlotCanvas::painted, [&] {
            painted = canvas->graph(0)->data()->size() == length;
        });
        QSaveFile file(dataFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            fail("cannot write " + dataFile);
        }
        QElapsedTimer clock;
        clock.start();
        if (!file.commit()) {  // the rename
            fail("cannot rename onto " + dataFile);
        }
        if (!waitFor([&] { return painted; }, 5000)) {
            fail("a replaced file was not shown within 5 s");
        }
        ms << double(clock.nsecsElapsed()) / 1e6;
        QObject::disconnect(c);
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    session::provideRuntimeDir();
    Options options;
    const QString error = parse(argc, argv, &options);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "qx736-bench-view: %s\n%s", qPrintable(error), Usage);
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
    if (!options.firstPicture.isEmpty()) {
        return firstPicture(options.firstPicture);
    }

    const bool quick = options.quick;
    const QString results = options.results;
    const int typical = quick ? 500 : 15000;  // 60000 values, the most a recording holds
    const int largest = quick ? 1000 : datafile::MaxMeasurements;
    const int starts = quick ? 1 : 7;

    QTemporaryDir dir;
    const QString typicalFile = dir.filePath("typical.txt");
    const QString largestFile = dir.filePath("largest.txt");
    const QString emptyFile = dir.filePath("empty.txt");
    writeFile(typicalFile, recording(typical, 4, 0));
    writeFile(largestFile, recording(largest, 4, 0));
    writeFile(emptyFile, {});

    QList<Row> rows;

    // 1. Start to first picture, each start a process of its own.
    QVector<double> startMs;
    for (int i = 0; i < starts; ++i) {
        startMs << runFirstPicture(app.applicationFilePath(), typicalFile).startMs;
    }
    rows << Row{
        QStringLiteral("1. Start to first picture, %1 × 4 values: median (worst) of %2 "
                       "starts")
            .arg(typical)
            .arg(starts),
        QStringLiteral("%1 ms (%2 ms)").arg(fixed(median(startMs), 1), fixed(worst(startMs), 1)),
        QStringLiteral("≤ 150 ms"), median(startMs) <= 150};

    // 2. Zoom redraw.
    const QVector<double> zoomMs = zoomRedraws(typicalFile, quick ? 5 : 60);
    rows << Row{
        QStringLiteral("2. Zoom redraw, %1 × 4 values, %2 × %3 window: median (worst) "
                       "of %4 zoom steps")
            .arg(typical)
            .arg(WindowSize.width())
            .arg(WindowSize.height())
            .arg(zoomMs.size()),
        QStringLiteral("%1 ms (%2 ms)").arg(fixed(median(zoomMs), 2), fixed(worst(zoomMs), 2)),
        QStringLiteral("≤ 16 ms"), median(zoomMs) <= 16};

    // 3. Replaced file shown.
    const QString followed = dir.filePath("Daten.txt");
    writeFile(followed, recording(typical, 4, 0));
    const QVector<double> replaceMs = replacements(followed, typical, quick ? 2 : 10);
    rows << Row{QStringLiteral("3. Replaced file shown, %1 × 4 values: rename to painted, "
                               "median (worst) of %2")
                    .arg(typical)
                    .arg(replaceMs.size()),
                QStringLiteral("%1 ms (%2 ms)")
                    .arg(fixed(median(replaceMs), 1), fixed(worst(replaceMs), 1)),
                QStringLiteral("≤ 500 ms"), worst(replaceMs) <= 500};

    // 4. Memory.
    const long empty = runFirstPicture(app.applicationFilePath(), emptyFile).peakKiB;
    const long large = runFirstPicture(app.applicationFilePath(), largestFile).peakKiB;
    rows << Row{QStringLiteral("4. Memory: peak resident, %1 × 4 values against an empty file")
                    .arg(largest),
                QStringLiteral("%1 KiB − %2 KiB = %3 KiB").arg(large).arg(empty).arg(large - empty),
                QStringLiteral("≤ 20480 KiB"), large - empty <= 20480};

    const QString block =
        report::block(report::machineLine({QStringLiteral("QCustomPlot " QCUSTOMPLOT_VERSION_STR)}),
                      report::table(rows, !quick));
    std::printf("%s", qPrintable(block));
    // The read-out's figures share the file; only the viewer's block is replaced.
    if (!results.isEmpty() && !report::writeResults(results, QStringLiteral("bench-view"),
                                                    QStringLiteral("Viewer benchmark"), block)) {
        fail("cannot write " + results);
    }
    return 0;
}
