/*
 * Turns the command line into a ParseOutcome: the options to run with, the texts for the two
 * standard streams and, when the program is to end at once, its exit status. parseOptions drives
 * getopt_long over a table of long options; take() checks and stores one value at a time,
 * refused() words what getopt_long itself turned down, and wrongTogether() looks at combinations
 * after the loop. Nothing is printed here: main() writes both texts and returns the exit status if
 * there is one. The first error ends the parsing, so later arguments are not looked at.
 */
#include "sim_options.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace qxsim {

// A raw string, printed as it stands for --help: line breaks and indentation count, and a closing
// parenthesis directly followed by a straight double quote would end it early. The limits and the
// default seed in the text are typed by hand, so a change to a constant that take() checks against
// has to be made here too.
const char kUsage[] =
    R"(Aufruf: qx736-sim [OPTIONEN]
Ein simulierter Vierkanal-Datenlogger QX736 auf einem Pseudo-Terminal.

Schreibt den Pfad des Geräts in die erste Zeile der Standardausgabe und
bedient dort den Logger bis SIGINT oder SIGTERM.

Optionen:
  --seed N            Startwert der künstlichen Signale (ohne die Option 736)
  --fast              eine Aufzeichnung nimmt alle Messungen auf einmal statt
                      einer je Abtastintervall
  --no-wire-timing    antwortet sofort, statt jedes Byte wie eine Leitung mit
                      9600 Baud, 8N1 zu takten (etwa 1,04 ms je Byte und
                      Richtung)
  --dump DATEI        schreibt die genommenen Messungen in DATEI (Format
                      unten); DATEI darf nicht der PFAD von --link sein
  --link PFAD         macht PFAD außerdem zu einem symbolischen Link auf das
                      Gerät, der beim Ende entfernt wird; ein vorhandener
                      symbolischer Link unter PFAD wird ersetzt, jede andere
                      Datei bleibt, und das Programm scheitert
  --silent-after N    antwortet nach den ersten N Antwortbytes nichts mehr,
                      liest aber weiter (ein hängender Logger)
  --hangup-after N    sobald die Konsole N Antwortbytes gelesen hat (oder
                      nach 1 s), schließt das Gerät und entfernt den --link
                      (ein gezogener Adapter); 0 schließt es sofort
  --replug-after MS   steckt nach dem Auflegen von --hangup-after, das es
                      braucht, den Adapter nach MS Millisekunden wieder ein:
                      ein neues Gerät, dessen Pfad in einer eigenen Zeile
                      erscheint, mit dem --link darauf; die Aufzeichnung
                      bleibt, wie wenn nur das Kabel gezogen war
  --answer-delay MS   beantwortet jede Anfrage MS Millisekunden nach ihrer
                      Ankunft, wie eine langsame Firmware oder ein Adapter,
                      der Bytes zurückhält; höchstens 3000 (ohne die Option
                      0: sofort)
  --stray-byte-at N   ein Byte, nach dem keiner fragte, 0xEE, kurz vor
                      Antwort N, beide kommen zusammen an (eine gestörte
                      Leitung); mit --answer-delay kommt das Byte 5 ms nach
                      der Anfrage nach Antwort N, lange vor dieser Antwort
  --double-answer-at N
                      Antwort N zweimal gesendet, beide kommen zusammen an;
                      mit --answer-delay kommt die Kopie 5 ms nach der
                      Antwort
  --trailing-bytes N  N Bytes 0xEE nach der letzten Antwort der ersten
                      Auslesung, die bis zu ihrem Ende gelesen wird, jedes
                      eine Bytezeit nach dem vorigen; höchstens 4096; mit
                      --answer-delay kommt das erste um diese Verzögerung
                      nach der letzten Antwort
  -h, --help          zeigt diesen Text und endet
  -V, --version       zeigt die Version und endet

Antworten zählen ab 1 seit dem Start, die Bytes des Kopfes eingeschlossen,
gleich für --silent-after, --hangup-after, --stray-byte-at und
--double-answer-at: in der ersten Auslesung sind die Antworten 1 bis 8 der
Kopf, und 9 ist der erste Messwert. Bytes, die diese Fehler hinzufügen,
zählen nicht. Eine Konsole, die je Antwort eine Anfrage sendet, findet das
zusätzliche Byte von --stray-byte-at N oder --double-answer-at N schon
wartend vor, wenn sie nach Antwort N+1 fragen will; mit --answer-delay
nicht: das zusätzliche Byte kommt, während die Konsole schon auf die
nächste Antwort wartet, und wird als diese Antwort gelesen. Mit einer
Verzögerung unter 10 ms kommen die zusätzlichen Bytes statt 5 ms die halbe
Verzögerung auseinander.

