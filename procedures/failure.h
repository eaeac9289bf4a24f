#pragma once

// The one closed set of ways a procedure with the logger can fail, and the
// facts each comes with. Facts only: the front ends word them (messages/),
// each for its own operator, from the same German source.
//
// A new kind is a value in Kind, a case in groupOf, a maker on Failure, and
// its words in messages/ (describe, and text unless its group's headline
// fits); the compiler names groupOf and describe until both have it.

#include "data_file_check.h"
#include "line_state.h"

#include <QString>

#include <optional>

namespace procedures {

enum class Kind {
    // The serial line did not open. The window still opens and every
    // command first tries to open the device again.
    ComInterfaceError,

    // A read-out got no header from the logger: it is off, on another port,
    // or not answering. Nothing was written.
    NoHeader,

    // The logger stopped answering in the middle of a read-out; `received`
    // of `total` measurements had arrived. Nothing was written.
    SamplesMissing,

    // A byte nobody asked for was on the line during a read-out: a stray
    // byte, an answer given twice. From there on every value is suspect, so
    // nothing was written. `disturbedAt` is the measurement of the last
    // answer read before the extra byte was seen, the first one in doubt:
    // 0 for the header, total + 1 when it came after the last answer. The
    // recording is still on the logger.
    LineDisturbed,

    // Names refused before a byte goes to the logger; `refusal` says why.
    NoFileName,
    NameTooLong,
    FolderNotUsable,
    NotAFile,
    FileProtected,

    // The data file could not be created or written: what the check before
    // the read-out could not foresee. `refusal` when the name no longer
    // passes the check at the end, else `systemReason`.
    FileNotWritten,

    // A transfer or single command ended with the line not open; `line`.
    NotSent,

    // A read-out with the line not open, or lost during it; `line`.
    DeviceGone,
};

// Which of the kinds belong together: a failure of the logger's exchange, of
// the serial line, or of the data file. The window's headlines and the
// command line's exit statuses both follow it, so a new kind joins its group
// in groupOf and nowhere else; a group of its own (a new exit status) is a new
// value here.
enum class Group {
    Logger,  // the logger did not answer, or the exchange went out of step
    Line,    // the serial line did not open or was lost
    File,    // the data file was refused or not written
};

Group groupOf(Kind kind);

// A failure's facts. Each kind is made by its own maker below, which takes
// what that kind carries and nothing else; the fields a kind does not carry
// stay at their defaults.
struct Failure {
    Kind kind = Kind::ComInterfaceError;
    QString fileName;                           // the data file, for the read-out's kinds
    int received = 0;                           // measurements complete when it failed
    int total = 0;                              // measurements in the header
    int disturbedAt = 0;                        // LineDisturbed, see there
    std::optional<filecheck::Refusal> refusal;  // the names' kinds, FileNotWritten
    QString systemReason;                       // FileNotWritten: the system's words
    nubik::LineFailure line;                    // ComInterfaceError, NotSent, DeviceGone

    static Failure comInterfaceError(const nubik::LineFailure& line);
    static Failure noHeader(const QString& fileName);
    static Failure samplesMissing(const QString& fileName, int received, int total);
    static Failure lineDisturbed(const QString& fileName, int at, int received, int total);
    // A name refused before the logger was asked: the kind is the reason's
    // (kindOf).
    static Failure nameRefused(const QString& fileName, const filecheck::Refusal& refusal);
    // The file layer's own words, or the name refused once the recording was
    // in.
    static Failure fileNotWritten(const QString& fileName, const QString& systemReason);
    static Failure fileNotWritten(const QString& fileName, const filecheck::Refusal& refusal);
    static Failure notSent(const nubik::LineFailure& line);
    static Failure deviceGone(const nubik::LineFailure& line, const QString& fileName);

  private:
    Failure(Kind k, const QString& name) : kind(k), fileName(name) {}
};

// The kind a name refused by filecheck::checkWritable belongs to.
Kind kindOf(filecheck::Reason reason);

}  // namespace procedures
