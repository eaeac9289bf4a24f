#include "port_lending.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

namespace session {

namespace {

constexpr char Request[] = "lend\n";
constexpr char LentReply[] = "lent\n";
constexpr char BusyReply[] = "busy\n";

}  // namespace

QString lendingSocket(const QString& folder, const QString& deviceKey) {
    // A key is a path, longer than a socket's name may be: its hash.
    const QByteArray hash =
        QCryptographicHash::hash(deviceKey.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/qx736-port-") + QString::fromLatin1(hash);
}

LendAnswer askToLend(const QString& deviceKey, int timeoutMs, bool (*stopped)()) {
    const QStringList folders = runtimeFolders();
    if (folders.isEmpty()) {
        return LendAnswer::NoFolder;
    }
    // One limit for the whole exchange: a window that answers a byte at a
    // time, each just within a wait, must not hold the command line for
    // longer. The waits are short slices, so that a stop signal ends them.
    const QDeadlineTimer deadline(timeoutMs);
    constexpr int SliceMs = 20;
    const auto waitFor = [&](const std::function<bool(int)>& step) {
        for (;;) {
            if (stopped && stopped()) {
                return LendAnswer::Stopped;
            }
            const qint64 left = deadline.remainingTime();
            if (step(static_cast<int>(std::min<qint64>(SliceMs, std::max<qint64>(left, 0))))) {
                return LendAnswer::Lent;
            }
            if (deadline.hasExpired()) {
                return LendAnswer::WindowBusy;
            }
        }
    };
    for (const QString& folder : folders) {
        QLocalSocket socket;
        socket.connectToServer(lendingSocket(folder, deviceKey));
        // A socket nobody listens on refuses at once; only a listener that
        // is slow to accept is waited for.
        const LendAnswer connected = waitFor([&](int ms) {
            return socket.waitForConnected(ms) || socket.state() == QLocalSocket::UnconnectedState;
        });
        if (connected == LendAnswer::Stopped) {
            return connected;
        }
        if (socket.state() != QLocalSocket::ConnectedState) {
            if (deadline.hasExpired()) {
                return LendAnswer::NoWindow;
            }
            continue;
        }
        socket.write(Request);
        if (const LendAnswer written = waitFor([&](int ms) {
                return socket.bytesToWrite() == 0 || socket.waitForBytesWritten(ms);
            });
            written != LendAnswer::Lent) {
            return written;
        }
        QByteArray reply;
        const LendAnswer answered = waitFor([&](int ms) {
            socket.waitForReadyRead(ms);
            reply += socket.readAll();
            return reply.contains('\n') || reply.size() > 64 ||
                   socket.state() != QLocalSocket::ConnectedState;
        });
        if (answered != LendAnswer::Lent) {
            return answered;
        }
        reply += socket.readAll();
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

ListenProblem PortLender::listen(const QString& deviceKey, QString* systemReason) {
    server_->close();
    deviceKey_.clear();
    // Qt makes the session's runtime folder where it is missing, and
    // checks its owner and mode.
    QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QStringList folders = runtimeFolders();
    if (folders.isEmpty()) {
        return ListenProblem::NoFolder;
    }
    const QString path = lendingSocket(folders.first(), deviceKey);
    // A socket that answers is another window's, for the same device; one
    // that does not was left by a window that ended without cleaning up.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) {
        probe.abort();
        return ListenProblem::OtherWindow;
    }
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        if (systemReason) {
            *systemReason = server_->errorString();
        }
        return ListenProblem::Socket;
    }
    deviceKey_ = deviceKey;
    return ListenProblem::None;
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
