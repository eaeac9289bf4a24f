#pragma once

// What the programs' command lines answer before anything else (a help, a
// version, a usage error), in the words every program of ours uses, and how
// it is printed. QtCore and the session's printing only: the viewer and the
// window use it as the command line does, without the rest of messages/.

#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

namespace messages {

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

}  // namespace messages
