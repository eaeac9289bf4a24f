#pragma once

// Every text the operator can be shown besides the controls' captions, in
// the operator's German, for the window and the command line alike.
//
// Each failure is one Kind (procedures/failure.h). Its headline is text(kind)
// and nothing else; its detail is worded from the facts (a file name, a
// count) and the system's reason, which stays as the system words it. Tests
// tell failures apart by kind, not by their words. A new kind is a case in
// describe() and, unless its group's headline fits, in text().

#include "data_file_check.h"
#include "failure.h"
#include "journal.h"
#include "lending_facts.h"
#include "line_state.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace messages {

using Kind = procedures::Kind;

// Where a message is read. Only a remedy that names how to choose the device
// differs: the window is given its device at start, the command line --port.
enum class Front { Window, CommandLine };

struct Message {
    Kind kind;
    QString text;    // the headline: text(kind), for NotSent followed by the command
    QString detail;  // what happened and what stayed as it was
};

// The title of every message box: the application's own.
QString boxTitle();

// The headline of a kind.
QString text(Kind kind);

// Any procedure's failure, worded for `front`. command: what NotSent names.
Message describe(const procedures::Failure& f, Front front = Front::Window,
                 const QString& command = QString());

// The kinds one by one, for a caller that has the facts but no Failure.
Message comInterfaceError(const nubik::LineFailure& failure, Front front = Front::Window);
// device, resolved: the device asked and where it led (empty: leads
// nowhere); no device: not known, and not named.
Message noHeader(const QString& fileName, const QString& device = QString(),
                 const QString& resolved = QString(), Front front = Front::Window);
Message samplesMissing(int received, int total, const QString& fileName,
                       const QString& device = QString(), const QString& resolved = QString(),
                       Front front = Front::Window);
// The question before a transfer would discard a recording: started in
// local time, total 0 when the count is not known.
Message recordingUnread(const QDateTime& started, int total, Front front = Front::Window);
// at: 0 in the header, 1..total at that measurement, total + 1 after the last.
Message lineDisturbed(int at, int total, const QString& fileName);
// The question before "Übertragen" sends a count the operator typed with a
// decimal point or comma: "„1.500“ wird als 1,5 gelesen: 2 Messungen
// senden?". typed: the box's text; read: what the box's parse made of it;
// sent: the count the logger would get.
QString countQuestion(const QString& typed, double read, int sent);
// Below it: what to do instead.
QString countQuestionDetail();
// The serial port flagged a byte it received where an answer belonged; at
// as for lineDisturbed.
Message receiveError(const nubik::ReceiveErrors& errors, int at, int total,
                     const QString& fileName);
// A name refused at the click, with the kind its reason belongs to.
Message nameRefused(const QString& fileName, const filecheck::Refusal& refusal);
// reason: the system's words, as the file layer reported them.
Message fileNotWritten(const QString& fileName, const QString& reason);
// The name no longer passes the check once the recording is in.
Message fileNotWritten(const QString& fileName, const filecheck::Refusal& refusal);
// command: the caption of the button (or the command's name) whose bytes did not go out.
Message notSent(const QString& command, const nubik::LineFailure& failure,
                Front front = Front::Window);
Message deviceGone(const nubik::LineFailure& failure, const QString& fileName,
                   Front front = Front::Window);
// The data file's name leads to the trace's file.
Message traceIsDataFile(const QString& fileName, const QString& trace);
// The header held no values, and the file at the name holds data.
Message recordingEmpty(int measurements, int channels, const QString& fileName);
// The trace could not be put in place (no regular file, or the system's
// reason), or stopped being written (the system's reason).
Message traceNotWritten(const QString& trace, bool notARegularFile, const QString& systemReason);

// The journal's words (journal_messages.cpp).
QString recordingNotKnownHeadline();
// The question before a transfer when the journal cannot vouch that nothing
// unread would be lost: why, from `doubt` (None: not said).
Message recordingNotKnown(journal::Doubt doubt, Front front = Front::Window);
// The question before a transfer for what the journal answered: a recording
// known unread, or not known.
Message beforeTransfer(const journal::Knowledge& known, Front front = Front::Window);
// The journal's own failure, on one line for standard error.
QString journalProblem(const journal::Problem& problem);
// Why a window does not offer its port, on one line for standard error.
QString notLending(session::ListenProblem problem, const QString& systemReason = QString());

