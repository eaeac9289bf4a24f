// The operator's words for a serial line that is not open: what each
// failure's detail must say, and which kind each serial message is.

#include "messages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using nubik::FailureKind;
using nubik::LineFailure;
using nubik::PortEntry;

// Builds failures of a serial line and of a read-out by hand, passes them to the functions in
// messages, and checks the German text that comes back. No port is opened; the one thing made on
// disk is a link in a temporary folder. Slots ending in _data fill a table, and the slot of the
// same name then runs once per row, fetching each value by its column's name. The small builders
// ahead of the class start from one plain failure and add the field that a row is about. Both
// metatype declarations let these types be table columns, so they must stand at global scope,
// before the first addColumn that uses them.
Q_DECLARE_METATYPE(LineFailure)
Q_DECLARE_METATYPE(messages::Front)

namespace {

// The rows depend on this exact text: the invalid settings row quotes it whole, and the COM1 in it
// is what makes NUBIK_COM1 the variable that the advice names.
const QString Settings = QStringLiteral("COM1:9600,N,8,1");

// Sets the four fields common to the failures here; the others keep the defaults of LineFailure
// until a builder below changes them. Device and reason matter most, because for most kinds the
// detail must open with "device: reason." exactly as given here.
LineFailure failure(FailureKind kind, const QString& device, const QString& reason) {
    LineFailure f;
    f.kind = kind;
    f.settings = Settings;
    f.device = device;
    f.reason = reason;
    return f;
}

// A pid of 0 means that the holder is not known: busy(4711) must yield "Prozess 4711", while
// busy(0) must not yield the word "Prozess" at all.
LineFailure busy(qint64 pid) {
    LineFailure f = failure(FailureKind::Busy, "/dev/ttyUSB0", "Device or resource busy");
    f.holderPid = pid;
    return f;
}

// The kind stays Busy, and the pid now belongs to the process that left the lock. The lock file's
// path is what must turn the wording from "another program" to a leftover file, and the flag
// decides between "rm" and "sudo rm".
LineFailure leftLock(bool removable) {
    LineFailure f = busy(4711);
    f.leftLockFile = "/run/lock/LCK..ttyUSB0";
    f.mayRemoveLockFile = removable;
    return f;
}

// The reason given here is bait: the message must describe the terminal from the which field, and
// the row for /dev/tty fails if this English text shows up in the detail.
LineFailure terminal(const QString& device, nubik::Terminal which) {
    LineFailure f = failure(FailureKind::NotAPort, device, "a terminal, not a serial line");
    f.terminal = which;
    return f;
}

// An empty group stands for one that could not be named; the message then has to do without the
// word "Gruppe".
LineFailure forbidden(const QString& group) {
    LineFailure f = failure(FailureKind::PermissionDenied, "/dev/ttyS0", "Permission denied");
    f.group = group;
    return f;
}

// An empty list of ports must lead to "Keine serielle Schnittstelle", a filled one to a listing.
// The settings can be replaced because the number of the variable in the advice follows from them.
LineFailure missing(const QList<PortEntry>& ports, const QString& settings = Settings) {
    LineFailure f = failure(FailureKind::NotFound, "/dev/ttyS0", "No such file or directory");
    f.settings = settings;
    f.ports = ports;
    return f;
}

// The same failure, its device named another way.
LineFailure namedBy(LineFailure f, nubik::DeviceSource source) {
    // The parameter is a copy, so any builder's result can be wrapped without changing the
    // caller's. Rows that skip this wrapper keep the default source, for which the window is
    // expected to advise --port.
    f.source = source;
    return f;
}
const nubik::DeviceSource ByVariable = nubik::DeviceSource::Variable;
const nubik::DeviceSource ByOption = nubik::DeviceSource::Option;

// The values are assigned by position, so they must follow the order of PortEntry's fields. The
// two-port row looks for all six in the listing, the last one as "USB 0403:6001", and expects the
// start command to use the stable name rather than /dev/ttyUSB0.
const PortEntry Ftdi{"/dev/ttyUSB0",
                     "FT232R USB UART",
                     "FTDI",
                     "A9X3",
                     "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X3-if00-port0",
                     "0403:6001"};
// A port with nothing but a path and a description. The rows place it after the adapter, so the
// suggested command must still take the adapter's name.
const PortEntry BuiltIn{"/dev/ttyS0", "16550A", "", "", "", ""};

// Numbers the ports from 0, so manyPorts(9) gives /dev/ttyUSB0 to /dev/ttyUSB8. None has a stable
// name.
QList<PortEntry> manyPorts(int count) {
    QList<PortEntry> ports;
    for (int i = 0; i < count; ++i) {
        ports << PortEntry{QStringLiteral("/dev/ttyUSB%1").arg(i), "USB Serial", "", "", "", ""};
    }
    return ports;
}

}  // namespace

