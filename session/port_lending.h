#pragma once

// The window lends its port: a command line program that finds the device
// held by an idle window of the same user asks it, over a local socket, to
// let go. Only the same user can ask: the socket lives in the user's
// runtime folder, which no other account may enter, and a folder that is
// not the user's own with mode 0700 is not used.

#include "lending_facts.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;

namespace session {

// The runtime folders the user's socket may be in, best first: the
// session's XDG_RUNTIME_DIR, then /run/user/UID, then the one Qt falls back
// to in the temporary folder, each only where it is the user's own and
// closed to others. Empty where there is none.
QStringList runtimeFolders();

// The socket's path for a device key in one runtime folder.
QString lendingSocket(const QString& folder, const QString& deviceKey);

// Asks the window that holds the device to let go, waiting up to timeoutMs
// in all for its answer, however slowly it comes, and no longer once
// stopped() says so (a stop signal). Needs no event loop.
LendAnswer askToLend(const QString& deviceKey, int timeoutMs = 3000, bool (*stopped)() = nullptr);

// The window's side: listens for requests for one device. decide() is asked
// on the window's thread; true when the line was closed and is lent.
class PortLender : public QObject {
    Q_OBJECT

  public:
    explicit PortLender(std::function<bool()> decide, QObject* parent = nullptr);
    ~PortLender() override;

    // Listens for the device; why not when there is no runtime folder,
    // another window already listens for it, or the socket could not be
    // made (the system's reason in systemReason).
    ListenProblem listen(const QString& deviceKey, QString* systemReason = nullptr);
    // The key listened for; empty while none.
    QString deviceKey() const { return deviceKey_; }
    QString socketPath() const;

  private:
    void answer();

    std::function<bool()> decide_;
    QLocalServer* server_;
    QString deviceKey_;
};

}  // namespace session
