/*
 * Supplies the Unix wording for the parts of a help that depend on the system. Line breaks and
 * indents are part of the literals, so a changed word may mean breaking the lines anew by hand.
 */
#include "help_words.h"

namespace messages {

// The two texts differ only in how they introduce COM1; each is kept whole because the line breaks
// after that point fall differently.
QString helpPortOption(bool forWindow) {
    return forWindow
               ? QStringLiteral(
                     "das Gerät des Loggers: ein Pfad wie /dev/ttyUSB0, ein\n"
                     "                    Name unter /dev/serial/by-id/ oder COMn. Ohne die\n"
                     "                    Option öffnet die Konsole COM1: das Gerät, das die\n"
                     "                    Variable NUBIK_COM1 nennt, und ohne sie /dev/ttyS0.")
               : QStringLiteral(
                     "das Gerät des Loggers: ein Pfad wie /dev/ttyUSB0, ein\n"
                     "                    Name unter /dev/serial/by-id/ oder COMn. Ohne die\n"
                     "                    Option COM1, wie die Konsole es öffnet: das Gerät, das\n"
                     "                    die Variable NUBIK_COM1 nennt, und ohne sie /dev/ttyS0.");
}

QString helpJournal() {
    return QStringLiteral(
        "Das Journal ($XDG_STATE_HOME/qx736/journal, sonst\n"
        "~/.local/state/qx736/journal) hält fest, was das Fenster und qx736-cli an\n"
        "jeden Logger gesendet haben.");
}

// The statuses are 128 plus the signal's number: SIGHUP (1) gives 129, SIGINT (2) gives 130,
// SIGTERM (15) gives 143.
QString helpStopStatuses() {
    return QStringLiteral(
        "  129, 130, 143\n"
        "            durch SIGHUP, SIGINT oder SIGTERM beendet; die Datendatei bleibt,\n"
        "            wie sie war");
}

// Unlike the command line's statuses, a signal that closes the window still gives 0.
QString helpWindowStatuses() {
    return QStringLiteral(
        "Rückgabewert: 0, sobald das Fenster geschlossen ist, auch nach SIGINT,\n"
        "SIGTERM oder SIGHUP; 1, wenn die Trace-Datei sich nicht schreiben lässt oder\n"
        "keine reguläre Datei ist, oder wenn keine Anzeige da ist (aus einer Shell\n"
        "bedient qx736-cli den Logger); 2 bei falschem Aufruf, auch wenn der Trace in\n"
        "die Datendatei des Fensters ginge.");
}

}  // namespace messages
