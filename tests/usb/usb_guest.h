#pragma once

// A small Linux guest under QEMU with a USB-serial adapter in it: Debian's
// own kernel, its FTDI driver bound to QEMU's emulated FT232 on QEMU's xHCI
// controller, the adapter's far end on a pseudo-terminal of the host. The
// guest sees the host's root read-only (so it runs the build's programs with
// the host's Qt) and a folder of the test's own, writable, at the same path
// as on the host, with tmpfs on /run, /tmp and HOME. QEMU's monitor pulls the
// adapter out and plugs it back in. On request the guest also has a second
// 16550 UART, ttyS1 under the kernel's own 8250 driver, whose far end is a
// socket of the host speaking telnet: a telnet BREAK sent there (IAC BRK)
// arrives as a break on the guest's line, which a pseudo-terminal cannot
// show.
//
// The guest runs one command and stops. The command talks to the host on the
// serial console, in lines that start with "@@qx":
//   @@qx fact KEY VALUE   an observation, for the test to judge
//   @@qx unplug           asks the host to pull the adapter out
//   @@qx replug           asks the host to plug it back in
// and the guest's init adds "@@qx exit STATUS" when the command has ended.
//
// The guest and everything it made is gone when the object is: QEMU is
// killed if still running, the folders are removed.

#include <QLocalSocket>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class UsbGuest : public QObject {
    Q_OBJECT

  public:
    UsbGuest();
    ~UsbGuest() override;
    UsbGuest(const UsbGuest&) = delete;
    UsbGuest& operator=(const UsbGuest&) = delete;

    // Why no guest can be booted on this machine (QEMU, the kernel the
    // set-up fetches, or a static busybox missing); empty when one can.
    static QString unavailable();

    // The folder the host and the guest share, writable, the same path in both.
    QString folder() const { return share_.path(); }

    // Gives the next start() the second UART, ttyS1. Its far end is the
    // Unix socket at the path returned, listening once QEMU runs; QEMU
    // speaks telnet there, and takes a client's bytes as what the line
    // receives.
    QString addUart();

    // Boots the guest with the adapter's far end on the terminal device
    // `adapterEnd` and runs `command` there, with `environment`
    // ("NAME=value") added to a plain one. False when QEMU did not start or
    // the guest never came up (see transcript()).
    bool start(const QString& adapterEnd, const QStringList& command,
               const QStringList& environment = {});

    // The adapter pulled out and plugged back in, through QEMU's monitor.
    bool unplug();
    bool replug();

    // Serves the guest (its requests, its facts) until it has stopped or
    // `until` holds, at most `timeoutMs`. True when it stopped or `until` held.
    bool serve(int timeoutMs, const std::function<bool()>& until = {});

    bool finished() const { return qemu_.state() == QProcess::NotRunning; }
    // The command's exit status, -1 when the guest did not say.
    int exitStatus() const { return exitStatus_; }

    QString fact(const QString& key) const { return facts_.value(key); }
    bool hasFact(const QString& key) const { return facts_.contains(key); }
    QStringList factsNamed(const QString& key) const { return facts_.values(key); }

    // "kvm" or "tcg".
    QString accelerator() const { return accelerator_; }
    // What the guest's console, QEMU and the guest's kernel said: for a
    // failing check to show.
    QByteArray transcript() const;

  private:
    bool launch(const QString& accelerator, const QString& adapterEnd);
    bool connectMonitor();
    bool monitor(const QByteArray& command);
    void onOutput();
    void onLine(const QString& line);
    bool buildInitramfs(const QString& path) const;
    void halt();

    QTemporaryDir share_;
    QTemporaryDir own_;  // what the guest does not see: initramfs, monitor socket
    QProcess qemu_;
    QLocalSocket qmp_;
    QString accelerator_;
    bool uart_ = false;
    QByteArray pending_;
    QStringList console_;
    QMultiMap<QString, QString> facts_;
    bool initSeen_ = false;
    QByteArray qemuErrors_;
    int exitStatus_ = -1;
};
