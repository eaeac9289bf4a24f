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

    // Names refused before a byte goes to the logger; `refusal` says why.
    NoFileName,
    NameTooLong,
    FolderNotUsable,
    NotAFile,
    FileProtected,

    // The data file's name is that of the trace, under this or another name
    // (a link, a second hard link): the trace would overwrite the recording,
    // or the recording the trace. Refused before a byte goes to the logger;
    // `trace` is the trace's name.
    TraceIsDataFile,

    // The recording holds no values (`total` measurements of `channels`
    // channels, one of them 0), and the file at the name holds data: it is
    // kept rather than replaced by an empty one. A logger gives such a
    // header when it was not started after a transfer, or when a transfer
    // came after the recording.
    RecordingEmpty,

    // The trace could not be written (a full disk); `systemReason`. The
    // command itself went on: the data file is what the read-out made of it.
    TraceNotWritten,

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
    int channels = 0;                          // RecordingEmpty: channels in the header
    QString trace;                             // TraceIsDataFile, TraceNotWritten
    int disturbedAt = 0;                       // LineDisturbed, see there
    std::optional<datafile::Refusal> refusal;  // the names' kinds, FileNotWritten
    QString systemReason;                      // FileNotWritten, TraceNotWritten
    nubik::LineFailure line;                   // ComInterfaceError, NotSent, DeviceGone
};

// The kind a name refused by datafile::checkWritable belongs to.
Kind kindOf(datafile::Reason reason);

}  // namespace procedures