// QTest finds the private slots through the meta-object, so a new test needs only a slot here,
// plus a _data slot if it has rows. Renaming one of a pair without the other separates the test
// from its table.
class TestMessages : public QObject {
    Q_OBJECT

  private slots:
    // The words a detail must hold, and must not, for each failure of the line.
    void lineFailure_data() {
        // Each row below must stream its values in the order of these columns and with their
        // types, since QTest checks the type of every value against its column.
        QTest::addColumn<LineFailure>("failure");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QStringList>("saysNot");
        QTest::addColumn<messages::Front>("front");
        const messages::Front window = messages::Front::Window;
        const messages::Front shell = messages::Front::CommandLine;

        // A busy port must not bring up the advice for missing rights, hence the two forbidden
        // words.
        QTest::newRow("busy, holder known")
            << busy(4711)
            << QStringList{"/dev/ttyUSB0: Device or resource busy", "anderes Programm",
                           "Prozess 4711", "beenden"}
            << QStringList{"adduser", "Berechtigung"} << window;
        // With the program's name known, it takes the place of "anderes Programm", and the pid
        // moves into parentheses behind it.
        LineFailure python = busy(1234);
        python.holderProgram = QStringLiteral("python3");
        QTest::newRow("busy, the holder's program known")
            << python << QStringList{"python3 (Prozess 1234) benutzt das Gerät", "beenden"}
            << QStringList{"anderes Programm"} << window;
        QTest::newRow("busy, holder unknown")
            << busy(0) << QStringList{"anderes Programm", "beenden"} << QStringList{"Prozess"}
            << window;
        // A lock its ended process left: no "another program", but the
        // file, that the process has ended, and how to remove the file.
        QTest::newRow("lock left by an ended process, not ours to remove")
            << leftLock(false)
            << QStringList{"/run/lock/LCK..ttyUSB0", "Prozess 4711", "nicht mehr läuft",
                           "sudo rm /run/lock/LCK..ttyUSB0"}
            << QStringList{"anderes Programm", "benutzt das Gerät"} << window;
        // The prefix "Abhilfe: " is part of the phrase on purpose: "rm /run/lock/LCK..ttyUSB0"
        // alone would also be found inside the sudo command.
        QTest::newRow("lock left by an ended process, ours to remove")
            << leftLock(true)
            << QStringList{"nicht mehr läuft", "Abhilfe: rm /run/lock/LCK..ttyUSB0"}
            << QStringList{"sudo", "anderes Programm"} << window;
        // The machine's own terminals: the path tried and what it is, in
        // words, not the system's text for something else.
        QTest::newRow("the controlling terminal, on the command line")
            << terminal("/dev/tty", nubik::Terminal::Controlling)
            << QStringList{"/dev/tty ist das Terminal, in dem das Programm läuft, keine Schnittstelle zum Logger.", "--port"}
            << QStringList{"a terminal, not a serial line", "NUBIK_COM1="} << shell;
        // Nobody set a source here, and the window still has to offer --port. The next row differs
        // only in its source and must offer the variable instead.
        QTest::newRow("a console, in the window")
            << terminal("/dev/tty1", nubik::Terminal::Console)
            << QStringList{"/dev/tty1 ist eine Konsole", "qx736 --port /dev/ttyUSB0"}
            << QStringList{"NUBIK_COM1"} << window;
        QTest::newRow("a console named by NUBIK_COM1, in the window")
            << namedBy(terminal("/dev/tty1", nubik::Terminal::Console), ByVariable)
            << QStringList{"/dev/tty1 ist eine Konsole", "NUBIK_COM1=/dev/ttyUSB0 qx736"}
            << QStringList{"--port"} << window;
        // The empty list cannot be left out: a row has to supply a value for every column, even
        // when there is nothing to forbid.
        QTest::newRow("/dev/ptmx")
            << terminal("/dev/ptmx", nubik::Terminal::PtyMaster)
            << QStringList{"/dev/ptmx ist die Vorlage für neue Pseudo-Terminals"} << QStringList{}
            << window;
        QTest::newRow("permission, group dialout")
            << forbidden("dialout")
            << QStringList{"/dev/ttyS0: Permission denied", "Gruppe dialout",
                           "sudo adduser $USER dialout", "neu anmelden"}
            << QStringList{"anderes Programm"} << window;
        // Forbidding "dialout" here shows that the group in the command comes from the failure and
        // is not a fixed word.
        QTest::newRow("permission, another group")
            << forbidden("uucp") << QStringList{"Gruppe uucp", "sudo adduser $USER uucp"}
            << QStringList{"dialout"} << window;
        // Group root is named as the one that has access, but the advice must not put the user
        // into it; the command falls back to dialout.
        QTest::newRow("permission, group root")
            << forbidden("root") << QStringList{"Gruppe root", "sudo adduser $USER dialout"}
            << QStringList{"adduser $USER root"} << window;
        QTest::newRow("permission, group unknown")
            << forbidden("") << QStringList{"sudo adduser $USER dialout", "neu anmelden"}
            << QStringList{"Gruppe"} << window;
        // The advice names the way the window was started: --port, unless
        // the variable named the device; without either, --port.
        QTest::newRow("not found, no ports")
            << missing({})
            << QStringList{"/dev/ttyS0: No such file or directory", "Keine serielle Schnittstelle",
                           "beim Start ein Gerät wählen: qx736 --port /dev/ttyUSB0"}
            << QStringList{"Vorhandene", "NUBIK_COM1"} << window;
        QTest::newRow("not found, no ports, started with NUBIK_COM1")
            << namedBy(missing({}), ByVariable)
            << QStringList{"beim Start ein Gerät wählen: NUBIK_COM1=/dev/ttyUSB0 qx736"}
            << QStringList{"--port"} << window;
        // Both ports fit into the listing, so no "weitere" may follow. The command at the end
        // takes the stable name of the first port.
        QTest::newRow("not found, two ports")
            << missing({Ftdi, BuiltIn})
            << QStringList{"Vorhandene Schnittstellen",
                           "/dev/ttyUSB0",
                           "FT232R USB UART",
                           "FTDI",
                           "A9X3",
                           "USB 0403:6001",
                           Ftdi.stableName,
                           "16550A",
                           "qx736 --port " + Ftdi.stableName}
            << QStringList{"Keine serielle", "weitere", "NUBIK_COM1"} << window;
        // Naming the device by --port must give the same advice as the default source in the row
        // before.
        QTest::newRow("not found, two ports, started with --port")
            << namedBy(missing({Ftdi, BuiltIn}), ByOption)
            << QStringList{"Auswahl beim Start: qx736 --port " + Ftdi.stableName}
            << QStringList{"NUBIK_COM1"} << window;
        QTest::newRow("not found, two ports, started with NUBIK_COM1")
            << namedBy(missing({Ftdi, BuiltIn}), ByVariable)
            << QStringList{"Auswahl beim Start: NUBIK_COM1=" + Ftdi.stableName + " qx736"}
            << QStringList{"--port"} << window;
        // Four ports are listed and the rest counted: 9 - 4 = 5. ttyUSB3 is the last one shown;
        // ttyUSB4, the first one left out, and ttyUSB8, the last, must not appear.
        QTest::newRow("not found, nine ports")
            << missing(manyPorts(9)) << QStringList{"/dev/ttyUSB3", "… und 5 weitere"}
            << QStringList{"/dev/ttyUSB4", "/dev/ttyUSB8"} << window;
        // With an empty device there is no path to put before the system's words, so the variable
        // is blamed and "No such file" must stay out. This row also skips the check of the first
        // line further down.
        QTest::newRow("NUBIK_COM1 set but empty")
            << failure(FailureKind::NotFound, "", "No such file or directory")
            << QStringList{"NUBIK_COM1 ist gesetzt, aber leer", "Keine serielle Schnittstelle"}
            << QStringList{"No such file"} << window;
        // The variable's number follows the settings: COM2:9600,N,8,1 has to give NUBIK_COM2, not
        // the usual NUBIK_COM1.
        QTest::newRow("not found on COM2, started with its variable")
            << namedBy(missing({}, "COM2:9600,N,8,1"), ByVariable) << QStringList{"NUBIK_COM2="}
            << QStringList{"NUBIK_COM1"} << window;
        // Here the settings are at fault, so they are quoted in place of the system's reason.
        QTest::newRow("invalid settings")
            << failure(FailureKind::InvalidSettings, "", "Invalid argument")
            << QStringList{"Ungültige Schnittstellen-Einstellung „COM1:9600,N,8,1“."}
            << QStringList{"Invalid argument"} << window;
        // The line was open before, so the text speaks of the cable and the next command, not of
        // starting again with another device.
        QTest::newRow("gone") << failure(FailureKind::Gone, "/dev/ttyUSB0", "Input/output error")
                              << QStringList{"/dev/ttyUSB0: Input/output error", "Kabel",
                                             "nächste Befehl"}
                              << QStringList{"NUBIK_COM1"} << window;
        // For a kind without advice of its own, the system's words stand, and nothing may be
        // borrowed from the other kinds.
        QTest::newRow("other") << failure(FailureKind::Other, "/dev/ttyS0",
                                          "Inappropriate ioctl for device")
                               << QStringList{"/dev/ttyS0: Inappropriate ioctl for device"}
                               << QStringList{"adduser", "anderes Programm", "NUBIK_COM1"}
                               << window;
        // The command line names its own option where the window names the
        // variable; the rest is worded alike.
        QTest::newRow("not found, no ports, command line")
            << missing({}) << QStringList{"Keine serielle Schnittstelle", "--port /dev/ttyUSB0"}
            << QStringList{"NUBIK_COM1", "beim Start"} << shell;
        // The source says variable, yet the command line must offer its own option: the front
        // outweighs the way the device was named. The program in the command changes to qx736-cli
        // as well.
        QTest::newRow("not found, two ports, command line")
            << namedBy(missing({Ftdi, BuiltIn}), ByVariable)
            << QStringList{"Vorhandene Schnittstellen", "16550A",
                           "qx736-cli --port " + Ftdi.stableName}
            << QStringList{"NUBIK_COM1"} << shell;
        QTest::newRow("busy, command line") << busy(4711) << QStringList{"Prozess 4711", "beenden"}
                                            << QStringList{"--port"} << shell;
    }
    // The phrases are matched as substrings, with case, so "Gruppe" and "gruppe" differ. The first
    // phrase that fails ends its row, and the failure text shows the whole detail.
    void lineFailure() {
        QFETCH(LineFailure, failure);
        QFETCH(QStringList, says);
        QFETCH(QStringList, saysNot);
        QFETCH(messages::Front, front);
        // Only the detail is judged here; the headline and kind of this message are checked in
        // serialKinds.
        const QString detail = messages::comInterfaceError(failure, front).detail;
        for (const QString& words : says) {
            QVERIFY2(detail.contains(words), qPrintable(words + " not in: " + detail));
        }
        for (const QString& words : saysNot) {
            QVERIFY2(!detail.contains(words), qPrintable(words + " in: " + detail));
        }
        // The device and the system's words come first, as the system put
        // them; a terminal refused is the program's own judgement, in words.
        if (failure.kind != FailureKind::InvalidSettings && failure.kind != FailureKind::NotAPort &&
            !failure.device.isEmpty()) {
            // A sentence, ended, so that the next line begins as one.
            QCOMPARE(detail.section('\n', 0, 0), failure.device + ": " + failure.reason + ".");
        }
        // It fits a message box: a few lines, none of them a paragraph.
        const QStringList lines = detail.split('\n');
        // The limit holds for every row, so it also forces long port lists to be cut. Blank lines
        // count, because split keeps empty parts.
        QVERIFY2(lines.size() <= 8, qPrintable(detail));
        for (const QString& line : lines) {
            QVERIFY2(line.size() <= 140, qPrintable(line));
        }
    }

