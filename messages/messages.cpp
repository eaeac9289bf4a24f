#include "messages.h"

#include "device_naming.h"
#include "numbers.h"

#include <QStringList>

#include <algorithm>

namespace messages {

QString boxTitle() {
    return QStringLiteral("QX736");
}

QString text(Kind kind) {
    // Every refusal of the data file shares one headline, and its detail says which.
    if (kind == Kind::TraceNotWritten) {
        return QStringLiteral("Mitschnitt nicht geschrieben");
    }
    if (procedures::groupOf(kind) == procedures::Group::File) {
        return QStringLiteral("Datei nicht geschrieben");
    }
    switch (kind) {
        case Kind::ComInterfaceError:
            // Fixed text, in English among the German ones: the operator
            // documentation quotes it word for word.
            return QStringLiteral("COM Interface Error");
        case Kind::NoHeader:
        case Kind::SamplesMissing:
            return QStringLiteral("Keine Antwort vom Logger");
        case Kind::LineDisturbed:
        case Kind::ReceiveError:
            return QStringLiteral("Leitung gestört");
        case Kind::NotSent:
            return QStringLiteral("Nicht gesendet");
        case Kind::DeviceGone:
            return QStringLiteral("Gerät nicht erreichbar");
        case Kind::TraceIsDataFile:
            return QStringLiteral("Datei nicht geschrieben");
        case Kind::RecordingEmpty:
            return QStringLiteral("Aufzeichnung leer");
        case Kind::RecordingUnread:
            return QStringLiteral("Aufzeichnung nicht ausgelesen");
        case Kind::RecordingNotKnown:
            return recordingNotKnownHeadline();
        default:
            break;
    }
    return QString();
}

// "/dev/ttyUSB0 – FT232R USB UART, FTDI, A9X3, USB 0403:6001 – /dev/serial/by-id/…"
QString portLine(const nubik::PortEntry& p) {
    QStringList about;
    for (const QString& field : {p.description, p.manufacturer, p.serialNumber}) {
        if (!field.isEmpty()) {
            about << field;
        }
    }
    if (!p.usbId.isEmpty()) {
        about << QStringLiteral("USB ") + p.usbId;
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

namespace {

// How the details are put together; the kinds' builders below use them.
namespace wording {

Message make(Kind kind, const QString& what) {
    return {kind, text(kind), what};
}

// Nothing to say where the recording was to go elsewhere than a file.
QString fileUntouched(const QString& fileName) {
    if (fileName.isEmpty()) {
        return QString();
    }
    return QStringLiteral(" „%1“ bleibt unverändert.").arg(fileName);
}

// The system's words, to be followed by our period: Windows ends its own
// sentence with one, which Qt passes on.
QString withoutPeriod(QString said) {
    while (said.endsWith(QLatin1Char('.'))) {
        said.chop(1);
    }
    return said;
}

QString fileRefused(const QString& fileName, const QString& reason) {
    return QStringLiteral("„%1“: %2. Eine vorhandene Datei bleibt unverändert.")
        .arg(fileName, withoutPeriod(reason));
}

QString refusedAtClick(const QString& fileName, const QString& reason) {
    // An empty pair of quotes would only puzzle: there is no name to show.
    if (fileName.isEmpty()) {
        return QStringLiteral("Es ist kein Dateiname eingetragen. Der Logger wurde nicht gefragt.");
    }
    return QStringLiteral(
               "„%1“: %2. Der Logger wurde nicht gefragt; was unter dem Namen liegt, bleibt "
               "unverändert.")
        .arg(fileName, reason);
}

// The system's words, in brackets after the program's own.
QString because(const QString& said, const QString& systemWords) {
    return systemWords.isEmpty() ? said : QStringLiteral("%1 (%2)").arg(said, systemWords);
}

// Why a name cannot take the data file: "ein Gerät, keine Datei".
QString whyRefused(const QString& fileName, const filecheck::Refusal& r) {
    using filecheck::Reason;
    // What is at the name, said of where a symbolic link leads.
    const QString at =
        r.where == fileName ? QString() : QStringLiteral("führt zu „%1“, ").arg(r.where);
    switch (r.reason) {
        case Reason::NoName:
            return QStringLiteral("kein Dateiname");
        case Reason::NameTooLong:
            return because(QStringLiteral("ein Teil des Namens ist zu lang"), r.detail);
        case Reason::PathTooLong:
            return because(QStringLiteral("der Name ist zu lang"), r.detail);
        case Reason::NoRoomForTemporary:
            return at + QStringLiteral(
                            "der Name ist zu lang: neben der Datei entsteht sie zuerst unter einem "
                            "um %1 Zeichen längeren Namen")
                            .arg(filecheck::TemporarySuffixLength);
        case Reason::FolderMissing:
            return because(QStringLiteral("der Ordner „%1“ fehlt").arg(r.where), r.detail);
        case Reason::NotAFolder:
            return because(QStringLiteral("„%1“ ist kein Ordner").arg(r.where), r.detail);
        case Reason::FolderNotWritable:
            return because(QStringLiteral("keine Schreibberechtigung im Ordner „%1“").arg(r.where),
                           r.detail);
        case Reason::ReadOnlyFileSystem:
            return because(
                QStringLiteral("„%1“ liegt auf einem schreibgeschützten Dateisystem").arg(r.where),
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
        case Reason::OthersInStickyFolder:
            return at + QStringLiteral(
                            "gehört einem anderen Benutzer, und im Ordner darf nur der Eigentümer "
                            "eine Datei ersetzen");
        case Reason::LinkOfAnother:
            return QStringLiteral(
                       "„%1“ ist ein Verweis eines anderen Benutzers in einem Ordner, in den "
                       "alle schreiben dürfen; ihm wird nicht gefolgt")
                .arg(r.where);
        case Reason::HeldOpen:
            return at + QStringLiteral("in einem anderen Programm geöffnet (etwa Excel)");
        case Reason::Unreachable:
            return because(QStringLiteral("„%1“ ist nicht erreichbar").arg(r.where), r.detail);
    }
    return r.detail;
}

// The serial line's failure as the operator reads it: the device and the
// system's reason on the first line, then what to do. Short enough for a
// message box: a long list of ports is cut after MaxPortsShown.
namespace line {

constexpr int MaxPortsShown = 4;

// The variable that names the device of the settings' COMn.
QString portVariable(const QString& settings) {
    const int colon = settings.indexOf(QLatin1Char(':'));
    const QString port = colon > 3 ? settings.left(colon).toUpper() : QString();
    return QStringLiteral("NUBIK_") +
           (port.startsWith(QLatin1String("COM")) ? port : QStringLiteral("COM1"));
}

// How the operator is told to choose a device, as this system names
// devices and starts programs (device_naming_*.cpp).
using devices::exampleDevice;

QString chooseDevice(const nubik::LineFailure& f, const QString& device, Front front) {
    return devices::chooseDevice(
        device, front,
        f.source == nubik::DeviceSource::Variable ? portVariable(f.settings) : QString());
}

QString portChoice(const nubik::LineFailure& f, Front front) {
    QStringList lines;
    if (f.ports.isEmpty()) {
        return QStringLiteral(
                   "Keine serielle Schnittstelle gefunden. Adapter einstecken oder %1 ein Gerät "
                   "wählen: %2")
            .arg(front == Front::Window ? QStringLiteral("beim Start")
                                        : QStringLiteral("mit --port"),
                 chooseDevice(f, exampleDevice(), front));
    }
    lines << QStringLiteral("Vorhandene Schnittstellen:");
    for (int i = 0; i < f.ports.size() && i < MaxPortsShown; ++i) {
        lines << messages::portLine(f.ports[i]);
    }
    if (f.ports.size() > MaxPortsShown) {
        lines << QStringLiteral("… und %1 weitere").arg(f.ports.size() - MaxPortsShown);
    }
    // The example names a port that is there, by its stable name where it
    // has one.
    const nubik::PortEntry& example = f.ports.first();
    lines << (front == Front::Window ? QStringLiteral("Auswahl beim Start: ")
                                     : QStringLiteral("Auswahl mit --port: ")) +
                 chooseDevice(f, example.stableName.isEmpty() ? example.device : example.stableName,
                              front);
    return lines.join(QLatin1Char('\n'));
}

// The group to join: the device's own, unless it is one no operator should
// be in.
QString groupToJoin(const QString& group) {
    return group.isEmpty() || group == QLatin1String("root") ? QStringLiteral("dialout") : group;
}

QString remedy(const nubik::LineFailure& f, Front front) {
    switch (f.kind) {
        case nubik::FailureKind::Busy:
            if (!f.leftLockFile.isEmpty()) {
                return QStringLiteral("Die Sperrdatei %1 nennt Prozess %2, der nicht mehr läuft.\n")
                           .arg(f.leftLockFile)
                           .arg(f.holderPid) +
                       (f.mayRemoveLockFile
                            ? QStringLiteral("Abhilfe: rm %1").arg(f.leftLockFile)
                            : QStringLiteral("Nur ihr Eigentümer oder root darf sie löschen. "
                                             "Abhilfe: sudo rm %1")
                                  .arg(f.leftLockFile));
            }
            return (f.holderPid > 0 && !f.holderProgram.isEmpty()
                        ? QStringLiteral("%1 (Prozess %2) benutzt das Gerät.")
                              .arg(f.holderProgram)
                              .arg(f.holderPid)
                    : f.holderPid > 0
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
            return portChoice(f, front);
        case nubik::FailureKind::Gone:
            return QStringLiteral(
                "Die Verbindung zum Gerät ist unterbrochen. Kabel und Adapter "
                "prüfen; der nächste Befehl öffnet das Gerät neu.");
        case nubik::FailureKind::NotAPort:
            return QStringLiteral("Die serielle Schnittstelle des Loggers wählen, etwa: %1")
                .arg(chooseDevice(f, exampleDevice(), front));
        case nubik::FailureKind::InvalidSettings:
        case nubik::FailureKind::Other:
        case nubik::FailureKind::None:
            break;
    }
    return QString();
}

// What a refused terminal is, for the operator: a sentence of its own,
// with the device as its subject.
QString terminalRefused(const QString& device, nubik::Terminal terminal) {
    switch (terminal) {
        case nubik::Terminal::Controlling:
            return QStringLiteral(
                       "%1 ist das Terminal, in dem das Programm läuft, keine Schnittstelle zum "
                       "Logger.")
                .arg(device);
        case nubik::Terminal::Console:
            return QStringLiteral(
                       "%1 ist eine Konsole dieses Rechners, keine Schnittstelle zum Logger.")
                .arg(device);
        case nubik::Terminal::PtyMaster:
            return QStringLiteral(
                       "%1 ist die Vorlage für neue Pseudo-Terminals, keine Schnittstelle zum "
                       "Logger.")
                .arg(device);
        case nubik::Terminal::None:
            break;
    }
    return QStringLiteral("%1 ist keine Schnittstelle zum Logger.").arg(device);
}

}  // namespace line

// at: 0 in the header, 1..total at that measurement, total + 1 after the
// last answer (procedures::Failure::disturbedAt).
QString whereOnTheLine(int at, int total) {
    if (at <= 0) {
        return QStringLiteral("Beim Kopf der Aufzeichnung");
    }
    if (at > total) {
        return QStringLiteral("Nach der letzten Messung (%1)").arg(total);
    }
    return QStringLiteral("Bei Messung %1 von %2").arg(at).arg(total);
}

// What the serial port flagged, as its object: "eine Unterbrechung (Break)
// und 2 Rahmenfehler".
QString receiveErrors(const nubik::ReceiveErrors& e) {
    QStringList named;
    auto name = [&named](quint32 count, const QString& one, const QString& many) {
        if (count == 1) {
            named << one;
        } else if (count > 1) {
            named << QStringLiteral("%1 %2").arg(count).arg(many);
        }
    };
    name(e.breaks, QStringLiteral("eine Unterbrechung (Break)"),
         QStringLiteral("Unterbrechungen (Break)"));
    name(e.framing, QStringLiteral("einen Rahmenfehler"), QStringLiteral("Rahmenfehler"));
    name(e.parity, QStringLiteral("einen Paritätsfehler"), QStringLiteral("Paritätsfehler"));
    name(e.overrun, QStringLiteral("einen Überlauf der Schnittstelle"),
         QStringLiteral("Überläufe der Schnittstelle"));
    name(e.bufferOverrun, QStringLiteral("einen Überlauf des Empfangspuffers"),
         QStringLiteral("Überläufe des Empfangspuffers"));
    if (named.isEmpty()) {
        return QStringLiteral("einen Empfangsfehler");
    }
    const QString last = named.takeLast();
    return named.isEmpty() ? last
                           : named.join(QStringLiteral(", ")) + QStringLiteral(" und ") + last;
}

// What the line said, and what to do about it.
QString lineFailure(const nubik::LineFailure& f, Front front) {
    if (f.kind == nubik::FailureKind::InvalidSettings) {
        return QStringLiteral("Ungültige Schnittstellen-Einstellung „%1“.").arg(f.settings);
    }
    // No name at all comes only from the variable, set to nothing; the
    // system's "no such file" for it would not tell the operator why.
    // Each line a sentence, ended, so that joined on one line the next
    // begins as a sentence does.
    const QString said =
        f.device.isEmpty() ? QStringLiteral("%1 ist gesetzt, aber leer: kein Gerät genannt.")
                                 .arg(line::portVariable(f.settings))
        : f.kind == nubik::FailureKind::NotAPort
            ? line::terminalRefused(f.device, f.terminal)
            : f.device + QStringLiteral(": ") + f.reason +
                  (f.reason.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
    const QString todo = line::remedy(f, front);
    return todo.isEmpty() ? said : said + QLatin1Char('\n') + todo;
}

// The device a silent logger was asked on, and what to check: "/dev/logger
// (führt zu /dev/ttyUSB0)". Nothing where the device is not known.
QString deviceAsked(const QString& device, const QString& resolved, Front front) {
    if (device.isEmpty()) {
        return QString();
    }
    QString asked = QStringLiteral("\nGefragt wurde %1").arg(device);
    if (resolved.isEmpty()) {
        asked += QStringLiteral(" (führt zu keinem Gerät)");
    } else if (resolved != device) {
        asked += QStringLiteral(" (führt zu %1)").arg(resolved);
    }
    return asked + (front == Front::Window
                        ? QStringLiteral(". Prüfen: Logger eingeschaltet, Kabel gesteckt, das "
                                         "richtige Gerät beim Start gewählt.")
                        : QStringLiteral(". Prüfen: Logger eingeschaltet, Kabel gesteckt, das "
                                         "richtige --port (qx736-cli ports listet die "
                                         "Schnittstellen)."));
}

}  // namespace wording

}  // namespace

Message comInterfaceError(const nubik::LineFailure& failure, Front front) {
    return wording::make(Kind::ComInterfaceError, wording::lineFailure(failure, front));
}

Message noHeader(const QString& fileName, const QString& device, const QString& resolved,
                 Front front) {
    return wording::make(Kind::NoHeader, QStringLiteral("Der Kopf der Aufzeichnung kam nicht an.") +
                                             wording::fileUntouched(fileName) +
                                             wording::deviceAsked(device, resolved, front));
}

Message samplesMissing(int received, int total, const QString& fileName, const QString& device,
                       const QString& resolved, Front front) {
    return wording::make(Kind::SamplesMissing,
                         QStringLiteral("%1 von %2 Messungen kamen an.").arg(received).arg(total) +
                             wording::fileUntouched(fileName) +
                             wording::deviceAsked(device, resolved, front));
}

Message recordingUnread(const QDateTime& started, int total, Front front) {
    const QString when = started.toLocalTime().toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
    const QString count = total > 0 ? commandLine::measurements(total)
                                    : QStringLiteral("Anzahl der Messungen unbekannt");
    QString text =
        QStringLiteral(
            "Die Aufzeichnung vom %1 (%2) wurde nicht ausgelesen. Übertragen löscht sie.")
            .arg(when, count);
    if (front == Front::CommandLine) {
        text += QStringLiteral(" Nichts wurde gesendet; mit --discard wird trotzdem übertragen.");
    }
    return wording::make(Kind::RecordingUnread, text);
}

QString countQuestion(const QString& typed, double read, int sent) {
    // The reading in the operator's own notation, a comma before the
    // fraction, whatever the system's locale.
    return QStringLiteral("„%1“ wird als %2 gelesen: %3 senden?")
        .arg(typed.trimmed(), numbers::plainNumber(read, QLocale(QLocale::German)),
             commandLine::measurements(sent));
}

QString countQuestionDetail() {
    return QStringLiteral(
        "Die Anzahl der Messungen ist eine ganze Zahl ohne Punkt und Komma, etwa 1500. "
        "Noch wurde nichts gesendet.");
}

Message lineDisturbed(int at, int total, const QString& fileName) {
    const QString where = wording::whereOnTheLine(at, total);
    return wording::make(
        Kind::LineDisturbed,
        where +
            QStringLiteral(
                " kam ein Byte mehr als erfragt; jeder Wert danach wäre verschoben, darum wurde "
                "nichts geschrieben.") +
            wording::fileUntouched(fileName) +
            QStringLiteral(
                "\nKabel und seine Abschirmung prüfen, und ob ein zweites Programm die "
                "Schnittstelle benutzt. Die Aufzeichnung ist noch im Logger: erneut Auslesen ist "
                "gefahrlos."));
}

Message receiveError(const nubik::ReceiveErrors& errors, int at, int total,
                     const QString& fileName) {
    return wording::make(
        Kind::ReceiveError,
        wording::whereOnTheLine(at, total) + QStringLiteral(" meldete die Schnittstelle ") +
            wording::receiveErrors(errors) +
            QStringLiteral(
                ": ein so empfangenes Byte ist kein Messwert, darum wurde nichts geschrieben.") +
            wording::fileUntouched(fileName) +
            QStringLiteral(
                "\nKabel und Stecker prüfen, und ob der Logger eingeschaltet ist, dann erneut "
                "Auslesen. Wurde der Logger aus- und wieder eingeschaltet, kann seine "
                "Aufzeichnung verloren sein."));
}

// A name the check at the click refused, with the kind its reason belongs to.
Message nameRefused(const QString& fileName, const filecheck::Refusal& refusal) {
    // What the operator does about it comes from the other program.
    if (refusal.reason == filecheck::Reason::HeldOpen) {
        return wording::make(
            procedures::kindOf(refusal.reason),
            QStringLiteral("„%1“ ist in einem anderen Programm geöffnet (etwa Excel). Schließen "
                           "Sie es und lesen Sie erneut aus. Der Logger wurde nicht gefragt; die "
                           "Datei bleibt unverändert.")
                .arg(fileName));
    }
    return wording::make(procedures::kindOf(refusal.reason),
                         wording::refusedAtClick(fileName, wording::whyRefused(fileName, refusal)));
}

// reason: the system's words, as the file layer reported them.
Message fileNotWritten(const QString& fileName, const QString& reason) {
    return wording::make(Kind::FileNotWritten, wording::fileRefused(fileName, reason));
}

// The name no longer passes the check when the recording is in: something
// changed at it during the read-out.
Message fileNotWritten(const QString& fileName, const filecheck::Refusal& refusal) {
    return fileNotWritten(fileName, wording::whyRefused(fileName, refusal));
}

// The serial line's kinds.

// command: the caption of the button (or the command's name) whose bytes
// did not go out.
Message notSent(const QString& command, const nubik::LineFailure& failure, Front front) {
    return {Kind::NotSent, text(Kind::NotSent) + QStringLiteral(": ") + command,
            wording::lineFailure(failure, front)};
}

Message deviceGone(const nubik::LineFailure& failure, const QString& fileName, Front front) {
    const QString untouched = wording::fileUntouched(fileName).trimmed();
    return wording::make(Kind::DeviceGone,
                         wording::lineFailure(failure, front) +
                             (untouched.isEmpty() ? QString() : QLatin1Char('\n') + untouched));
}

// Any procedure's failure, worded for `front`. command: what NotSent names.
Message traceIsDataFile(const QString& fileName, const QString& trace) {
    return wording::make(
        Kind::TraceIsDataFile,
        wording::refusedAtClick(
            fileName, QStringLiteral("dahin geht schon der Mitschnitt („%1“)").arg(trace)));
}

Message recordingEmpty(int measurements, int channels, const QString& fileName) {
    return wording::make(
        Kind::RecordingEmpty,
        QStringLiteral("Der Logger meldet %1 mit %2, also keinen Wert. So ist es, wenn der Logger "
                       "nach dem Übertragen nicht gestartet wurde, oder wenn seit der Aufzeichnung "
                       "neu übertragen wurde.")
                .arg(measurements == 1 ? QStringLiteral("1 Messung")
                                       : QStringLiteral("%1 Messungen").arg(measurements),
                     channels == 1 ? QStringLiteral("1 Kanal")
                                   : QStringLiteral("%1 Kanälen").arg(channels)) +
            QStringLiteral(" „%1“ enthält Daten und bleibt unverändert.").arg(fileName));
}

Message traceNotWritten(const QString& trace, bool notARegularFile, const QString& systemReason) {
    const QString why = notARegularFile ? QStringLiteral(
                                              "keine gewöhnliche Datei (ein Gerät, eine FIFO oder "
                                              "eine Datei des Kernels); ein Mitschnitt geht nur in "
                                              "eine Datei")
                                        : wording::withoutPeriod(systemReason);
    return wording::make(Kind::TraceNotWritten, QStringLiteral("„%1“: %2.").arg(trace, why));
}

Message describe(const procedures::Failure& f, Front front, const QString& command) {
    switch (f.kind) {
        case Kind::ComInterfaceError:
            return comInterfaceError(f.line, front);
        case Kind::NoHeader:
            return noHeader(f.fileName, f.device, f.resolvedDevice, front);
        case Kind::SamplesMissing:
            return samplesMissing(f.received, f.total, f.fileName, f.device, f.resolvedDevice,
                                  front);
        case Kind::RecordingUnread:
            return recordingUnread(f.started, f.total, front);
        case Kind::RecordingNotKnown:
            return recordingNotKnown(journal::Doubt::None, front);
        case Kind::LineDisturbed:
            return lineDisturbed(f.disturbedAt, f.total, f.fileName);
        case Kind::ReceiveError:
            return receiveError(f.receiveErrors, f.disturbedAt, f.total, f.fileName);
        case Kind::NoFileName:
        case Kind::NameTooLong:
        case Kind::FolderNotUsable:
        case Kind::NotAFile:
        case Kind::FileProtected:
            if (f.refusal) {
                return nameRefused(f.fileName, *f.refusal);
            }
            break;
        case Kind::FileNotWritten:
            return f.refusal ? fileNotWritten(f.fileName, *f.refusal)
                             : fileNotWritten(f.fileName, f.systemReason);
        case Kind::NotSent:
            return notSent(command, f.line, front);
        case Kind::DeviceGone:
            return deviceGone(f.line, f.fileName, front);
        case Kind::TraceIsDataFile:
            return traceIsDataFile(f.fileName, f.trace);
        case Kind::RecordingEmpty:
            return recordingEmpty(f.total, f.channels, f.fileName);
        case Kind::TraceNotWritten:
            return traceNotWritten(f.trace, f.traceNotARegularFile, f.systemReason);
    }
    return wording::make(f.kind, f.systemReason);
}
// What the command line says besides its failures: a read-out's progress on
// a terminal, its summary, and a read-out stopped by a signal.
namespace commandLine {

// Where a read-out to "-" went.
QString standardOutput() {
    return QStringLiteral("Standardausgabe");
}

QString measurements(int n) {
    return n == 1 ? QStringLiteral("1 Messung") : QStringLiteral("%1 Messungen").arg(n);
}

QString channels(int k) {
    return k == 1 ? QStringLiteral("1 Kanal") : QStringLiteral("%1 Kanäle").arg(k);
}

// "0:07", "12:30", "1:02:03".
QString duration(qint64 seconds) {
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3")
                       .arg(h)
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(s, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// "Auslesen: 1234 von 15000 Messungen, 8 %, noch 0:28"; secondsLeft below 0
// while nothing tells yet.
QString progress(int done, int total, qint64 secondsLeft) {
    return progressForms(done, total, secondsLeft).first();
}

// Shorter and shorter: first the words go, then the total and the
// percentage; the count and the time left stay to the last.
QStringList progressForms(int done, int total, qint64 secondsLeft) {
    const int percent = total > 0 ? static_cast<int>(qint64(done) * 100 / total) : 100;
    const QString left = secondsLeft >= 0 ? duration(secondsLeft) : QString();
    const QString noch = left.isEmpty() ? QString() : QStringLiteral(", noch ") + left;
    const QString time = left.isEmpty() ? QString() : QLatin1Char(' ') + left;
    return {
        QStringLiteral("Auslesen: %1 von %2 Messungen, %3 %").arg(done).arg(total).arg(percent) +
            noch,
        QStringLiteral("Auslesen: %1 von %2, %3 %").arg(done).arg(total).arg(percent) + noch,
        QStringLiteral("%1 von %2, %3 %").arg(done).arg(total).arg(percent) + noch,
        QStringLiteral("%1/%2, %3 %").arg(done).arg(total).arg(percent) + time,
        QStringLiteral("%1/%2").arg(done).arg(total) + time,
        QString::number(done) + time,
        QString::number(done),
    };
}

// After a read-out: "„Daten.txt“: 100 Messungen, 1 Kanal".
QString summary(const QString& fileName, int n, int k) {
    const QString where =
        fileName.isEmpty() ? standardOutput() : QStringLiteral("„%1“").arg(fileName);
    return QStringLiteral("%1: %2, %3").arg(where, measurements(n), channels(k));
}

// signalName: "SIGTERM". fileName empty for standard output.
QString stopped(const QString& signalName, const QString& fileName) {
    return QStringLiteral("Auslesen abgebrochen (%1).").arg(signalName) +
           wording::fileUntouched(fileName);
}

// Standard output did not take the recording (a closed pipe, a full disk).
Message outputNotWritten(const QString& reason) {
    return wording::make(Kind::FileNotWritten,
                         standardOutput() + QStringLiteral(": ") + reason + QLatin1Char('.'));
}

QString countdown(int taken, int total, qint64 secondsLeft) {
    return countdownForms(taken, total, secondsLeft).first();
}

// As the read-out's: the count and the time left stay to the last.
QStringList countdownForms(int taken, int total, qint64 secondsLeft) {
    const QString left = duration(secondsLeft);
    return {
        QStringLiteral("Aufzeichnung: %1 von %2 Messungen, noch %3")
            .arg(taken)
            .arg(total)
            .arg(left),
        QStringLiteral("Aufzeichnung: %1 von %2, noch %3").arg(taken).arg(total).arg(left),
        QStringLiteral("%1 von %2, noch %3").arg(taken).arg(total).arg(left),
        QStringLiteral("%1/%2, noch %3").arg(taken).arg(total).arg(left),
        QStringLiteral("%1/%2 %3").arg(taken).arg(total).arg(left),
        QStringLiteral("%1 %2").arg(taken).arg(left),
        left,
    };
}

QString recordingLeft(const QString& signalName, const QString& fileName) {
    return QStringLiteral(
               "Warten abgebrochen (%1). Die Aufzeichnung läuft im Logger weiter; "
               "qx736-cli readout liest sie später aus.")
               .arg(signalName) +
           wording::fileUntouched(fileName == QLatin1String("-") ? QString() : fileName);
}

QString wrapped(const QString& text, int columns) {
    const int room = std::max(columns - 1, 1);
    const QString indent = QStringLiteral("  ");
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (line.isEmpty()) {
            line = (lines.isEmpty() ? QString() : indent) + word;
        } else if (line.size() + 1 + word.size() <= room) {
            line += QLatin1Char(' ') + word;
        } else {
            lines << line;
            line = indent + word;
        }
    }
    if (!line.isEmpty()) {
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString windowBusy() {
    return QStringLiteral(
        "das Fenster qx736 ist mitten im Übertragen oder Auslesen und gibt das Gerät nicht frei");
}

QString noLending() {
    return QStringLiteral(
        " (ohne eigenen Laufzeitordner, XDG_RUNTIME_DIR, kann ein offenes Fenster das Gerät "
        "nicht freigeben)");
}

}  // namespace commandLine

}  // namespace messages
