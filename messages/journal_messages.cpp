// The journal's and the port lending's words: what the operator reads when
// the journal cannot keep its promise, and why.

#include "messages.h"

#include <cerrno>

namespace messages {

namespace {

// EFBIG gets words of its own, since here it speaks of the journal's size. An error of 0 names no
// cause and is worded as EIO, a general input/output error, so that the brackets around the reason
// are not left without one.
QString systemWords(int error) {
    return error == EFBIG ? QStringLiteral("zu groß für ein Journal dieser Programme")
                          : qt_error_string(error != 0 ? error : EIO);
}

// Begins with a space because it is appended to a finished sentence; the window gets nothing, as
// --discard is an option of the command line.
QString unlessCommandLine(Front front) {
    return front == Front::CommandLine
               ? QStringLiteral(" Nichts wurde gesendet; mit --discard wird trotzdem übertragen.")
               : QString();
}

}  // namespace

// Shared with text(Kind), so that the headline reads the same whether it is looked up by kind or
// comes with the message below.
QString recordingNotKnownHeadline() {
    return QStringLiteral("Aufzeichnung unbekannt");
}

// The detail is put together from whole sentences: what is not known, the cause, what a transfer
// would do, and the command line's way out. Each optional part brings its own leading space, so
// Doubt::None, which describe() passes, leaves no gap where the cause would stand.
Message recordingNotKnown(journal::Doubt doubt, Front front) {
    QString why;
    switch (doubt) {
        case journal::Doubt::None:
            break;
        case journal::Doubt::NotUsed:
            why = QStringLiteral(
                " Das Journal ließ sich nicht lesen oder wird nicht benutzt, weil ihm nicht zu "
                "trauen ist.");
            break;
        case journal::Doubt::Missed:
            why = QStringLiteral(
                " Ein Eintrag für dieses Gerät ließ sich nicht ins Journal schreiben.");
            break;
        case journal::Doubt::Damaged:
            why = QStringLiteral(
                " Das Journal enthält eine beschädigte Zeile, die dieses Gerät betreffen kann.");
            break;
        case journal::Doubt::MayHaveReached:
            why = QStringLiteral(
                " Ein Befehl an das Gerät ist vielleicht angekommen, vielleicht nicht.");
            break;
    }
    return {Kind::RecordingNotKnown, recordingNotKnownHeadline(),
            QStringLiteral("Das Journal kann nicht sagen, ob der Logger eine nicht ausgelesene "
                           "Aufzeichnung hält.") +
                why + QStringLiteral(" Übertragen löscht sie, falls eine da ist.") +
                unlessCommandLine(front)};
}

// Meant for knowledge that stands in the way of a transfer, as Logbook::transferWouldLose()
// returns it: whatever is not a known unread recording is worded as doubt. A missing count becomes
// 0, which recordingUnread() words as an unknown number of measurements.
Message beforeTransfer(const journal::Knowledge& known, Front front) {
    if (known.holdsUnread()) {
        return recordingUnread(known.started, known.count.value_or(0), front);
    }
    return recordingNotKnown(known.doubt, front);
}

// Gives one line without a final period, or an empty string for What::None. The path is used by
// every other case, systemError only where a system call's reason is shown, and lines only for
// Damaged.
QString journalProblem(const journal::Problem& p) {
    using What = journal::Problem::What;
    switch (p.what) {
        case What::None:
            break;
        case What::FolderNotMade:
            return QStringLiteral(
                       "Journal nicht benutzt: Ordner „%1“ lässt sich nicht anlegen oder öffnen "
                       "(%2)")
                .arg(p.path, systemWords(p.systemError));
        case What::FolderNotPrivate:
            return QStringLiteral(
                       "Journal nicht benutzt: „%1“ ist kein eigener Ordner mit den Rechten 0700 "
                       "(oder eine Verknüpfung)")
                .arg(p.path);
        case What::NotAFile:
            return QStringLiteral(
                       "Journal nicht benutzt: „%1“ ist keine gewöhnliche Datei dieses Benutzers")
                .arg(p.path);
        case What::Locked:
            return QStringLiteral(
                       "Journal nicht geschrieben: „%1“ ist von einem anderen Programm gesperrt")
                .arg(p.path);
        case What::Stopped:
            return QStringLiteral("Journal nicht geschrieben: Warten auf „%1“ abgebrochen")
                .arg(p.path);
        case What::NotRead:
            return QStringLiteral("Journal nicht lesbar: „%1“ (%2)")
                .arg(p.path, systemWords(p.systemError));
        case What::NotWritten:
            return QStringLiteral("Journal nicht geschrieben: „%1“ (%2)")
                .arg(p.path, systemWords(p.systemError));
        case What::Damaged:
            return QStringLiteral("Journal „%1“: %2 beschädigte Zeile(n) übergangen")
                .arg(p.path)
                .arg(p.lines);
    }
    return QString();
}

// An empty result means there is nothing to report. systemReason is read only for Socket; the
// other problems have fixed words, so a caller may leave it empty for them.
QString notLending(session::ListenProblem problem, const QString& systemReason) {
    QString why;
    switch (problem) {
        case session::ListenProblem::None:
            return QString();
        case session::ListenProblem::NoFolder:
            why = QStringLiteral("kein eigener Laufzeitordner (XDG_RUNTIME_DIR)");
            break;
        case session::ListenProblem::OtherWindow:
            why = QStringLiteral("ein anderes Fenster wartet schon auf Anfragen für das Gerät");
            break;
        case session::ListenProblem::Socket:
            why = systemReason;
            break;
    }
    return QStringLiteral("Gerät wird nicht ausgeliehen: ") + why;
}

namespace commandLine {

// The text states that nothing was sent, whatever the caller did, so it fits only a wait broken
// off before the first byte went to the logger.
QString lendingStopped(const QString& signalName) {
    return QStringLiteral("Warten auf das Fenster abgebrochen (%1). Nichts wurde gesendet.")
        .arg(signalName);
}

}  // namespace commandLine

}  // namespace messages
