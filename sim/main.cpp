// qx736-sim: the simulated logger served on a pseudo-terminal, so that the
// console can be run and tested without the hardware.

#include "logger.h"

#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

namespace {

const char kUsage[] =
    R"(Usage: qx736-sim [OPTION]...
Simulated QX736 four-channel data logger on a pseudo-terminal.

Prints the slave device path on the first line of standard output, then
serves the logger on it until SIGINT or SIGTERM.

Options:
  --seed N            seed of the synthetic signals (default 736)
  --fast              a recording takes all its measurements at once instead
                      of one per sampling period
  --no-wire-timing    answer at once instead of pacing every byte like a
                      9600-baud 8N1 line (about 1.04 ms per byte each way)
  --dump FILE         write the measurements taken to FILE (format below)
  --link PATH         also make PATH a symbolic link to the device, removed
                      on exit; an existing symbolic link at PATH is replaced,
                      any other file is left alone and the program fails
  --silent-after N    answer nothing after the first N answer bytes, but keep
                      reading (a hung logger)
  --hangup-after N    once the console has read N answer bytes (or after 1 s)
                      close the device (an adapter pulled out), then wait for
                      the signal to exit; 0 closes it at once
  --help              show this text and exit

Dump file: plain text, one line per measurement taken: the measurement number
(from 1), then its samples (selected channels in order K1..K4), separated by
single spaces, e.g. "1 17 200". It is replaced as a whole at start-up, when a
configuration is stored, when a recording starts or is stopped, after the
last byte of every read-out, and at exit; a reader never sees half a file.

Exit status: 0 after SIGINT or SIGTERM, 1 if the device, the link or the
dump file cannot be set up, 2 on bad usage.
)";

using Clock = std::chrono::steady_clock;
// Start bit, eight data bits and a stop bit at 9600 baud: exactly 1/960 s.
using ByteTime = std::chrono::duration<std::int64_t, std::ratio<1, 960>>;
// Fine enough to hold both clock ticks and byte times without rounding, so
// deadlines chained over a long read-out do not drift.
using Instant = std::chrono::time_point<Clock, std::common_type_t<Clock::duration, ByteTime>>;

// After a hangup seen on the master, look again only this often.
constexpr std::chrono::milliseconds kHangupRetry{100};
// --hangup-after: how long the last answers may wait for the console to read
// them before the line goes down anyway, and how often to check.
constexpr std::chrono::milliseconds kHangupDrainLimit{1000};
constexpr std::chrono::milliseconds kHangupDrainPoll{2};
// A timed wait ends some tens of microseconds late, even with the timer slack
// at its least; so it ends this much early, and the loop polls without
// waiting for the rest. Each late wake would lengthen the imitated line.
constexpr std::chrono::microseconds kWakeEarly{60};

struct Options {
    std::uint32_t seed = qxsim::Logger::kDefaultSeed;
    bool fast = false;
    bool wireTiming = true;
    std::string dumpPath;
    std::string linkPath;
    std::optional<unsigned long> silentAfter;
    std::optional<unsigned long> hangupAfter;
};

int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int) {
    const int saved = errno;
    const char c = 1;
    const ssize_t ignored = write(signalPipe[1], &c, 1);
    (void)ignored;
    errno = saved;
}

bool parseNumber(const char* text, unsigned long max, unsigned long& out) {
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > max) {
        return false;
    }
    out = value;
    return true;
}

int usageError(const char* message, const char* argument) {
    std::fprintf(stderr, "qx736-sim: %s%s\nTry 'qx736-sim --help'.\n", message, argument);
    return 2;
}

