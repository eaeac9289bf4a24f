/*
 * Turns the words typed in the shell into either an invocation for cli::run() or a finished
 * answer, text and exit status, that main() prints. One table of commands feeds the name lookup,
 * the overall help and each command's own help. parse() reads the line in two passes, first up to
 * the command and then what follows it, because the options allowed in the second pass depend on
 * the command found in the first. Faults in option values collect in one string that keeps the
 * first, and an invocation is handed out when that string is still empty at the end.
 */
#include "cli_options.h"

#include "command_words.h"
#include "help_words.h"
#include "result_commands.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace cli {

namespace {

// The places %1 to %4 are filled by usage(), in this order: the list of commands, the text on the
// journal, the text on the port option, and the stop statuses. A percent sign followed by a digit
// anywhere else in this text would be taken for another place. The %1 stands directly before the
// next sentence because each line of the list brings its own line end.
const char Usage[] = R"(Aufruf: qx736-cli [-p GERÄT] [-q] [--trace DATEI] BEFEHL [OPTIONEN]
        qx736-cli help [BEFEHL] | BEFEHL --help
        qx736-cli --help | --version
Bedient einen QX736-Datenlogger über seine serielle Leitung (9600 Baud, 8N1)
aus einer Shell, wie es das Fenster der Konsole tut.

Befehle:
%1„qx736-cli help BEFEHL“ zeigt, was ein Befehl tut und welche Optionen er nimmt.

%2
Fehlt es oder lässt es sich nicht schreiben, läuft jeder Befehl trotzdem
(eine Zeile auf der Standardfehlerausgabe). Hält ein offenes Fenster
desselben Benutzers das Gerät, bittet qx736-cli es, das Gerät freizugeben;
ein Fenster mitten im Übertragen oder Auslesen lehnt ab (Status 3).

Optionen:
  -p, --port GERÄT  %3
  -q, --quiet       schreibt nichts, außer wenn etwas misslang; die
                    Aufzeichnung von readout -o - und die Liste der
                    Schnittstellen erscheinen trotzdem
  --trace DATEI     schreibt jedes Byte der Leitung und ihre Ereignisse in
                    DATEI
  -h, --help        zeigt diesen Text und endet
  -V, --version     zeigt die Version und endet
Diese Optionen dürfen auch nach dem Befehl stehen.

Den Fortschritt zeigt qx736-cli auf der Standardfehlerausgabe, wenn sie ein
Terminal ist.

Rückgabewert:
  0         erledigt
  1         der Logger antwortete nicht, verstummte, oder der Austausch kam
            aus dem Takt oder wurde gestört
  2         falscher Aufruf; nichts wurde gesendet (auch bei einem --trace,
            das die Datendatei nennt)
  3         die Leitung ließ sich nicht öffnen oder ging verloren (fehlt,
            belegt, verboten, fort, oder ein Terminal dieses Rechners als
            Schnittstelle genannt)
  4         der Name der Datendatei wurde abgelehnt, oder die Datei, die
            Trace-Datei oder der Bericht (report) ließ sich nicht schreiben
  5         die Aufzeichnung enthielt keine Werte (der Logger wurde nicht
            gestartet, oder seitdem kam ein transfer); die Datendatei mit
            Daten blieb, wie sie war
  6         Übertragen hätte eine nicht ausgelesene Aufzeichnung gelöscht,
            oder das Journal kann nicht sagen, ob eine da ist; nichts wurde
            gesendet (weiter mit --discard)
  7         verify: keine Auslesung schrieb genau diesen Inhalt
  8         die Datendatei (export, verify, report) oder die Einrichtung
            der Kanäle ließ sich nicht lesen (fehlt, beschädigt, keine
            Datendatei)
%4
)";

// How every command's own help ends: where the options all of them take are
// explained.
const char CommandHelpEnd[] = R"(
Dazu die Optionen jedes Befehls: -p GERÄT, -q, --trace DATEI, -h, -V
(„qx736-cli --help“ erklärt sie, mit den Rückgabewerten).
)";

