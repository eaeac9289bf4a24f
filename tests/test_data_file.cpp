// Which names can take the data file, and what a replacement keeps, on a
// folder holding one of each kind of thing an operator could name.
//
// Root may write where others may not, so every row says what it gives for
// root and for another user. Run as root, the test builds its folder and
// then runs itself once more as nobody against the same folder.

#include "data_file_check.h"
#include "messages.h"
#include "socket_node.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using filecheck::Reason;
using Expected = std::optional<Reason>;
Q_DECLARE_METATYPE(Expected)

namespace {

// Where the folder is handed to the run as another user.
const char FixtureVariable[] = "QX_DATA_FILE_FIXTURE";

QString nameOf(const Expected& e) {
    if (!e) {
        return QStringLiteral("writable");
    }
    switch (*e) {
        case Reason::NoName:
            return QStringLiteral("NoName");
        case Reason::NameTooLong:
            return QStringLiteral("NameTooLong");
        case Reason::PathTooLong:
            return QStringLiteral("PathTooLong");
        case Reason::FolderMissing:
            return QStringLiteral("FolderMissing");
        case Reason::NotAFolder:
            return QStringLiteral("NotAFolder");
        case Reason::FolderNotWritable:
            return QStringLiteral("FolderNotWritable");
        case Reason::ReadOnlyFileSystem:
            return QStringLiteral("ReadOnlyFileSystem");
        case Reason::IsFolder:
            return QStringLiteral("IsFolder");
        case Reason::IsDevice:
            return QStringLiteral("IsDevice");
        case Reason::IsFifo:
            return QStringLiteral("IsFifo");
        case Reason::IsSocket:
            return QStringLiteral("IsSocket");
        case Reason::ReadOnlyFile:
            return QStringLiteral("ReadOnlyFile");
        case Reason::FileNotWritable:
            return QStringLiteral("FileNotWritable");
        case Reason::HeldOpen:
            return QStringLiteral("HeldOpen");
        case Reason::Unreachable:
            return QStringLiteral("Unreachable");
        case Reason::NoRoomForTemporary:
            return QStringLiteral("NoRoomForTemporary");
        case Reason::OthersInStickyFolder:
            return QStringLiteral("OthersInStickyFolder");
        case Reason::LinkOfAnother:
            return QStringLiteral("LinkOfAnother");
    }
    return QStringLiteral("?");
}

struct stat statOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        st.st_mode = 0;
    }
    return st;
}

bool makeFile(const QString& path, mode_t mode) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(" 1\t 42\r\n") != 8) {
        return false;
    }
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool link(const QString& target, const QString& path) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) ==
           0;
}

// Runs a system command; empty when it succeeded, else what it said.
QString failureOf(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return program + QStringLiteral(": no answer");
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        return {};
    }
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    return said.isEmpty() ? program + QStringLiteral(" failed") : said;
}

// A small tmpfs on a folder for one test, unmounted whatever the test's
// outcome. It is made writable, so that a test can put a file on it, and
// then mounted read-only.
class TmpfsMount {
  public:
    explicit TmpfsMount(QString folder) : folder_(std::move(folder)) {}
    ~TmpfsMount() {
        if (mounted_) {
            failureOf(QStringLiteral("umount"), {folder_});
        }
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    // Empty when mounted, else the system's refusal.
    QString mount() {
        const QString refused =
            failureOf(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "none", folder_});
        mounted_ = refused.isEmpty();
        return refused;
    }
    QString makeReadOnly() {
        return failureOf(QStringLiteral("mount"), {"-o", "remount,ro", folder_});
    }

  private:
    QString folder_;
    bool mounted_ = false;
};

}  // namespace

