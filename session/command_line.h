#pragma once

// What the programs' command lines share: their answer before anything else
// (a help, a version, a usage error) and how it is printed, and the options
// that Qt's application object takes for itself.

#include <QString>

#include <optional>

class QCommandLineParser;

namespace session {

// What a command line answers before the program does anything else.
struct Answer {
    // Set when the program is to end at once, after printing the texts.
    std::optional<int> exitStatus;
    QString standardOutput;
    QString standardError;
};

// A usage error as every program of ours words it: the program's name and
// what was wrong on one line, where to find the help on the next.
// command: a command whose own help is meant ("transfer": "Hilfe:
// qx736-cli transfer --help").
QString usageErrorText(const QString& program, const QString& message,
                       const QString& command = QString());

// What the parser refused, in our words and quotes: "Unbekannte Option
// „--bogus“." with the dashes as typed in arguments (Qt's own text drops
// them), and Qt's other errors with its quotes made ours.
QString parserError(const QCommandLineParser& parser, const QStringList& arguments);

// answer made a usage error: exit status 2 and usageErrorText.
void setUsageError(Answer& answer, const QString& program, const QString& message);

// Prints out on standard output and err on standard error, and gives
// status; but 1, and "PROGRAM: Schreibfehler: REASON" on standard error,
// when out could not be written whole, as for a help sent to a full disk.
int printAnswer(const QString& program, int status, const QString& out, const QString& err);

// The same for an Answer; its exit status, or 1 for a failed write.
std::optional<int> printAnswer(const QString& program, const Answer& answer);

// The options Qt's application object and its X11 platform take out of the
// command line (-platform, -geometry, -style, ...): known to a parser that
// looks before the application object exists, so that a mistyped option of
// ours is a usage error also where there is no display, instead of Qt's
// abort for want of one. Their values are Qt's to judge. The parser reads
// words after a single dash, as Qt does.
void addQtOptions(QCommandLineParser& parser);

// Without a platform named (QT_QPA_PLATFORM, -platform) and without a
// display (DISPLAY, WAYLAND_DISPLAY, -display) to show a window on, Qt would
// abort with advice about reinstalling; a program that needs a window says
// instead what is missing. parser: one that has read the command line with
// addQtOptions.
bool noDisplay(const QCommandLineParser& parser);

}  // namespace session
