#pragma once

// A folder every user may write to, sticky as /tmp and owned by root, with a
// file of root's beside it and a symbolic link to that file planted in it
// by nobody: what the kernel's rule for links in shared folders is about.
// Only root can give a link another owner, so the fixture needs root.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

struct SharedFolderFixture {
    QTemporaryDir dir;
    QString shared;       // the sticky folder, mode 1777
    QString rootsFile;    // beside it, root's, holding RootsContent
    QString plantedLink;  // in it, nobody's, leading to rootsFile

    static QByteArray rootsContent() { return QByteArrayLiteral(" 1\t 7\r\n"); }

    // Empty when made, else why not.
    QString make(const QString& linkName = QStringLiteral("Daten.txt")) {
        if (::geteuid() != 0) {
            return QStringLiteral("needs root to give a link another owner");
        }
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || !dir.isValid()) {
            return QStringLiteral("no user nobody, or no temporary folder");
        }
        shared = dir.filePath(QStringLiteral("shared"));
        rootsFile = dir.filePath(QStringLiteral("root's.txt"));
        plantedLink = shared + QLatin1Char('/') + linkName;
        QFile file(rootsFile);
        if (!QDir(dir.path()).mkdir(QStringLiteral("shared")) ||
            ::chmod(QFile::encodeName(shared).constData(), 01777) != 0 ||
            !file.open(QIODevice::WriteOnly) ||
            file.write(rootsContent()) != rootsContent().size()) {
            return QStringLiteral("could not make the folder and the file");
        }
        file.close();
        if (!QFile::link(rootsFile, plantedLink) ||
            ::lchown(QFile::encodeName(plantedLink).constData(), nobody->pw_uid, nobody->pw_gid) !=
                0) {
            return QStringLiteral("could not plant the link");
        }
        return {};
    }

    QByteArray rootsFileNow() const {
        QFile f(rootsFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};
