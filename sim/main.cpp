// qx736-sim: the simulated logger served on a pseudo-terminal, so that the
// console can be run and tested without the hardware. Here: the poll loop
// that joins the pty, the wire and the logger, the link and the dump file.

#include "dump_file.h"
#include "logger.h"
#include "pty.h"
#include "sim_options.h"
#include "standard_descriptors.h"
#include "wire.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

using Options = qxsim::Options;
using Clock = qxsim::Wire::Clock;
using Instant = qxsim::Wire::Instant;

// After a hangup seen on the master, look again only this often.
constexpr std::chrono::milliseconds kHangupRetry{100};
// --hangup-after: how often to look whether the console has read the last
// answers.
constexpr std::chrono::milliseconds kHangupDrainPoll{2};
// A byte written to the master waits in the tty's buffer, handed on to the
// slave's input by the kernel's worker, and the slave's input count does not
// see it meanwhile: a count of 0 right after a write can mean "not arrived
// yet" as well as "read". So the console counts as having read everything
// only once the count has stayed 0 this long; a loaded machine takes
// milliseconds for the handover, not tens of them.
constexpr std::chrono::milliseconds kHangupDrainSettle{30};
// A timed wait ends some tens of microseconds late, even with the timer slack
// at its least; so it ends this much early, and the loop polls without
// waiting for the rest. Each late wake would lengthen the imitated line.
constexpr std::chrono::microseconds kWakeEarly{60};

int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int) {
    const int saved = errno;
    const char c = 1;
    const ssize_t ignored = write(signalPipe[1], &c, 1);
    (void)ignored;
    errno = saved;
}

void failure(const char* what, const std::string& detail) {
    std::fprintf(stderr, "qx736-sim: %s%s: %s\n", what, detail.c_str(), std::strerror(errno));
}

void report(const qxsim::Pty::Failure& failed) {
    errno = failed.error;
    failure(failed.what, failed.path);
}