Dump-Datei: reiner Text, eine Zeile je genommene Messung: die Nummer der
Messung (ab 1), dann ihre Messwerte (die gewählten Kanäle in der Reihenfolge
K1..K4), durch einzelne Leerzeichen getrennt, etwa „1 17 200“. Sie wird als
Ganzes ersetzt: beim Start, wenn eine Einrichtung gespeichert wird, wenn
eine Aufzeichnung startet oder angehalten wird, nach dem letzten Byte jeder
Auslesung und beim Ende; ein Leser sieht nie eine halbe Datei. Jedes Mal
wird sie in eine eindeutig benannte temporäre Datei in ihrem Ordner
geschrieben und auf DATEI umbenannt, mit den Rechten von DATEI; andere
Dateien dort bleiben unberührt. Einem symbolischen Link unter DATEI wird
gefolgt und sein Ziel ersetzt; was keine reguläre Datei ist, wird nie
ersetzt.

Rückgabewert: 0 nach SIGINT oder SIGTERM; 1, wenn sich das Gerät, der Link
oder die Dump-Datei nicht einrichten lassen; 2 bei falschem Aufruf, etwa
einer Dump-DATEI, die der PFAD von --link ist, oder --replug-after ohne
--hangup-after.
)";

namespace {

// Accepts plain decimal digits from 0 to max and nothing else; out is written only on success, so
// a refused value leaves the caller's number as it was.
bool parseNumber(const char* text, unsigned long max, unsigned long& out) {
    // strtoul would skip leading blanks and accept a sign, turning "-1" into ULONG_MAX; asking for
    // a digit first refuses "-1", "+5", " 5" and the empty string.
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    // strtoul sets errno on overflow but does not clear it on success, so an older error would
    // otherwise make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // On overflow strtoul returns ULONG_MAX, which passes the comparison when max is ULONG_MAX
    // too; only errno tells the two apart. The test of *end refuses trailing text, as in "12x".
    if (errno != 0 || *end != '\0' || value > max) {
        return false;
    }
    out = value;
    return true;
}

// A day: longer than any test or demonstration waits, short enough for any clock.
constexpr unsigned long kMaxReplugMs = 24UL * 60 * 60 * 1000;

// Worded as the programs on Qt word theirs, so that all four read alike.
const char kTryHelp[] = "Hilfe: qx736-sim --help\n";

// Works on a copy of the outcome, keeping the options read so far, but the exit status makes
// main() return before it uses them.
ParseOutcome usageError(ParseOutcome outcome, const std::string& message) {
    outcome.standardError = "qx736-sim: " + message + "\n" + kTryHelp;
    outcome.exitStatus = 2;
    return outcome;
}

// What getopt_long refused, in words: argv[optind - 1] is the argument it
// stood at, optopt the letter of a short option (0 for a long one).
ParseOutcome refused(ParseOutcome outcome, int opt, char** argv) {
    const std::string arg = argv[optind - 1] != nullptr ? argv[optind - 1] : "";
    if (optopt != 0 && arg.rfind("--", 0) != 0) {
        const std::string letter(1, static_cast<char>(optopt));
        return usageError(outcome, opt == ':' ? "Nach „-" + letter + "“ fehlt der Wert."
                                              : "Unbekannte Option „-" + letter + "“.");
    }
    // For "--fast=1" the name is cut to "--fast"; without an equals sign find() gives npos and
    // substr() keeps the whole argument.
    const std::string::size_type equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (opt == ':') {
        return usageError(outcome, "Nach „" + name + "“ fehlt der Wert.");
    }
    // A known option given a value it does not take.
    if (equals != std::string::npos && optopt != 0) {
        // "--fast=1" ends here: getopt_long leaves the option's code, 257, in optopt for a known
        // option, and 0 for an unknown one.
        return usageError(outcome, "Nach „" + name + "“ ist kein Wert erlaubt.");
    }
    // An ambiguous abbreviation also ends here: "--s" could be --seed, --silent-after or
    // --stray-byte-at, and getopt_long returns '?' for it as for an unknown name.
    return usageError(outcome, "Unbekannte Option „" + name + "“.");
}

}  // namespace