// A command: its name as typed, its line in the overview, and its own help.
// A new command is a row here, and its own options where parse() adds
// transfer's and readout's to the parser that reads what follows it.
struct CommandName {
    // Read as Latin-1 and compared exactly, so it stays plain ASCII in lower case, as it is typed.
    // usage() pads it to 15 columns; the longest now, program-start, has 13.
    const char* name;
    Command command;
    // UTF-8, like the two texts below: the quotation marks and umlauts come out wrong if it is
    // read as Latin-1.
    const char* summary;   // the overview's line, after the name
    // commandHelp() may break the usage line wherever "] [" stands here, and nowhere else. Empty
    // for a command without options or arguments of its own.
    const char* synopsis;  // its own options, for its usage line
    // Has to end with a line end: CommandHelpEnd starts with one, and the two together make the
    // blank line before the closing paragraph.
    const char* details;   // its own help below the usage line
};
// The order of the rows is the order of the list in the overall help. "help" is not a row, since
// it has no Command value; parse() recognises it by itself.
constexpr CommandName Commands[] = {
    {"transfer", Command::Transfer, "„Übertragen“: richtet die nächste Aufzeichnung ein",
     "[--count N] [--channels LISTE] [--interval MS] [--discard]",
     R"(„Übertragen“: richtet die nächste Aufzeichnung ein und gibt die Werte aus,
die der Logger bekam, korrigiert wie im Fenster der Konsole.

Optionen:
  --count N         N Messungen (ohne die Option 100)
  --channels LISTE  die Kanäle 1 bis 4, durch Kommas getrennt, etwa 1,3
                    (ohne die Option 1)
  --interval MS     alle MS Millisekunden eine Messung (ohne die Option 100)
  --discard         überträgt auch dann, wenn das Journal eine gestartete und
                    nicht ausgelesene Aufzeichnung kennt, die das Übertragen
                    löscht, oder nicht sagen kann, ob eine da ist; ohne
                    --discard wird dann nichts gesendet (Status 6)
)"},
    {"start", Command::Start, "„Starten“: startet die Aufzeichnung (Befehl 9)", "",
     "„Starten“: startet die Aufzeichnung (Befehl 9 an den Logger).\n"},
    {"program-start", Command::ProgramStart,
     "„Programmstart“: startet das Programm des Loggers (Befehl 6)", "",
     "„Programmstart“: startet das Programm des Loggers (Befehl 6).\n"},
    {"stop", Command::Stop, "„Reset/Stop“: hält den Logger an (Befehl 0)", "",
     "„Reset/Stop“: hält den Logger an (Befehl 0).\n"},
    {"readout", Command::Readout, "„Auslesen“: liest die Aufzeichnung in eine Datendatei",
     "[-o DATEI]",
     R"(„Auslesen“: liest die Aufzeichnung in eine Datendatei. Eine vorhandene
Datei ersetzt erst die vollständige Auslesung.

Optionen:
  -o, --output DATEI  die Datendatei (ohne die Option Daten.txt im aktuellen
                      Ordner); - schreibt die Aufzeichnung stattdessen auf
                      die Standardausgabe
)"},
    {"ports", Command::Ports, "listet die seriellen Schnittstellen dieses Rechners", "",
     "Listet die seriellen Schnittstellen dieses Rechners, eine je Zeile;\n"
     "„keine“, wo er keine hat.\n"},
    {"record", Command::Record, "eine ganze Aufzeichnung: übertragen, starten, warten, auslesen",
     "[--count N] [--channels LISTE] [--interval MS] [-o DATEI] [--discard]",
     R"(Eine ganze Aufzeichnung: überträgt wie transfer (mit dessen Vorgaben) und
gibt die Werte aus (mit -o - auf der Standardfehlerausgabe, damit die
Standardausgabe allein die Aufzeichnung trägt), startet, wartet, bis die
Aufzeichnung fertig ist (Anzahl mal Intervall und ein wenig Reserve), und
liest sie aus wie readout. Auf
einem Terminal zählt eine Zeile die Wartezeit herunter. SIGINT oder SIGTERM
während des Wartens: die Aufzeichnung bleibt im Logger, die Datei
unverändert, Rückgabewert 130 bzw. 143.

Optionen:
  --count N, --channels LISTE, --interval MS
                      wie bei transfer
  -o, --output DATEI  wie bei readout
  --discard           wie bei transfer
)"},
    {"status", Command::Status, "zeigt, was das Journal über den Logger am Gerät weiß", "",
     R"(Zeigt, was das Journal über den Logger am Gerät weiß, ohne etwas zu senden,
als Zeilen key=value:
  device=  der Schlüssel des Geräts (by-id-Name oder Pfad)
  state=   unknown, configured, recording, complete oder read
  count=, channels=, interval=  die zuletzt übertragenen Werte
  started=, ends=  Start und Ende der Aufzeichnung (ISO 8601, Ortszeit mit
           Abstand zu UTC)
  read=, file=  das letzte vollständige Auslesen seit dem Start
Was das Journal nicht weiß, bleibt leer.
)"},
    {"channels", Command::Channels,
     "zeigt oder ändert Namen, Einheiten und Kalibrierung der Kanäle",
     "[K1…K4 [--name NAME] [--unit EINHEIT] [--points R1:W1,R2:W2] [--decimals N]]",
     R"(Zeigt, wie die Kanäle des Loggers am Gerät (-p) eingerichtet sind, eine
Zeile je Kanal, die Felder durch Tabulatoren getrennt: K1 bis K4, Name,
Einheit, Kalibrierung (wie --points) und Nachkommastellen. Mit einem Kanal
ändert der Befehl, was angegeben ist, und behält den Rest; an den Logger
geht nichts. Ohne Einrichtung heißt ein Kanal K1 … K4 und zeigt seine
Rohwerte 0 bis 255.

Die Einrichtung jedes Loggers steht in $XDG_CONFIG_HOME/qx736/channels.json
(sonst ~/.config/qx736/channels.json), unter seinem Schlüssel im Journal;
die Datei lässt sich auf einen anderen Rechner kopieren.

Optionen:
  --name NAME         der Name des Kanals, etwa Temperatur
  --unit EINHEIT      die Einheit, etwa °C; "" für keine
  --points R1:W1,R2:W2
                      die Kalibrierung: Rohwert R1 bedeutet W1, R2 bedeutet
                      W2, alle Werte liegen auf der Geraden durch beide
                      Punkte; "." als Dezimalpunkt, etwa 0:-20,255:80
  --decimals N        0 bis 6 Nachkommastellen
)"},
    {"export", Command::Export, "schreibt eine Datendatei als Tabelle für Excel oder als CSV",
     "[--format csv|excel] [-o DATEI] DATENDATEI",
     R"(Schreibt DATENDATEI als Tabelle, ohne sie zu verändern: eine Kopfzeile,
dann eine Zeile je Messung mit den Spalten Messung, Zeit (ISO 8601 in
Ortszeit, mit Abstand zu UTC), Sekunden (seit der ersten Messung), je Kanal
NAME [EINHEIT] (kalibriert, wie channels ihn einrichtet) und je Kanal NAME roh
(der Rohwert). Zeit, Sekunden und Kanäle stammen von der Auslesung, die das
Journal am Inhalt der Datei erkennt (SHA-256), nicht an ihrem Namen; kennt es
keine, bleiben Zeit und Sekunden leer, die Spalten heißen K1 … K4 und zeigen
Rohwerte (eine Zeile auf der Standardfehlerausgabe sagt es).

Optionen:
  --format csv|excel  csv (ohne die Option): RFC 4180, Komma zwischen den
                      Feldern, Punkt in Zahlen, UTF-8; excel: Semikolon,
                      Dezimalkomma, UTF-8 mit Byte-Order-Mark, wie ein
                      deutsches Excel es mit einem Doppelklick öffnet
  -o, --output DATEI  die Tabelle in DATEI, die erst ersetzt wird, wenn die
                      Tabelle ganz geschrieben ist; ohne die Option oder mit
                      - auf die Standardausgabe
)"},
    {"verify", Command::Verify, "prüft, ob eine Datei genau das ist, was eine Auslesung schrieb",
     "DATEI",
     R"(Prüft, ob DATEI genau das enthält, was eine Auslesung schrieb (das Journal
hält SHA-256 und Größe jeder Auslesung fest), unter welchem Namen und in
welchem Ordner sie jetzt auch liegt. Ja: eine Zeile mit Zeit und Gerät der
Auslesung, Rückgabewert 0. Nein: Rückgabewert 7, und die
Standardfehlerausgabe sagt, ob eine Datei dieses Namens mit anderem Inhalt
ausgelesen wurde oder der Inhalt unbekannt ist.
)"},
    {"report", Command::Report, "schreibt den Bericht einer Datendatei auf eine Seite (PDF)",
     "[-o DATEI.pdf] DATENDATEI",
     R"(Schreibt den Bericht einer Datendatei als PDF, eine Seite A4: die Kurven in
den Einheiten der Kanäle über der Zeit, je Kanal Name, Einheit,
Kalibrierung, Minimum und Maximum (mit ihrer Zeit) und Mittel, die
Aufzeichnung (Logger, Beginn, Ende, Intervall, Messungen, Kanäle) und die
Datei mit Größe und SHA-256, und ob das Journal bestätigt, dass ihr Inhalt
seit der Auslesung unverändert ist. Kennt das Journal den Inhalt nicht,
zeigt der Bericht Rohwerte und die Nummern der Messungen und sagt es. Die
Datendatei bleibt, wie sie ist; ein vorhandener Bericht wird erst ersetzt,
wenn der neue vollständig geschrieben ist.

Optionen:
  -o, --output DATEI.pdf  der Bericht (ohne die Option neben der Datendatei,
                          mit der Endung .pdf: Daten.txt gibt Daten.pdf)

Rückgabewert: 0 geschrieben; 4 der Bericht ließ sich nicht schreiben; 8 die
Datendatei fehlt, ist nicht lesbar oder keine Auslesung.
)"},
};

