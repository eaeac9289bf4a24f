/*
 * Turns what went wrong into a Failure value and sorts it in two steps: kindOf folds the file
 * check's reasons into fewer kinds, and groupOf folds the kinds into groups. The makers build on
 * the private constructor, which sets kind and name; each then fills in the facts its kind
 * carries. Nothing here keeps state or touches the line or a file.
 */
#include "failure.h"

namespace procedures {

Group groupOf(Kind kind) {
    switch (kind) {
        case Kind::NoHeader:
        case Kind::SamplesMissing:
        case Kind::LineDisturbed:
        case Kind::ReceiveError:
            return Group::Logger;
        case Kind::ComInterfaceError:
        case Kind::NotSent:
        case Kind::DeviceGone:
            return Group::Line;
        case Kind::NoFileName:
        case Kind::NameTooLong:
        case Kind::FolderNotUsable:
        case Kind::NotAFile:
        case Kind::FileProtected:
        case Kind::FileNotWritten:
        case Kind::TraceNotWritten:
            return Group::File;
        case Kind::TraceIsDataFile:
            return Group::Usage;
        case Kind::RecordingEmpty:
            return Group::Empty;
        case Kind::RecordingUnread:
        case Kind::RecordingNotKnown:
            return Group::Unread;
    }
    // The switch has no default, so that a compiler can warn of a kind left out; this return
    // serves only a value that is no enumerator.
    return Group::Logger;
}

Failure Failure::comInterfaceError(const nubik::LineFailure& line) {
    Failure f(Kind::ComInterfaceError, QString());
    f.line = line;
    return f;
}

Failure Failure::noHeader(const QString& fileName) {
    return Failure(Kind::NoHeader, fileName);
}

// The read-out passes whole measurements: if the second channel of measurement 4 gets no answer,
// received is 3.
Failure Failure::samplesMissing(const QString& fileName, int received, int total) {
    Failure f(Kind::SamplesMissing, fileName);
    f.received = received;
    f.total = total;
    return f;
}

// With two channels, an extra byte seen before the first request of measurement 4 gives at 3 and
// received 3; seen before its second request, at 4 and received still 3.
Failure Failure::lineDisturbed(const QString& fileName, int at, int received, int total) {
    Failure f(Kind::LineDisturbed, fileName);
    f.disturbedAt = at;
    f.received = received;
    f.total = total;
    return f;
}

// A flagged answer is itself in doubt, so in measurement 4 at is 4 and received 3, whichever
// channel it was.
Failure Failure::receiveError(const QString& fileName, const nubik::ReceiveErrors& errors, int at,
                              int received, int total) {
    Failure f(Kind::ReceiveError, fileName);
    f.receiveErrors = errors;
    f.disturbedAt = at;
    f.received = received;
    f.total = total;
    return f;
}

// The refusal is kept whole because kindOf loses detail: a folder and a FIFO both become NotAFile.
Failure Failure::nameRefused(const QString& fileName, const filecheck::Refusal& refusal) {
    Failure f(kindOf(refusal.reason), fileName);
    f.refusal = refusal;
    return f;
}

Failure Failure::fileNotWritten(const QString& fileName, const QString& systemReason) {
    Failure f(Kind::FileNotWritten, fileName);
    f.systemReason = systemReason;
    return f;
}

// The kind stays FileNotWritten whatever the refusal's reason, unlike in nameRefused: here the
// logger has already been read.
Failure Failure::fileNotWritten(const QString& fileName, const filecheck::Refusal& refusal) {
    Failure f(Kind::FileNotWritten, fileName);
    f.refusal = refusal;
    return f;
}

Failure Failure::notSent(const nubik::LineFailure& line) {
    Failure f(Kind::NotSent, QString());
    f.line = line;
    return f;
}

Failure Failure::deviceGone(const nubik::LineFailure& line, const QString& fileName) {
    Failure f(Kind::DeviceGone, fileName);
    f.line = line;
    return f;
}

Failure Failure::traceIsDataFile(const QString& fileName, const QString& trace) {
    Failure f(Kind::TraceIsDataFile, fileName);
    f.trace = trace;
    return f;
}

// The header's count goes into total; received stays 0.
Failure Failure::recordingEmpty(const QString& fileName, int measurements, int channels) {
    Failure f(Kind::RecordingEmpty, fileName);
    f.total = measurements;
    f.channels = channels;
    return f;
}

// The name goes into trace and fileName stays empty, as the data file is not what failed.
Failure Failure::traceNotWritten(const QString& trace, const QString& systemReason,
                                 bool notARegularFile) {
    Failure f(Kind::TraceNotWritten, QString());
    f.trace = trace;
    f.systemReason = systemReason;
    f.traceNotARegularFile = notARegularFile;
    return f;
}

Failure Failure::recordingUnread(const QDateTime& started, int total) {
    Failure f(Kind::RecordingUnread, QString());
    f.started = started;
    f.total = total;
    return f;
}

Kind kindOf(filecheck::Reason reason) {
    using filecheck::Reason;
    switch (reason) {
        case Reason::NoName:
            return Kind::NoFileName;
        case Reason::NameTooLong:
        case Reason::PathTooLong:
        case Reason::NoRoomForTemporary:
            return Kind::NameTooLong;
        case Reason::FolderMissing:
        case Reason::NotAFolder:
        case Reason::FolderNotWritable:
        case Reason::ReadOnlyFileSystem:
            return Kind::FolderNotUsable;
        case Reason::IsFolder:
        case Reason::IsDevice:
        case Reason::IsFifo:
        case Reason::IsSocket:
            return Kind::NotAFile;
        case Reason::ReadOnlyFile:
        case Reason::FileNotWritable:
        case Reason::OthersInStickyFolder:
        case Reason::LinkOfAnother:
            return Kind::FileProtected;
        // Leaves the switch for the general kind below, so nameRefused can also yield
        // FileNotWritten, with its refusal set.
        case Reason::Unreachable:
            break;
    }
    return Kind::FileNotWritten;
}

}  // namespace procedures