namespace {

// Codes of options with only a long form start at 256, above every character, so they cannot
// collide with a short letter or with the '?' and ':' that getopt_long returns. Help and version
// use their letters, so -h and --help arrive as the same code.
enum OptionCode {
    kSeed = 256,
    kFast,
    kNoWireTiming,
    kDump,
    kLink,
    kSilentAfter,
    kHangupAfter,
    kReplugAfter,
    kStrayByteAt,
    kDoubleAnswerAt,
    kTrailingBytes,
    kAnswerDelay,
    kHelp = 'h',
    kVersion = 'V'
};

// With a null flag pointer getopt_long returns the last field, which take() or parseOptions
// switches on; the all-zero row ends the table. Unique prefixes are accepted as well, so a new
// name can make an abbreviation ambiguous that worked before. A new option needs a code, a row
// here, a case in take() and its lines in kUsage.
const option kLongOptions[] = {
    {"seed", required_argument, nullptr, kSeed},
    {"fast", no_argument, nullptr, kFast},
    {"no-wire-timing", no_argument, nullptr, kNoWireTiming},
    {"dump", required_argument, nullptr, kDump},
    {"link", required_argument, nullptr, kLink},
    {"silent-after", required_argument, nullptr, kSilentAfter},
    {"hangup-after", required_argument, nullptr, kHangupAfter},
    {"replug-after", required_argument, nullptr, kReplugAfter},
    {"stray-byte-at", required_argument, nullptr, kStrayByteAt},
    {"double-answer-at", required_argument, nullptr, kDoubleAnswerAt},
    {"trailing-bytes", required_argument, nullptr, kTrailingBytes},
    {"answer-delay", required_argument, nullptr, kAnswerDelay},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// One option of ours and its value (nullptr for one that takes none) into
// options; what is wrong with the value otherwise, in words.
std::optional<std::string> take(int opt, const char* value, Options& options) {
    // The cases that use value belong to options with required_argument, for which getopt_long
    // returns ':' instead if the value is missing, so value is not null there. An option given
    // twice keeps the last value.
    unsigned long number = 0;
    switch (opt) {
        case kSeed:
            // The bound makes the cast below lossless: 4294967295 is accepted, 4294967296 is
            // refused instead of wrapping to 0.
            if (!parseNumber(value, UINT32_MAX, number)) {
                return "Ungültiger Startwert „" + std::string(value) + "“.";
            }
            options.seed = static_cast<std::uint32_t>(number);
            break;
        case kFast:
            options.fast = true;
            break;
        case kNoWireTiming:
            options.wireTiming = false;
            break;
        case kDump:
            // An empty path counts as no dump, as main() and the simulator test the path with
            // empty().
            options.dumpPath = value;
            break;
        case kLink:
            options.linkPath = value;
            break;
        case kSilentAfter:
        case kHangupAfter:
            // Any number that fits is accepted, 0 included: --hangup-after 0 closes the device
            // right after it is set up, which differs from the option not being given.
            if (!parseNumber(value, ULONG_MAX, number)) {
                return "Ungültige Zahl von Bytes „" + std::string(value) + "“.";
            }
            (opt == kSilentAfter ? options.silentAfter : options.hangupAfter) = number;
            break;
        case kReplugAfter:
            // The limit is 86,400,000 ms. 0 is allowed and makes the replug due on the next pass
            // of the poll loop.
            if (!parseNumber(value, kMaxReplugMs, number)) {
                return "Ungültige Zeit „" + std::string(value) + "“.";
            }
            options.replugAfter = number;
            break;
        case kStrayByteAt:
        case kDoubleAnswerAt:
            // Answers count from 1: there is no answer 0 to disturb.
            if (!parseNumber(value, ULONG_MAX, number) || number == 0) {
                return "Ungültige Nummer einer Antwort „" + std::string(value) + "“.";
            }
            (opt == kStrayByteAt ? options.strayByteAt : options.doubleAnswerAt) = number;
            break;
        case kTrailingBytes:
            if (!parseNumber(value, kMaxTrailingBytes, number)) {
                return "Ungültige Zahl von Bytes „" + std::string(value) + "“.";
            }
            options.trailingBytes = number;
            break;
        case kAnswerDelay:
            if (!parseNumber(value, kMaxAnswerDelayMs, number)) {
                return "Ungültige Zeit „" + std::string(value) + "“.";
            }
            options.answerDelayMs = number;
            break;
    }
    // A code without a case above also ends here and is accepted without effect.
    return std::nullopt;
}

// What the options say only together, once all are read.
std::optional<std::string> wrongTogether(const Options& options) {
    // Without a hangup there is nothing to plug back in, and the option
    // would silently do nothing.
    if (options.replugAfter && !options.hangupAfter) {
        // Checked after the loop, so the two options may come in either order. Presence is what
        // counts: --hangup-after 0 satisfies it.
        return std::string("--replug-after braucht --hangup-after.");
    }
    return std::nullopt;
}

}  // namespace

// An outcome without an exit status means that the simulator is to run. getopt_long may reorder
// argv, moving arguments that are not options to the end.
ParseOutcome parseOptions(int argc, char** argv) {
    ParseOutcome outcome;
    optind = 0;  // glibc: start again from argv[1], with getopt's state reset
    opterr = 0;  // refused() words what is wrong, in German
    int opt = 0;
    // The leading colon: a missing value returns ':', told apart from an
    // unknown option.
    while ((opt = getopt_long(argc, argv, ":hV", kLongOptions, nullptr)) != -1) {
        // Acts as soon as it is met: "--help --bogus" shows the help with status 0, while "--bogus
        // --help" is refused with status 2.
        if (opt == kHelp || opt == kVersion) {
            outcome.standardOutput = opt == kHelp
                                         ? std::string(kUsage)
                                         : std::string("qx736-sim ") + QX736_VERSION + "\n";
            outcome.exitStatus = 0;
            return outcome;
        }
        if (opt == '?' || opt == ':') {
            return refused(outcome, opt, argv);
        }
        if (const auto wrong = take(opt, optarg, outcome.options)) {
            return usageError(outcome, *wrong);
        }
    }
    // What is left from optind on are arguments that are not options, or that followed "--"; only
    // the first is named.
    if (optind < argc) {
        return usageError(outcome, std::string("Unerwartetes Argument „") + argv[optind] + "“.");
    }
    if (const auto wrong = wrongTogether(outcome.options)) {
        return usageError(outcome, *wrong);
    }
    return outcome;
}

}  // namespace qxsim
