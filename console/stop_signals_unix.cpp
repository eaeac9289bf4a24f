#include "console_stop_signals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> Stopping = {SIGINT, SIGTERM, SIGHUP};

// A handler may do next to nothing; it writes a byte that the event loop
// reads. The pipe is made once and kept for the life of the process.
int wakePipe[2] = {-1, -1};
std::array<struct sigaction, Stopping.size()> previous{};

void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}

bool makePipe() {
    if (wakePipe[0] >= 0) {
        return true;
    }
    if (::pipe(wakePipe) != 0) {
        return false;
    }
    for (int fd : wakePipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

}  // namespace

StopSignals::StopSignals(QWidget* window) : QObject(window) {
    if (!makePipe()) {
        return;
    }
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, window, [window] {
        char buffer[16];
        while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
        }
        // A message box waits for its OK in an event loop of its own, and the
        // window could not close behind it; the signal answers it, as the
        // operator would.
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call that blocks (a write, an open) ends at the
    // signal rather than hold the window's close back for as long as it
    // blocks; what the event loop and the line wait on is bounded anyway.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < Stopping.size(); ++i) {
        sigaction(Stopping[i], &action, &previous[i]);
    }
    catching_ = true;
}

StopSignals::~StopSignals() {
    if (!catching_) {
        return;
    }
    for (std::size_t i = 0; i < Stopping.size(); ++i) {
        sigaction(Stopping[i], &previous[i], nullptr);
    }
}