bool installSignalHandlers() {
    if (pipe(signalPipe) != 0) {
        return false;
    }
    for (int fd : signalPipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    signal(SIGPIPE, SIG_IGN);
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

class Simulator {
  public:
    explicit Simulator(const Options& options)
        : options_(options),
          logger_(options.seed, options.fast),
          wire_(options.wireTiming, {options.silentAfter, options.hangupAfter, options.strayByteAt,
                                     options.doubleAnswerAt, options.trailingBytes,
                                     std::chrono::milliseconds(options.answerDelayMs)}),
          cable_(options.linkPath, replugDelay(options)) {}

    // Returns an exit status if the device cannot be set up.
    std::optional<int> open() {
        if (const auto failed = cable_.plugIn()) {
            report(*failed);
            return 1;
        }
        if (!options_.dumpPath.empty() && !writeDump()) {
            return 1;
        }
        announceDevice();

        if (options_.hangupAfter && *options_.hangupAfter == 0) {
            closeDevice();
        }
        return std::nullopt;
    }

    // Returns when a signal asks to stop (true) or on a fatal error.
    bool run() {
        for (;;) {
            if (!replugIfDue()) {
                return false;
            }
            const Instant now = Clock::now();
            // A hangup discards what the console has not read yet, and it is
            // meant to get all --hangup-after answers first.
            if (const auto hangupBy = wire_.hangupBy()) {
                if (pty().unreadByConsole() != 0) {
                    drainedSince_.reset();
                } else if (!drainedSince_) {
                    drainedSince_ = now;
                }
                if (now >= *hangupBy ||
                    (drainedSince_ && now - *drainedSince_ >= kHangupDrainSettle)) {
                    closeDevice();
                }
            }
            if (!wire_.hangupBy()) {
                deliverDue();
                writeDue(now);
            }

            pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {pty().master(), 0, 0}};
            std::optional<Instant> wake;
            const auto wakeBy = [&wake](Instant t) { wake = wake ? std::min(*wake, t) : t; };
            if (const auto replug = cable_.replugDue()) {
                wakeBy(*replug);
            }
            if (const auto closingBy = wire_.hangupBy()) {
                // The tty has no wakeup for "input drained": look again soon.
                wakeBy(std::min(*closingBy, Instant(now + kHangupDrainPoll)));
            } else if (pty().isOpen() && hangupSeen_ && now < hangupRetryAt_) {
                // Polling a hung-up master returns at once: wait instead.
                wakeBy(hangupRetryAt_);
            } else if (pty().isOpen()) {
                hangupSeen_ = false;
                fds[1].events |= POLLIN;
                if (writeBlocked_) {
                    fds[1].events |= POLLOUT;
                } else if (const auto answerDue = wire_.nextAnswerDue()) {
                    wakeBy(*answerDue);
                }
            }

            timespec timeout{};
            if (wake) {
                const auto left =
                    std::chrono::ceil<std::chrono::nanoseconds>(*wake - now - kWakeEarly);
                const auto ns = std::max<std::int64_t>(0, left.count());
                timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
                timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            }
            const int ready = ppoll(fds, fds[1].events ? 2 : 1, wake ? &timeout : nullptr, nullptr);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                failure("poll failed", "");
                return false;
            }
            if (fds[0].revents & POLLIN) {
                return true;
            }
            if (fds[1].revents & POLLOUT) {
                writeBlocked_ = false;
            }
            if (fds[1].revents & POLLIN) {
                readInbound();
            } else if (fds[1].revents & (POLLHUP | POLLERR)) {
                noteHangup();
            }
        }
    }

    void finish() {
        logger_.advance(Clock::now());
        if (!options_.dumpPath.empty()) {
            writeDump();
        }
    }

  private:
    void readInbound() {
        std::uint8_t buffer[512];
        for (;;) {
            const ssize_t n = read(pty().master(), buffer, sizeof buffer);
            if (n > 0) {
                wire_.fromConsole(buffer, static_cast<std::size_t>(n), Clock::now());
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            noteHangup();  // EIO or end of file: no slave side to talk to
            return;
        }
    }

    void noteHangup() {
        hangupSeen_ = true;
        hangupRetryAt_ = Clock::now() + kHangupRetry;
    }

    void deliverDue() {
        if (!pty().isOpen()) {
            return;
        }
        while (const auto in = wire_.toLogger()) {
            const auto reply =
                logger_.receive(in->byte, std::chrono::time_point_cast<Clock::duration>(in->due));
            if (reply.event != qxsim::Logger::Event::None && !options_.dumpPath.empty()) {
                writeDump();
            }
            if (reply.answer) {
                wire_.answer(*reply.answer, in->due,
                             reply.event == qxsim::Logger::Event::ReadoutFinished);
            }
        }
    }

    void writeDue(Instant now) {
        while (pty().isOpen() && !writeBlocked_) {
            std::uint8_t buffer[512];
            const std::size_t count = wire_.due(now, buffer, sizeof buffer);
            if (count == 0) {
                return;
            }
            const ssize_t n = write(pty().master(), buffer, count);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    writeBlocked_ = true;
                } else {
                    noteHangup();
                }
                return;
            }
            wire_.delivered(static_cast<std::size_t>(n), Clock::now());
            if (wire_.hangupBy()) {
                return;
            }
        }
    }

    // The adapter pulled out: the console sees a hangup, and whatever was on
    // the line is lost. The recording stays on the logger.
    void closeDevice() {
        cable_.pullOut();
        wire_.clear();
        drainedSince_.reset();
    }

    // The adapter plugged back in, when --replug-after says; false if that
    // failed.
    bool replugIfDue() {
        std::optional<qxsim::Pty::Failure> failed;
        if (!cable_.replugIfDue(Clock::now(), failed)) {
            return true;
        }
        if (failed) {
            report(*failed);
            return false;
        }
        writeBlocked_ = false;
        hangupSeen_ = false;
        announceDevice();
        return true;
    }

    // The device's path, on a line of its own: at start-up, and again after
    // every replug.
    void announceDevice() {
        std::printf("%s\n", pty().slavePath().c_str());
        std::fflush(stdout);
    }

    qxsim::Pty& pty() { return cable_.pty(); }

    static std::optional<std::chrono::milliseconds> replugDelay(const Options& options) {
        if (!options.replugAfter) {
            return std::nullopt;
        }
        return std::chrono::milliseconds(*options.replugAfter);
    }

    bool writeDump() {
        if (const auto failed = qxsim::replaceWhole(options_.dumpPath, logger_.dumpText())) {
            std::fprintf(stderr, "qx736-sim: kann die Dump-Datei %s nicht schreiben: %s\n",
                         options_.dumpPath.c_str(), failed->c_str());
            return false;
        }
        return true;
    }

    const Options options_;
    qxsim::Logger logger_;
    qxsim::Wire wire_;
    qxsim::Cable cable_;

    bool writeBlocked_ = false;
    bool hangupSeen_ = false;
    Instant hangupRetryAt_{};
    // --hangup-after: since when the console has had nothing left to read.
    std::optional<Instant> drainedSince_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!session::fillStandardDescriptors()) {
        return 1;
    }
    const qxsim::ParseOutcome parsed = qxsim::parseOptions(argc, argv);
    const int unwritten =
        session::writeStandardOutput(parsed.standardOutput.data(), parsed.standardOutput.size());
    std::fputs(parsed.standardError.c_str(), stderr);
    if (unwritten != 0) {
        // Worded as the programs on Qt word it.
        std::fprintf(stderr, "qx736-sim: Schreibfehler: %s\n", std::strerror(unwritten));
        return 1;
    }
    if (parsed.exitStatus) {
        return *parsed.exitStatus;
    }
    const Options& options = parsed.options;
    // The link leads to the device: a dump written through it would go onto
    // the line, and the link would be replaced by a file.
    if (!options.dumpPath.empty() && !options.linkPath.empty() &&
        qxsim::dumpGoesThrough(options.dumpPath, options.linkPath)) {
        std::fprintf(stderr,
                     "qx736-sim: die Dump-Datei %s ist der Link %s\nHilfe: qx736-sim --help\n",
                     options.dumpPath.c_str(), options.linkPath.c_str());
        return 2;
    }
    if (!installSignalHandlers()) {
        std::fprintf(stderr, "qx736-sim: kann die Signalbehandlung nicht einrichten: %s\n",
                     std::strerror(errno));
        return 1;
    }

    // The kernel may otherwise wake a timed wait up to 50 us late, twice per
    // request and answer: 5 % on top of the 9600-baud line being imitated.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    Simulator simulator(options);
    if (const auto status = simulator.open()) {
        return *status;
    }
    const bool stopped = simulator.run();
    simulator.finish();
    return stopped ? 0 : 1;
}
