// qx736-view: the data file of a read-out as curves, following the file as
// read-outs replace it, or written once into a picture file.

#include "command_line.h"
#include "command_words.h"
#include "console_text.h"
#include "german.h"
#include "platform_start.h"
#include "plot.h"
#include "report.h"
#include "runtime_dir.h"
#include "standard_descriptors.h"
#include "texts.h"
#include "window.h"
#include "window_icon.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <cstdio>
#include <optional>

namespace {

const char Usage[] =
    R"(Aufruf: qx736-view [DATEI]
        qx736-view --export BILD [--size BxH] [DATEI]
        qx736-view --report BERICHT.pdf [DATEI]
        qx736-view --help | --version
Zeigt die Datendatei einer Auslesung des QX736 als Kurven, eine je Spalte,
und folgt der Datei: jede Auslesung, die sie ersetzt, erscheint sofort.
DATEI ist Daten.txt im aktuellen Ordner, wenn nicht angegeben.

Optionen:
  --export BILD  schreibt das Bild von DATEI nach BILD und endet, ohne
                 Fenster; das Format folgt aus der Endung von BILD: )"
#ifdef QX_NO_SVG
    R"(.png
                 oder .pdf (SVG schreibt diese Ausgabe für Windows nicht)
)"
#else
    R"(.png,
                 .svg oder .pdf
)"
#endif
    R"(  --size BxH     die Größe des Bildes in Pixeln (Punkten bei PDF), ohne die
                 Option 1200x600, höchstens 8000 je Seite
  --report PDF   schreibt den Bericht von DATEI auf eine Seite A4 nach PDF und
                 endet, ohne Fenster: die Kurven in den Einheiten der Kanäle,
                 ihre Zahlen, die Aufzeichnung, Größe und SHA-256 der Datei
                 und ob das Journal ihren Inhalt bestätigt (wie Strg+R)
  --no-activate  öffnet das Fenster, ohne es zu aktivieren: die Tastatur
                 bleibt beim Fenster, das sie hatte (so neben der Konsole)
  -h, --help     zeigt diesen Text und endet
  -V, --version  zeigt die Version und endet
Die Optionen von Qt, etwa -geometry BxH+X+Y, gehen an Qt.

Im Fenster: das Rad zoomt die Zeitachse, Ziehen verschiebt sie, Umschalt und
Ziehen vergrößert einen Bereich, ein Doppelklick oder Pos1 zeigt die ganze
Aufzeichnung, Strg+T schaltet die Zeitachse zwischen Messung und Sekunden um
(wo das Journal das Intervall kennt), Strg+S speichert das Bild, Strg+R
schreibt den Bericht (PDF), Strg+E exportiert die Tabelle (CSV oder für
Excel), und „Kanäle einrichten“ im Kontextmenü gibt den Kanälen des Loggers
Namen, Einheiten und Kalibrierung. Die Zeile darunter sagt, was der Logger
laut Journal tut: eingerichtet, am Aufzeichnen (mit der Zeit bis zum Ende)
oder ausgelesen.

Rückgabewert: 0 bei Erfolg; 1, wenn DATEI fehlt, nicht lesbar, keine
reguläre Datei oder keine Auslesung ist, BILD sich nicht schreiben lässt
oder für das Fenster keine Anzeige da ist; 2 bei falschem Aufruf; 4, wenn
sich der Bericht von --report nicht schreiben lässt.
)";

constexpr QSize DefaultSize(1200, 600);
// Larger pictures take seconds and gigabytes and are no use on any screen.
constexpr int MaxSide = 8000;

// The answer's exit status is set when the program is to end at once with
// it, after printing the help, the version or a usage error.
struct Options : messages::Answer {
    QString file = QStringLiteral("Daten.txt");
    QString exportTo;
    QString reportTo;
    QSize size = DefaultSize;
    bool noActivate = false;
};

Options usageError(const QString& message) {
    Options options;
    messages::setUsageError(options, QStringLiteral("qx736-view"), message);
    return options;
}

