#pragma once

// What the journal needs of the system, one file per system: a folder and
// files opened without following a link, a bounded lock, whole writes.
// Internal to journal/.

#include "journal.h"

#include <QByteArray>
#include <QString>

namespace journal::sys {

// Where the journal lives by default on this system.
QString defaultFolderOfSystem();

// A descriptor, closed when it goes.
class File {
  public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    void reset(int fd = -1);
    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The journal's folder, opened so that every file in it is reached through
// it and no link is followed on the way in.
struct Folder {
    QString path;
    File handle;  // where the system has one
};

// Opens (and with `create`, makes) the folder: the user's own, with mode
// 0700, no link. `missing` is set, with no problem, where it does not exist
// and `create` is false.
Problem openFolder(const QString& path, bool create, Folder* folder, bool* missing = nullptr);

enum class Mode {
    Read,     // an existing file, for reading
    Append,   // created where missing, written at its end
    Replace,  // created, or emptied: the rewrite's new file
    Lock,     // created where missing, for the lock alone
};

// A regular file of this user's in the folder, opened without following a
// link and without waiting on a FIFO. `missing` is set, with no problem,
// where a file to read does not exist.
Problem openIn(const Folder& folder, const char* name, Mode mode, File* file,
               bool* missing = nullptr);

qint64 sizeOf(const File& file);
// The file's last byte, or -1 where it is empty or cannot be read.
int lastByte(const File& file, qint64 size);
// The whole of `bytes`, or false with the system's error.
bool writeAll(const File& file, const QByteArray& bytes, int* error);
bool truncateTo(const File& file, qint64 size);
bool syncToDisk(const File& file);
// At most `limit` bytes; NotRead where the file holds more.
Problem readAll(const File& file, const QString& path, qint64 limit, QByteArray* bytes);

// An exclusive lock on the lock file, waited for at most waitMs and ended
// at once when `stopped` says so. Released when the file closes.
Problem lockExclusive(const Folder& folder, const char* name, int waitMs, bool (*stopped)(),
                      File* lock);

// `from` put in place of `to` in one step.
Problem replaceWith(const Folder& folder, const char* from, const char* to);

// Empty files that mark a device in doubt: made without needing room for
// data, asked about without following a link.
bool exists(const Folder& folder, const QString& name);
bool makeEmpty(const Folder& folder, const QString& name);
void remove(const Folder& folder, const QString& name);

}  // namespace journal::sys
