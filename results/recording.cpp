/*
 * Matches a data file's bytes against the journal. Both identify overloads compute a SHA-256 and a
 * size, one reading the file in pieces, the other from bytes already in memory, and pass them to
 * match. That looks for a read-out with this content and, failing that, for the last one into the
 * same name. recordingOf turns a hit into a Recording; it needs the list and an index because the
 * start time comes from earlier entries.
 */
#include "recording.h"

#include "journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace results {

namespace {

// The text counts channels from 1 and the array from 0: "1,3" gives true, false, true, false.
// Duplicates change nothing; an item that is no number becomes 0 in toInt and is dropped, like
// everything else outside 1 to 4.
std::array<bool, 4> channelsFrom(const QString& text) {
    std::array<bool, 4> on{};
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int number = item.toInt();
        if (number >= 1 && number <= 4) {
            on[static_cast<std::size_t>(number - 1)] = true;
        }
    }
    return on;
}

// An entry without a size never matches, even if its hash is equal.
bool sameContent(const journal::Entry& e, const Content& content) {
    return e.size && *e.size == content.size &&
           QString::fromLatin1(e.sha256).compare(content.sha256, Qt::CaseInsensitive) == 0;
}

}  // namespace

int Recording::channelCount() const {
    int k = 0;
    for (const bool on : channels) {
        k += on ? 1 : 0;
    }
    return k;
}

QDateTime Recording::timeOf(int measurement) const {
    if (!started.isValid() || !interval) {
        return QDateTime();
    }
    // Measurement 1 is the start itself. The product is taken in 64 bits: measurement 60000 at
    // 65535 ms lies 3932034465 ms after the start, more than a 32-bit int holds.
    return started.addMSecs(qint64(measurement - 1) * *interval);
}

Content contentOf(const QByteArray& bytes) {
    return {
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
        bytes.size()};
}

std::optional<Content> contentOf(QIODevice& device) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = device.read(buffer, sizeof buffer);
        // A negative result is an error and 0 is the end, so a file that was only partly read
        // yields no fingerprint instead of a wrong one.
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        hash.addData(QByteArrayView(buffer, got));
        size += got;
    }
    return Content{QString::fromLatin1(hash.result().toHex()), size};
}

Recording recordingOf(const QList<journal::Entry>& entries, int at) {
    const journal::Entry& e = entries.at(at);
    Recording r;
    r.device = e.device;
    r.read = e.at;
    r.interval = e.interval;
    r.channels = channelsFrom(e.channels);
    r.measurements = e.measurements.value_or(0);
    r.file = e.file;
    r.sha256 = QString::fromLatin1(e.sha256).toLower();
    r.size = e.size.value_or(0);
    // The journal's own account of that logger up to the read-out: its start
    // is the recording's, unless a transfer, a command that may have failed
    // or a damaged line since leaves it unknown.
    r.started = journal::knowledgeFrom(entries.mid(0, at + 1), e.device, e.at, e.instance).started;
    return r;
}

namespace {

// The content of id.path known, the journal's word on it.
void match(Identity& id, const journal::Journal& journal) {
    const journal::Journal::Contents all = journal.read();
    if (all.problem) {
        id.journalProblem = all.problem;
        id.journalError = all.problem.path + QStringLiteral(": ") +
                          (all.problem.systemError != 0 ? qt_error_string(all.problem.systemError)
                                                        : QStringLiteral("nicht benutzt"));
        return;
    }
    // The lookup gives an entry but not its index, which recordingOf needs, so the list is
    // searched for it from the newest entry back. If it is not found there, the search by name
    // below still runs.
    if (const auto entry =
            journal.readoutWithContent(id.content.sha256.toLatin1(), id.content.size)) {
        // The same entry in the journal's order, for the start before it.
        for (int i = static_cast<int>(all.entries.size()) - 1; i >= 0; --i) {
            const journal::Entry& e = all.entries[i];
            if (e.event == journal::Event::Readout && e.device == entry->device &&
                e.instance == entry->instance && e.at == entry->at && sameContent(e, id.content)) {
                id.recording = recordingOf(all.entries, i);
                return;
            }
        }
    }
    // The name, as the journal matches it: under any of its links.
    if (const auto entry = journal.lastReadoutInto(id.path)) {
        for (int i = static_cast<int>(all.entries.size()) - 1; i >= 0; --i) {
            const journal::Entry& e = all.entries[i];
            if (e.event == journal::Event::Readout && e.device == entry->device &&
                e.at == entry->at && e.file == entry->file) {
                id.sameNameOther = recordingOf(all.entries, i);
                break;
            }
        }
    }
}

}  // namespace

Identity identify(const QString& path, const journal::Journal& journal) {
    Identity id;
    const QFileInfo info(path);
    id.path = info.absoluteFilePath();
    // A FIFO or a device would be read until someone closes it, or forever.
    if (info.exists() && !info.isFile()) {
        id.fileError = QStringLiteral("keine reguläre Datei");
        return id;
    }
    // A path that does not exist passes the check above; opening it fails here and supplies the
    // error text.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        id.fileError = file.errorString();
        return id;
    }
    const auto content = contentOf(file);
    if (!content) {
        id.fileError = file.errorString();
        return id;
    }
    id.content = *content;
    match(id, journal);
    return id;
}

Identity identify(const QString& path, const QByteArray& bytes, const journal::Journal& journal) {
    Identity id;
    id.path = QFileInfo(path).absoluteFilePath();
    id.content = contentOf(bytes);
    match(id, journal);
    return id;
}

}  // namespace results