// Needs no display, only QtCore's application object for the parser's
// German errors, so that a usage error is told also where no window could be
// made. Qt's own options, such as the -geometry that make run gives, are
// left for the application object.
Options parse(const QStringList& args) {
    QCommandLineParser parser;
    // Qt's options are words after a single dash; so are ours.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption exportTo(QStringLiteral("export"), QString(), QStringLiteral("BILD"));
    const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("BxH"));
    const QCommandLineOption reportTo(QStringLiteral("report"), QString(), QStringLiteral("PDF"));
    const QCommandLineOption noActivate(QStringLiteral("no-activate"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("version")});
    parser.addOptions({exportTo, size, reportTo, noActivate, help, version});
    session::addQtOptions(parser);
    const bool parsed = parser.parse(args);
    Options options;
    if (parser.isSet(help) || parser.isSet(version)) {
        options.exitStatus = 0;
        options.standardOutput =
            parser.isSet(help)
                ? QString::fromUtf8(Usage)
                : QStringLiteral("qx736-view %1\n").arg(QStringLiteral(QX736_VERSION));
        return options;
    }
    if (!parsed) {
        return usageError(messages::parserError(parser, args));
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        return usageError(QStringLiteral("Unerwartetes Argument „%1“.").arg(files[1]));
    }
    if (!files.isEmpty()) {
        options.file = files.first();
    }
    options.exportTo = parser.value(exportTo);
    options.reportTo = parser.value(reportTo);
    if (parser.isSet(reportTo) && parser.isSet(exportTo)) {
        return usageError(QStringLiteral("--report und --export schließen einander aus"));
    }
    if (parser.isSet(reportTo) && options.reportTo.isEmpty()) {
        return usageError(QStringLiteral("--report braucht einen Namen, keinen leeren"));
    }
    options.noActivate = parser.isSet(noActivate);
    if (parser.isSet(size)) {
        if (options.exportTo.isEmpty()) {
            return usageError(QStringLiteral("--size gehört zu --export"));
        }
        const QString value = parser.value(size);
        static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
        const QRegularExpressionMatch m = pattern.match(value);
        options.size = m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
        if (options.size.width() < 1 || options.size.height() < 1) {
            return usageError(QStringLiteral("ungültige Größe: ") + value);
        }
        if (options.size.width() > MaxSide || options.size.height() > MaxSide) {
            return usageError(
                QStringLiteral("Größe zu groß: %1 (höchstens %2x%2)").arg(value).arg(MaxSide));
        }
    }
    // An export needs no screen; the window does.
    if (options.exportTo.isEmpty() && options.reportTo.isEmpty() && session::noDisplay(parser)) {
        options.exitStatus = 1;
        options.standardError = QStringLiteral(
            "qx736-view: Keine Anzeige für das Fenster (weder DISPLAY noch WAYLAND_DISPLAY ist "
            "gesetzt); ohne Anzeige schreibt qx736-view --export BILD das Bild in eine Datei.\n");
    }
    return options;
}

int exportPicture(const Options& options) {
    const Loaded loaded = loadDataFile(options.file);
    if (loaded.kind != Loaded::Good) {
        const QString why =
            loaded.kind == Loaded::Missing ? texts::noSuchFile(options.file) : loaded.message;
        session::printText(stderr, QStringLiteral("qx736-view: %1\n").arg(why));
        return 1;
    }
    Plot plot;
    plot.showRecording(options.file, loaded.recording, loaded.description);
    QString error;
    if (!plot.save(options.exportTo, options.size, &error, options.file)) {
        session::printText(stderr, QStringLiteral("qx736-view: %1\n").arg(error));
        return 1;
    }
    return 0;
}

// The viewer's exit status for a report that could not be written.
constexpr int ReportNotWritten = 4;

int writeReport(const Options& options) {
    QString error;
    const std::optional<report::Input> input = report::gather(options.file, &error);
    if (!input) {
        std::fprintf(stderr, "qx736-view: %s\n", qPrintable(error));
        return 1;
    }
    if (!report::write(*input, options.reportTo, &error)) {
        std::fprintf(stderr, "qx736-view: %s\n", qPrintable(error));
        return ReportNotWritten;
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
    {
        // Printed while Qt's German texts are there: a failed write is told
        // in the system's words, which Qt translates.
        int earlyArgc = argc;
        QCoreApplication early(earlyArgc, argv);
        session::installGermanTexts();
        options = parse(args);
        if (const auto ended = messages::printAnswer(QStringLiteral("qx736-view"), options)) {
            return *ended;
        }
    }
    // An export or a report needs no screen: scripts run it where there is
    // none.
    const bool windowless = !options.exportTo.isEmpty() || !options.reportTo.isEmpty();
    if (windowless && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM") &&
        !session::headlessPlatform().isEmpty()) {
        qputenv("QT_QPA_PLATFORM", session::headlessPlatform());
    }
    std::optional<session::PlatformStart> starting;
    if (!windowless) {
        starting.emplace(QStringLiteral("qx736-view: Keine Anzeige für das Fenster (die Anzeige "
                                        "„%1“ antwortet nicht); ohne Anzeige schreibt "
                                        "qx736-view --export BILD das Bild in eine Datei.\n")
                             .arg(session::namedDisplay()));
    }
    QApplication app(argc, argv);
    starting.reset();
    QApplication::setApplicationName(QStringLiteral("qx736-view"));
    session::installGermanTexts();
    QGuiApplication::setDesktopFileName(QStringLiteral("qx736-view"));
    QApplication::setWindowIcon(session::programIcon(QStringLiteral("qx736-view")));

    if (!options.exportTo.isEmpty()) {
        return exportPicture(options);
    }
    if (!options.reportTo.isEmpty()) {
        return writeReport(options);
    }
    ViewerWindow window(options.file);
    // Shown without taking the keyboard: the window manager is told the
    // window was not asked for by a key or a click just now.
    window.setAttribute(Qt::WA_ShowWithoutActivating, options.noActivate);
    session::letGoOfConsole();
    window.show();
    return QApplication::exec();
}
