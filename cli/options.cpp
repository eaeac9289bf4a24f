#include "options.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace cli {

namespace {

const char Usage[] = R"(Usage: qx736-cli [--port DEVICE] [--quiet] [--trace FILE] COMMAND [OPTIONS]
       qx736-cli --help | --version
Drives a QX736 data logger on its serial line (9600 baud, 8N1) from a shell,
as the console's window does.

Commands:
  transfer [--count N] [--channels LIST] [--interval MS]
                 "Übertragen": sets up the next recording, N measurements
                 (default 100) of the channels in LIST (1 to 4, separated by
                 commas, default 1) every MS milliseconds (default 100),
                 corrected as the window corrects them; prints the values
                 the logger was given
  start          "Starten": starts the recording (command 9)
  program-start  "Programmstart": starts the logger's program (command 6)
  stop           "Reset/Stop": stops the logger (command 0)
  readout [--output FILE]
                 "Auslesen": reads the recording into FILE (default Daten.txt
                 in the current folder), replaced only by a complete
                 read-out; - writes it to standard output instead
  ports          lists the serial ports this machine has
  record [--count N] [--channels LIST] [--interval MS] [--output FILE]
                 eine ganze Aufzeichnung: überträgt wie transfer (mit dessen
                 Vorgaben) und gibt die Werte aus, startet, wartet, bis die
                 Aufzeichnung fertig ist (Anzahl mal Intervall und ein wenig
                 Reserve), und liest sie aus wie readout. Auf einem Terminal
                 zählt eine Zeile die Wartezeit herunter. SIGINT oder SIGTERM
                 während des Wartens: die Aufzeichnung bleibt im Logger, die
                 Datei unverändert, Exit-Status 130 bzw. 143
  status         zeigt, was das Journal über den Logger am Gerät weiß, ohne
                 etwas zu senden, als Zeilen key=value:
                 device=  der Schlüssel des Geräts (by-id-Name oder Pfad)
                 state=   unknown, configured, recording, complete oder read
                 count=, channels=, interval=  die zuletzt übertragenen Werte
                 started=, ends=  Start und Ende der Aufzeichnung (ISO 8601,
                          Ortszeit mit Abstand zu UTC)
                 read=, file=  das letzte vollständige Auslesen seit dem Start
                 Was das Journal nicht weiß, bleibt leer

Optionen von transfer und record:
  --discard      überträgt auch dann, wenn das Journal eine gestartete und
                 nicht ausgelesene Aufzeichnung kennt, die das Übertragen
                 löscht; ohne --discard wird dann nichts gesendet (Status 6)

Das Journal ($XDG_STATE_HOME/qx736/journal, sonst
~/.local/state/qx736/journal) hält fest, was das Fenster und qx736-cli an
jeden Logger gesendet haben. Fehlt es oder lässt es sich nicht schreiben,
läuft jeder Befehl trotzdem (eine Zeile auf der Standardfehlerausgabe).
Hält ein offenes Fenster desselben Benutzers das Gerät, bittet qx736-cli es,
das Gerät freizugeben; ein Fenster mitten im Übertragen oder Auslesen lehnt
ab (Status 3).

Options:
  --port DEVICE  the logger's device: a path such as /dev/ttyUSB0, a
                 /dev/serial/by-id/ name, or COMn; without it COM1 as the
                 console opens it (NUBIK_COM1, else /dev/ttyS0)
  --quiet        prints nothing unless something failed, but for the
                 recording of readout --output - and the list of ports
  --trace FILE   writes every byte on the line and the line's events to FILE
  --help         shows this text and exits
  --version      shows the version and exits
These options may also follow the command.

Progress is shown on standard error when it is a terminal.

Exit status:
  0         done
  1         the logger did not answer, stopped answering, or the exchange
            went out of step or was disturbed
  2         usage error; nothing was sent (also a --trace that names the
            data file)
  3         the line could not be opened or was lost (missing, busy,
            forbidden, gone, or a terminal of this machine named as the port)
  4         the data file's name was refused, or the file could not be
            written, or the trace could not be written
  5         the recording held no values (the logger was not started, or a
            transfer came since); the data file that holds data was kept
  6         Übertragen hätte eine nicht ausgelesene Aufzeichnung gelöscht;
            nichts wurde gesendet (weiter mit --discard)
  129, 130, 143
            stopped by SIGHUP, SIGINT or SIGTERM; the data file is left as it
            was
)";

struct CommandName {
    const char* name;
    Command command;
};
constexpr CommandName Commands[] = {
    {"transfer", Command::Transfer},
    {"start", Command::Start},
    {"program-start", Command::ProgramStart},
    {"stop", Command::Stop},
    {"readout", Command::Readout},
    {"ports", Command::Ports},
    {"record", Command::Record},
    {"status", Command::Status},
};

Parsed usageError(const QString& message) {
    Parsed p;
    p.exitStatus = UsageError;
    p.standardError = QStringLiteral("qx736-cli: %1\nTry 'qx736-cli --help'.\n").arg(message);
    return p;
}

// The options every command takes, before or after it.
struct Global {
    QCommandLineOption port{QStringLiteral("port"), QString(), QStringLiteral("DEVICE")};
    QCommandLineOption quiet{QStringLiteral("quiet")};
    QCommandLineOption trace{QStringLiteral("trace"), QString(), QStringLiteral("FILE")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{QStringLiteral("version")};

    void addTo(QCommandLineParser& parser) const {
        parser.addOptions({port, quiet, trace, help, version});
    }
};

// A whole decimal number: digits only, as a script writes it. Anything
// else would be read by the window's lenient parse as something the
// operator did not mean.
std::optional<double> wholeNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch()) {
        return std::nullopt;
    }
    return text.toDouble();
}

