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

#include <QDateTime>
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

    // The trace could not be put in place (`traceNotARegularFile`, else
    // `systemReason`), or stopped being written (a full disk; `systemReason`).
    // A command during which it stopped went on: the data file is what the
    // read-out made of it.
    TraceNotWritten,

    // The data file could not be created or written: what the check before
    // the read-out could not foresee. `refusal` when the name no longer
    // passes the check at the end, else `systemReason`.
    FileNotWritten,

    // A transfer or single command ended with the line not open; `line`.
    NotSent,

    // A read-out with the line not open, or lost during it; `line`.
    DeviceGone,

    // A transfer was not sent: it would discard a recording the journal
    // knows was started on this logger and not read out since. `started`
    // and `total` (its count, 0 when unknown) name that recording.
    RecordingUnread,

    // A transfer was not sent: the journal cannot vouch that this logger
    // holds no recording unread (an entry not written, a damaged line, a
    // command that may have reached it, a journal it cannot read or trust).
    // The front ends word why from the journal's own answer.
    RecordingNotKnown,
};

// Which of the kinds belong together: a failure of the logger's exchange, of
// the serial line, or of the data file. The window's headlines and the
// command line's exit statuses both follow it, so a new kind joins its group
// in groupOf and nowhere else; a group of its own (a new exit status) is a new
// value here.
enum class Group {
    Logger,  // the logger did not answer, the exchange went out of step, or a byte was flagged
    Line,    // the serial line did not open or was lost
    File,    // the data file (or the trace) was refused or not written
    Usage,   // what was asked for contradicts itself (the trace is the data file)
    Empty,   // the recording held no values; a file with data was kept
    Unread,  // refused, as it would discard a recording not read out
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
    int channels = 0;                           // RecordingEmpty: channels in the header
    QString trace;                              // TraceIsDataFile, TraceNotWritten
    bool traceNotARegularFile = false;          // TraceNotWritten, see there
    int disturbedAt = 0;                        // LineDisturbed, ReceiveError, see there
    nubik::ReceiveErrors receiveErrors;         // ReceiveError
    std::optional<filecheck::Refusal> refusal;  // the names' kinds, FileNotWritten
    QString systemReason;                       // FileNotWritten, TraceNotWritten
    nubik::LineFailure line;                    // ComInterfaceError, NotSent, DeviceGone
    // NoHeader, SamplesMissing: the device asked, as named and where that
    // leads (empty when it leads nowhere); empty where it is not known.
    QString device;
    QString resolvedDevice;
    QDateTime started;  // RecordingUnread

    static Failure comInterfaceError(const nubik::LineFailure& line);
    static Failure noHeader(const QString& fileName);
    static Failure samplesMissing(const QString& fileName, int received, int total);
    static Failure lineDisturbed(const QString& fileName, int at, int received, int total);
    static Failure receiveError(const QString& fileName, const nubik::ReceiveErrors& errors, int at,
                                int received, int total);
    // A name refused before the logger was asked: the kind is the reason's
    // (kindOf).
    static Failure nameRefused(const QString& fileName, const filecheck::Refusal& refusal);
    // The file layer's own words, or the name refused once the recording was
    // in.
    static Failure fileNotWritten(const QString& fileName, const QString& systemReason);
    static Failure fileNotWritten(const QString& fileName, const filecheck::Refusal& refusal);
    static Failure notSent(const nubik::LineFailure& line);
    static Failure deviceGone(const nubik::LineFailure& line, const QString& fileName);
    static Failure traceIsDataFile(const QString& fileName, const QString& trace);
    static Failure recordingEmpty(const QString& fileName, int measurements, int channels);
    static Failure traceNotWritten(const QString& trace, const QString& systemReason,
                                   bool notARegularFile = false);
    // started: when the recording began; total: its count, 0 when unknown.
    static Failure recordingUnread(const QDateTime& started, int total);

  private:
    Failure(Kind k, const QString& name) : kind(k), fileName(name) {}
};

// The kind a name refused by filecheck::checkWritable belongs to.
Kind kindOf(filecheck::Reason reason);

}  // namespace procedures
