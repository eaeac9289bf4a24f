#pragma once

// qx736-cli's commands on what a read-out left behind: channels (the set-up
// of names, units and calibration), export and verify. None of them opens
// the line.

#include "options.h"

#include <QCommandLineOption>

class QCommandLineParser;

namespace cli {

bool isResultCommand(Command command);

// Their options, for the parser of what follows the command.
struct ResultOptions {
    QCommandLineOption name{QStringLiteral("name"), QString(), QStringLiteral("NAME")};
    QCommandLineOption unit{QStringLiteral("unit"), QString(), QStringLiteral("EINHEIT")};
    QCommandLineOption points{QStringLiteral("points"), QString(), QStringLiteral("PUNKTE")};
    QCommandLineOption decimals{QStringLiteral("decimals"), QString(), QStringLiteral("N")};
    QCommandLineOption format{QStringLiteral("format"), QString(), QStringLiteral("FORMAT")};
    QCommandLineOption output{QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                              QStringLiteral("DATEI")};

    void addTo(Command command, QCommandLineParser& parser) const;
    // What the parser read after the command, positional arguments
    // included, into `run`; a usage error's text, or empty.
    QString read(Command command, const QCommandLineParser& parser, Invocation& run) const;
};

// Runs channels, export or verify; the exit status.
int runResult(const Invocation& invocation);

}  // namespace cli