    // A logger that does not answer: the device asked, where that led, and
    // what to check, worded for where it is read.
    void silentLogger_data() {
        // QTest turns the plain string literals streamed in the rows into QString, which is what
        // these columns hold.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<messages::Front>("front");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QStringList>("saysNot");
        const messages::Front window = messages::Front::Window;
        const messages::Front shell = messages::Front::CommandLine;
        // Device and resolved path differ, so the message must say where the name leads. In the
        // next row they are equal and "führt zu" must be absent.
        QTest::newRow("a link, in the window")
            << "/dev/serial/by-id/usb-A"
            << "/dev/ttyUSB0" << window
            << QStringList{"Gefragt wurde /dev/serial/by-id/usb-A (führt zu /dev/ttyUSB0)",
                           "eingeschaltet", "Kabel", "beim Start"}
            << QStringList{"--port"};
        QTest::newRow("the device itself, on the command line")
            << "/dev/ttyUSB0"
            << "/dev/ttyUSB0" << shell
            << QStringList{"Gefragt wurde /dev/ttyUSB0.", "eingeschaltet", "Kabel", "--port",
                           "qx736-cli ports"}
            << QStringList{"führt zu", "beim Start"};
        // An empty resolved path beside a given device means a name without a target, and that
        // must be said, not passed over.
        QTest::newRow("a name that leads nowhere")
            << "/dev/logger"
            << "" << shell << QStringList{"Gefragt wurde /dev/logger (führt zu keinem Gerät)"}
            << QStringList{};
        // Without a device there is nothing to ask about or check, so both parts drop out. The
        // sentence on the unchanged file is still required by the test body.
        QTest::newRow("no device known")
            << ""
            << "" << shell << QStringList{} << QStringList{"Gefragt", "Prüfen"};
    }
    void silentLogger() {
        QFETCH(QString, device);
        QFETCH(QString, resolved);
        QFETCH(messages::Front, front);
        QFETCH(QStringList, says);
        QFETCH(QStringList, saysNot);
        // No header and missing samples are both a logger gone silent, so each row runs for both
        // and expects the same headline and the same advice.
        for (procedures::Failure f :
             {procedures::Failure::noHeader(QStringLiteral("Daten.txt")),
              procedures::Failure::samplesMissing(QStringLiteral("Daten.txt"), 2, 5)}) {
            // The factories take no device, so it is filled in afterwards, as is the path it leads
            // to.
            f.device = device;
            f.resolvedDevice = resolved;
            const messages::Message m = messages::describe(f, front);
            QCOMPARE(m.text, QStringLiteral("Keine Antwort vom Logger"));
            QVERIFY2(m.detail.contains("„Daten.txt“ bleibt unverändert"), qPrintable(m.detail));
            for (const QString& words : says) {
                QVERIFY2(m.detail.contains(words), qPrintable(words + " not in: " + m.detail));
            }
            for (const QString& words : saysNot) {
                QVERIFY2(!m.detail.contains(words), qPrintable(words + " in: " + m.detail));
            }
        }
    }

