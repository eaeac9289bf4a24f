#pragma once

// Whether a name can take the data file, asked before the logger is: a
// read-out replaces the file at the name as a whole, by a rename, and that
// rename would replace a device node, a FIFO or a file the operator made
// read-only just as readily as an earlier data file. Nothing here opens the
// name or creates anything; only the file system is asked.

#include <QString>

#include <optional>

namespace filecheck {

enum class Reason {
    NoName,                // the file name box is empty
    NameTooLong,           // a part of the name is longer than its file system allows
    NoRoomForTemporary,    // the file's name leaves no room for its temporary name beside it
    PathTooLong,           // the whole name is longer than the system takes
    FolderMissing,         // the folder it would go into does not exist
    NotAFolder,            // what would be its folder is something else
    FolderNotWritable,     // this process may not create files in the folder
    ReadOnlyFileSystem,    // the folder or file lies on a file system mounted read-only
    IsFolder,              // at the name: a folder
    IsDevice,              // at the name: a character or block device
    IsFifo,                // at the name: a FIFO; opening it for writing would block
    IsSocket,              // at the name: a socket
    ReadOnlyFile,          // an existing file its owner may not write: the operator keeps it
    FileNotWritable,       // an existing file this process may not write
    OthersInStickyFolder,  // another user's file in a folder where only owners may replace files
    LinkOfAnother,         // a symbolic link another user put in a folder shared by all
    HeldOpen,              // another program holds the file open and lets nobody replace it
    Unreachable,           // anything else the system answers, such as a loop of links
};

struct Refusal {
    Reason reason;
    // The path the reason is about: the name itself, the file a symbolic
    // link leads to, or the folder.
    QString where;
    // The system's words for it, where the system gave a reason; empty for a
    // refusal that is this program's own (a read-only file, a FIFO).
    QString detail;
};

// Nothing if a data file can be written at fileName, else why not. A
// symbolic link is followed and what it leads to is checked the same way; a
// link to nothing in an existing folder is fine, the file is made there.
// Root is refused a read-only file too, although the system would let it
// write one.
//
// In a folder that is sticky and writable for all (/tmp), a link is
// followed only when it belongs to this user or to the folder's owner, as
// the kernel itself follows links there: another user could otherwise
// point a name there at any file of ours. And in any sticky folder another
// user's file cannot be replaced by a rename, which is how the data file is
// written (root and the folder's owner excepted).
//
// The data file is written beside itself under a temporary name
// (TemporarySuffixLength bytes longer): a name that leaves no room for it is
// refused here, before the read-out, not at its end.
inline constexpr int TemporarySuffixLength = 7;  // ".XXXXXX"

std::optional<Refusal> checkWritable(const QString& fileName);

// Gives the replacement for the file at fileName, open at fd and not yet
// renamed over it, what the operator set on the file it replaces: its mode,
// and when run as root its owner and group, so that the operator can still
// read and move it without root. A name without a file keeps the mode the
// umask gave. Done as far as the file system allows: one that holds no owner
// (a FAT stick) keeps its own rather than cost the read-out.
void keepOwnerAndMode(int fd, const QString& fileName);

// Whether two names lead to one file: the same file under two names, through
// symbolic links or hard links or as "./D.txt" beside "D.txt", or, where
// neither exists yet, the same name in the same folder. Links are followed.
bool sameFile(const QString& a, const QString& b);

// Whether a regular file with something in it is at the name (links
// followed): what an empty recording must not replace.
bool holdsData(const QString& fileName);

}  // namespace filecheck
