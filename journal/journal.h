#pragma once

// The journal: one file per user of what the window and the command line
// sent to each logger, so that the programs can tell what a logger holds.
// The logger itself cannot be asked without ending its recording.
//
// One entry a line, appended by programs that may run at once: each entry
// goes out in one write() on a file opened for appending, under an
// exclusive lock on a lock file beside it, which also guards the rewrite
// that keeps the file small. Nothing here is ever needed for a command to
// work: every failure comes back as one line of text for standard error,
// and what the journal cannot vouch for is reported as unknown, never
// guessed.

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace journal {

enum class Event {
    Transfer,  // a configuration was sent: count, channels, interval
    Start,     // "Starten" or "Programmstart": a recording began
    Stop,      // "Reset/Stop": a running recording ends with what it took
    Readout,   // a complete read-out: file, measurements, channels, interval
    Unknown,   // a command that may or may not have reached the logger
    Damaged,   // a line of the file that could not be read (never written)
};

struct Entry {
    Event event = Event::Unknown;
    QString device;  // deviceKey()
    QDateTime at;    // UTC
    std::optional<int> count;
    QString channels;                 // "1,3"
    std::optional<int> interval;      // milliseconds
    QString file;                     // Readout: the data file, absolute; empty for standard output
    std::optional<int> measurements;  // Readout: what the header announced
    // Readout: the SHA-256 (64 lower-case hex digits) and the size in bytes
    // of what was written, as it was written. Empty in entries of programs
    // that did not keep them yet.
    QByteArray sha256;
    std::optional<qint64> size;
};

enum class State { Unknown, Configured, Recording, Complete, Read };

// The channels switched on, as entries keep them: "1,3".
QString channelsText(const std::array<bool, 4>& on);

// "unknown", "configured", ... as `qx736-cli status` prints it.
QString stateName(State state);

// What the journal knows of one logger. Every field it cannot vouch for is
// empty.
struct Knowledge {
    State state = State::Unknown;
    std::optional<int> count;
    QString channels;
    std::optional<int> interval;
    QDateTime started;  // the last start since the last transfer
    QDateTime ends;     // when that recording is (or was) complete
    QDateTime read;     // the last complete read-out since that start
    QString file;
    std::optional<int> measurements;  // of that read-out

    // A recording was started and not read out since: a new configuration
    // would discard it.
    bool holdsUnread() const { return state == State::Recording || state == State::Complete; }
};

// The key a device is journalled under: its /dev/serial/by-id/ name where
// one leads to it, else the path with every link followed; the name as given
// (made absolute) where it leads nowhere. byIdFolder is for tests.
QString deviceKey(const QString& device,
                  const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"));

// $XDG_STATE_HOME/qx736, by default ~/.local/state/qx736. A relative
// XDG_STATE_HOME is ignored, as the base directory rules say.
QString defaultFolder();

// Applies entries in order; the result for `device` at `now`.
Knowledge knowledgeFrom(const QList<Entry>& entries, const QString& device, const QDateTime& now);

// A recording of `count` measurements every `interval` ms started at
// `started` is complete at this time.
QDateTime endOf(const QDateTime& started, int count, int interval);

class Journal {
  public:
    explicit Journal(const QString& folder = defaultFolder());

    QString folder() const { return folder_; }
    QString fileName() const;

    // The file is rewritten, keeping the last keepPerDevice entries of each
    // device, once an append leaves it larger than maxBytes.
    void setLimits(qint64 maxBytes, int keepPerDevice);

    // Empty when the entry is in the file, else why not, on one line.
    QString append(const Entry& entry) const;

    struct Contents {
        QList<Entry> entries;  // Damaged ones where a line could not be read
        int damaged = 0;
        QString error;  // the file exists but could not be read
    };
    Contents read() const;

    // What the file says of `device` now; `error` receives why the file
    // could not be read (a missing file is no error: nothing is known).
    Knowledge knowledge(const QString& device, QString* error = nullptr) const;

    // The last complete read-out into `file` (an absolute path), if the
    // journal has one: its channels and interval tell what the file holds.
    std::optional<Entry> lastReadoutInto(const QString& file) const;

    // The last complete read-out that wrote exactly this content: a file
    // whose SHA-256 (hex, either case) and size match is what that read-out
    // wrote, under whatever name it is now.
    std::optional<Entry> readoutWithContent(const QByteArray& sha256hex, qint64 size) const;

    // One entry as a line, and back; nullopt for a line that is not one.
    static QByteArray encode(const Entry& entry);
    static std::optional<Entry> decode(const QByteArray& line);

  private:
    QString rewriteIfLarge() const;

    QString folder_;
    qint64 maxBytes_ = 256 * 1024;
    int keepPerDevice_ = 64;
};

}  // namespace journal