    // The question before a transfer: when, how many, and on the command
    // line how to go ahead.
    void recordingUnread_data() {
        // The count column holds the whole parenthesis, because singular, plural and the unknown
        // case differ in more than the number.
        QTest::addColumn<int>("total");
        QTest::addColumn<messages::Front>("front");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("namesDiscard");
        QTest::newRow("window") << 100 << messages::Front::Window << "(100 Messungen)" << false;
        QTest::newRow("one measurement") << 1 << messages::Front::Window << "(1 Messung)" << false;
        // A total of 0 stands for "not known"; the text must not claim that there are 0
        // measurements.
        QTest::newRow("count unknown")
            << 0 << messages::Front::Window << "(Anzahl der Messungen unbekannt)" << false;
        QTest::newRow("command line")
            << 100 << messages::Front::CommandLine << "(100 Messungen)" << true;
    }
    void recordingUnread() {
        QFETCH(int, total);
        QFETCH(messages::Front, front);
        QFETCH(QString, count);
        QFETCH(bool, namesDiscard);
        // Built in local time and expected as local time, so 18:05 comes out as 18:05 in whatever
        // time zone the test runs.
        const QDateTime started(QDate(2026, 12, 23), QTime(18, 5), Qt::LocalTime);
        const messages::Message m = messages::recordingUnread(started, total, front);
        QCOMPARE(m.kind, messages::Kind::RecordingUnread);
        // Comparing the start as one string fixes the order of date, count and warning, not just
        // their presence.
        QVERIFY2(m.detail.startsWith("Die Aufzeichnung vom 23.12.2026, 18:05 " + count +
                                     " wurde nicht ausgelesen. Übertragen löscht sie."),
                 qPrintable(m.detail));
        // Checks both directions: the command line has to name --discard, and the window must not.
        QCOMPARE(m.detail.contains("--discard"), namesDiscard);
    }

