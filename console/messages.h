#pragma once

// Every text the operator can be shown besides the controls' captions.
//
// Each failure the operator can meet is one Kind. Its headline comes from
// text(Kind) and nowhere else; its detail line is worded by the one function
// below that builds a Message of that kind, from the facts (a file name, a
// count) and the system's reason, which stays as the system words it. Tests
// tell failures apart by kind, not by their words.
//
// A new failure is a new Kind, a case in text() and a function that builds
// it. Several kinds may share a headline: the open failures all show
// "COM Interface Error", each with a detail of its own.

#include <QString>

namespace messages {

// The title of every message box: the application's own.
inline QString boxTitle() {
    return QStringLiteral("QX736");
}

enum class Kind {
    // The serial line did not open at start-up. The window still opens and
    // every button still sends, into a closed line. The detail names the
    // device and the system's reason. The operator plugs the adapter in or
    // frees the port, then starts the console again: there is no retry.
    ComInterfaceError,

    // A read-out got no header from the logger: it is off, on another port,
    // or not answering. Nothing was written; the earlier data file is
    // untouched. The operator checks the logger and the cable and reads out
    // again.
    NoHeader,

    // The logger stopped answering in the middle of a read-out. The detail
    // says how many measurements arrived; none were written, so the earlier
    // data file is untouched. The recording is still on the logger: the
    // operator reads out again.
    SamplesMissing,

    // "Auslesen" with no file name in the file name box. The header was
    // fetched, nothing was written. The operator enters a name and reads out
    // again.
    NoFileName,

    // The data file could not be created or written: a missing folder, no
    // permission, a full disk. The detail names the file and the system's
    // reason; an existing file stays as it was. The operator picks another
    // name or frees space and reads out again.
    FileNotWritten,
};

// The headline of a kind.
inline QString text(Kind kind) {
    switch (kind) {
        case Kind::ComInterfaceError:
            // Fixed text, in English among the German ones: the operator
            // documentation quotes it word for word.
            return QStringLiteral("COM Interface Error");
        case Kind::NoHeader:
        case Kind::SamplesMissing:
            return QStringLiteral("Keine Antwort vom Logger");
        case Kind::NoFileName:
        case Kind::FileNotWritten:
            return QStringLiteral("Datei nicht geschrieben");
    }
    return QString();
}

struct Message {
    Kind kind;
    QString text;    // the headline, text(kind)
    QString detail;  // what happened and what stayed as it was
};

// How the details are put together; the kinds' builders below use them.
namespace wording {

inline Message make(Kind kind, const QString& what) {
    return {kind, text(kind), what};
}

inline QString fileUntouched(const QString& fileName) {
    return QStringLiteral(" \"%1\" bleibt unverändert.").arg(fileName);
}

inline QString fileRefused(const QString& fileName, const QString& reason) {
    return QStringLiteral("\"%1\": %2. Eine vorhandene Datei bleibt unverändert.")
        .arg(fileName, reason);
}

}  // namespace wording

// reason: the device and the system's words for why it did not open.
inline Message comInterfaceError(const QString& reason) {
    return wording::make(Kind::ComInterfaceError, reason);
}

inline Message noHeader(const QString& fileName) {
    return wording::make(Kind::NoHeader, QStringLiteral("Der Kopf der Aufzeichnung kam nicht an.") +
                                             wording::fileUntouched(fileName));
}

inline Message samplesMissing(int received, int total, const QString& fileName) {
    return wording::make(Kind::SamplesMissing,
                         QStringLiteral("%1 von %2 Messungen kamen an.").arg(received).arg(total) +
                             wording::fileUntouched(fileName));
}

inline Message noFileName() {
    return wording::make(Kind::NoFileName,
                         wording::fileRefused(QString(), QStringLiteral("kein Dateiname")));
}

// reason: the system's words, as the file layer reported them.
inline Message fileNotWritten(const QString& fileName, const QString& reason) {
    return wording::make(Kind::FileNotWritten, wording::fileRefused(fileName, reason));
}

}  // namespace messages