// Exact and case-sensitive: "Start" finds nothing. The result points into the constant table, so
// it stays valid for the whole run and nobody frees it; null means that no row has this name.
const CommandName* findCommand(const QString& name) {
    for (const CommandName& c : Commands) {
        if (name == QLatin1String(c.name)) {
            return &c;
        }
    }
    return nullptr;
}

// Usage line, the command's own text and the common ending, in that order. For record the head has
// 35 characters; the pieces bring the line to 47 and 66, the third would make 82, so it starts a
// second line, which then grows to 51, 62 and 74.
QString commandHelp(const CommandName& c) {
    // The usage line within 80 columns: what does not fit goes on below,
    // under the command's options.
    const QString head =
        QStringLiteral("Aufruf: qx736-cli [OPTIONEN] %1").arg(QLatin1String(c.name));
    QString usageLine = head;
    // Counts the line being filled, not the whole of usageLine, which may already hold several
    // lines.
    int width = static_cast<int>(head.size());
    // Turning the blank in "] [" into a line end keeps the blanks inside a piece: "[-o DATEI]
    // DATENDATEI" stays together, as no bracket opens after the first one closes. Skipping empty
    // parts lets an empty synopsis add nothing, not even a trailing blank.
    for (const QString& part : QString::fromUtf8(c.synopsis)
                                   .replace(QStringLiteral("] ["), QStringLiteral("]\n["))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The 1 is the blank put before each piece. A piece too long even for a fresh line is not
        // cut; it stands there whole and runs past the limit.
        if (width + 1 + part.size() > 79) {
            // As many blanks as the head has characters; the blank added with the piece below then
            // puts it exactly under the first piece.
            usageLine += QLatin1Char('\n') + QString(head.size(), QLatin1Char(' '));
            width = static_cast<int>(head.size());
        }
        usageLine += QLatin1Char(' ') + part;
        width += 1 + static_cast<int>(part.size());
    }
    return usageLine + QLatin1Char('\n') + QString::fromUtf8(c.details) +
           QString::fromUtf8(CommandHelpEnd);
}

