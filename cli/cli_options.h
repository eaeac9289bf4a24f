#pragma once

// qx736-cli's command line: the usage text and the parser. Nothing here
// touches the line or prints, so that a test can run every command line
// in-process and look at the outcome; and nothing needs more than QtCore's
// application object, which needs no display, so that --help and a usage
// error need nothing of the system. With Qt's German translation installed
// on it (session/german.h) the parser's own errors are German as ours.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace cli {

enum class Command {
    Transfer,
    Start,
    ProgramStart,
    Stop,
    Readout,
    Ports,
    Record,
    Status,
    Channels,
    Export,
    Verify,
    Report,
};

// Exit statuses, as --help and the manual page give them.
enum ExitStatus {
    Done = 0,
    LoggerSilent = 1,     // the logger did not answer, stopped answering or went out of step
    UsageError = 2,       // nothing was sent
    LineUnusable = 3,     // the line did not open or was lost
    FileNotWritten = 4,   // the data file's name was refused, or the file (or trace) not written
    RecordingEmpty = 5,   // the recording held no values; the file that holds data was kept
    TransferRefused = 6,  // the transfer would discard a recording not read out; nothing sent
    NotVouched = 7,       // verify: no read-out wrote exactly this content
    NotRead = 8,          // the data file or the channels' set-up could not be read
};

struct Invocation {
    Command command = Command::Ports;
    QString port;  // as given; empty: COM1 as the window opens it
    bool quiet = false;
    QString trace;  // empty: no trace

    // transfer: the window's values when it opens, until given.
    double count = 100;
    std::array<bool, 4> channels{true, false, false, false};
    double interval = 100;
    // transfer, record: go ahead although the journal knows of a recording
    // not read out, which the transfer discards.
    bool discard = false;

    // readout: "-" is standard output. report: empty for the data file's
    // name with .pdf.
    QString output = QStringLiteral("Daten.txt");

    // channels: the channel to set up, 1..4; 0 shows the set-up. What is
    // given is changed, the rest kept.
    int channel = 0;
    std::optional<QString> name;
    std::optional<QString> unit;
    std::optional<std::array<double, 4>> points;  // raw a, value A, raw b, value B
    std::optional<int> decimals;

    // export, verify: the data file read.
    QString dataFile;
    // export: Excel's dialect instead of RFC 4180's, and where the table
    // goes ("-" or empty: standard output).
    bool excel = false;
    QString exportOutput;
    // report: empty for the data file's name with .pdf.
    QString reportOutput;
};

struct Parsed {
    // What to do; none when the program is to end at once with exitStatus,
    // after printing standardOutput (--help, --version) or standardError (a
    // usage error).
    std::optional<Invocation> invocation;
    int exitStatus = Done;
    QString standardOutput;
    QString standardError;
};

// The command's name as typed: "program-start".
QString commandName(Command command);

// arguments as main() has them, the program's name first.
Parsed parse(const QStringList& arguments);

// The text --help prints.
QString usage();

// A command's own help: "qx736-cli readout --help", "qx736-cli help readout".
QString usage(Command command);

}  // namespace cli
