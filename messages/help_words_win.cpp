#include "help_words.h"

namespace messages {

// A Windows user knows a port by its COM number, as the Device Manager
// shows it.
QString helpPortOption(bool forWindow) {
    return QStringLiteral(
               "die COM-Schnittstelle des Loggers, etwa COM3, wie der\n"
               "                    Geräte-Manager sie unter „Anschlüsse (COM & LPT)“ zeigt\n"
               "                    (qx736-cli.exe ports listet sie); ohne die Option %1")
        .arg(forWindow ? QStringLiteral("COM1")
                       : QStringLiteral("COM1,\n"
                                        "                    wie die "
                                        "Konsole es öffnet"));
}

QString helpJournal() {
    return QStringLiteral(
        "Das Journal (%LOCALAPPDATA%\\qx736\\journal) hält fest, was das Fenster\n"
        "und qx736-cli an jeden Logger gesendet haben.");
}

// Ctrl+C reaches the program as SIGINT, and nothing on Windows sends the
// others from outside.
QString helpStopStatuses() {
    return QStringLiteral("  130       mit Strg+C beendet; die Datendatei bleibt, wie sie war");
}

// A window program's output reaches the cmd it was started from, but cmd
// does not wait for it and shows its prompt first.
QString helpWindowStatuses() {
    return QStringLiteral(
        "Rückgabewert: 0, sobald das Fenster geschlossen ist; 1, wenn die Trace-Datei\n"
        "sich nicht schreiben lässt oder keine reguläre Datei ist; 2 bei falschem\n"
        "Aufruf, auch wenn der Trace in die Datendatei des Fensters ginge. In cmd\n"
        "erscheint dieser Text nach der nächsten Eingabeaufforderung, da cmd auf ein\n"
        "Fenster-Programm nicht wartet; start /wait qx736.exe --help wartet.");
}

}  // namespace messages
