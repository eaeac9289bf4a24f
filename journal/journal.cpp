#include "journal.h"

#include "journal_system.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <set>

namespace journal {

namespace {

constexpr const char* FileName = "journal";
constexpr const char* LockName = "journal.lock";
constexpr const char* NewName = "journal.new";

// How long an append waits for another program's append or rewrite, which
// takes milliseconds; a holder that keeps the lock longer is stuck, and a
// command must not wait on it.
constexpr int LockWaitMs = 2000;

// A journal this large was not written by these programs, which keep it far
// smaller: it is not read, and nothing it might say is vouched for.
constexpr qint64 ReadLimit = 64 * 1024 * 1024;

bool (*stopCheck)() = nullptr;

struct EventName {
    Event event;
    const char* name;
};
// Serves encode() and decode() alike. An event without a row here is written with no event key,
// and that line then reads back as damaged.
constexpr EventName EventNames[] = {
    {Event::Transfer, "transfer"}, {Event::Start, "start"},     {Event::Stop, "stop"},
    {Event::Readout, "readout"},   {Event::Unknown, "unknown"},
};

// One logger: its key and, for a name that does not last, which one.
QString identity(const QString& device, const QString& instance) {
    return device + QLatin1Char('\n') + instance;
}

// The empty file that marks a logger in doubt: an entry for it could not be
// written. It needs no room for data, so a full disk still takes it.
QString doubtMarker(const QString& device, const QString& instance) {
    const QByteArray hash =
        QCryptographicHash::hash(identity(device, instance).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QStringLiteral("doubt-") + QString::fromLatin1(hash);
}

bool sameDevice(const Entry& e, const QString& device, const QString& instance) {
    return e.event == Event::Damaged || (e.device == device && e.instance == instance);
}

Journal::Contents parse(const QByteArray& all) {
    Journal::Contents c;
    c.exists = true;
    const QList<QByteArray> lines = all.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The piece after the last newline is empty in a sound file.
        if (line.isEmpty() && i == lines.size() - 1) {
            break;
        }
        if (const auto e = Journal::decode(line)) {
            c.entries << *e;
        } else {
            Entry damaged;
            damaged.event = Event::Damaged;
            c.entries << damaged;
            ++c.damaged;
        }
    }
    return c;
}

// At most `limit` bytes; NotRead where the file holds more.
Problem readAll(const sys::File& file, const QString& path, qint64 limit, QByteArray* bytes) {
    bytes->clear();
    char buffer[65536];
    for (;;) {
        int error = 0;
        const qint64 n = sys::readSome(file, buffer, sizeof buffer, &error);
        if (n < 0) {
            return sys::problemAt(Problem::What::NotRead, path, error);
        }
        if (n == 0) {
            return Problem();
        }
        if (bytes->size() + n > limit) {
            return sys::problemAt(Problem::What::NotRead, path, EFBIG);
        }
        bytes->append(buffer, n);
    }
}

// An exclusive lock on the lock file, waited for at most LockWaitMs and
// ended at once when a stop signal came: a command must not hang on a
// program that is stuck holding it.
Problem lockExclusive(const sys::Folder& folder, sys::File* lock) {
    if (Problem p = sys::openIn(folder, LockName, sys::Mode::Lock, lock)) {
        return p;
    }
    const QString path = folder.path + QLatin1Char('/') + QLatin1String(LockName);
    for (int waited = 0;; waited += 10) {
        int error = 0;
        const sys::LockAttempt attempt = sys::tryLock(*lock, &error);
        if (attempt == sys::LockAttempt::Taken) {
            return Problem();
        }
        Problem p;
        if (attempt == sys::LockAttempt::Failed) {
            p = sys::problemAt(Problem::What::NotWritten, path, error);
        } else if (stopCheck && stopCheck()) {
            p = sys::problemAt(Problem::What::Stopped, path);
        } else if (waited >= LockWaitMs) {
            p = sys::problemAt(Problem::What::Locked, path);
        } else {
            QThread::msleep(10);
            continue;
        }
        lock->reset();
        return p;
    }
}

// The journal's file read through its opened folder.
Journal::Contents readIn(const sys::Folder& folder) {
    Journal::Contents c;
    sys::File file;
    bool missing = false;
    if (Problem p = sys::openIn(folder, FileName, sys::Mode::Read, &file, &missing)) {
        c.problem = p;
        return c;
    }
    if (missing) {
        return c;
    }
    QByteArray all;
    if (Problem p = readAll(file, folder.path + QLatin1Char('/') + QLatin1String(FileName),
                            ReadLimit, &all)) {
        c.problem = p;
        return c;
    }
    return parse(all);
}

QByteArray linesOf(const QList<Entry>& entries) {
    QByteArray text;
    for (const Entry& e : entries) {
        text += e.event == Event::Damaged ? QByteArray("damaged\n") : Journal::encode(e);
    }
    return text;
}

}  // namespace

void setStopCheck(bool (*stopped)()) {
    stopCheck = stopped;
}

// {true, false, true, false} gives "1,3": the index counts from 0, the channel from 1. With none
// on the text is empty, and encode() then leaves the key out.
QString channelsText(const std::array<bool, 4>& on) {
    QStringList numbers;
    for (std::size_t c = 0; c < on.size(); ++c) {
        if (on[c]) {
            numbers << QString::number(c + 1);
        }
    }
    return numbers.join(QLatin1Char(','));
}

QString stateName(State state) {
    switch (state) {
        case State::Unknown:
            break;
        case State::Configured:
            return QStringLiteral("configured");
        case State::Recording:
            return QStringLiteral("recording");
        case State::Complete:
            return QStringLiteral("complete");
        case State::Read:
            return QStringLiteral("read");
    }
    return QStringLiteral("unknown");
}

QString deviceKey(const QString& device, const QString& byIdFolder) {
    // Windows' own name of a port is no file name: made absolute, it would
    // name the logger after the folder each program happened to start in.
    static const QRegularExpression windowsPort(QStringLiteral("^COM[0-9]+$"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (windowsPort.match(device).hasMatch()) {
        return device.toUpper();
    }
    const QFileInfo named(device);
    const QString resolved = named.canonicalFilePath();
    if (resolved.isEmpty()) {
        return QDir::cleanPath(named.absoluteFilePath());
    }
    // The first by-id name in order, so that every program picks the same
    // one for an adapter the system names twice.
    QDir byId(byIdFolder);
    const QStringList names = byId.entryList(QDir::System | QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QFileInfo link(byId.filePath(name));
        if (link.canonicalFilePath() == resolved) {
            return link.absoluteFilePath();
        }
    }
    return resolved;
}

QString deviceInstance(const QString& key) {
    // The system hands a pseudo-terminal's number to the next one opened
    // once it is closed: a simulator started again on /dev/pts/3 is another
    // logger, which never held the first one's recording. Its node is made
    // when it is opened, so the time its inode last changed tells them
    // apart; reading and writing it change other times.
    if (!key.startsWith(QLatin1String("/dev/pts/"))) {
        return QString();
    }
    const QDateTime made = QFileInfo(key).fileTime(QFileDevice::FileMetadataChangeTime);
    return made.isValid() ? QString::number(made.toMSecsSinceEpoch()) : QString();
}

QString defaultFolder() {
    return sys::defaultFolderOfSystem();
}

QDateTime endOf(const QDateTime& started, int count, int interval) {
    // Widened before multiplying: decode() admits values up to 1e9 each, and their product fits in
    // 64 bits but not in an int. 100 measurements every 60000 ms end 6000000 ms, or 100 minutes,
    // after the start.
    return started.addMSecs(qint64(count) * interval);
}

Knowledge knowledgeFrom(const QList<Entry>& entries, const QString& device, const QDateTime& now,
                        const QString& instance) {
    Knowledge k;
    // The count and channels came from a transfer this journal saw, so an
    // empty configuration is known to be one.
    bool configuredHere = false;
    for (const Entry& e : entries) {
        if (!sameDevice(e, device, instance)) {
            continue;
        }
        switch (e.event) {
            case Event::Transfer:
                k = Knowledge();
                k.state = State::Configured;
                k.count = e.count;
                k.channels = e.channels;
                k.interval = e.interval;
                k.askedCount = e.askedCount;
                k.askedInterval = e.askedInterval;
                configuredHere = true;
                break;
            case Event::Start: {
                // What was configured before a start the journal did not
                // see configured stays unknown.
                const Knowledge before = k;
                k = Knowledge();
                k.state = State::Recording;
                if (before.state != State::Unknown) {
                    k.count = before.count;
                    k.channels = before.channels;
                    k.interval = before.interval;
                    k.askedCount = before.askedCount;
                    k.askedInterval = before.askedInterval;
                }
                k.empty = configuredHere && before.state != State::Unknown &&
                          (before.count.value_or(1) == 0 || before.channels.isEmpty());
                k.started = e.at;
                if (k.count && k.interval) {
                    k.ends = endOf(e.at, *k.count, *k.interval);
                }
                break;
            }
            case Event::Stop:
                if (k.state == State::Recording && (!k.ends.isValid() || e.at < k.ends)) {
                    k.ends = e.at;
                }
                if (k.state == State::Recording) {
                    k.state = State::Complete;
                }
                break;
            case Event::Readout: {
                // A read-out ends a running recording; what it read is what
                // the logger held, so its header's values stand where the
                // journal did not know them, and nothing is in doubt.
                if (k.state == State::Unknown) {
                    k.count = e.measurements;
                    k.channels = e.channels;
                    k.interval = e.interval;
                    configuredHere = false;
                }
                k.state = State::Read;
                k.doubt = Doubt::None;
                k.read = e.at;
                k.file = e.file;
                k.measurements = e.measurements;
                break;
            }
            case Event::Unknown:
                k = Knowledge();
                k.doubt = Doubt::MayHaveReached;
                configuredHere = false;
                break;
            case Event::Damaged:
                // A damaged line may have been this logger's: from here on
                // only a new transfer or read-out tells again.
                k = Knowledge();
                k.doubt = Doubt::Damaged;
                configuredHere = false;
                break;
        }
    }
    if (k.state == State::Recording && k.ends.isValid() && now >= k.ends) {
        k.state = State::Complete;
    }
    return k;
}

Journal::Journal(const QString& folder) : folder_(folder) {}

QString Journal::fileName() const {
    return folder_ + QLatin1Char('/') + QLatin1String(FileName);
}

void Journal::setLimits(qint64 maxBytes, int readoutsPerDevice) {
    maxBytes_ = maxBytes;
    readoutsPerDevice_ = readoutsPerDevice;
}

QByteArray Journal::encode(const Entry& e) {
    QJsonObject o;
    for (const EventName& n : EventNames) {
        if (n.event == e.event) {
            o.insert(QStringLiteral("event"), QLatin1String(n.name));
        }
    }
    o.insert(QStringLiteral("device"), e.device);
    if (!e.instance.isEmpty()) {
        o.insert(QStringLiteral("instance"), e.instance);
    }
    o.insert(QStringLiteral("at"), e.at.toUTC().toString(Qt::ISODateWithMs));
    if (e.count) {
        o.insert(QStringLiteral("count"), *e.count);
    }
    if (!e.channels.isEmpty()) {
        o.insert(QStringLiteral("channels"), e.channels);
    }
    if (e.interval) {
        o.insert(QStringLiteral("interval"), *e.interval);
    }
    if (e.event == Event::Readout) {
        o.insert(QStringLiteral("file"), e.file);
    }
    if (e.measurements) {
        o.insert(QStringLiteral("measurements"), *e.measurements);
    }
    if (!e.sha256.isEmpty()) {
        o.insert(QStringLiteral("sha256"), QString::fromLatin1(e.sha256.toLower()));
    }
    if (e.size) {
        o.insert(QStringLiteral("size"), double(*e.size));
    }
    // JSON has no infinity: a value it cannot carry is left out.
    if (e.askedCount && std::isfinite(*e.askedCount)) {
        o.insert(QStringLiteral("askedCount"), *e.askedCount);
    }
    if (e.askedInterval && std::isfinite(*e.askedInterval)) {
        o.insert(QStringLiteral("askedInterval"), *e.askedInterval);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Entry> Journal::decode(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = document.object();
    Entry e;
    bool known = false;
    for (const EventName& n : EventNames) {
        if (o.value(QStringLiteral("event")).toString() == QLatin1String(n.name)) {
            e.event = n.event;
            known = true;
        }
    }
    e.device = o.value(QStringLiteral("device")).toString();
    e.instance = o.value(QStringLiteral("instance")).toString();
    e.at = QDateTime::fromString(o.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
    if (!known || e.device.isEmpty() || !e.at.isValid()) {
        return std::nullopt;
    }
    // A number must be a whole one not below zero, or it is not ours.
    const auto number = [&o](const char* key, std::optional<int>* into) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            return true;
        }
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 0 || d > 1e9 || d != static_cast<int>(d)) {
            return false;
        }
        *into = static_cast<int>(d);
        return true;
    };
    if (!number("count", &e.count) || !number("interval", &e.interval) ||
        !number("measurements", &e.measurements)) {
        return std::nullopt;
    }
    // Both absent in lines written before read-outs kept their content's
    // digest; present, they must be what a read-out writes.
    const QJsonValue sha = o.value(QStringLiteral("sha256"));
    if (!sha.isUndefined()) {
        const QByteArray hex = sha.toString().toLatin1();
        static const QByteArray digits("0123456789abcdef");
        if (hex.size() != 64 ||
            !std::all_of(hex.begin(), hex.end(), [](char c) { return digits.contains(c); })) {
            return std::nullopt;
        }
        e.sha256 = hex;
    }
    const QJsonValue size = o.value(QStringLiteral("size"));
    if (!size.isUndefined()) {
        const double d = size.toDouble(-1);
        // Whole and below 2^53, where a double is still exact.
        if (!size.isDouble() || d < 0 || d > 9007199254740992.0 || d != std::floor(d)) {
            return std::nullopt;
        }
        e.size = static_cast<qint64>(d);
    }
    // Absent in lines written before transfers kept what was asked; present,
    // any number the operator may have typed, a negative or a fraction too.
    const auto asked = [&o](const char* key, std::optional<double>* into) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            return true;
        }
        if (!v.isDouble() || !std::isfinite(v.toDouble())) {
            return false;
        }
        *into = v.toDouble();
        return true;
    };
    if (!asked("askedCount", &e.askedCount) || !asked("askedInterval", &e.askedInterval)) {
        return std::nullopt;
    }
    e.channels = o.value(QStringLiteral("channels")).toString();
    e.file = o.value(QStringLiteral("file")).toString();
    return e;
}

Problem Journal::append(const Entry& entry) const {
    sys::Folder folder;
    if (Problem p = sys::openFolder(folder_, true, &folder)) {
        return p;
    }
    const QString marker = doubtMarker(entry.device, entry.instance);
    // Whatever goes wrong from here, the logger is in doubt until an entry
    // that tells its state again is in.
    const auto missed = [&](Problem p) {
        sys::makeEmpty(folder, marker);
        return p;
    };
    sys::File lock;
    if (Problem p = lockExclusive(folder, &lock)) {
        return missed(p);
    }
    sys::File file;
    if (Problem p = sys::openIn(folder, FileName, sys::Mode::Append, &file)) {
        return missed(p);
    }
    const qint64 before = sys::sizeOf(file);
    QByteArray line = encode(entry);
    // A line cut short (a full disk, a program that died) must not swallow
    // this one: it is ended first, and stays one damaged line.
    if (before > 0 && sys::lastByte(file, before) != '\n') {
        line.prepend('\n');
    }
    int error = 0;
    if (!sys::writeAll(file, line, &error)) {
        // Whole or absent: what went out of this entry is taken back where
        // the system allows; where it does not, the piece reads as damaged.
        sys::truncateTo(file, before);
        Problem p;
        p.what = Problem::What::NotWritten;
        p.path = fileName();
        p.systemError = error;
        return missed(p);
    }
    const qint64 after = before + line.size();
    if (entry.event == Event::Transfer || entry.event == Event::Readout) {
        sys::remove(folder, marker);
    }
    if (after <= maxBytes_) {
        return Problem();
    }
    // The entry is in; a rewrite that fails leaves the file as it was.
    const Contents contents = readIn(folder);
    if (contents.problem) {
        return contents.problem;
    }
    const QByteArray text = linesOf(compacted(contents.entries, readoutsPerDevice_, maxBytes_ / 2));
    sys::File replacement;
    Problem p = sys::openIn(folder, NewName, sys::Mode::Replace, &replacement);
    if (!p) {
        if (!sys::writeAll(replacement, text, &error) || !sys::syncToDisk(replacement)) {
            p.what = Problem::What::NotWritten;
            p.path = folder_ + QLatin1Char('/') + QLatin1String(NewName);
            p.systemError = error;
        } else {
            p = sys::replaceWith(folder, NewName, FileName);
        }
    }
    if (p) {
        sys::remove(folder, QLatin1String(NewName));
    }
    return p;
}

QList<Entry> Journal::compacted(const QList<Entry>& entries, int readoutsPerDevice,
                                qint64 maxBytes) {
    // Damaged lines are every device's: the last one says all they can.
    int lastDamaged = -1;
    std::map<QString, QList<int>> byDevice;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].event == Event::Damaged) {
            lastDamaged = i;
        } else {
            byDevice[identity(entries[i].device, entries[i].instance)] << i;
        }
    }
    std::set<int> keep;
    if (lastDamaged >= 0) {
        keep.insert(lastDamaged);
    }
    // For each device, the entries its state is made of, as knowledgeFrom
    // reads them: where the state was last set anew (a transfer, a doubt),
    // the last start since, what ended that recording, and the first and
    // last read-out on either side of the start (the first sets the values
    // where they were not known, the last the file).
    std::map<QString, QList<int>> keptOf;
    // The read-outs kept besides, which no state needs.
    std::map<QString, QList<int>> extraOf;
    for (const auto& [device, indices] : byDevice) {
        int reset = lastDamaged;
        for (int i : indices) {
            const Event ev = entries[i].event;
            if ((ev == Event::Transfer || ev == Event::Unknown) && i > reset) {
                reset = i;
            }
        }
        int start = -1;
        for (int i : indices) {
            if (i > reset && entries[i].event == Event::Start) {
                start = i;
            }
        }
        QList<int> mine;
        int firstReadoutBefore = -1;
        int lastReadoutBefore = -1;
        int firstStopAfter = -1;
        int lastReadoutAfter = -1;
        for (int i : indices) {
            const Event ev = entries[i].event;
            if (i == reset || i == start) {
                mine << i;
            } else if (i > reset && ev == Event::Readout && (start < 0 || i < start)) {
                if (firstReadoutBefore < 0) {
                    firstReadoutBefore = i;
                }
                lastReadoutBefore = i;
            } else if (start >= 0 && i > start && ev == Event::Stop && firstStopAfter < 0) {
                firstStopAfter = i;
            } else if (start >= 0 && i > start && ev == Event::Readout) {
                lastReadoutAfter = i;
            }
        }
        mine << firstReadoutBefore << lastReadoutBefore << firstStopAfter << lastReadoutAfter;
        for (int i : mine) {
            if (i >= 0) {
                keptOf[device] << i;
            }
        }
        // The last read-outs, which tell a data file by its name or content.
        int readouts = 0;
        for (auto i = indices.crbegin(); i != indices.crend() && readouts < readoutsPerDevice;
             ++i) {
            if (entries[*i].event == Event::Readout) {
                if (!mine.contains(*i)) {
                    extraOf[device] << *i;
                }
                ++readouts;
            }
        }
    }
    // Too many devices for the limit: the longest idle go first, whole.
    const auto sizeOf = [&](const QList<int>& indices) {
        qint64 bytes = 0;
        for (int i : std::set<int>(indices.begin(), indices.end())) {
            bytes += Journal::encode(entries[i]).size();
        }
        return bytes;
    };
    QList<std::pair<int, QString>> byLastUse;
    qint64 total = 0;
    for (const auto& [device, indices] : keptOf) {
        byLastUse << std::make_pair(byDevice[device].last(), device);
        total += sizeOf(indices) + sizeOf(extraOf[device]);
    }
    std::sort(byLastUse.begin(), byLastUse.end());
    // Old read-outs go before any state: a device forgotten whole is one
    // never seen, and its unread recording would be discarded unasked.
    for (int d = 0; d < byLastUse.size() && total > maxBytes; ++d) {
        total -= sizeOf(extraOf[byLastUse[d].second]);
        extraOf.erase(byLastUse[d].second);
    }
    for (int d = 0; d + 1 < byLastUse.size() && total > maxBytes; ++d) {
        total -= sizeOf(keptOf[byLastUse[d].second]);
        keptOf.erase(byLastUse[d].second);
    }
    for (const auto& [device, indices] : keptOf) {
        keep.insert(indices.begin(), indices.end());
    }
    for (const auto& [device, indices] : extraOf) {
        keep.insert(indices.begin(), indices.end());
    }
    QList<Entry> kept;
    for (int i : keep) {
        kept << entries[i];
    }
    return kept;
}