// command: the command whose own help the error points to; none for the
// overall help.
Parsed usageError(const QString& message, const QString& command = QString()) {
    // The invocation stays empty, and that is how main() knows to print and exit instead of
    // running something.
    Parsed p;
    p.exitStatus = UsageError;
    p.standardError = messages::usageErrorText(QStringLiteral("qx736-cli"), message, command);
    return p;
}

// Help and version texts go to standard output, so that they can be piped; exitStatus keeps the
// value Parsed starts with.
Parsed answer(const QString& text) {
    Parsed p;
    p.standardOutput = text;
    return p;
}

// The options every command takes, before or after it.
struct Global {
    // The descriptions are left empty because the help is the text written above, not one put
    // together by QCommandLineParser. An option with a value name, such as GERÄT, takes a value;
    // one without is a plain switch.
    QCommandLineOption port{QStringList{QStringLiteral("p"), QStringLiteral("port")}, QString(),
                            QStringLiteral("GERÄT")};
    QCommandLineOption quiet{QStringList{QStringLiteral("q"), QStringLiteral("quiet")}};
    QCommandLineOption trace{QStringLiteral("trace"), QString(), QStringLiteral("DATEI")};
    // Declared as ordinary options rather than through the parser's built-in help and version, so
    // that parse() decides which text answers and when.
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{QStringList{QStringLiteral("V"), QStringLiteral("version")}};

