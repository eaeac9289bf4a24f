#pragma once

// The one closed set of ways a procedure with the logger can fail, and the
// facts each comes with. Facts only: the front ends word them (messages/),
// each for its own operator, from the same German source.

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

    // The line's UART flagged what it received in place of an answer: a
    // break (the logger's end switched off or pulled), a framing or parity
    // error, an overrun. The driver hands a value on for such a byte (a
    // break reads as 0), but it is no sample, so nothing was written.
    // `receiveErrors` says which; `disturbedAt`, `received` and `total` say
    // where, as for LineDisturbed.
    ReceiveError,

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

struct Failure {
    Kind kind = Kind::ComInterfaceError;
    QString fileName;                          // the data file, for the read-out's kinds
    int received = 0;                          // measurements complete when it failed
    int total = 0;                             // measurements in the header
    int disturbedAt = 0;                       // LineDisturbed, ReceiveError, see there
    nubik::ReceiveErrors receiveErrors;        // ReceiveError
    std::optional<datafile::Refusal> refusal;  // the names' kinds, FileNotWritten
    QString systemReason;                      // FileNotWritten: the system's words
    nubik::LineFailure line;                   // ComInterfaceError, NotSent, DeviceGone
};

// The kind a name refused by datafile::checkWritable belongs to.
Kind kindOf(datafile::Reason reason);

}  // namespace procedures
