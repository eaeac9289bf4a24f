#pragma once

// The journal: one file per user of what the window and the command line
// sent to each logger, so that the programs can tell what a logger holds.
// The logger itself cannot be asked without ending its recording.
//
// One entry a line, appended by programs that may run at once: each entry
// goes out in one write() on a file opened for appending, under an
// exclusive lock on a lock file beside it, which also guards the rewrite
// that keeps the file small. The journal is the operator's protection
// against a transfer that discards an unread recording, so it fails safe:
// what it should know and cannot vouch for (an entry that could not be
// written, a damaged line, a command that may or may not have reached the
// logger, a journal it cannot read or may not trust) is answered as not
// known, never as nothing to lose. Its own failures come back typed
// (Problem); messages/ words them.

#include <QByteArray>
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
    // Where the device's name is no lasting one (a pseudo-terminal, whose
    // number the system gives to the next one opened): what tells this one
    // from the next under the same name. Empty for every other device.
    QString instance;
    QDateTime at;  // UTC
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
    // Transfer: the count and the interval the operator asked for, where
    // the correction changed them; empty where it did not, and in entries
    // of programs that did not keep them yet. Fractions are kept as asked.
    std::optional<double> askedCount;
    std::optional<double> askedInterval;  // milliseconds
};

// A failure of the journal itself, as facts: messages/ words it.
struct Problem {
    enum class What {
        None,
        FolderNotMade,     // the folder could not be created (systemError)
        FolderNotPrivate,  // a link, another user's, or open to others: not used
        NotAFile,          // the journal (or its lock) is a link, a FIFO, a folder: not used
        Locked,            // another program held the lock longer than an append takes
        Stopped,           // a stop signal ended the wait for the lock
        NotRead,           // the file could not be read (systemError), or is far too large
        NotWritten,        // an entry could not be written (systemError)
        Damaged,           // `lines` lines could not be read and were passed over
    };
    What what = What::None;
    QString path;         // the file or folder concerned
    int systemError = 0;  // errno, where the system said why
    int lines = 0;        // Damaged

    explicit operator bool() const { return what != What::None; }
};

enum class State { Unknown, Configured, Recording, Complete, Read };

// Why the journal cannot vouch for what a logger holds.
enum class Doubt {
    None,
    NotUsed,         // the journal could not be read, or may not be trusted
    Missed,          // an entry for this logger could not be written
    Damaged,         // a line that may have been this logger's could not be read
    MayHaveReached,  // a command that may or may not have reached the logger
};

// The journal's three answers before a transfer.
enum class Answer {
    NothingToLose,  // known read, empty, never started, or a logger never seen
    Unread,         // a recording known to be started and not read out since
    NotKnown,       // the journal cannot vouch either way: `doubt` says why
};

// The channels switched on, as entries keep them: "1,3".
QString channelsText(const std::array<bool, 4>& on);

// "unknown", "configured", ... as `qx736-cli status` prints it.
QString stateName(State state);

// What the journal knows of one logger. Every field it cannot vouch for is
// empty.
struct Knowledge {
    State state = State::Unknown;
    Doubt doubt = Doubt::None;
    std::optional<int> count;
    QString channels;
    std::optional<int> interval;
    // What the last transfer's operator asked for, where it was corrected.
    std::optional<double> askedCount;
    std::optional<double> askedInterval;
    QDateTime started;  // the last start since the last transfer
    QDateTime ends;     // when that recording is (or was) complete
    QDateTime read;     // the last complete read-out since that start
    QString file;
    std::optional<int> measurements;  // of that read-out
    // The recording started holds no values: the transfer before it set a
    // count of 0 or no channel.
    bool empty = false;

    // A recording was started and not read out since: a new configuration
    // would discard it. An empty one discards nothing.
    bool holdsUnread() const {
        return (state == State::Recording || state == State::Complete) && !empty;
    }
    Answer answer() const {
        if (holdsUnread()) {
            return Answer::Unread;
        }
        return doubt == Doubt::None ? Answer::NothingToLose : Answer::NotKnown;
    }
};

// The key a device is journalled under: its /dev/serial/by-id/ name where
// one leads to it, else the path with every link followed; the name as given
// (made absolute) where it leads nowhere. On Windows a port's name ("COM3",
// as nubik::portDevice spells it) is its own key. Asked when a command runs,
// not once: a device plugged in later or again may have another path.
// byIdFolder is for tests.
QString deviceKey(const QString& device,
                  const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"));

// What tells the device at `key` from the next one the system gives that
// name (Entry::instance): for a pseudo-terminal, when it was made; empty for
// every other device, whose name lasts.
QString deviceInstance(const QString& key);

// $XDG_STATE_HOME/qx736, by default ~/.local/state/qx736; on Windows
// %LOCALAPPDATA%\qx736. A relative XDG_STATE_HOME is ignored, as the base
// directory rules say.
QString defaultFolder();

// Applies entries in order; the result for `device` (of `instance`) at `now`.
Knowledge knowledgeFrom(const QList<Entry>& entries, const QString& device, const QDateTime& now,
                        const QString& instance = QString());

// A recording of `count` measurements every `interval` ms started at
// `started` is complete at this time.
QDateTime endOf(const QDateTime& started, int count, int interval);

// Asked while the journal waits for its lock: true ends the wait at once
// (a stop signal arrived). Process-wide; none by default.
void setStopCheck(bool (*stopped)());

class Journal {
  public:
    explicit Journal(const QString& folder = defaultFolder());

    QString folder() const { return folder_; }
    QString fileName() const;

    // The file is rewritten once an append leaves it larger than maxBytes,
    // keeping for each device what its state needs and its last
    // readoutsPerDevice read-outs, to at most half of maxBytes.
    void setLimits(qint64 maxBytes, int readoutsPerDevice);

    // None when the entry is in the file whole. Otherwise nothing of it is
    // (or a line cut short that reads as damaged), and the device is marked
    // in doubt until its next transfer or complete read-out is journalled.
    Problem append(const Entry& entry) const;

    struct Contents {
        QList<Entry> entries;  // Damaged ones where a line could not be read
        int damaged = 0;
        Problem problem;      // the file or its folder could not be read or trusted
        bool exists = false;  // false: no journal yet, nothing is known
    };
    Contents read() const;

    // What the file says of `device` now; `problem` receives why the file
    // could not be read or trusted, or how many lines were damaged (a
    // missing file is no problem: nothing is known, and nothing doubted).
    Knowledge knowledge(const QString& device, Problem* problem = nullptr,
                        const QString& instance = QString()) const;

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

    // The entries a rewrite keeps, in their order: for each device what its
    // state needs (the last transfer or doubt, the last start, what ended
    // it, the read-outs around it) and its last readoutsPerDevice read-outs;
    // the last damaged line. Until the lines fit maxBytes, the read-outs no
    // state needs go first, then whole devices, the longest idle first.
    static QList<Entry> compacted(const QList<Entry>& entries, int readoutsPerDevice,
                                  qint64 maxBytes);

  private:
    QString folder_;
    qint64 maxBytes_ = 256 * 1024;
    int readoutsPerDevice_ = 32;
};

}  // namespace journal
