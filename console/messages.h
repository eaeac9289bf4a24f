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
// it. Several kinds may share a headline, each with a detail of its own: the
// open failures all show "COM Interface Error". The names refused at the
// click share one builder, nameRefused, which takes the kind from the
// check's reason.

#include "data_file_check.h"
#include "line_state.h"

#include <QString>
#include <QStringList>

namespace messages {

// The title of every message box: the application's own.
inline QString boxTitle() {
    return QStringLiteral("QX736");
}

enum class Kind {
    // The serial line did not open at start-up. The window still opens and
    // every button still works: each command first tries to open the device
    // again. The detail names the device and the system's reason, and what
    // to do: plug the adapter in, free the port, join the device's group,
    // or choose another device.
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

    // The serial line: a command that did not reach the device, and a
    // read-out that found no device to read from. Their details, like the
    // detail of ComInterfaceError, come from the line's failure (see
    // lineFailure below): the device, the system's reason, and what to do.

    // "Übertragen" or a single command ended with the line not open: the
    // device was missing, busy or forbidden, or went away while sending.
    // The headline names the command; the logger may hold an old
    // configuration or go on recording. The operator mends the line and
    // clicks again: the next command opens the device afresh.
    NotSent,

    // "Auslesen" with the line not open, or lost during the read-out: the
    // device, not the logger, is the one missing. Nothing was written; the
    // earlier data file is untouched, and the recording is still on the
    // logger.
    DeviceGone,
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
        case Kind::NotSent:
            return QStringLiteral("Nicht gesendet");
        case Kind::DeviceGone:
            return QStringLiteral("Gerät nicht erreichbar");
    }
    return QString();
}

struct Message {
    Kind kind;
    QString text;    // the headline: text(kind), for NotSent followed by the command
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

// The serial line's failure as the operator reads it: the device and the
// system's reason on the first line, then what to do. Short enough for a
// message box: a long list of ports is cut after MaxPortsShown.
namespace line {

constexpr int MaxPortsShown = 4;

// The variable that names the device of the settings' COMn.
inline QString portVariable(const QString& settings) {
    const int colon = settings.indexOf(QLatin1Char(':'));
    const QString port = colon > 3 ? settings.left(colon).toUpper() : QString();
    return QStringLiteral("NUBIK_") +
           (port.startsWith(QLatin1String("COM")) ? port : QStringLiteral("COM1"));
}

// "/dev/ttyUSB0 – FT232R USB UART, FTDI, A9X3 – /dev/serial/by-id/…"
inline QString portLine(const nubik::PortEntry& p) {
    QStringList about;
    for (const QString& field : {p.description, p.manufacturer, p.serialNumber}) {
        if (!field.isEmpty()) {
            about << field;
        }
    }
    QString text = p.device;
    if (!about.isEmpty()) {
        text += QStringLiteral(" – ") + about.join(QStringLiteral(", "));
    }
    if (!p.stableName.isEmpty()) {
        text += QStringLiteral(" – ") + p.stableName;
    }
    return text;
}

inline QString portChoice(const nubik::LineFailure& f) {
    QStringList lines;
    const QString variable = portVariable(f.settings);
    if (f.ports.isEmpty()) {
        return QStringLiteral(
                   "Keine serielle Schnittstelle gefunden. Adapter einstecken oder beim "
                   "Start ein Gerät wählen: %1=/dev/ttyUSB0 qx736")
            .arg(variable);
    }
    lines << QStringLiteral("Vorhandene Schnittstellen:");
    for (int i = 0; i < f.ports.size() && i < MaxPortsShown; ++i) {
        lines << portLine(f.ports[i]);
    }
    if (f.ports.size() > MaxPortsShown) {
        lines << QStringLiteral("… und %1 weitere").arg(f.ports.size() - MaxPortsShown);
    }
    // The example names a port that is there, by its stable name where it
    // has one.
    const nubik::PortEntry& example = f.ports.first();
    lines << QStringLiteral("Auswahl beim Start: %1=%2 qx736")
                 .arg(variable, example.stableName.isEmpty() ? example.device : example.stableName);
    return lines.join(QLatin1Char('\n'));
}

// The group to join: the device's own, unless it is one no operator should
// be in.
inline QString groupToJoin(const QString& group) {
    return group.isEmpty() || group == QLatin1String("root") ? QStringLiteral("dialout") : group;
}

inline QString remedy(const nubik::LineFailure& f) {
    switch (f.kind) {
        case nubik::FailureKind::Busy:
            return (f.holderPid > 0
                        ? QStringLiteral("Ein anderes Programm (Prozess %1) benutzt das Gerät.")
                              .arg(f.holderPid)
                        : QStringLiteral("Ein anderes Programm benutzt das Gerät.")) +
                   QStringLiteral(" Das Programm beenden, dann erneut versuchen.");
        case nubik::FailureKind::PermissionDenied:
            return (f.group.isEmpty()
                        ? QStringLiteral("Kein Zugriff auf das Gerät.")
                        : QStringLiteral("Kein Zugriff: das Gerät gehört der Gruppe %1.")
                              .arg(f.group)) +
                   QStringLiteral(" Abhilfe: sudo adduser $USER %1, danach neu anmelden.")
                       .arg(groupToJoin(f.group));
        case nubik::FailureKind::NotFound:
            return portChoice(f);
        case nubik::FailureKind::Gone:
            return QStringLiteral(
                "Die Verbindung zum Gerät ist unterbrochen. Kabel und Adapter "
                "prüfen; der nächste Befehl öffnet das Gerät neu.");
        case nubik::FailureKind::InvalidSettings:
        case nubik::FailureKind::Other:
        case nubik::FailureKind::None:
            break;
    }
    return QString();
}

}  // namespace line

// What the line said, and what to do about it.
inline QString lineFailure(const nubik::LineFailure& f) {
    if (f.kind == nubik::FailureKind::InvalidSettings) {
        return QStringLiteral("Ungültige Schnittstellen-Einstellung \"%1\"").arg(f.settings);
    }
    const QString said = f.device + QStringLiteral(": ") + f.reason;
    const QString todo = line::remedy(f);
    return todo.isEmpty() ? said : said + QLatin1Char('\n') + todo;
}

}  // namespace wording

inline Message comInterfaceError(const nubik::LineFailure& failure) {
    return wording::make(Kind::ComInterfaceError, wording::lineFailure(failure));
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

// The serial line's kinds.

// command: the caption of the button whose bytes did not go out.
inline Message notSent(const QString& command, const nubik::LineFailure& failure) {
    return {Kind::NotSent, text(Kind::NotSent) + QStringLiteral(": ") + command,
            wording::lineFailure(failure)};
}

inline Message deviceGone(const nubik::LineFailure& failure, const QString& fileName) {
    return wording::make(Kind::DeviceGone, wording::lineFailure(failure) + QLatin1Char('\n') +
                                               wording::fileUntouched(fileName).trimmed());
}

}  // namespace messages