    // Each serial message's kind and headline, and the details that say
    // what stays as it was.
    void serialKinds() {
        // One failure goes through three message functions, which shows what each adds to the same
        // device and reason.
        const LineFailure gone =
            failure(FailureKind::Gone, "/dev/ttyUSB0", "No such file or directory");

        // The front is left to its default here, unlike in the tables above.
        const messages::Message start = messages::comInterfaceError(gone);
        QCOMPARE(start.kind, messages::Kind::ComInterfaceError);
        QCOMPARE(start.text, QStringLiteral("COM Interface Error"));

        // The headline carries the name of the command that was not sent, while the detail opens
        // with the device as usual.
        const messages::Message notSent = messages::notSent(QStringLiteral("Übertragen"), gone);
        QCOMPARE(notSent.kind, messages::Kind::NotSent);
        QCOMPARE(notSent.text, QStringLiteral("Nicht gesendet: Übertragen"));
        QVERIFY(notSent.detail.startsWith("/dev/ttyUSB0: No such file or directory"));

        const messages::Message readOut = messages::deviceGone(gone, QStringLiteral("Daten.txt"));
        QCOMPARE(readOut.kind, messages::Kind::DeviceGone);
        // The headline is compared with the one looked up for its kind, so rewording it needs no
        // change here. The next check keeps it distinct from the headline for a logger that sends
        // no header.
        QCOMPARE(readOut.text, messages::text(messages::Kind::DeviceGone));
        QVERIFY(readOut.text != messages::text(messages::Kind::NoHeader));
        QVERIFY(readOut.detail.startsWith("/dev/ttyUSB0: No such file or directory"));
        QVERIFY(readOut.detail.endsWith("„Daten.txt“ bleibt unverändert."));
    }

