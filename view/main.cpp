// qx736-view: the data file of a read-out as curves, following the file as
// read-outs replace it, or written once into a picture file.

#include "plot.h"
#include "texts.h"
#include "window.h"

#include <QApplication>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>

namespace {

const char Usage[] =
    R"(Usage: qx736-view [FILE]
       qx736-view --export OUT [--size WxH] [FILE]
Shows the data file of a QX736 read-out as curves, one per column, and
follows the file: each read-out that replaces it is shown at once.
FILE is Daten.txt in the current folder unless given.

Options:
  --export OUT   write the picture of FILE to OUT and exit, without a
                 window; the format follows OUT's suffix: .png, .svg or .pdf
  --size WxH     the exported picture's size in pixels (points for a PDF),
                 default 1200x600
  --help         show this text and exit

In the window: the wheel zooms the time axis, dragging pans it, Shift and
dragging zooms into a band, a double click or Home shows the whole
recording, Ctrl+S saves the picture.

Exit status: 0 on success, 1 if FILE is missing or is no read-out, or OUT
cannot be written, 2 on bad usage.
)";

constexpr QSize DefaultSize(1200, 600);

struct Options {
    QString file = QStringLiteral("Daten.txt");
    QString exportTo;
    QSize size = DefaultSize;
};

int usageError(const QString& message) {
    std::fprintf(stderr, "qx736-view: %s\nTry 'qx736-view --help'.\n", qPrintable(message));
    return 2;
}

bool hasArgument(int argc, char* argv[], const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

// Returns an error text, or an empty one.
QString parse(const QStringList& args, Options* options) {
    bool haveFile = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--export") || arg == QLatin1String("--size")) {
            if (i + 1 >= args.size()) {
                return arg + QStringLiteral(" needs a value");
            }
            const QString value = args[++i];
            if (arg == QLatin1String("--export")) {
                options->exportTo = value;
                continue;
            }
            static const QRegularExpression size(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
            const QRegularExpressionMatch m = size.match(value);
            options->size =
                m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
            if (options->size.width() < 1 || options->size.height() < 1 ||
                options->size.width() > 20000 || options->size.height() > 20000) {
                return QStringLiteral("invalid size: ") + value;
            }
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            return QStringLiteral("unknown option: ") + arg;
        } else if (haveFile) {
            return QStringLiteral("unexpected argument: ") + arg;
        } else {
            options->file = arg;
            haveFile = true;
        }
    }
    if (options->exportTo.isEmpty() && args.contains(QStringLiteral("--size"))) {
        return QStringLiteral("--size goes with --export");
    }
    return {};
}

int exportPicture(const Options& options) {
    const Loaded loaded = loadDataFile(options.file);
    if (loaded.kind != Loaded::Good) {
        const QString why =
            loaded.kind == Loaded::Missing ? texts::noSuchFile(options.file) : loaded.message;
        std::fprintf(stderr, "qx736-view: %s\n", qPrintable(why));
        return 1;
    }
    Plot plot;
    plot.showRecording(options.file, loaded.recording);
    QString error;
    if (!plot.save(options.exportTo, options.size, &error)) {
        std::fprintf(stderr, "qx736-view: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (hasArgument(argc, argv, "--help")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // An export needs no screen: scripts run it where there is none.
    if (hasArgument(argc, argv, "--export") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qx736-view"));
    QGuiApplication::setDesktopFileName(QStringLiteral("qx736-view"));

    Options options;
    const QString error = parse(QApplication::arguments(), &options);
    if (!error.isEmpty()) {
        return usageError(error);
    }
    if (!options.exportTo.isEmpty()) {
        return exportPicture(options);
    }
    ViewerWindow window(options.file);
    window.show();
    return QApplication::exec();
}