Journal::Contents Journal::read() const {
    sys::Folder folder;
    bool missing = false;
    Contents c;
    if (Problem p = sys::openFolder(folder_, false, &folder, &missing)) {
        c.problem = p;
        return c;
    }
    return missing ? c : readIn(folder);
}

Knowledge Journal::knowledge(const QString& device, Problem* problem,
                             const QString& instance) const {
    sys::Folder folder;
    bool missing = false;
    Contents c;
    if (Problem p = sys::openFolder(folder_, false, &folder, &missing)) {
        c.problem = p;
    } else if (!missing) {
        c = readIn(folder);
        // A journal that cannot take an entry now (a read-only file system,
        // a lock nobody can open) could not take one a moment ago either,
        // nor the marker that would say so: what it reads is not vouched for.
        sys::File lock;
        if (!c.problem) {
            c.problem = sys::openIn(folder, LockName, sys::Mode::Lock, &lock);
        }
    }
    if (problem) {
        *problem = c.problem;
        if (!c.problem && c.damaged > 0) {
            problem->what = Problem::What::Damaged;
            problem->path = fileName();
            problem->lines = c.damaged;
        }
    }
    Knowledge k;
    if (c.problem) {
        k.doubt = Doubt::NotUsed;
        return k;
    }
    if (missing) {
        return k;
    }
    if (sys::exists(folder, doubtMarker(device, instance))) {
        k.doubt = Doubt::Missed;
        return k;
    }
    return knowledgeFrom(c.entries, device, QDateTime::currentDateTimeUtc(), instance);
}

std::optional<Entry> Journal::lastReadoutInto(const QString& file) const {
    // One file under any of its names.
    const auto same = [](const QString& name) {
        // Links are followed where the file exists. A file since deleted has no canonical path and
        // is compared by its tidied absolute name.
        const QFileInfo info(name);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    const QString wanted = same(file);
    const Contents c = read();
    // Newest first, since a later read-out into the same file is the one that counts. If the
    // journal cannot be read the list is empty, and the answer is the same as for no match.
    for (auto e = c.entries.crbegin(); e != c.entries.crend(); ++e) {
        if (e->event == Event::Readout && !e->file.isEmpty() && same(e->file) == wanted) {
            return *e;
        }
    }
    return std::nullopt;
}

std::optional<Entry> Journal::readoutWithContent(const QByteArray& sha256hex, qint64 size) const {
    const QByteArray wanted = sha256hex.toLower();
    if (wanted.size() != 64) {
        return std::nullopt;
    }
    const Contents c = read();
    for (auto e = c.entries.crbegin(); e != c.entries.crend(); ++e) {
        if (e->event == Event::Readout && e->sha256 == wanted && e->size == size) {
            return *e;
        }
    }
    return std::nullopt;
}

}  // namespace journal