// Returns an exit status to leave with, or nothing to go on.
std::optional<int> parseOptions(int argc, char** argv, Options& options) {
    enum { kSeed = 256, kFast, kNoWireTiming, kDump, kLink, kSilentAfter, kHangupAfter, kHelp };
    static const option longOptions[] = {
        {"seed", required_argument, nullptr, kSeed},
        {"fast", no_argument, nullptr, kFast},
        {"no-wire-timing", no_argument, nullptr, kNoWireTiming},
        {"dump", required_argument, nullptr, kDump},
        {"link", required_argument, nullptr, kLink},
        {"silent-after", required_argument, nullptr, kSilentAfter},
        {"hangup-after", required_argument, nullptr, kHangupAfter},
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };

    int opt = 0;
    unsigned long number = 0;
    while ((opt = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        switch (opt) {
            case kSeed:
                if (!parseNumber(optarg, UINT32_MAX, number)) {
                    return usageError("invalid seed: ", optarg);
                }
                options.seed = static_cast<std::uint32_t>(number);
                break;
            case kFast:
                options.fast = true;
                break;
            case kNoWireTiming:
                options.wireTiming = false;
                break;
            case kDump:
                options.dumpPath = optarg;
                break;
            case kLink:
                options.linkPath = optarg;
                break;
            case kSilentAfter:
            case kHangupAfter:
                if (!parseNumber(optarg, ULONG_MAX, number)) {
                    return usageError("invalid byte count: ", optarg);
                }
                (opt == kSilentAfter ? options.silentAfter : options.hangupAfter) = number;
                break;
            case kHelp:
                std::fputs(kUsage, stdout);
                return 0;
            default:  // getopt_long has already said what was wrong
                std::fputs("Try 'qx736-sim --help'.\n", stderr);
                return 2;
        }
    }
    if (optind < argc) {
        return usageError("unexpected argument: ", argv[optind]);
    }
    return std::nullopt;
}

void failure(const char* what, const std::string& detail) {
    std::fprintf(stderr, "qx736-sim: %s%s: %s\n", what, detail.c_str(), std::strerror(errno));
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
          byteTime_(options.wireTiming ? ByteTime{1} : ByteTime{0}) {}

    ~Simulator() {
        closeDevice();
        removeLink();
    }

    // Returns an exit status if the device cannot be set up.
    std::optional<int> open() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            failure("cannot open a pseudo-terminal", "");
            return 1;
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        const char* name = ptsname(master_);
        if (name == nullptr) {
            failure("cannot name the pseudo-terminal", "");
            return 1;
        }
        slavePath_ = name;

        // Held open for the whole run: with no slave open at all, Linux keeps
        // the master in hangup (poll reports POLLHUP, read fails with EIO).
        // Raw mode before the console opens it, or the line discipline would
        // echo the console's bytes back as if they were answers.
        slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
            failure("cannot open ", slavePath_);
            return 1;
        }
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tio.c_cflag |= CLOCAL | CREAD;
        if (tcsetattr(slave_, TCSANOW, &tio) != 0) {
            failure("cannot set raw mode on ", slavePath_);
            return 1;
        }

        if (!options_.linkPath.empty() && !makeLink()) {
            return 1;
        }
        if (!options_.dumpPath.empty() && !writeDump()) {
            return 1;
        }
        std::printf("%s\n", slavePath_.c_str());
        std::fflush(stdout);

        if (options_.hangupAfter && *options_.hangupAfter == 0) {
            closeDevice();
        }
        return std::nullopt;
    }

    // Returns when a signal asks to stop (true) or on a fatal error.
    bool run() {
        for (;;) {
            const Instant now = Clock::now();
            if (hangupBy_ && (now >= *hangupBy_ || unreadByConsole() == 0)) {
                hangupBy_.reset();
                closeDevice();
            }
            if (!hangupBy_) {
                deliverDue();
                writeDue(now);
            }

            pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {master_, 0, 0}};
            std::optional<Instant> wake;
            const auto wakeBy = [&wake](Instant t) { wake = wake ? std::min(*wake, t) : t; };
            if (hangupBy_) {
                // The tty has no wakeup for "input drained": look again soon.
                wakeBy(std::min(*hangupBy_, Instant(now + kHangupDrainPoll)));
            } else if (master_ >= 0 && hangupSeen_ && now < hangupRetryAt_) {
                // Polling a hung-up master returns at once: wait instead.
                wakeBy(hangupRetryAt_);
            } else if (master_ >= 0) {
                hangupSeen_ = false;
                fds[1].events |= POLLIN;
                if (writeBlocked_) {
                    fds[1].events |= POLLOUT;
                } else if (!outbound_.empty()) {
                    wakeBy(outbound_.front().due);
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
    struct Timed {
        Instant due;
        std::uint8_t byte;
    };

    void readInbound() {
        std::uint8_t buffer[512];
        for (;;) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                // Bytes the console wrote together still cross the wire one
                // after another.
                const Instant now = Clock::now();
                for (ssize_t i = 0; i < n; ++i) {
                    inboundFree_ = std::max(now, inboundFree_) + byteTime_;
                    inbound_.push_back({inboundFree_, buffer[i]});
                }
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

    // A byte is handed to the logger as soon as it is read, stamped with the
    // time it will have crossed the wire; only its answer waits. One timed
    // wait per request and answer, not two, keeps the pacing close to the
    // line's own.
    void deliverDue() {
        while (master_ >= 0 && !inbound_.empty()) {
            const Timed in = inbound_.front();
            inbound_.pop_front();
            const auto reply =
                logger_.receive(in.byte, std::chrono::time_point_cast<Clock::duration>(in.due));
            if (reply.event != qxsim::Logger::Event::None && !options_.dumpPath.empty()) {
                writeDump();
            }
            if (!reply.answer) {
                continue;
            }
            ++answersProduced_;
            if (options_.silentAfter && answersProduced_ > *options_.silentAfter) {
                continue;
            }
            outboundFree_ = std::max(in.due, outboundFree_) + byteTime_;
            outbound_.push_back({outboundFree_, *reply.answer});
        }
    }

    void writeDue(Instant now) {
        while (master_ >= 0 && !writeBlocked_ && !outbound_.empty() &&
               outbound_.front().due <= now) {
            std::uint8_t buffer[512];
            std::size_t count = 0;
            std::size_t limit = sizeof buffer;
            if (options_.hangupAfter) {
                limit = std::min<unsigned long>(limit, *options_.hangupAfter - answersSent_);
            }
            while (count < limit && count < outbound_.size() && outbound_[count].due <= now) {
                buffer[count] = outbound_[count].byte;
                ++count;
            }
            const ssize_t n = write(master_, buffer, count);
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
            outbound_.erase(outbound_.begin(), outbound_.begin() + n);
            answersSent_ += static_cast<unsigned long>(n);
            if (options_.hangupAfter && answersSent_ >= *options_.hangupAfter) {
                hangupBy_ = Clock::now() + kHangupDrainLimit;
                return;
            }
        }
    }

    // Bytes written to the master that the console has not read yet. A
    // hangup discards them, and the console is meant to get all N answers.
    int unreadByConsole() const {
        int count = 0;
        return ioctl(slave_, FIONREAD, &count) == 0 ? count : 0;
    }

    void closeDevice() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
        if (slave_ >= 0) {
            close(slave_);
            slave_ = -1;
        }
        inbound_.clear();
        outbound_.clear();
    }

    bool makeLink() {
        const std::string& path = options_.linkPath;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "qx736-sim: %s exists and is not a symbolic link\n",
                             path.c_str());
                return false;
            }
            if (unlink(path.c_str()) != 0) {
                failure("cannot replace ", path);
                return false;
            }
        } else if (errno != ENOENT) {
            failure("cannot check ", path);
            return false;
        }
        if (symlink(slavePath_.c_str(), path.c_str()) != 0) {
            failure("cannot create link ", path);
            return false;
        }
        linkMade_ = true;
        return true;
    }

    // Only a link that still points to this device is ours to remove.
    void removeLink() {
        if (!linkMade_) {
            return;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(options_.linkPath.c_str(), target, sizeof target);
        if (n >= 0 && slavePath_.compare(0, std::string::npos, target, n) == 0) {
            unlink(options_.linkPath.c_str());
        }
        linkMade_ = false;
    }

    // Written under another name and renamed, so a test reading the dump
    // never sees half of it.
    bool writeDump() {
        const std::string temporary = options_.dumpPath + ".tmp";
        const std::string text = logger_.dumpText();
        FILE* file = std::fopen(temporary.c_str(), "w");
        bool ok = file != nullptr;
        if (ok) {
            ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
            ok = std::fclose(file) == 0 && ok;
        }
        if (!ok || std::rename(temporary.c_str(), options_.dumpPath.c_str()) != 0) {
            failure("cannot write dump file ", options_.dumpPath);
            return false;
        }
        return true;
    }

    const Options options_;
    qxsim::Logger logger_;
    const ByteTime byteTime_;

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    bool linkMade_ = false;

    std::deque<Timed> inbound_;   // received, still crossing the wire
    std::deque<Timed> outbound_;  // answered, due on the console's side
    Instant inboundFree_{};
    Instant outboundFree_{};
    bool writeBlocked_ = false;
    bool hangupSeen_ = false;
    Instant hangupRetryAt_{};
    std::optional<Instant> hangupBy_;  // --hangup-after reached, closing soon

    unsigned long answersProduced_ = 0;
    unsigned long answersSent_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const auto status = parseOptions(argc, argv, options)) {
        return *status;
    }
    if (!installSignalHandlers()) {
        std::fprintf(stderr, "qx736-sim: cannot install signal handlers: %s\n",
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