// Not a failure: what would make the next read-out faster. Shown once the
// read-out has gone through.
struct Advice {
    QString text;    // the headline
    QString detail;  // why, and what to do; a command to copy on a line of its own
};

// The answers of a read-out took meanAnswerMs each, about as long as a USB
// adapter's latency timer holds a byte back (ReadoutResult::answersHeldBack);
// device: the port read from, as named (a link leads to the adapter's name).
Advice latencyAdvice(double meanAnswerMs, const QString& device);

// One serial port on one line, as the list of ports shows it:
// "/dev/ttyUSB0 – FT232R USB UART, FTDI, A9X3, USB 0403:6001 – /dev/serial/by-id/…"
QString portLine(const nubik::PortEntry& port);

// What the command line says besides its failures.
namespace commandLine {

QString standardOutput();          // where a read-out to "-" went
QString measurements(int n);       // "1 Messung", "100 Messungen"
QString channels(int k);           // "1 Kanal", "4 Kanäle"
QString duration(qint64 seconds);  // "0:07", "12:30", "1:02:03"
// "Auslesen: 1234 von 15000 Messungen, 8 %, noch 0:28"; secondsLeft below 0
// while nothing tells yet.
QString progress(int done, int total, qint64 secondsLeft);
// The same, then ever shorter forms of it for a narrow terminal, down to
// the count and the time left alone ("1234 0:28"), then the count.
QStringList progressForms(int done, int total, qint64 secondsLeft);
// "\"Daten.txt\": 100 Messungen, 1 Kanal"; fileName empty for standard output.
QString summary(const QString& fileName, int n, int k);
// A read-out stopped by a signal ("SIGTERM"); fileName empty for standard output.
QString stopped(const QString& signalName, const QString& fileName);
// Standard output did not take the recording (a closed pipe, a full disk).
Message outputNotWritten(const QString& reason);
// While record waits: "Aufzeichnung: 12 von 100 Messungen, noch 0:09".
QString countdown(int taken, int total, qint64 secondsLeft);
// The same, then ever shorter forms, down to "12 0:09", then the time.
QStringList countdownForms(int taken, int total, qint64 secondsLeft);
// record stopped by a signal while it waited; fileName "-" for standard output.
QString recordingLeft(const QString& signalName, const QString& fileName);
// A line for a terminal columns wide: broken at blanks into lines that
// leave the last column free, each after the first indented by two blanks;
// a word longer than that (a device's stable name) stands whole on a line
// of its own, so that it can be copied.
QString wrapped(const QString& text, int columns);
// The window holding the device would not lend it.
QString windowBusy();
// Busy, and no runtime folder in which to ask a window for the device.
QString noLending();
// A stop signal ended the wait for a window to lend the device.
QString lendingStopped(const QString& signalName);

}  // namespace commandLine

// What the command line says of channels, export and verify (their wording
// in result_messages.cpp). Times come as the command line shows them, ISO
// 8601 with the offset.
namespace resultFiles {

// The channels' set-up file could not be read; it is left as it is.
QString setupRefused(const QString& reason);
// The set-up was not saved; the one before stays.
QString setupNotSaved(const QString& reason);
// The data file could not be read, or a line of it is not one of a read-out.
QString dataFileUnreadable(const QString& fileName, const QString& reason);
QString dataFileBad(const QString& fileName, int line, const QString& problem);
// The export would replace the data file it reads.
QString exportOntoDataFile(const QString& fileName);
// No read-out vouches for the file: its columns are numbered, its times empty.
QString exportUnknown(const QString& fileName);
// A read-out vouches for it, but when its recording began is not known.
QString exportStartUnknown(const QString& fileName);
QString exportNotWritten(const QString& fileName, const QString& reason);
// verify: the content is what a read-out wrote.
QString verified(const QString& fileName, const QString& readAt, const QString& device,
                 int measurements, const QString& channels);
// verify: not vouched for; a read-out wrote a file of that name with other
// content (sha256 empty where that read-out's content was not kept).
QString otherContent(const QString& fileName, const QString& readAt, const QString& device,
                     const QString& sha256);
// verify: no read-out wrote this content.
QString contentUnknown(const QString& fileName, const QString& sha256, qint64 size);
// verify: the journal could not be read or trusted, so nothing is vouched
// for; reason is journalProblem()'s.
QString journalUnreadable(const QString& fileName, const QString& reason);

}  // namespace resultFiles

}  // namespace messages