    // Both parsers of parse() get these same options, so that either can be asked for a value with
    // the same member.
    void addTo(QCommandLineParser& parser) const {
        parser.addOptions({port, quiet, trace, help, version});
    }
};

// A whole decimal number: digits only, as a script writes it. Anything
// else would be read by the window's lenient parse as something the
// operator did not mean.
std::optional<double> wholeNumber(const QString& text) {
    // Signs, blanks, decimal points and exponents are refused: "-5", "1.5" and "1e3" all give
    // nothing. Static, so that the expression is built once.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch()) {
        return std::nullopt;
    }
    // No range is checked here: "0" passes as 0. As a double, a number with more digits than an
    // int holds does not wrap round to a different small one.
    return text.toDouble();
}

// "1,3" gives true, false, true, false. Splitting keeps empty items, so that "", "1,,3" and "1,"
// are refused by the size check, as are "1, 3" with its blank and "12".
std::optional<std::array<bool, 4>> channelList(const QString& text) {
    std::array<bool, 4> channels{};
    for (const QString& item : text.split(QLatin1Char(','))) {
        if (item.size() != 1 || item[0] < QLatin1Char('1') || item[0] > QLatin1Char('4')) {
            return std::nullopt;
        }
        // The check above has limited the character to 1 to 4, so the index lies between 0 and 3.
        bool& on = channels[static_cast<std::size_t>(item[0].unicode() - '1')];
        // A channel named twice, as in "1,1", refuses the whole list instead of being counted
        // once.
        if (on) {
            return std::nullopt;
        }
        on = true;
    }
    return channels;
}

