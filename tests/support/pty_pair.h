#pragma once

// A real pseudo-terminal: the test holds the master side and plays the
// device; the code under test opens the slave path like any serial port.

#include <QByteArray>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

class PtyPair {
  public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            fail("no pseudo-terminal master");
            return;
        }
        const char* name = ptsname(master_);
        if (!name) {
            fail("the pseudo-terminal has no name");
            return;
        }
        slavePath_ = QString::fromLocal8Bit(name);
        // Hold the slave open ourselves in raw mode: nothing echoes before the
        // code under test configures it, and the master does not report a
        // hang-up in between.
        slave_ = ::open(name, O_RDWR | O_NOCTTY);
        if (slave_ >= 0) {
            termios t{};
            tcgetattr(slave_, &t);
            cfmakeraw(&t);
            tcsetattr(slave_, TCSANOW, &t);
        } else {
            fail("cannot open the pseudo-terminal's slave side");
        }
    }
    ~PtyPair() { hangUp(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0 && !slavePath_.isEmpty(); }
    // Why not ok(): what failed and the system's reason.
    QString failure() const { return failure_; }
    QString slavePath() const { return slavePath_; }

    bool write(const QByteArray& bytes) {
        return ::write(master_, bytes.constData(), static_cast<size_t>(bytes.size())) ==
               bytes.size();
    }

    // Reads what arrives until `count` bytes are in or `timeoutMs` passed.
    QByteArray read(int count, int timeoutMs = 2000) {
        QByteArray got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) {
                break;
            }
            char buf[256];
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0) {
                break;
            }
            got.append(buf, static_cast<int>(r));
        }
        return got;
    }

    // The device goes away, as when an adapter is pulled out.
    void hangUp() {
        if (slave_ >= 0) {
            ::close(slave_);
            slave_ = -1;
        }
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

  private:
    void fail(const char* what) {
        failure_ = QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                QString::fromLocal8Bit(std::strerror(errno)));
    }

    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    QString failure_;
};

// Why this machine gives no pseudo-terminal, or empty if it gives one.
inline QString ptyUnavailable() {
    const PtyPair probe;
    return probe.ok() ? QString() : probe.failure();
}

// In a test function: skip it, with the reason, where `pty` could not be had
// (a container without /dev/pts, say), rather than fail as if the code under
// test were wrong.
#define QX_REQUIRE_PTY(pty)                                                                   \
    do {                                                                                      \
        if (!(pty).ok()) {                                                                    \
            QSKIP(qPrintable(QStringLiteral("needs a pseudo-terminal; ") + (pty).failure())); \
        }                                                                                     \
    } while (false)

// The same for a test whose pseudo-terminal another program opens.
#define QX_SKIP_WITHOUT_PTY()                                                        \
    do {                                                                             \
        const QString reason = ptyUnavailable();                                     \
        if (!reason.isEmpty()) {                                                     \
            QSKIP(qPrintable(QStringLiteral("needs a pseudo-terminal; ") + reason)); \
        }                                                                            \
    } while (false)
