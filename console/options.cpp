/*
 * Reads the console's command line in two passes that share one first look for help, version,
 * unknown options and stray arguments. The first works on the raw words and also knows Qt's
 * options, so it can answer or report a missing display early; the second takes the words left
 * once Qt has removed its own, and yields port and trace. Each pass returns an Outcome, which
 * messages::printAnswer turns into an exit status, or into nothing when the start goes on.
 */
#include "console_options.h"

#include "command_line.h"
#include "command_words.h"
#include "console_text.h"
#include "help_words.h"
#include "messages.h"
#include "platform_start.h"
#include "window_layout.h"

#include <QCommandLineParser>

#include <cstdio>

namespace consoleOptions {

namespace {

// usage() fills %1 and %2, so a literal percent sign followed by a digit must not appear in this
// text.
const char Usage[] = R"(Aufruf: qx736 [-p GERÄT] [--trace DATEI] [Optionen von Qt]
       qx736 --help | --version
Die Konsole des Datenloggers QX736: ein Fenster, das die nächste
Aufzeichnung einrichtet, den Logger startet und anhält und die Aufzeichnung
in eine Datendatei ausliest, über die serielle Leitung COM1 mit 9600 Baud,
8N1.

Optionen:
  -p, --port GERÄT  %1
  --trace DATEI     schreibt jedes Byte der Leitung und ihre Ereignisse in
                    DATEI
  -h, --help        zeigt diesen Text und endet
  -V, --version     zeigt die Version und endet
Die Optionen von Qt, etwa -platform oder -geometry, gehen an Qt.

%2
)";

struct Parser {
    QCommandLineParser parser;
    // The long name stands last: parse() takes names().last() for its messages, so a doubled "-p"
    // is reported as "--port".
    QCommandLineOption port{QStringList{QStringLiteral("p"), QStringLiteral("port")}, QString(),
                            QStringLiteral("GERÄT")};
    QCommandLineOption trace{QStringLiteral("trace"), QString(), QStringLiteral("DATEI")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{QStringList{QStringLiteral("V"), QStringLiteral("version")}};

    // Qt's options are words after a single dash; so are ours, read the same
    // way, so that "-port" is not taken for "-p -o -r -t".
    Parser() {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({port, trace, help, version});
    }

    // --help and --version, whatever else the line holds.
    std::optional<Outcome> answer() const {
        Outcome out;
        // Help wins when both are given.
        if (parser.isSet(help)) {
            out.standardOutput = usage();
        } else if (parser.isSet(version)) {
            // QX736_VERSION has to be a string literal, since QStringLiteral works on nothing
            // else.
            out.standardOutput = QStringLiteral("qx736 %1\n").arg(QStringLiteral(QX736_VERSION));
        } else {
            return std::nullopt;
        }
        out.exitStatus = 0;
        return out;
    }
};

Outcome usageError(const QString& message) {
    Outcome out;
    messages::setUsageError(out, QStringLiteral("qx736"), message);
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

// --help or --version, else a usage error for an option the parser does not
// know or for an argument, else nothing yet.
std::optional<Outcome> firstLook(Parser& p, const QStringList& arguments) {
    // parse() reports an error by its result, where process() would end the program itself. The
    // result is looked at only after answer(), so "qx736 --bogus --help" still prints the help.
    const bool parsed = p.parser.parse(arguments);
    if (const auto answered = p.answer()) {
        return answered;
    }
    if (!parsed) {
        return usageError(messages::parserError(p.parser, arguments));
    }
    if (!p.parser.positionalArguments().isEmpty()) {
        return usageError(QStringLiteral("Unerwartetes Argument „%1“.")
                              .arg(p.parser.positionalArguments().first()));
    }
    return std::nullopt;
}

}  // namespace

QString usage() {
    // Both texts go in by one arg() call: a percent sign inside the first is then not taken for a
    // place marker.
    return QString::fromUtf8(Usage).arg(messages::helpPortOption(true),
                                        messages::helpWindowStatuses());
}

Outcome beforeDisplay(const QStringList& arguments) {
    Parser p;
    // Must come before firstLook parses, or "-platform" would be refused as unknown.
    session::addQtOptions(p.parser);
    if (const auto ended = firstLook(p, arguments)) {
        return *ended;
    }
    Outcome out;
    // Asked after firstLook, so that --help, --version and usage errors are answered without a
    // display too.
    if (session::noDisplay(p.parser)) {
        out.exitStatus = 1;
        out.standardError = QStringLiteral(
            "qx736: Keine Anzeige für das Fenster (weder DISPLAY noch WAYLAND_DISPLAY ist "
            "gesetzt); aus einer Shell bedient qx736-cli den Logger.\n");
    }
    // The rest is judged once Qt has taken its own options.
    return out;
}

QString unreachableDisplay() {
    return QStringLiteral(
               "qx736: Keine Anzeige für das Fenster (die Anzeige „%1“ antwortet "
               "nicht); aus einer Shell bedient qx736-cli den Logger.\n")
        .arg(session::namedDisplay());
}

// Expects the arguments without Qt's options: this parser does not know them and would report one
// as a usage error.
Outcome parse(const QStringList& arguments) {
    Parser p;
    if (const auto ended = firstLook(p, arguments)) {
        return *ended;
    }
    Outcome out;
    for (const QCommandLineOption* option : {&p.port, &p.trace}) {
        // Holds the values of both spellings: "-p COM1 --port COM2" gives two and is refused,
        // where value() below would silently take the last.
        const QStringList values = p.parser.values(*option);
        const QString name = option->names().last();
        if (values.size() > 1) {
            return usageError(QStringLiteral("--%1 ist mehr als einmal angegeben.").arg(name));
        }
        // "--port=" is refused here because value() returns an empty string for an option that is
        // absent, and the two could not be told apart later.
        if (!values.isEmpty() && values.first().isEmpty()) {
            return usageError(QStringLiteral("--%1 braucht einen Wert, keinen leeren.").arg(name));
        }
    }
    out.port = p.parser.value(p.port);
    out.trace = p.parser.value(p.trace);
    return out;
}

std::optional<int> answerWithoutDisplay(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // The program's name at index 0 stays in the list, as the parser skips the first entry.
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return messages::printAnswer(QStringLiteral("qx736"), beforeDisplay(arguments));
}

// Writes `line` only when it returns nothing; with an exit status the caller's request is left as
// it was.
std::optional<int> takeOptions(const QStringList& arguments, procedures::LineRequest& line) {
    const Outcome out = parse(arguments);
    if (const auto ended = messages::printAnswer(QStringLiteral("qx736"), out)) {
        return ended;
    }
    // Opening the trace empties its file: not the data file the window
    // opens with, which a later read-out would also refuse.
    line = {out.port, out.trace, initialDataFile()};
    return std::nullopt;
}

int traceRefused(const procedures::Failure& refused) {
    const messages::Message m = messages::describe(refused);
    if (refused.kind == procedures::Kind::TraceIsDataFile) {
        session::printText(stderr,
                           QStringLiteral("qx736: --trace: %1: %2\n").arg(m.text, m.detail));
        return 2;
    }
    // The detail begins with the trace's name in quotes.
    session::printText(stderr, QStringLiteral("qx736: --trace %1\n").arg(m.detail));
    return 1;
}

}  // namespace consoleOptions