    // Where the exchange went out of step, that nothing was written, what
    // to check, and that reading out again is safe.
    void lineDisturbed_data() {
        // Position 0 is the header, 1 to 200 are measurements, and 201 lies past the last one.
        // With a total of 200, 101 reads "Bei Messung 101 von 200" and 201 reads "Nach der letzten
        // Messung (200)".
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("where");
        QTest::newRow("in the header") << 0 << "Beim Kopf der Aufzeichnung";
        QTest::newRow("at a measurement") << 101 << "Bei Messung 101 von 200";
        QTest::newRow("after the last answer") << 201 << "Nach der letzten Messung (200)";
    }
    void lineDisturbed() {
        QFETCH(int, at);
        QFETCH(QString, where);
        const procedures::Failure f =
            procedures::Failure::lineDisturbed(QStringLiteral("Daten.txt"), at, 0, 200);
        const messages::Message m = messages::describe(f);
        // Kind and headline are both checked because receiveError shares the headline "Leitung
        // gestört"; only the kind tells the two apart.
        QCOMPARE(m.kind, messages::Kind::LineDisturbed);
        QCOMPARE(m.text, QStringLiteral("Leitung gestört"));
        QVERIFY2(m.detail.startsWith(where + " kam ein Byte mehr als erfragt"),
                 qPrintable(m.detail));
        for (const char* words : {"„Daten.txt“ bleibt unverändert", "Abschirmung",
                                  "zweites Programm", "noch im Logger", "erneut Auslesen"}) {
            // The phrases are plain char literals and some hold German quotes or umlauts, so they
            // are decoded as UTF-8 explicitly.
            QVERIFY2(m.detail.contains(QString::fromUtf8(words)), qPrintable(m.detail));
        }
    }

