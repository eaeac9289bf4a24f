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
// "COM Interface Error", each with a detail of its own. The names refused at
// the click share one builder, nameRefused, which takes the kind from the
// check's reason.

#include "data_file_check.h"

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

    // "Auslesen" with no file name in the file name box. Refused at the
    // click: nothing was sent to the logger. The operator enters a name and
    // reads out again.
    NoFileName,

    // The names below are refused at the click, before a byte goes to the
    // logger: the read-out would replace what is at the name by a rename, or
    // fail only after the last sample. What is at the name stays as it was.
    // The detail names the file and says why, with the system's reason where
    // it gave one.

    // The name, or a part of it, is longer than the file system takes. The
    // operator shortens it.
    NameTooLong,

    // The folder the file would go into is missing, is no folder, may not
    // be written by this user or lies on a read-only file system. The
    // operator picks another folder, or creates it.
    FolderNotUsable,

    // At the name, or where its symbolic link leads, is a folder, a device,
    // a FIFO or a socket: replacing it would destroy it, and opening a FIFO
    // would hang the window. The operator picks another name.
    NotAFile,

    // An existing file without write permission for its owner, root
    // included: the operator's way of keeping it; or one this user may not
    // write. The operator picks another name or makes the file writable.
    FileProtected,

    // The data file could not be created or written: what the check at the
    // click could not foresee, such as a full disk, a folder removed or a
    // file made read-only during the read-out. The detail names the file and
    // the system's reason; an existing file stays as it was. The operator
    // picks another name or frees space and reads out again.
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
        case Kind::NameTooLong:
        case Kind::FolderNotUsable:
        case Kind::NotAFile:
        case Kind::FileProtected:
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

inline QString refusedAtClick(const QString& fileName, const QString& reason) {
    // An empty pair of quotes would only puzzle: there is no name to show.
    if (fileName.isEmpty()) {
        return QStringLiteral("Es ist kein Dateiname eingetragen. Der Logger wurde nicht gefragt.");
    }
    return QStringLiteral(
               "\"%1\": %2. Der Logger wurde nicht gefragt; was unter dem Namen liegt, bleibt "
               "unverändert.")
        .arg(fileName, reason);
}

// The system's words, in brackets after the program's own.
inline QString because(const QString& said, const QString& systemWords) {
    return systemWords.isEmpty() ? said : QStringLiteral("%1 (%2)").arg(said, systemWords);
}

// Why a name cannot take the data file: "ein Gerät, keine Datei".
inline QString whyRefused(const QString& fileName, const datafile::Refusal& r) {
    using datafile::Reason;
    // What is at the name, said of where a symbolic link leads.
    const QString at =
        r.where == fileName ? QString() : QStringLiteral("führt zu \"%1\", ").arg(r.where);
    switch (r.reason) {
        case Reason::NoName:
            return QStringLiteral("kein Dateiname");
        case Reason::NameTooLong:
            return because(QStringLiteral("ein Teil des Namens ist zu lang"), r.detail);
        case Reason::PathTooLong:
            return because(QStringLiteral("der Name ist zu lang"), r.detail);
        case Reason::FolderMissing:
            return because(QStringLiteral("der Ordner \"%1\" fehlt").arg(r.where), r.detail);
        case Reason::NotAFolder:
            return because(QStringLiteral("\"%1\" ist kein Ordner").arg(r.where), r.detail);
        case Reason::FolderNotWritable:
            return because(
                QStringLiteral("keine Schreibberechtigung im Ordner \"%1\"").arg(r.where),
                r.detail);
        case Reason::ReadOnlyFileSystem:
            return because(QStringLiteral("\"%1\" liegt auf einem schreibgeschützten Dateisystem")
                               .arg(r.where),
                           r.detail);
        case Reason::IsFolder:
            return at + QStringLiteral("ein Ordner, keine Datei");
        case Reason::IsDevice:
            return at + QStringLiteral("ein Gerät, keine Datei");
        case Reason::IsFifo:
            return at + QStringLiteral("eine FIFO (benannte Pipe), keine Datei");
        case Reason::IsSocket:
            return at + QStringLiteral("ein Socket, keine Datei");
        case Reason::ReadOnlyFile:
            return at + QStringLiteral("schreibgeschützt");
        case Reason::FileNotWritable:
            return at + because(QStringLiteral("keine Schreibberechtigung"), r.detail);
        case Reason::Unreachable:
            return because(QStringLiteral("\"%1\" ist nicht erreichbar").arg(r.where), r.detail);
    }
    return r.detail;
}

inline Kind kindOf(datafile::Reason reason) {
    using datafile::Reason;
    switch (reason) {
        case Reason::NoName:
            return Kind::NoFileName;
        case Reason::NameTooLong:
        case Reason::PathTooLong:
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
            return Kind::FileProtected;
        case Reason::Unreachable:
            break;
    }
    return Kind::FileNotWritten;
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

// A name the check at the click refused, with the kind its reason belongs to.
inline Message nameRefused(const QString& fileName, const datafile::Refusal& refusal) {
    return wording::make(wording::kindOf(refusal.reason),
                         wording::refusedAtClick(fileName, wording::whyRefused(fileName, refusal)));
}

// reason: the system's words, as the file layer reported them.
inline Message fileNotWritten(const QString& fileName, const QString& reason) {
    return wording::make(Kind::FileNotWritten, wording::fileRefused(fileName, reason));
}

// The name no longer passes the check when the recording is in: something
// changed at it during the read-out.
inline Message fileNotWritten(const QString& fileName, const datafile::Refusal& refusal) {
    return fileNotWritten(fileName, wording::whyRefused(fileName, refusal));
}

}  // namespace messages