std::optional<std::array<bool, 4>> channelList(const QString& text) {
    std::array<bool, 4> channels{};
    for (const QString& item : text.split(QLatin1Char(','))) {
        if (item.size() != 1 || item[0] < QLatin1Char('1') || item[0] > QLatin1Char('4')) {
            return std::nullopt;
        }
        bool& on = channels[static_cast<std::size_t>(item[0].unicode() - '1')];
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
    if (values.size() > 1 && error->isEmpty()) {
        *error = QStringLiteral("--%1 given more than once").arg(name);
    }
    if (values.isEmpty()) {
        return std::nullopt;
    }
    if (values.first().isEmpty() && error->isEmpty()) {
        *error = QStringLiteral("--%1 needs a value, not an empty one").arg(name);
    }
    return values.first();
}

}  // namespace

QString commandName(Command command) {
    for (const CommandName& c : Commands) {
        if (c.command == command) {
            return QLatin1String(c.name);
        }
    }
    return QString();
}

QString usage() {
    return QString::fromUtf8(Usage);
}

Parsed parse(const QStringList& arguments) {
    const QString program = arguments.value(0, QStringLiteral("qx736-cli"));
    const Global global;

    // First what stands before the command; the command and what follows it
    // are left as they are, for the command's own parser.
    QCommandLineParser before;
    global.addTo(before);
    before.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!before.parse(arguments)) {
        return usageError(before.errorText());
    }
    const QStringList rest = before.positionalArguments();
    std::optional<Command> command;
    if (!rest.isEmpty()) {
        for (const CommandName& c : Commands) {
            if (rest.first() == QLatin1String(c.name)) {
                command = c.command;
            }
        }
    }

    QCommandLineParser after;
    global.addTo(after);
    const QCommandLineOption count(QStringLiteral("count"), QString(), QStringLiteral("N"));
    const QCommandLineOption channels(QStringLiteral("channels"), QString(),
                                      QStringLiteral("LIST"));
    const QCommandLineOption interval(QStringLiteral("interval"), QString(), QStringLiteral("MS"));
    const QCommandLineOption output(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption discard(QStringLiteral("discard"));
    if (command == Command::Transfer) {
        after.addOptions({count, channels, interval, discard});
    } else if (command == Command::Readout) {
        after.addOption(output);
    } else if (command == Command::Record) {
        after.addOptions({count, channels, interval, output, discard});
    }
    const bool afterParsed = !command || after.parse(QStringList{program} + rest.mid(1));

    // --help and --version answer wherever they stand, whatever else is
    // wrong.
    if (before.isSet(global.help) || (afterParsed && command && after.isSet(global.help))) {
        Parsed p;
        p.standardOutput = usage();
        return p;
    }
    if (before.isSet(global.version) || (afterParsed && command && after.isSet(global.version))) {
        Parsed p;
        p.standardOutput = QStringLiteral("qx736-cli %1\n").arg(QStringLiteral(QX736_VERSION));
        return p;
    }
    if (rest.isEmpty()) {
        return usageError(QStringLiteral("no command given"));
    }
    if (!command) {
        return usageError(QStringLiteral("unknown command '%1'").arg(rest.first()));
    }
    if (!afterParsed) {
        return usageError(rest.first() + QStringLiteral(": ") + after.errorText());
    }
    if (!after.positionalArguments().isEmpty()) {
        return usageError(QStringLiteral("%1: unexpected argument '%2'")
                              .arg(rest.first(), after.positionalArguments().first()));
    }

    Invocation run;
    run.command = *command;
    run.quiet = before.isSet(global.quiet) || after.isSet(global.quiet);
    QString error;
    const auto port = single(before.values(global.port) + after.values(global.port),
                             QStringLiteral("port"), &error);
    const auto trace = single(before.values(global.trace) + after.values(global.trace),
                              QStringLiteral("trace"), &error);
    run.port = port.value_or(QString());
    run.trace = trace.value_or(QString());
    const bool transfers = *command == Command::Transfer || *command == Command::Record;
    if (transfers) {
        run.discard = after.isSet(discard);
    }
    if (transfers) {
        if (const auto n = single(after.values(count), QStringLiteral("count"), &error)) {
            if (const auto value = wholeNumber(*n)) {
                run.count = *value;
            } else if (error.isEmpty()) {
                error = QStringLiteral("--count takes a whole number of measurements, not '%1'")
                            .arg(*n);
            }
        }
        if (const auto list = single(after.values(channels), QStringLiteral("channels"), &error)) {
            if (const auto value = channelList(*list)) {
                run.channels = *value;
            } else if (error.isEmpty()) {
                error = QStringLiteral(
                            "--channels takes the channels 1 to 4, each once, separated by "
                            "commas (such as 1,3), not '%1'")
                            .arg(*list);
            }
        }
        if (const auto ms = single(after.values(interval), QStringLiteral("interval"), &error)) {
            if (const auto value = wholeNumber(*ms)) {
                run.interval = *value;
            } else if (error.isEmpty()) {
                error = QStringLiteral("--interval takes a whole number of milliseconds, not '%1'")
                            .arg(*ms);
            }
        }
    }
    if (*command == Command::Readout || *command == Command::Record) {
        if (const auto file = single(after.values(output), QStringLiteral("output"), &error)) {
            run.output = *file;
        }
    }
    if (!error.isEmpty()) {
        return usageError(error);
    }
    Parsed p;
    p.invocation = run;
    return p;
}

}  // namespace cli