    // Which errors the UART flagged, where, and that the file stayed.
    void receiveError_data() {
        // The five counters are quint32, which is why the rows write 1u and 0u: a plain 1 is an
        // int and would not match the column's type.
        QTest::addColumn<int>("at");
        QTest::addColumn<quint32>("breaks");
        QTest::addColumn<quint32>("framing");
        QTest::addColumn<quint32>("parity");
        QTest::addColumn<quint32>("overrun");
        QTest::addColumn<quint32>("bufferOverrun");
        QTest::addColumn<QString>("said");
        QTest::newRow("a break in the header")
            << 0 << 1u << 0u << 0u << 0u << 0u
            << "Beim Kopf der Aufzeichnung meldete die Schnittstelle eine Unterbrechung (Break):";
        // A single error is written with an article, several with their number: 1 gives "einen
        // Rahmenfehler", 3 gives "3 Rahmenfehler".
        QTest::newRow("framing errors at a measurement")
            << 7 << 0u << 3u << 0u << 0u << 0u
            << "Bei Messung 7 von 200 meldete die Schnittstelle 3 Rahmenfehler:";
        // Counters at zero are left out; the others are joined by commas with "und" before the
        // last. Position 200 equals the total and still counts as a measurement, not as after the
        // last.
        QTest::newRow("three kinds together")
            << 200 << 1u << 1u << 0u << 0u << 2u
            << "Bei Messung 200 von 200 meldete die Schnittstelle eine Unterbrechung (Break), "
               "einen Rahmenfehler und 2 Überläufe des Empfangspuffers:";
        QTest::newRow("parity and overrun after the last answer")
            << 201 << 0u << 0u << 1u << 1u << 0u
            << "Nach der letzten Messung (200) meldete die Schnittstelle einen Paritätsfehler und "
               "einen Überlauf der Schnittstelle:";
    }
    void receiveError() {
        QFETCH(int, at);
        QFETCH(QString, said);
        QFETCH(quint32, breaks);
        QFETCH(quint32, framing);
        QFETCH(quint32, parity);
        QFETCH(quint32, overrun);
        QFETCH(quint32, bufferOverrun);
        // The braces fill the error counts by position, so this order must match the fields of
        // that type; swapped values would still compile and name the wrong error.
        const procedures::Failure f = procedures::Failure::receiveError(
            QStringLiteral("Daten.txt"), {breaks, framing, parity, overrun, bufferOverrun}, at, 0,
            200);
        const messages::Message m = messages::describe(f);
        QCOMPARE(m.kind, messages::Kind::ReceiveError);
        QCOMPARE(m.text, QStringLiteral("Leitung gestört"));
        QVERIFY2(m.detail.startsWith(said), qPrintable(m.detail));
        for (const char* words : {"kein Messwert", "„Daten.txt“ bleibt unverändert",
                                  "Kabel und Stecker", "erneut Auslesen"}) {
            QVERIFY2(m.detail.contains(QString::fromUtf8(words)), qPrintable(m.detail));
        }
    }

