// qx736-view: the data file of a read-out as curves, following the file as
// read-outs replace it, or written once into a picture file.

#include "plot.h"
#include "runtime_dir.h"
#include "standard_descriptors.h"
#include "texts.h"
#include "window.h"

#include <QApplication>
#include <QRegularExpression>

#include <cstdio>

namespace {

const char Usage[] =
    R"(Usage: qx736-view [FILE]
       qx736-view --export OUT [--size WxH] [FILE]
Shows the data file of a QX736 read-out as curves, one per column, and
follows the file: each read-out that replaces it is shown at once.
FILE is Daten.txt in the current folder unless given.

Options:
  --export OUT   write the picture of FILE to OUT and exit, without a
                 window; the format follows OUT's suffix: )"
#ifdef QX_NO_SVG
    R"(.png or .pdf
                 (this build for Windows writes no SVG)
)"
#else
    R"(.png, .svg or .pdf
)"
#endif
    R"(  --size WxH     the exported picture's size in pixels (points for a PDF),
                 default 1200x600, at most 8000 on each side
  --help         show this text and exit
Qt's own options, such as -geometry WxH+X+Y, are passed on to Qt.

In the window: the wheel zooms the time axis, dragging pans it, Shift and
dragging zooms into a band, a double click or Home shows the whole
recording, Ctrl+S saves the picture.

Exit status: 0 on success, 1 if FILE is missing, unreadable, not a regular
file or no read-out, or OUT cannot be written, 2 on bad usage.
)";

constexpr QSize DefaultSize(1200, 600);
// Larger pictures take seconds and gigabytes and are no use on any screen.
constexpr int MaxSide = 8000;

struct Options {
    QString file = QStringLiteral("Daten.txt");
    QString exportTo;
    QSize size = DefaultSize;
    bool help = false;
};

int usageError(const QString& message) {
    std::fprintf(stderr, "qx736-view: %s\nTry 'qx736-view --help'.\n", qPrintable(message));
    return 2;
}

// Qt's own options, such as the -geometry that make run gives, which the
// application object takes out of the arguments later: 1 for one that takes
// the next argument as its value, 0 for one that does not, -1 for any other.
int qtOption(const QString& arg) {
    static const QStringList withValue{
        "-platform",    "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
        "-qwindowicon", "-qwindowtitle",       "-session",       "-style",  "-stylesheet",
        "-display",     "-geometry",           "-title",         "-icon",   "-name"};
    static const QStringList alone{"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    if (withValue.contains(arg)) {
        return 1;
    }
    // -style=fusion and the like carry their value.
    const QString name = arg.section(QLatin1Char('='), 0, 0);
    if (alone.contains(arg) ||
        (arg.contains(QLatin1Char('=')) &&
         (withValue.contains(name) || name == QLatin1String("-qmljsdebugger")))) {
        return 0;
    }
    return -1;
}

// Returns an error text, or an empty one. Needs no application object, so
// that a usage error is told also where no window could be made.
QString parse(const QStringList& args, Options* options) {
    bool haveFile = false;
    bool haveSize = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help")) {
            options->help = true;
            return {};
        }
        if (const int qt = qtOption(arg); qt >= 0) {
            i += qt;
            continue;
        }
        if (arg == QLatin1String("--export") || arg == QLatin1String("--size")) {
            if (i + 1 >= args.size()) {
                return arg + QStringLiteral(" needs a value");
            }
            const QString value = args[++i];
            if (arg == QLatin1String("--export")) {
                options->exportTo = value;
                continue;
            }
            haveSize = true;
            static const QRegularExpression size(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
            const QRegularExpressionMatch m = size.match(value);
            options->size =
                m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
            if (options->size.width() < 1 || options->size.height() < 1) {
                return QStringLiteral("invalid size: ") + value;
            }
            if (options->size.width() > MaxSide || options->size.height() > MaxSide) {
                return QStringLiteral("size too large: %1 (at most %2x%2)").arg(value).arg(MaxSide);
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
    if (options->exportTo.isEmpty() && haveSize) {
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
    plot.showRecording(options.file, loaded.recording, loaded.description);
    QString error;
    if (!plot.save(options.exportTo, options.size, &error)) {
        std::fprintf(stderr, "qx736-view: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!session::fillStandardDescriptors()) {
        return 1;
    }
    session::provideRuntimeDir();
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    Options options;
    const QString error = parse(args, &options);
    if (!error.isEmpty()) {
        return usageError(error);
    }
    if (options.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // An export needs no screen: scripts run it where there is none.
    if (!options.exportTo.isEmpty() && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qx736-view"));
    QGuiApplication::setDesktopFileName(QStringLiteral("qx736-view"));

    if (!options.exportTo.isEmpty()) {
        return exportPicture(options);
    }
    ViewerWindow window(options.file);
    window.show();
    return QApplication::exec();
}
