#include "journal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#ifdef _WIN32
// Windows' C runtime: a descriptor a child does not inherit is O_NOINHERIT,
// and the journal's lines are written as they are, not with CR LF.
#define O_CLOEXEC (O_NOINHERIT | O_BINARY)
#define LOCK_EX 2
#define LOCK_NB 4

// flock() as far as the lock file needs it: exclusive and without waiting,
// released when the descriptor is closed.
static int flock(int fd, int) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    OVERLAPPED whole{};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole)) {
        return 0;
    }
    errno = GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : EIO;
    return -1;
}
#endif

namespace journal {

namespace {

constexpr const char* FileName = "journal";
constexpr const char* LockName = "journal.lock";

// How long an append waits for another program's append or rewrite, which
// takes milliseconds; a holder that keeps the lock longer is stuck, and a
// command must not wait on it.
constexpr int LockWaitMs = 2000;

struct EventName {
    Event event;
    const char* name;
};
constexpr EventName EventNames[] = {
    {Event::Transfer, "transfer"}, {Event::Start, "start"},     {Event::Stop, "stop"},
    {Event::Readout, "readout"},   {Event::Unknown, "unknown"},
};

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// An exclusive lock on the lock file, held while it lives.
class Lock {
  public:
    explicit Lock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = QStringLiteral("%1: %2").arg(path, systemError(errno));
            return;
        }
        for (int waited = 0;; waited += 10) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error_ = QStringLiteral("%1: %2").arg(path, systemError(errno));
                break;
            }
            if (waited >= LockWaitMs) {
                error_ = QStringLiteral("%1: von einem anderen Programm gesperrt").arg(path);
                break;
            }
            QThread::msleep(10);
        }
        ::close(fd_);
        fd_ = -1;
    }
    ~Lock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    QString error() const { return error_; }

  private:
    int fd_ = -1;
    QString error_;
};

bool sameDevice(const Entry& e, const QString& device) {
    return e.event == Event::Damaged || e.device == device;
}

}  // namespace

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

QString defaultFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/qx736");
}

QDateTime endOf(const QDateTime& started, int count, int interval) {
    return started.addMSecs(qint64(count) * interval);
}

Knowledge knowledgeFrom(const QList<Entry>& entries, const QString& device, const QDateTime& now) {
    Knowledge k;
    for (const Entry& e : entries) {
        if (!sameDevice(e, device)) {
            continue;
        }
        switch (e.event) {
            case Event::Transfer:
                k = Knowledge();
                k.state = State::Configured;
                k.count = e.count;
                k.channels = e.channels;
                k.interval = e.interval;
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
                }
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
                // journal did not know them.
                if (k.state == State::Unknown) {
                    k.count = e.measurements;
                    k.channels = e.channels;
                    k.interval = e.interval;
                }
                k.state = State::Read;
                k.read = e.at;
                k.file = e.file;
                k.measurements = e.measurements;
                break;
            }
            case Event::Unknown:
            case Event::Damaged:
                // A damaged line may have been this logger's: from here on
                // only a new transfer tells again.
                k = Knowledge();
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

void Journal::setLimits(qint64 maxBytes, int keepPerDevice) {
    maxBytes_ = maxBytes;
    keepPerDevice_ = keepPerDevice;
}

QByteArray Journal::encode(const Entry& e) {
    QJsonObject o;
    for (const EventName& n : EventNames) {
        if (n.event == e.event) {
            o.insert(QStringLiteral("event"), QLatin1String(n.name));
        }
    }
    o.insert(QStringLiteral("device"), e.device);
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
    e.channels = o.value(QStringLiteral("channels")).toString();
    e.file = o.value(QStringLiteral("file")).toString();
    return e;
}

QString Journal::append(const Entry& entry) const {
    if (!QDir().mkpath(folder_)) {
        return QStringLiteral("%1: Ordner lässt sich nicht anlegen").arg(folder_);
    }
    // What the journal says of the operator's loggers is the operator's
    // alone.
    QFile::setPermissions(folder_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const Lock lock(folder_ + QLatin1Char('/') + QLatin1String(LockName));
    if (!lock.error().isEmpty()) {
        return lock.error();
    }
    const QString name = fileName();
    const int fd = ::open(QFile::encodeName(name).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return QStringLiteral("%1: %2").arg(name, systemError(errno));
    }
    const QByteArray line = encode(entry);
    ssize_t written;
    do {
        written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    } while (written < 0 && errno == EINTR);
    const int writeError = errno;
    ::close(fd);
    if (written != line.size()) {
        return QStringLiteral("%1: %2").arg(
            name, written < 0 ? systemError(writeError) : systemError(ENOSPC));
    }
    return rewriteIfLarge();
}

// Called under the lock.
QString Journal::rewriteIfLarge() const {
    if (QFileInfo(fileName()).size() <= maxBytes_) {
        return QString();
    }
    const Contents contents = read();
    if (!contents.error.isEmpty()) {
        return contents.error;
    }
    // The last keepPerDevice_ of each device; damaged lines count as one
    // device of their own, and stay where they were, so that what they may
    // have hidden stays unknown.
    std::map<QString, int> left;
    QList<Entry> kept;
    for (auto e = contents.entries.crbegin(); e != contents.entries.crend(); ++e) {
        const QString key = e->event == Event::Damaged ? QString() : e->device;
        if (left.emplace(key, keepPerDevice_).first->second-- > 0) {
            kept.prepend(*e);
        }
    }
    QSaveFile file(fileName());
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("%1: %2").arg(fileName(), file.errorString());
    }
    QByteArray text;
    for (const Entry& e : kept) {
        if (e.event == Event::Damaged) {
            text += "damaged\n";
        } else {
            text += encode(e);
        }
    }
    // commit() may succeed after a final flush that did not: check it.
    if (file.write(text) != text.size() || !file.flush() || !file.commit()) {
        return QStringLiteral("%1: %2").arg(fileName(), file.errorString());
    }
    return QString();
}

Journal::Contents Journal::read() const {
    Contents c;
    QFile file(fileName());
    if (!file.exists()) {
        return c;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        c.error = QStringLiteral("%1: %2").arg(fileName(), file.errorString());
        return c;
    }
    const QByteArray all = file.readAll();
    const QList<QByteArray> lines = all.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The piece after the last newline is empty in a sound file.
        if (line.isEmpty() && i == lines.size() - 1) {
            break;
        }
        if (const auto e = decode(line)) {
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

Knowledge Journal::knowledge(const QString& device, QString* error) const {
    const Contents c = read();
    if (error) {
        *error = c.error;
        if (c.error.isEmpty() && c.damaged > 0) {
            *error = QStringLiteral("%1: %2 beschädigte Zeile(n) übergangen")
                         .arg(fileName())
                         .arg(c.damaged);
        }
    }
    if (!c.error.isEmpty()) {
        return Knowledge();
    }
    return knowledgeFrom(c.entries, device, QDateTime::currentDateTimeUtc());
}

std::optional<Entry> Journal::lastReadoutInto(const QString& file) const {
    // One file under any of its names.
    const auto same = [](const QString& name) {
        const QFileInfo info(name);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    const QString wanted = same(file);
    const Contents c = read();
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