    // The latency timer's advice names the adapter's own file in sysfs, also
    // through a stable name whose adapter has just been pulled out.
    void latencyAdvice_data() {
        QTest::addColumn<QString>("device");  // "@link": a link in a fresh folder to ttyUSB3
        QTest::addColumn<QString>("sysfsName");
        QTest::newRow("the adapter by its name") << "/dev/ttyUSB2"
                                                 << "ttyUSB2";
        QTest::newRow("a link to an adapter that is gone") << "@link"
                                                           << "ttyUSB3";
        // A port that is no USB adapter has no such file of its own, so the command is expected to
        // show ttyUSB0 in its place.
        QTest::newRow("no USB adapter") << "/dev/ttyS0"
                                        << "ttyUSB0";
    }
    void latencyAdvice() {
        QFETCH(QString, device);
        QFETCH(QString, sysfsName);
        QTemporaryDir dir;
        // The temporary folder has a new path in each run, so the table holds a marker and the
        // real path is put in here. The folder and the link go away when dir leaves scope.
        if (device == QLatin1String("@link")) {
            device = dir.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A9X3-if00-port0"));
            // The test never creates the target, so the adapter's name has to come from the text
            // of the link and not from a device found behind it.
            QVERIFY(QFile::link(QStringLiteral("../ttyUSB3"), device));
        }
        // The mean is shown in whole milliseconds: 15.6 has to appear as 16.
        const messages::Advice a = messages::latencyAdvice(15.6, device);
        QVERIFY2(a.detail.contains(QStringLiteral("im Mittel 16 ms")), qPrintable(a.detail));
        const QString command =
            QStringLiteral("sudo sh -c 'echo 1 > /sys/bus/usb-serial/devices/%1/latency_timer'")
                .arg(sysfsName);
        // After the split, contains compares whole lines, so the command must stand alone on its
        // line, ready to be copied.
        QVERIFY2(a.detail.split(QLatin1Char('\n')).contains(command), qPrintable(a.detail));
    }

    // A line for a terminal: broken at blanks within the width less one
    // column, the later lines indented; a word too long stays whole.
    void wrappedForATerminal_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("wrapped");
        QTest::newRow("short enough")
            << "qx736-cli: Kein Befehl angegeben." << 80 << "qx736-cli: Kein Befehl angegeben.";
        // The text is 14 characters long and 14 columns leave room for 13, so "drei" moves to a
        // second line with two blanks before it. The next row has 15 columns, and the same text
        // just fits.
        QTest::newRow("one column short") << "eins zwei drei" << 14 << "eins zwei\n  drei";
        QTest::newRow("exactly the width less one") << "eins zwei drei" << 15 << "eins zwei drei";
        // The path is longer than 40 columns but is not cut, so it can still be copied. The words
        // before and after it go on lines of their own.
        QTest::newRow("a long name alone on its line")
            << "Auswahl: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X3-if00-port0 …" << 40
            << "Auswahl:\n  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X3-if00-port0\n  …";
        // Far below the width, and still the double blank shrinks to one, so the text is rebuilt
        // from its words even when no break is needed.
        QTest::newRow("blanks between words kept single") << "a  b" << 80 << "a b";
    }
    void wrappedForATerminal() {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(QString, wrapped);
        QCOMPARE(messages::commandLine::wrapped(text, columns), wrapped);
    }

    // The system's words inside our sentence: Windows ends its own with a
    // period (Qt keeps it), Linux does not; one period follows either way.
    void systemWordsInASentence_data() {
        // The trace column picks the factory in the test body, since both kinds of file failure
        // place the system's words in a sentence.
        QTest::addColumn<bool>("trace");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("shown");
        // The phrase runs on into "Eine", the start of the next sentence, so it shows exactly one
        // period and one blank between the two.
        QTest::newRow("data file, Linux") << false << "No space left on device"
                                          << "„Daten.txt“: No space left on device. Eine";
        QTest::newRow("data file, Windows") << false << "Invalid name."
                                            << "„Daten.txt“: Invalid name. Eine";
        QTest::newRow("trace, Linux") << true << "No such file or directory"
                                      << "„Daten.txt“: No such file or directory.";
        QTest::newRow("trace, Windows") << true << "Path not found."
                                        << "„Daten.txt“: Path not found.";
    }
    void systemWordsInASentence() {
        QFETCH(bool, trace);
        QFETCH(QString, said);
        QFETCH(QString, shown);
        const QString name = QStringLiteral("Daten.txt");
        const messages::Message m =
            messages::describe(trace ? procedures::Failure::traceNotWritten(name, said)
                                     : procedures::Failure::fileNotWritten(name, said));
        QVERIFY2(m.detail.contains(shown), qPrintable(m.detail));
        // Catches a doubled period anywhere in the detail, not just behind the system's words. An
        // ellipsis typed as three dots would fail here too.
        QVERIFY2(!m.detail.contains(QStringLiteral("..")), qPrintable(m.detail));
    }
};

// Runs the tests without creating an application object, so a test that needs an event loop or a
// window would not work under this main.
QTEST_APPLESS_MAIN(TestMessages)
#include "test_messages.moc"
