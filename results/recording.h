#pragma once

// Which read-out a data file is, told by its content: the journal keeps the
// SHA-256 and size of every file a read-out wrote, so a byte-exact copy is
// recognised under any name and in any folder, and a file that was edited,
// damaged or written by someone else is not. The name alone vouches for
// nothing: a later read-out or an editor may have replaced the content.

#include "journal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

class QIODevice;

namespace results {

// What the journal says of one complete read-out.
struct Recording {
    QString device;                  // the logger's journal key
    QDateTime started;               // when its recording began; invalid when not journalled
    QDateTime read;                  // when it was read out
    std::optional<int> interval;     // milliseconds between two measurements
    std::array<bool, 4> channels{};  // the channels the recording sampled, K1 first
    int measurements = 0;
    QString file;    // where the read-out wrote it, absolute; empty: standard output
    QString sha256;  // 64 lower-case hex digits
    qint64 size = 0;

    int channelCount() const;
    // The time of measurement m (1-based): the start plus (m - 1) intervals;
    // invalid when the start or the interval is not known.
    QDateTime timeOf(int measurement) const;
};

// A file's fingerprint, as the journal keeps it.
struct Content {
    QString sha256;  // 64 lower-case hex digits
    qint64 size = 0;
};
Content contentOf(const QByteArray& bytes);
// Reads `device` to its end; nullopt when a read fails.
std::optional<Content> contentOf(QIODevice& device);

struct Identity {
    QString path;     // the data file, absolute
    Content content;  // what it holds now
    // The read-out that wrote exactly this content, the last one where
    // several did.
    std::optional<Recording> recording;
    // Where none did: the last read-out into a file of this name, which
    // wrote other content.
    std::optional<Recording> sameNameOther;
    // Why the file could not be read (nothing else is then filled in), or
    // why the journal could not (the file is then not known): the system's
    // reason in journalError, the journal's own account of it, for
    // messages/ to word, in journalProblem.
    QString fileError;
    QString journalError;
    journal::Problem journalProblem;

    bool known() const { return recording.has_value(); }
};

// The data file `path` against the journal.
Identity identify(const QString& path, const journal::Journal& journal);
// The same for what was read of it already, so that what a caller then
// shows of the file is what was matched: `bytes` is what `path` held.
Identity identify(const QString& path, const QByteArray& bytes, const journal::Journal& journal);

// A journal entry of a read-out as a recording, with its start taken from
// the entries before it: the last start of the same logger since its last
// transfer. `entries` is the journal in its order and `at` the read-out's
// index in it.
Recording recordingOf(const QList<journal::Entry>& entries, int at);

}  // namespace results
