// What every program does the same with the system: the kernel's rule for
// symbolic links in shared folders, judged on real folders and links.

#include "shared_folder.h"
#include "standard_descriptors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool makeFolder(const QString& path, mode_t mode, uid_t owner) {
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0 &&
           ::chown(QFile::encodeName(path).constData(), owner, gid_t(-1)) == 0;
}

bool makeLink(const QString& target, const QString& path, uid_t owner) {
    return QFile::link(target, path) &&
           ::lchown(QFile::encodeName(path).constData(), owner, gid_t(-1)) == 0;
}

// In a child process: closes the descriptors in `closed` (bits 0 to 2),
// fills them, and tells by its exit status what it found: 0 when 0, 1 and 2
// are /dev/null where they were closed and untouched where not, and the next
// file opened lands above them.
int filledInAChild(int closed) {
    const pid_t child = ::fork();
    if (child == 0) {
        struct stat before[3]{};
        for (int fd = 0; fd <= 2; ++fd) {
            if (closed & (1 << fd)) {
                ::close(fd);
            } else if (::fstat(fd, &before[fd]) != 0) {
                ::_exit(10 + fd);
            }
        }
        if (!session::fillStandardDescriptors()) {
            ::_exit(20);
        }
        struct stat null {};
        ::stat("/dev/null", &null);
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat now {};
            if (::fstat(fd, &now) != 0) {
                ::_exit(30 + fd);
            }
            const struct stat& expected = (closed & (1 << fd)) ? null : before[fd];
            if (now.st_rdev != expected.st_rdev || now.st_ino != expected.st_ino) {
                ::_exit(40 + fd);
            }
        }
        const int next = ::open("/dev/null", O_RDONLY);
        ::_exit(next > 2 ? 0 : 50);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

class TestSession : public QObject {
    Q_OBJECT

  private slots:
    // Any of the three closed, or all, or none: the closed ones become
    // /dev/null, the open ones stay, and nothing else is opened.
    void standardDescriptors_data() {
        QTest::addColumn<int>("closed");
        QTest::newRow("none closed") << 0;
        QTest::newRow("all three closed") << 7;
        QTest::newRow("only standard error") << 4;
        QTest::newRow("standard input and error") << 5;
        QTest::newRow("only standard input") << 1;
    }
    void standardDescriptors() {
        QFETCH(int, closed);
        QCOMPARE(filledInAChild(closed), 0);
    }

    // Links followed by root, of different owners in folders of different
    // kinds: refused only in a sticky folder writable for all, and only
    // when neither root nor the folder's owner made the link.
    void sharedFolderLinks_data() {
        QTest::addColumn<QString>("folderOwner");  // "root", "nobody"
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("linkOwner");  // "root", "nobody", "daemon"
        QTest::addColumn<bool>("followed");
        QTest::newRow("/tmp: another user's link") << "root" << 01777 << "nobody" << false;
        QTest::newRow("/tmp: the user's own link") << "root" << 01777 << "root" << true;
        QTest::newRow("a shared folder of another: its owner's link")
            << "nobody" << 01777 << "nobody" << true;
        QTest::newRow("a shared folder of another: a third user's link")
            << "nobody" << 01777 << "daemon" << false;
        QTest::newRow("writable for all, not sticky") << "root" << 0777 << "nobody" << true;
        QTest::newRow("sticky, not writable for all") << "root" << 01775 << "nobody" << true;
    }
    void sharedFolderLinks() {
        QFETCH(QString, folderOwner);
        QFETCH(int, mode);
        QFETCH(QString, linkOwner);
        QFETCH(bool, followed);
        if (::geteuid() != 0) {
            QSKIP("needs root to give folders and links other owners");
        }
        const auto uidOf = [](const QString& name) {
            const passwd* user = ::getpwnam(name.toLocal8Bit().constData());
            return user ? user->pw_uid : uid_t(-1);
        };
        if (uidOf(folderOwner) == uid_t(-1) || uidOf(linkOwner) == uid_t(-1)) {
            QSKIP("a user of this row is missing here");
        }
        QTemporaryDir dir;
        const QString folder = dir.filePath("folder");
        QVERIFY(makeFolder(folder, mode_t(mode), uidOf(folderOwner)));
        const QString link = folder + "/Daten.txt";
        QVERIFY(makeLink(dir.filePath("target.txt"), link, uidOf(linkOwner)));
        QCOMPARE(session::mayFollowLink(link.toStdString()), followed);
        QCOMPARE(session::linkNotToFollow(link.toStdString()),
                 followed ? std::string() : link.toStdString());
        // Through a link of the user's own elsewhere, the one refused is named.
        const QString hop = dir.filePath("hop");
        QVERIFY(QFile::link(link, hop));
        QCOMPARE(session::linkNotToFollow(hop.toStdString()),
                 followed ? std::string() : link.toStdString());
    }

    // The path helpers every room that follows links shares: a bare name,
    // the root, a relative and an absolute target.
    void paths_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("destination");
        QTest::newRow("a bare name") << "Daten.txt"
                                     << "x.txt"
                                     << "."
                                     << "Daten.txt"
                                     << "x.txt";
        QTest::newRow("in the root") << "/Daten.txt"
                                     << "x.txt"
                                     << "/"
                                     << "Daten.txt"
                                     << "/x.txt";
        QTest::newRow("in a folder") << "/tmp/a/Daten.txt"
                                     << "../x.txt"
                                     << "/tmp/a"
                                     << "Daten.txt"
                                     << "/tmp/a/../x.txt";
        QTest::newRow("relative folder") << "a/Daten.txt"
                                         << "b/x.txt"
                                         << "a"
                                         << "Daten.txt"
                                         << "a/b/x.txt";
        QTest::newRow("an absolute target") << "/tmp/Daten.txt"
                                            << "/srv/x.txt"
                                            << "/tmp"
                                            << "Daten.txt"
                                            << "/srv/x.txt";
        QTest::newRow("a name ending in a slash") << "a/b/"
                                                  << "x"
                                                  << "a/b"
                                                  << ""
                                                  << "a/b/x";
    }
    void paths() {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, destination);
        QCOMPARE(QString::fromStdString(session::folderOf(link.toStdString())), folder);
        QCOMPARE(QString::fromStdString(session::lastPart(link.toStdString())), name);
        QCOMPARE(QString::fromStdString(
                     session::linkDestination(link.toStdString(), target.toStdString())),
                 destination);
    }

    // What is no link, or is not there, is no link to refuse.
    void notALink_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("a file") << "file";
        QTest::newRow("nothing there") << "missing";
        QTest::newRow("a link to itself") << "loop";
    }
    void notALink() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QFile file(dir.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link("loop", dir.filePath("loop")));
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
        QVERIFY(session::mayFollowLink(dir.filePath(name).toStdString()));
        QCOMPARE(session::linkNotToFollow(dir.filePath(name).toStdString()), std::string());
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