// The one value of an option given at most once, across both halves of
// the command line.
std::optional<QString> single(const QStringList& values, const QString& name, QString* error) {
    // error is written while it is still empty, so the operator is told the first fault found.
    // Callers pass the same string through several calls and look at it once at the end.
    if (values.size() > 1 && error->isEmpty()) {
        *error = QStringLiteral("--%1 ist mehr als einmal angegeben.").arg(name);
    }
    if (values.isEmpty()) {
        return std::nullopt;
    }
    // With --count "" this message is the one that stays: the number check that follows also
    // fails, but finds error already set.
    if (values.first().isEmpty() && error->isEmpty()) {
        *error = QStringLiteral("--%1 braucht einen Wert, keinen leeren.").arg(name);
    }
    // The value is returned even when a fault was noted; the caller must not act on it before it
    // has looked at error.
    return values.first();
}

}  // namespace

// The way back from findCommand(): from the value to the word typed. An empty string if no row
// carries the value.
QString commandName(Command command) {
    for (const CommandName& c : Commands) {
        if (c.command == command) {
            return QLatin1String(c.name);
        }
    }
    return QString();
}

QString usage() {
    QString list;
    for (const CommandName& c : Commands) {
        // The negative width pads on the right, so that the summaries line up in one column.
        list += QStringLiteral("  %1%2\n")
                    .arg(QLatin1String(c.name), -15)
                    .arg(QString::fromUtf8(c.summary));
    }
    // All four texts go in with one call of arg(): chained calls would search the text inserted
    // before for places as well, and a percent sign with a digit in it would be replaced.
    return QString::fromUtf8(Usage).arg(list, messages::helpJournal(),
                                        messages::helpPortOption(false),
                                        messages::helpStopStatuses());
}

// A value without a row falls back to the overall help, so the caller always has a text to show.
QString usage(Command command) {
    for (const CommandName& c : Commands) {
        if (c.command == command) {
            return commandHelp(c);
        }
    }
    return usage();
}

namespace {

// The options after a command, each given only to the commands that take
// it, so that any other is a usage error of that command.
struct CommandOptions {
    // Built without descriptions, as in Global. The same object serves to register the option and
    // to ask for its value later, so one CommandOptions must be used for both steps.
    QCommandLineOption count{QStringLiteral("count"), QString(), QStringLiteral("N")};
    QCommandLineOption channels{QStringLiteral("channels"), QString(), QStringLiteral("LISTE")};
    QCommandLineOption interval{QStringLiteral("interval"), QString(), QStringLiteral("MS")};
    QCommandLineOption output{QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                              QStringLiteral("DATEI")};
    QCommandLineOption discard{QStringLiteral("discard")};
    // The result commands keep their options and the reading of them together in this type;
    // parse() hands the parser on to it.
    ResultOptions results;

    // A command that matches no branch, such as start or stop, adds nothing. Its parser then knows
    // the global options alone, and "start --count 5" fails as an unknown option.
    void addTo(Command command, QCommandLineParser& parser) const {
        if (isResultCommand(command)) {
            results.addTo(command, parser);
        } else if (command == Command::Transfer) {
            parser.addOptions({count, channels, interval, discard});
        } else if (command == Command::Readout || command == Command::Report) {
            // The two share the option but not its target: parse() puts the value into output for
            // readout and into reportOutput for report.
            parser.addOption(output);
        } else if (command == Command::Record) {
            parser.addOptions({count, channels, interval, output, discard});
        }
    }

