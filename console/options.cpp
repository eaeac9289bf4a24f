#include "options.h"

#include "messages.h"
#include "window_layout.h"

#include <QCommandLineParser>

#include <cstdio>

namespace consoleOptions {

namespace {

const char Usage[] = R"(Usage: qx736 [--port DEVICE] [--trace FILE] [Qt's options]
       qx736 --help | --version
The console for the QX736 data logger: one window that sets up the next
recording, starts and stops the logger and reads the recording out into a
data file, over the serial line COM1 at 9600 baud, 8N1.

Options:
  --port DEVICE  the logger's device: a path such as /dev/ttyUSB0, a
                 /dev/serial/by-id/ name, or COMn; without it COM1, which is
                 NUBIK_COM1 when that is set, else /dev/ttyS0
  --trace FILE   writes every byte on the line and the line's events to FILE
  --help         shows this text and exits
  --version      shows the version and exits
Qt's own options, such as -platform or -geometry, are passed on to Qt.

Exit status: 0 once the window is closed, also after SIGINT, SIGTERM or
SIGHUP; 1 if the trace file cannot be written or is not a regular file; 2 on
bad usage, also when the trace would go into the window's data file.
)";

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption port{QStringLiteral("port"), QString(), QStringLiteral("DEVICE")};
    QCommandLineOption trace{QStringLiteral("trace"), QString(), QStringLiteral("FILE")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{QStringLiteral("version")};

    // Qt's options are words after a single dash; so are ours, read the same
    // way, so that "-port" is not taken for "-p -o -r -t".
    Parser() {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({port, trace, help, version});
    }

    // --help and --version, whatever else the line holds.
    std::optional<Outcome> answer() const {
        Outcome out;
        if (parser.isSet(help)) {
            out.standardOutput = usage();
        } else if (parser.isSet(version)) {
            out.standardOutput = QStringLiteral("qx736 %1\n").arg(QStringLiteral(QX736_VERSION));
        } else {
            return std::nullopt;
        }
        out.exitStatus = 0;
        return out;
    }
};

// The options Qt's application object and its X11 platform take out of the
// command line: known here so that a mistyped option of ours is a usage
// error also where there is no display, instead of Qt's abort for want of
// one. Their values are Qt's to judge.
void addQtsOptions(QCommandLineParser& parser) {
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "session", "display", "geometry", "title", "icon", "name",
          "style", "stylesheet", "qmljsdebugger", "dialogs", "fontengine"}) {
        parser.addOption({QString::fromLatin1(name), QString(), QStringLiteral("value")});
    }
    for (const char* name : {"reverse", "widgetcount", "sync", "nograb", "dograb", "testability"}) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    }
}

Outcome usageError(const QString& message) {
    Outcome out;
    out.exitStatus = 2;
    out.standardError = QStringLiteral("qx736: %1\nTry 'qx736 --help'.\n").arg(message);
    return out;
}

// What Text1 holds when the window opens.
QString initialDataFile() {
    for (const layout::ControlLayout& control : layout::controlTable()) {
        if (qstrcmp(control.name, "Text1") == 0) {
            return QString::fromUtf8(control.text);
        }
    }
    return QString();
}

void print(const Outcome& out) {
    std::fputs(out.standardOutput.toLocal8Bit().constData(), stdout);
    std::fputs(out.standardError.toLocal8Bit().constData(), stderr);
}

// --help or --version, else a usage error for an option the parser does not
// know or for an argument, else nothing yet.
std::optional<Outcome> firstLook(Parser& p, const QStringList& arguments) {
    const bool parsed = p.parser.parse(arguments);
    if (const auto answered = p.answer()) {
        return answered;
    }
    if (!parsed) {
        return usageError(p.parser.errorText());
    }
    if (!p.parser.positionalArguments().isEmpty()) {
        return usageError(
            QStringLiteral("unexpected argument '%1'").arg(p.parser.positionalArguments().first()));
    }
    return std::nullopt;
}

}  // namespace

QString usage() {
    return QString::fromUtf8(Usage);
}

Outcome beforeDisplay(const QStringList& arguments) {
    Parser p;
    addQtsOptions(p.parser);
    // The rest is judged once Qt has taken its own options.
    return firstLook(p, arguments).value_or(Outcome{});
}

Outcome parse(const QStringList& arguments) {
    Parser p;
    if (const auto ended = firstLook(p, arguments)) {
        return *ended;
    }
    Outcome out;
    for (const QCommandLineOption* option : {&p.port, &p.trace}) {
        const QStringList values = p.parser.values(*option);
        const QString name = option->names().first();
        if (values.size() > 1) {
            return usageError(QStringLiteral("--%1 given more than once").arg(name));
        }
        if (!values.isEmpty() && values.first().isEmpty()) {
            return usageError(QStringLiteral("--%1 needs a value, not an empty one").arg(name));
        }
    }
    out.port = p.parser.value(p.port);
    out.trace = p.parser.value(p.trace);
    return out;
}

std::optional<int> answerWithoutDisplay(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const Outcome out = beforeDisplay(arguments);
    print(out);
    return out.exitStatus;
}

std::optional<int> takeOptions(const QStringList& arguments, procedures::LineRequest& line) {
    const Outcome out = parse(arguments);
    print(out);
    if (out.exitStatus) {
        return out.exitStatus;
    }
    // Opening the trace empties its file: not the data file the window
    // opens with, which a later read-out would also refuse.
    line = {out.port, out.trace, initialDataFile()};
    return std::nullopt;
}

int traceRefused(const procedures::Failure& refused) {
    const messages::Message m = messages::describe(refused);
    if (refused.kind == procedures::Kind::TraceIsDataFile) {
        std::fprintf(stderr, "qx736: --trace: %s: %s\n", qPrintable(m.text), qPrintable(m.detail));
        return 2;
    }
    // The detail begins with the trace's name in quotes.
    std::fprintf(stderr, "qx736: --trace %s\n", qPrintable(m.detail));
    return 1;
}

}  // namespace consoleOptions
