#include "follow.h"

#include <QFileInfo>

namespace {

// Changes that come in a burst (a rename and the folder's other entries, or
// an editor's writes) are looked at once, this long after the first.
constexpr int SettleMs = 40;

}  // namespace

FileFollower::FileFollower(const QString& fileName, QObject* parent)
    : QObject(parent), fileName_(QFileInfo(fileName).absoluteFilePath()) {
    // The file's own watch ends when a file is renamed onto it or it is
    // deleted; the folder's watch sees the new entry and the file's is made
    // again then. The folder alone would miss a file rewritten in place.
    watcher_.addPath(QFileInfo(fileName_).absolutePath());
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMs);
    // Not restarted by later changes: a file written for a long time is
    // still looked at every few tens of milliseconds.
    const auto soon = [this] {
        if (!settle_.isActive()) {
            settle_.start();
        }
    };
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, soon);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, soon);
    connect(&settle_, &QTimer::timeout, this, &FileFollower::look);
    last_ = fileStamp(fileName_);
    if (last_.exists) {
        watcher_.addPath(fileName_);
    }
}

void FileFollower::look() {
    const FileStamp now = fileStamp(fileName_);
    if (now.exists && !watcher_.files().contains(fileName_)) {
        watcher_.addPath(fileName_);
    }
    // Writes to other files in the folder (a read-out's temporary file) wake
    // the folder's watch too; they change nothing here.
    if (now == last_) {
        return;
    }
    last_ = now;
    emit changed();
}