    // What a transfer is given: --discard, --count, --channels and
    // --interval, into run; the first fault in error.
    void readTransfer(const QCommandLineParser& parser, Invocation& run, QString* error) const {
        // A switch, so giving it twice does no harm and needs no single().
        run.discard = parser.isSet(discard);
        // Without the option run.count is not touched and keeps the default from Invocation; the
        // channels and the interval below work the same way.
        if (const auto n = single(parser.values(count), QStringLiteral("count"), error)) {
            if (const auto value = wholeNumber(*n)) {
                run.count = *value;
            } else if (error->isEmpty()) {
                *error = QStringLiteral("--count nimmt eine ganze Zahl von Messungen, nicht „%1“.")
                             .arg(*n);
            }
        }
        if (const auto list = single(parser.values(channels), QStringLiteral("channels"), error)) {
            if (const auto value = channelList(*list)) {
                run.channels = *value;
            } else if (error->isEmpty()) {
                *error = QStringLiteral(
                             "--channels nimmt die Kanäle 1 bis 4, jeden einmal, durch Kommas "
                             "getrennt (etwa 1,3), nicht „%1“.")
                             .arg(*list);
            }
        }
        if (const auto ms = single(parser.values(interval), QStringLiteral("interval"), error)) {
            if (const auto value = wholeNumber(*ms)) {
                run.interval = *value;
            } else if (error->isEmpty()) {
                *error = QStringLiteral(
                             "--interval nimmt eine ganze Zahl von Millisekunden, nicht „%1“.")
                             .arg(*ms);
            }
        }
    }
};

// "help" and "help COMMAND": the help asked for, or what is wrong with the
// question. parsed: whether what follows "help" was read.
Parsed helpAnswer(const QCommandLineParser& after, bool parsed, const QStringList& arguments) {
    // No command has added its options here, so "help transfer --count 5" ends with the parser's
    // error, while "help transfer" goes on.
    if (!parsed) {
        return usageError(QStringLiteral("help: ") + messages::parserError(after, arguments));
    }
    const QStringList topics = after.positionalArguments();
    if (topics.isEmpty()) {
        return answer(usage());
    }
    // Names the second topic, the first word that is too many: "help start stop" complains about
    // stop.
    if (topics.size() > 1) {
        return usageError(QStringLiteral("help: Unerwartetes Argument „%1“.").arg(topics[1]));
    }
    if (const CommandName* topic = findCommand(topics.first())) {
        return answer(commandHelp(*topic));
    }
    return usageError(QStringLiteral("help: Unbekannter Befehl „%1“.").arg(topics.first()));
}

}  // namespace