class TestDataFile : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QTemporaryDir> ownFolder_;
    QString folder_;
    bool asRoot_ = false;
    bool fixtureByRoot_ = false;

    QString path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

    // One of each kind of thing, made by whoever runs the test. As root,
    // the folder and its files belong to nobody, and "root's" ones to root,
    // so that the run as nobody meets its own files and another user's.
    void build() {
        const QString f = folder_;
        QVERIFY(makeFile(path("Daten.txt"), 0644));
        QVERIFY(makeFile(path("Daten" + QString(250, QLatin1Char('x'))), 0644));
        QVERIFY(makeFile(path("read-only.txt"), 0444));
        QVERIFY(QDir(f).mkdir("folder"));
        QCOMPARE(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0644), 0);
        QVERIFY(makeSocketNode(path("socket")));
        QVERIFY(link("Daten.txt", path("link to file")));
        QVERIFY(link("new.txt", path("dangling link")));
        QVERIFY(link(path("missing/new.txt"), path("link into missing folder")));
        QVERIFY(link("fifo", path("link to fifo")));
        QVERIFY(link("link to fifo", path("link to link to fifo")));
        QVERIFY(link("loop", path("loop")));
        if (!asRoot_) {
            return;
        }
        // /dev/null's numbers, here: a node under /dev is never touched.
        const struct stat null = statOf(QStringLiteral("/dev/null"));
        QVERIFY(S_ISCHR(null.st_mode));
        QCOMPARE(::mknod(QFile::encodeName(path("null")).constData(), S_IFCHR | 0666, null.st_rdev),
                 0);
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody != nullptr);
        for (const QString& name :
             QDir(f).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            QCOMPARE(
                ::lchown(QFile::encodeName(path(name)).constData(), nobody->pw_uid, nobody->pw_gid),
                0);
        }
        QCOMPARE(::chown(QFile::encodeName(f).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        QCOMPARE(::chmod(QFile::encodeName(f).constData(), 0755), 0);
        QVERIFY(makeFile(path("root's.txt"), 0644));
        QVERIFY(QDir(f).mkdir("root's folder"));
        // A folder every user may write to, sticky as /tmp, root's: a file
        // of root's there that all may write, and a link of each user.
        QVERIFY(QDir(f).mkdir("shared"));
        QCOMPARE(::chmod(QFile::encodeName(path("shared")).constData(), 01777), 0);
        QVERIFY(makeFile(path("shared/root's.txt"), 0666));
        QVERIFY(link("../Daten.txt", path("shared/nobody's link")));
        QCOMPARE(::lchown(QFile::encodeName(path("shared/nobody's link")).constData(),
                          nobody->pw_uid, nobody->pw_gid),
                 0);
        QVERIFY(link("../Daten.txt", path("shared/root's link")));
    }

  private slots:
    void initTestCase() {
        asRoot_ = ::geteuid() == 0;
        folder_ = qEnvironmentVariable(FixtureVariable);
        fixtureByRoot_ = asRoot_ || !folder_.isEmpty();
        if (folder_.isEmpty()) {
            ownFolder_ = std::make_unique<QTemporaryDir>();
            QVERIFY(ownFolder_->isValid());
            folder_ = ownFolder_->path();
            build();
        }
    }

    void checkWritable_data() {
        QTest::addColumn<QString>("name");  // in the folder; "" stays empty
        QTest::addColumn<Expected>("asRoot");
        QTest::addColumn<Expected>("asOther");
        QTest::addColumn<QString>("where");    // in the folder: what the refusal is about
        QTest::addColumn<int>("systemError");  // whose words come along; 0 for none
        QTest::addColumn<QString>("says");     // what the operator's message must say

        const Expected ok;
        const auto both = [](Reason r) { return std::make_pair(Expected(r), Expected(r)); };
        const auto row = [](const char* tag, const QString& name,
                            std::pair<Expected, Expected> results, const QString& where, int error,
                            const QString& says) {
            QTest::newRow(tag) << name << results.first << results.second << where << error << says;
        };
        row("regular file", "Daten.txt", {ok, ok}, "", 0, "");
        row("new name", "new.txt", {ok, ok}, "", 0, "");
        row("read-only file", "read-only.txt", both(Reason::ReadOnlyFile), "read-only.txt", 0,
            "schreibgeschützt");
        row("another user's file", "root's.txt", {ok, Reason::FileNotWritable}, "root's.txt",
            EACCES, "keine Schreibberechtigung");
        row("another user's folder", "root's folder/new.txt", {ok, Reason::FolderNotWritable},
            "root's folder", EACCES, "keine Schreibberechtigung im Ordner");
        row("folder", "folder", both(Reason::IsFolder), "folder", 0, "ein Ordner, keine Datei");
        row("name ending in a slash", "folder/", both(Reason::IsFolder), "folder/", 0,
            "ein Ordner, keine Datei");
        row("FIFO", "fifo", both(Reason::IsFifo), "fifo", 0, "eine FIFO");
        row("character device", "null", both(Reason::IsDevice), "null", 0,
            "ein Gerät, keine Datei");
        row("socket", "socket", both(Reason::IsSocket), "socket", 0, "ein Socket, keine Datei");
        row("link to a regular file", "link to file", {ok, ok}, "", 0, "");
        row("dangling link into an existing folder", "dangling link", {ok, ok}, "", 0, "");
        row("dangling link into a missing folder", "link into missing folder",
            both(Reason::FolderMissing), "missing", ENOENT, "fehlt");
        row("link to a FIFO", "link to fifo", both(Reason::IsFifo), "fifo", 0,
            "führt zu „" + path("fifo") + "“, eine FIFO");
        row("link to a link to a FIFO", "link to link to fifo", both(Reason::IsFifo), "fifo", 0,
            "führt zu „" + path("fifo") + "“, eine FIFO");
        row("link to itself", "loop", both(Reason::Unreachable), "loop", ELOOP, "nicht erreichbar");
        row("missing folder", "missing/Daten.txt", both(Reason::FolderMissing), "missing", ENOENT,
            "der Ordner „" + path("missing") + "“ fehlt");
        row("file as folder", "Daten.txt/new.txt", both(Reason::NotAFolder), "Daten.txt", ENOTDIR,
            "„" + path("Daten.txt") + "“ ist kein Ordner");
        const QString longPart = QString(300, QLatin1Char('x'));
        row("name part of 300 characters", longPart, both(Reason::NameTooLong), longPart,
            ENAMETOOLONG, "ein Teil des Namens ist zu lang");
        row("folder part of 300 characters", longPart + "/Daten.txt", both(Reason::NameTooLong),
            longPart + "/Daten.txt", ENAMETOOLONG, "ein Teil des Namens ist zu lang");
        const QString deep = QStringLiteral("folder/").repeated(600) + "Daten.txt";
        row("path longer than the system takes", deep, both(Reason::PathTooLong), deep,
            ENAMETOOLONG, "der Name ist zu lang");
        row("empty name", "", both(Reason::NoName), "", 0, "kein Dateiname");
        // The temporary name beside the file is 7 bytes longer: 248 leaves
        // room for it, 249 and more do not, new or existing.
        row("name of 248 bytes", QString(248, QLatin1Char('n')), {ok, ok}, "", 0, "");
        const QString name249 = QString(249, QLatin1Char('n'));
        row("name of 249 bytes", name249, both(Reason::NoRoomForTemporary), name249, 0,
            "der Name ist zu lang");
        row("existing file of 255 bytes", "Daten" + QString(250, QLatin1Char('x')),
            both(Reason::NoRoomForTemporary), "Daten" + QString(250, QLatin1Char('x')), 0,
            "um 7 Zeichen längeren Namen");
        // A sticky folder writable for all: another user's file there cannot
        // be replaced, even where it may be written; a link there is followed
        // only when it is the user's own or the folder owner's.
        row("shared folder: another user's file", "shared/root's.txt",
            {ok, Reason::OthersInStickyFolder}, "shared/root's.txt", 0,
            "gehört einem anderen Benutzer");
        row("shared folder: another user's link", "shared/nobody's link",
            {Reason::LinkOfAnother, ok}, "shared/nobody's link", 0,
            "Verweis eines anderen Benutzers");
        row("shared folder: the folder owner's link", "shared/root's link", {ok, ok}, "", 0, "");
    }
    void checkWritable() {
        QFETCH(QString, name);
        QFETCH(Expected, asRoot);
        QFETCH(Expected, asOther);
        QFETCH(QString, where);
        QFETCH(int, systemError);
        QFETCH(QString, says);
        if (!fixtureByRoot_ &&
            (name == "null" || name.startsWith("root's") || name.startsWith("shared/"))) {
            QSKIP("only root can make this row's file");
        }
        const QString fileName = name.isEmpty() ? QString() : path(name);
        const struct stat before = statOf(fileName);

        const std::optional<filecheck::Refusal> refusal = filecheck::checkWritable(fileName);

        QCOMPARE(nameOf(refusal ? Expected(refusal->reason) : Expected()),
                 nameOf(asRoot_ ? asRoot : asOther));
        if (refusal) {
            QCOMPARE(refusal->where, where.isEmpty() ? fileName : path(where));
            QCOMPARE(refusal->detail, systemError ? qt_error_string(systemError) : QString());
            // The message names the file, says why, and that the logger was
            // not asked; the system's words come along.
            const messages::Message m = messages::nameRefused(fileName, *refusal);
            QCOMPARE(m.text, QStringLiteral("Datei nicht geschrieben"));
            // A name is quoted first; no name is said in words, not as "".
            QVERIFY2(fileName.isEmpty() ? !m.detail.contains("„“")
                                        : m.detail.startsWith("„" + fileName + "“: "),
                     qPrintable(m.detail));
            QVERIFY2(m.detail.contains(says), qPrintable(m.detail));
            QVERIFY2(m.detail.contains(refusal->detail), qPrintable(m.detail));
            QVERIFY2(m.detail.contains("Der Logger wurde nicht gefragt"), qPrintable(m.detail));
        }
        // Only asked: what is at the name is as it was, and nothing was made.
        const struct stat after = statOf(fileName);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QVERIFY(!QFileInfo::exists(path("new.txt")));
        QVERIFY(!QFileInfo::exists(path("root's folder/new.txt")));
        QVERIFY(!QFileInfo::exists(path(QString(248, QLatin1Char('n')))));
    }

    // The same rows once more as an ordinary user, on the same folder.
    void asAnotherUser() {
        if (!asRoot_) {
            QSKIP("runs as another user only when started as root");
        }
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            QSKIP("setpriv is not installed");
        }
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(FixtureVariable), folder_);
        other.setProcessEnvironment(env);
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                              QCoreApplication::applicationFilePath(), "checkWritable"});
        QVERIFY(other.waitForFinished(60000));
        const QByteArray output = other.readAll();
        QVERIFY2(other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0,
                 output.constData());
        // It did run the rows, as nobody.
        QVERIFY2(output.contains("PASS   : TestDataFile::checkWritable(another user's file)"),
                 output.constData());
    }

    // A file system mounted read-only refuses a new file and an existing
    // one alike, root too, who would pass a check of permissions alone.
    void readOnlyFileSystem_data() {
        QTest::addColumn<QString>("name");   // "mount/..." on the mount, else beside it
        QTest::addColumn<QString>("where");  // what the refusal is about
        QTest::newRow("new name") << "mount/new.txt"
                                  << "mount";
        QTest::newRow("existing file") << "mount/Daten.txt"
                                       << "mount/Daten.txt";
        QTest::newRow("link into the mount") << "link"
                                             << "mount/Daten.txt";
    }
    void readOnlyFileSystem() {
        QFETCH(QString, name);
        QFETCH(QString, where);
        if (::geteuid() != 0) {
            QSKIP("only root can mount a file system");
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString mountPoint = dir.filePath("mount");
        QVERIFY(QDir(dir.path()).mkdir("mount"));
        TmpfsMount mount(mountPoint);
        const QString refused = mount.mount();
        if (!refused.isEmpty()) {
            QSKIP(qPrintable("this machine does not let the test mount a tmpfs: " + refused));
        }
        QVERIFY(makeFile(dir.filePath("mount/Daten.txt"), 0644));
        QVERIFY(link(dir.filePath("mount/Daten.txt"), dir.filePath("link")));
        const QString readOnly = mount.makeReadOnly();
        QVERIFY2(readOnly.isEmpty(), qPrintable(readOnly));

        const QString fileName = dir.filePath(name);
        const std::optional<filecheck::Refusal> refusal = filecheck::checkWritable(fileName);

        QVERIFY(refusal);
        QCOMPARE(nameOf(refusal->reason), nameOf(Reason::ReadOnlyFileSystem));
        QCOMPARE(refusal->where, dir.filePath(where));
        QCOMPARE(refusal->detail, qt_error_string(EROFS));
        const messages::Message m = messages::nameRefused(fileName, *refusal);
        QCOMPARE(m.text, QStringLiteral("Datei nicht geschrieben"));
        QVERIFY2(m.detail.startsWith("„" + fileName + "“: "), qPrintable(m.detail));
        QVERIFY2(m.detail.contains("„" + dir.filePath(where) +
                                   "“ liegt auf einem schreibgeschützten Dateisystem"),
                 qPrintable(m.detail));
        QVERIFY2(m.detail.contains(qt_error_string(EROFS)), qPrintable(m.detail));
        QVERIFY2(m.detail.contains("Der Logger wurde nicht gefragt"), qPrintable(m.detail));
    }

    // What the replacement keeps of the file it replaces.
    void keepOwnerAndMode_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");  // -1: no file at the name yet
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("expectedMode");
        QTest::newRow("0640 of another user") << "Daten.txt" << 0640 << true << 022 << 0640;
        QTest::newRow("0604 of its own, under umask 077")
            << "Daten.txt" << 0604 << false << 077 << 0604;
        QTest::newRow("new file under umask 027") << "Daten.txt" << -1 << false << 027 << 0640;
    }
    void keepOwnerAndMode() {
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(int, umask);
        QFETCH(int, expectedMode);
        if (otherOwner && !asRoot_) {
            QSKIP("only root can give a file to another user");
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString fileName = dir.filePath(name);
        const passwd* nobody = ::getpwnam("nobody");
        const group* nogroup = ::getgrnam("nogroup");
        if (mode >= 0) {
            QVERIFY(makeFile(fileName, mode_t(mode)));
            if (otherOwner) {
                QVERIFY(nobody && nogroup);
                QCOMPARE(::chown(QFile::encodeName(fileName).constData(), nobody->pw_uid,
                                 nogroup->gr_gid),
                         0);
            }
        }
        const struct stat old = statOf(fileName);

        const mode_t savedMask = ::umask(mode_t(umask));
        QSaveFile file(fileName);
        const bool opened = file.open(QIODevice::WriteOnly);
        if (opened) {
            filecheck::keepOwnerAndMode(file.handle(), fileName);
            file.write(" 1\r\n");
        }
        const bool committed = opened && file.commit();
        ::umask(savedMask);
        QVERIFY(committed);

        const struct stat made = statOf(fileName);
        QVERIFY(S_ISREG(made.st_mode));
        QCOMPARE(made.st_size, off_t(4));
        QCOMPARE(int(made.st_mode & 07777), expectedMode);
        if (mode >= 0) {
            QCOMPARE(made.st_uid, old.st_uid);
            QCOMPARE(made.st_gid, old.st_gid);
        } else {
            QCOMPARE(made.st_uid, ::geteuid());
        }
    }
};

QTEST_GUILESS_MAIN(TestDataFile)
#include "test_data_file.moc"
