#include "command_words.h"

#include "console_text.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>

namespace messages {

QString usageErrorText(const QString& program, const QString& message, const QString& command) {
    const QString help = command.isEmpty() ? program : program + QLatin1Char(' ') + command;
    return QStringLiteral("%1: %2\nHilfe: %3 --help\n").arg(program, message, help);
}

QString parserError(const QCommandLineParser& parser, const QStringList& arguments) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString& name = unknown.first();
        // As typed, without a value after "="; where the name stood inside
        // a group of letters ("-qx"), as one letter after a dash.
        QString typed = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        for (const QString& argument : arguments.mid(1)) {
            const QString option = argument.section(QLatin1Char('='), 0, 0);
            if (option.startsWith(QLatin1Char('-')) &&
                QStringView(option).mid(option.startsWith(QLatin1String("--")) ? 2 : 1) == name) {
                typed = option;
                break;
            }
        }
        return QStringLiteral("Unbekannte Option „%1“.").arg(typed);
    }
    QString text = parser.errorText();
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    text.replace(quoted, QStringLiteral("„\\1“"));
    return text;
}

void setUsageError(Answer& answer, const QString& program, const QString& message) {
    answer.exitStatus = 2;
    answer.standardError = usageErrorText(program, message);
}

int printAnswer(const QString& program, int status, const QString& out, const QString& err) {
    const int error = session::printText(stdout, out);
    session::printText(stderr, err);
    if (error != 0) {
        // The C library's words, in the session's language: Qt's own would
        // read the number as a Windows error code there (ENOSPC as "Out of
        // paper").
        session::printText(stderr, QStringLiteral("%1: Schreibfehler: %2\n")
                                       .arg(program, QString::fromLocal8Bit(std::strerror(error))));
        return 1;
    }
    return status;
}

std::optional<int> printAnswer(const QString& program, const Answer& answer) {
    const int status = printAnswer(program, answer.exitStatus.value_or(0), answer.standardOutput,
                                   answer.standardError);
    if (status != answer.exitStatus.value_or(0)) {
        return status;
    }
    return answer.exitStatus;
}

}  // namespace messages
