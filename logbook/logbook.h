#pragma once

// What each operation with a logger means for what it holds, decided once
// for every front end: the window and the command line report what they
// did, and the logbook writes the journal's entry for it. So both journal
// the same facts, and a later front end cannot journal others.
//
// - A transfer resets what is known: the new configuration.
// - "Starten" and "Programmstart" begin a recording; "Reset/Stop" ends one.
// - A read-out whose header arrived has ended the recording; it is read
//   only once its output is whole where it went (the file committed, or
//   standard output written and flushed). A header without values leaves
//   nothing to lose.
// - A command whose bytes never left (the line did not open) changes
//   nothing; one cut off on the way (the device went away while sending)
//   may or may not have reached the logger, and the journal says so.

#include "journal.h"
#include "protocol.h"
#include "readout.h"
#include "transfer.h"

#include <QString>

#include <functional>
#include <optional>

namespace logbook {

// How long record waits for its recording: count × interval and a margin,
// in 64 bits, since 40320 × 60000 ms is past what an int holds.
qint64 recordingWaitMs(qint64 count, qint64 interval);

// Whether a command's bytes may have reached the logger: they did unless
// the line was not open for them at all.
bool mayHaveReached(const std::optional<procedures::Failure>& failure);

class Logbook {
  public:
    // device: the device as requested, asked again at every command, so
    // that a device plugged in after the front end started, or again under
    // another path, is keyed by what it is then.
    explicit Logbook(std::function<QString()> device,
                     const QString& folder = journal::defaultFolder());

    // The logger's key now, and what tells it from the next one of that name.
    QString key() const;

    // What the journal knows of the logger now.
    journal::Knowledge knowledge();

    // Before a transfer: nothing when it may go ahead; else what the
    // journal knows, for the question (or the refusal).
    std::optional<journal::Knowledge> transferWouldLose();

    void transferred(const procedures::Transferred& sent);
    void sent(protocol::Command command, const std::optional<procedures::Failure>& failure);
    // file: absolute, empty for standard output; outputWhole: the recording
    // is whole where it went.
    void readOut(const procedures::ReadoutResult& result, const QString& file, bool outputWhole);

    // The first problem the journal had since the logbook was made, once:
    // what a front end says on standard error. None afterwards.
    journal::Problem takeProblem();

  private:
    void note(journal::Event event, journal::Entry entry = {});
    void keep(const journal::Problem& problem);

    std::function<QString()> device_;
    journal::Journal journal_;
    journal::Problem problem_;
    bool problemTaken_ = false;
};

}  // namespace logbook
