// The same judgement on Windows, from what its file system tells through
// Qt: there are no links to follow, no FIFOs or sockets at a name, no owner
// to keep and no read-only mounts; a file is read-only by its attribute.

#include "data_file_check.h"
#include "windows_message.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <windows.h>

namespace filecheck {

namespace {

Refusal refuse(Reason reason, const QString& where, DWORD systemError = 0) {
    return {reason, QDir::toNativeSeparators(where),
            systemError != 0 ? nubik::windowsMessage(systemError) : QString()};
}

// NUL, CON, PRN, AUX, COM1 to COM9 and LPT1 to LPT9 are devices in every
// folder, with any extension too ("aux.txt", "com3.txt"), and with blanks
// or periods after them: writing there would send the read-out to the
// device (or to nowhere), and the rename would fail only at the end.
bool isReservedName(const QString& fileName) {
    static const QRegularExpression reserved(
        QStringLiteral(R"(^(CON|PRN|AUX|NUL|COM[1-9¹²³]|LPT[1-9¹²³])[ .]*(\..*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(QFileInfo(fileName).fileName()).hasMatch();
}

// A file another program has open without letting it be deleted (Excel
// keeps a workbook so) cannot be replaced by the rename that puts the new
// read-out in place. Opening it for deletion, letting everyone else do
// anything, asks exactly that; nothing is changed, the handle is closed at
// once.
bool heldOpenByAnother(const std::wstring& native) {
    HANDLE h =
        CreateFileW(native.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION;
    }
    CloseHandle(h);
    return false;
}

}  // namespace

std::optional<Refusal> checkWritable(const QString& fileName) {
    if (fileName.isEmpty()) {
        return Refusal{Reason::NoName, fileName, QString()};
    }
    if (isReservedName(fileName)) {
        return refuse(Reason::IsDevice, fileName);
    }
    const QFileInfo file(fileName);
    // A device name (NUL, COM1, CON) is no file, in any folder.
    const std::wstring native = QDir::toNativeSeparators(file.absoluteFilePath()).toStdWString();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            return refuse(Reason::IsFolder, fileName);
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            return refuse(Reason::ReadOnlyFile, fileName);
        }
        if (attributes & FILE_ATTRIBUTE_DEVICE) {
            return refuse(Reason::IsDevice, fileName);
        }
        if (heldOpenByAnother(native)) {
            return refuse(Reason::HeldOpen, fileName);
        }
    }
    const QFileInfo folder(file.absolutePath());
    const std::wstring folderNative =
        QDir::toNativeSeparators(folder.absoluteFilePath()).toStdWString();
    const DWORD folderAttributes = GetFileAttributesW(folderNative.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return refuse(
            error == ERROR_ACCESS_DENIED ? Reason::FolderNotWritable : Reason::FolderMissing,
            folder.absoluteFilePath(), error);
    }
    if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return refuse(Reason::NotAFolder, folder.absoluteFilePath(), ERROR_DIRECTORY);
    }
    return std::nullopt;
}

// Windows' file names do not tell case apart; there are no links to follow.
bool sameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (fa.exists() || fb.exists()) {
        return fa.exists() && fb.exists() &&
               fa.canonicalFilePath().compare(fb.canonicalFilePath(), Qt::CaseInsensitive) == 0;
    }
    return QDir::cleanPath(fa.absoluteFilePath())
               .compare(QDir::cleanPath(fb.absoluteFilePath()), Qt::CaseInsensitive) == 0;
}

bool holdsData(const QString& fileName) {
    const QFileInfo file(fileName);
    return !fileName.isEmpty() && file.isFile() && file.size() > 0;
}

// Windows keeps neither a mode nor an owner the replacement would lose: it
// takes the folder's permissions, as the old file did.
void keepOwnerAndMode(int, const QString&) {}

}  // namespace filecheck