// The order of the checks decides which of several faults is told: the options before the command,
// a missing or unknown command, the command's options, surplus arguments, and last the values. No
// port or file is opened here.
Parsed parse(const QStringList& arguments) {
    // QCommandLineParser skips the first entry as the program's name, so the second pass needs one
    // in front too; the fallback covers an empty list.
    const QString program = arguments.value(0, QStringLiteral("qx736-cli"));
    const Global global;

    // First what stands before the command; the command and what follows it
    // are left as they are, for the command's own parser.
    QCommandLineParser before;
    global.addTo(before);
    // Without this mode the first pass would go on past the command and stop at "transfer --count
    // 5", since it does not know --count. With it, everything from the first word that is no
    // option lands in rest unread.
    before.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!before.parse(arguments)) {
        return usageError(messages::parserError(before, arguments));
    }
    const QStringList rest = before.positionalArguments();
    // Null both when no command was given and when the word is unknown; the two are told apart
    // further down by whether rest is empty.
    const CommandName* const named = rest.isEmpty() ? nullptr : findCommand(rest.first());
    std::optional<Command> command;
    if (named != nullptr) {
        command = named->command;
    }
    // "help" and "help COMMAND" are the help, not a command of the logger.
    const bool helpCommand = !rest.isEmpty() && rest.first() == QLatin1String("help");

    QCommandLineParser after;
    global.addTo(after);
    const CommandOptions options;
    const bool resultCommand = command && isResultCommand(*command);
    if (command) {
        // Has to come before after.parse(): an option added later would already have been reported
        // as unknown.
        options.addTo(*command, after);
    }
    // rest.mid(1) drops the command's own name. With no known command the second pass is left out
    // and this stays false, and the checks below then do not ask a parser that has parsed nothing,
    // which Qt answers with a warning.
    const bool afterParsed =
        (command || helpCommand) && after.parse(QStringList{program} + rest.mid(1));

    // --help and --version answer wherever they stand, whatever else is
    // wrong; after a command, --help is that command's.
    if (before.isSet(global.help) || (afterParsed && after.isSet(global.help))) {
        // "--help transfer" and "transfer --help" both give transfer's help; "help --help" and a
        // plain --help give the overall one. Asked before the version, so --help wins where both
        // are given.
        return answer(command && !helpCommand ? usage(*command) : usage());
    }
    if (before.isSet(global.version) || (afterParsed && after.isSet(global.version))) {
        return answer(QStringLiteral("qx736-cli %1\n").arg(QStringLiteral(QX736_VERSION)));
    }
    if (rest.isEmpty()) {
        return usageError(QStringLiteral("Kein Befehl angegeben."));
    }
    // Has to come before the check for an unknown command, because command is empty for "help" as
    // well.
    if (helpCommand) {
        return helpAnswer(after, afterParsed, QStringList{program} + rest.mid(1));
    }
    if (!command) {
        return usageError(QStringLiteral("Unbekannter Befehl „%1“.").arg(rest.first()));
    }
    if (!afterParsed) {
        // The command's name goes in front of the message and is also passed on, so that the error
        // points to that command's help.
        return usageError(rest.first() + QStringLiteral(": ") +
                              messages::parserError(after, QStringList{program} + rest.mid(1)),
                          rest.first());
    }
    // The report names its data file; the result commands read theirs.
    QStringList files = resultCommand ? QStringList() : after.positionalArguments();
    // The first argument is the data file and is taken off this copy of the list, so that whatever
    // remains is surplus: "report a.txt b.txt" complains about b.txt.
    if (*command == Command::Report) {
        if (files.isEmpty()) {
            return usageError(QStringLiteral("report: Keine Datendatei angegeben."), rest.first());
        }
        files.removeFirst();
    }
    if (!files.isEmpty()) {
        return usageError(
            QStringLiteral("%1: Unerwartetes Argument „%2“.").arg(rest.first(), files.first()),
            rest.first());
    }

    Invocation run;
    run.command = *command;
    // A switch may stand in both halves; unlike a value, giving it twice is no contradiction.
    run.quiet = before.isSet(global.quiet) || after.isSet(global.quiet);
    QString error;
    // The values of both halves are joined before they are counted, so "-p A start -p B" is
    // refused instead of one silently winning.
    const auto port = single(before.values(global.port) + after.values(global.port),
                             QStringLiteral("port"), &error);
    const auto trace = single(before.values(global.trace) + after.values(global.trace),
                              QStringLiteral("trace"), &error);
    // Empty means not given: a value typed as empty has already set error in single().
    run.port = port.value_or(QString());
    run.trace = trace.value_or(QString());
    if (*command == Command::Transfer || *command == Command::Record) {
        options.readTransfer(after, run, &error);
    }
    // run.output is set when the option was given; otherwise it keeps the default from Invocation.
    if (*command == Command::Readout || *command == Command::Record) {
        if (const auto file =
                single(after.values(options.output), QStringLiteral("output"), &error)) {
            run.output = *file;
        }
    }
    // Left out after an earlier fault, because the assignment would replace that message, or clear
    // it when these options are in order.
    if (resultCommand && error.isEmpty()) {
        error = options.results.read(*command, after, run);
    }
    if (*command == Command::Report) {
        // Read again from the parser, since files has lost its first entry; the check for an empty
        // list above makes sure there is one.
        run.dataFile = after.positionalArguments().first();
        run.reportOutput = single(after.values(options.output), QStringLiteral("output"), &error)
                               .value_or(QString());
    }
    // The one place where collected faults end the parse. run may be half filled by then and is
    // dropped with them.
    if (!error.isEmpty()) {
        return usageError(error, rest.first());
    }
    Parsed p;
    p.invocation = run;
    return p;
}

}  // namespace cli
