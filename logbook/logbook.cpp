#include "logbook.h"

#include "line_state.h"

#include <algorithm>

namespace logbook {

namespace {

// How much longer than count x interval a recording is waited for. The
// logger's clock is its own crystal or resonator, ours the system's: a
// resonator may be off by half a percent, and a read-out started before the
// logger has taken its last measurement ends the recording short, which no
// later read-out can mend. Waiting a little longer costs only the wait, so
// the margin is generous: 2 % of the recording, plus a second for the start
// command's way to the logger and the line's own pauses.
constexpr qint64 RecordingMarginMs = 1000;
constexpr qint64 RecordingMarginPercent = 2;

}  // namespace

qint64 recordingWaitMs(qint64 count, qint64 interval) {
    const qint64 recording = count * interval;
    return recording + recording * RecordingMarginPercent / 100 + RecordingMarginMs;
}

bool mayHaveReached(const std::optional<procedures::Failure>& failure) {
    return !failure || failure->line.kind == nubik::FailureKind::Gone;
}

Logbook::Logbook(std::function<QString()> device, const QString& folder)
    : device_(std::move(device)), journal_(folder) {}

QString Logbook::key() const {
    return journal::deviceKey(device_());
}

journal::Knowledge Logbook::knowledge() {
    const QString k = key();
    journal::Problem problem;
    const journal::Knowledge known = journal_.knowledge(k, &problem, journal::deviceInstance(k));
    keep(problem);
    return known;
}

std::optional<journal::Knowledge> Logbook::transferWouldLose() {
    const journal::Knowledge known = knowledge();
    if (known.answer() == journal::Answer::NothingToLose) {
        return std::nullopt;
    }
    return known;
}

void Logbook::transferred(const procedures::Transferred& sent) {
    if (sent.failure) {
        if (mayHaveReached(sent.failure)) {
            note(journal::Event::Unknown);
        }
        return;
    }
    // What the logger got is what its 16-bit fields carry: the count and
    // the interval field rounded as the block rounds them (a confirmed
    // "1.500", read as 1,5, is a recording of 2, not 1).
    const int k = static_cast<int>(std::count(sent.channels.begin(), sent.channels.end(), true));
    journal::Entry e;
    e.count = static_cast<int>(protocol::roundHalfEven(sent.count));
    e.channels = journal::channelsText(sent.channels);
    e.interval = static_cast<int>(protocol::roundHalfEven(sent.interval - k)) + k;
    // Only what the correction changed is kept, so that the viewer names
    // what the operator asked for where the logger got something else.
    if (sent.askedCount && *sent.askedCount != *e.count) {
        e.askedCount = sent.askedCount;
    }
    if (sent.askedInterval && *sent.askedInterval != *e.interval) {
        e.askedInterval = sent.askedInterval;
    }
    note(journal::Event::Transfer, e);
}

void Logbook::sent(protocol::Command command, const std::optional<procedures::Failure>& failure) {
    if (failure) {
        if (mayHaveReached(failure)) {
            note(journal::Event::Unknown);
        }
        return;
    }
    switch (command) {
        case protocol::Start:
        case protocol::ProgramStart:
            note(journal::Event::Start);
            break;
        case protocol::ResetStop:
            note(journal::Event::Stop);
            break;
        default:
            // A byte of some other exchange, sent on its own: what it did
            // to the logger is not known.
            note(journal::Event::Unknown);
            break;
    }
}

void Logbook::readOut(const procedures::ReadoutResult& result, const QString& file,
                      bool outputWhole) {
    if (!result.headerReceived) {
        // The logger gave no header: it did not take part, and whatever it
        // holds it still holds.
        return;
    }
    journal::Entry e;
    e.measurements = result.measurements;
    e.channels = journal::channelsText(result.channelSet);
    e.interval = result.interval;
    const bool noValues = result.measurements == 0 || result.channels == 0;
    if (noValues && !result.stopped &&
        (!result.failure || result.failure->kind == procedures::Kind::RecordingEmpty)) {
        // The header said the logger holds nothing: nothing to lose, though
        // no file may have been written (a file with data was kept).
        if (!result.failure && outputWhole) {
            e.file = file;
            e.sha256 = result.sha256;
            e.size = result.size;
        }
        note(journal::Event::Readout, e);
        return;
    }
    if (result.failure || result.stopped || !outputWhole) {
        // The recording ended with the header, and is not read.
        note(journal::Event::Stop);
        return;
    }
    e.file = file;
    e.sha256 = result.sha256;
    e.size = result.size;
    note(journal::Event::Readout, e);
}

journal::Problem Logbook::takeProblem() {
    if (problemTaken_ || !problem_) {
        return journal::Problem();
    }
    problemTaken_ = true;
    return problem_;
}

void Logbook::note(journal::Event event, journal::Entry entry) {
    entry.event = event;
    entry.device = key();
    entry.instance = journal::deviceInstance(entry.device);
    entry.at = QDateTime::currentDateTimeUtc();
    keep(journal_.append(entry));
}

void Logbook::keep(const journal::Problem& problem) {
    if (problem && !problem_) {
        problem_ = problem;
    }
}

}  // namespace logbook
