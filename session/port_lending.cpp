/*
 * Finds the private folders a socket may be in, derives the socket's name from the device key, and
 * runs a one-line question and answer over it. askToLend is the asking side and blocks on each
 * step; PortLender answers from its event loop and lets decide_ settle the matter. Both sides
 * build the path with runtimeFolders and lendingSocket, so they meet only if folder and key agree.
 */
#include "port_lending.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace session {

namespace {

constexpr char Request[] = "lend\n";
constexpr char LentReply[] = "lent\n";
constexpr char BusyReply[] = "busy\n";

// The user's own, and nobody else's to enter.
bool privateFolder(const QString& folder) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder is refused like any other
    // non-folder. Mode 0700 passes; 0750 leaves 0050 under the mask and fails.
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

QStringList runtimeFolders() {
    QStringList candidates;
    // An unset variable gives an empty string, which cleanPath leaves empty and privateFolder
    // refuses.
    candidates << qEnvironmentVariable("XDG_RUNTIME_DIR");
    const uid_t uid = ::geteuid();
    candidates << QStringLiteral("/run/user/%1").arg(uid);
    const passwd* user = ::getpwuid(uid);
    candidates << QDir::tempPath() + QStringLiteral("/runtime-") +
                      (user ? QFile::decodeName(user->pw_name) : QString::number(uid));
    QStringList folders;
    for (const QString& c : candidates) {
        const QString clean = QDir::cleanPath(c);
        if (privateFolder(clean) && !folders.contains(clean)) {
            folders << clean;
        }
    }
    return folders;
}

QString lendingSocket(const QString& folder, const QString& deviceKey) {
    // A key is a path, longer than a socket's name may be: its hash.
    const QByteArray hash =
        QCryptographicHash::hash(deviceKey.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/qx736-port-") + QString::fromLatin1(hash);
}

LendAnswer askToLend(const QString& deviceKey, int timeoutMs) {
    const QStringList folders = runtimeFolders();
    if (folders.isEmpty()) {
        return LendAnswer::NoFolder;
    }
    for (const QString& folder : folders) {
        QLocalSocket socket;
        socket.connectToServer(lendingSocket(folder, deviceKey));
        // No connection here says nothing about the next folder; once connected, this folder's
        // answer is final.
        if (!socket.waitForConnected(timeoutMs)) {
            continue;
        }
        socket.write(Request);
        if (!socket.waitForBytesWritten(timeoutMs)) {
            return LendAnswer::WindowBusy;
        }
        QByteArray reply;
        while (!reply.contains('\n') && socket.waitForReadyRead(timeoutMs)) {
            reply += socket.readAll();
        }
        reply += socket.readAll();
        // Only the exact reply counts: a timeout, a cut-off reply or a closed connection reads as
        // WindowBusy.
        return reply == LentReply ? LendAnswer::Lent : LendAnswer::WindowBusy;
    }
    return LendAnswer::NoWindow;
}

PortLender::PortLender(std::function<bool()> decide, QObject* parent)
    : QObject(parent), decide_(std::move(decide)), server_(new QLocalServer(this)) {
    // Only this user may connect, whatever the folder allows.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &PortLender::answer);
}

PortLender::~PortLender() {
    server_->close();
}

bool PortLender::listen(const QString& deviceKey, QString* why) {
    // An earlier listening ends first, or the probe below would reach this object's own server and
    // report another window.
    server_->close();
    // Qt makes the session's runtime folder where it is missing, and
    // checks its owner and mode.
    QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QStringList folders = runtimeFolders();
    if (folders.isEmpty()) {
        if (why) {
            *why = QStringLiteral("kein eigener Laufzeitordner (XDG_RUNTIME_DIR)");
        }
        return false;
    }
    const QString path = lendingSocket(folders.first(), deviceKey);
    // A socket that answers is another window's, for the same device; one
    // that does not was left by a window that ended without cleaning up.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) {
        probe.abort();
        if (why) {
            *why = QStringLiteral("ein anderes Fenster wartet schon auf Anfragen für das Gerät");
        }
        return false;
    }
    // Listening fails while a socket file is at the path. It is removed only after the probe,
    // which would otherwise come too late to spare a living window's socket.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        if (why) {
            *why = server_->errorString();
        }
        return false;
    }
    return true;
}

QString PortLender::socketPath() const {
    return server_->fullServerName();
}

void PortLender::answer() {
    // One signal may stand for several waiting connections.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                return;
            }
            const QByteArray request = socket->readLine();
            // decide_ runs only for the exact request, so no other line can close the port, and
            // the lent reply goes out only after it returned true.
            socket->write(request == Request && decide_() ? LentReply : BusyReply);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

}  // namespace session
