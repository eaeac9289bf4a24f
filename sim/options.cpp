#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace qxsim {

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
  --dump FILE         write the measurements taken to FILE (format below);
                      FILE must not be the --link PATH
  --link PATH         also make PATH a symbolic link to the device, removed
                      on exit; an existing symbolic link at PATH is replaced,
                      any other file is left alone and the program fails
  --silent-after N    answer nothing after the first N answer bytes, but keep
                      reading (a hung logger)
  --hangup-after N    once the console has read N answer bytes (or after 1 s)
                      close the device and remove the --link (an adapter
                      pulled out); 0 closes it at once
  --replug-after MS   after the hangup of --hangup-after, which it needs, plug
                      the adapter back in after MS milliseconds: a new device,
                      whose path is printed on a line of its own, with the
                      --link pointed at it; the recording is kept, as when
                      only the cable was pulled
  --answer-delay MS   answer each request MS milliseconds after it arrived, as
                      slow firmware or an adapter that holds bytes back; at
                      most 3000 (default 0: at once)
  --stray-byte-at N   a byte nobody asked for, 0xEE, just before answer N,
                      the two arriving together (a disturbed line); with
                      --answer-delay the stray byte comes 5 ms after the
                      request for answer N, well before that answer
  --double-answer-at N
                      answer N sent twice, the two arriving together; with
                      --answer-delay the copy comes 5 ms after the answer
  --trailing-bytes N  N bytes 0xEE after the last answer of the first
                      read-out that is read to its end, each a byte time
                      after the one before; at most 4096; with
                      --answer-delay the first comes that delay after the
                      last answer
  --help              show this text and exit

Answers are counted from 1 since the start, header bytes included, the same
way for --silent-after, --hangup-after, --stray-byte-at and
--double-answer-at: in the first read-out answers 1 to 8 are the header and
9 is the first sample. Bytes these faults add are not counted. A console that
sends one request per answer finds the extra byte of --stray-byte-at N or
--double-answer-at N already waiting when it is about to ask for answer N+1;
with --answer-delay it does not: the extra byte comes while the console
already waits for the next answer, and is read as that answer. With an
answer delay below 10 ms the extra bytes come half the delay apart instead
of 5 ms.

Dump file: plain text, one line per measurement taken: the measurement number
(from 1), then its samples (selected channels in order K1..K4), separated by
single spaces, e.g. "1 17 200". It is replaced as a whole at start-up, when a
configuration is stored, when a recording starts or is stopped, after the
last byte of every read-out, and at exit; a reader never sees half a file.
Each time it is written to a uniquely named temporary file in its folder and
renamed onto FILE, keeping FILE's mode; other files there are left alone. A
symbolic link at FILE is followed and its target replaced; what is not a
regular file is never replaced.

Exit status: 0 after SIGINT or SIGTERM, 1 if the device, the link or the
dump file cannot be set up, 2 on bad usage, such as a dump FILE that is the
--link PATH or --replug-after without --hangup-after.
)";

namespace {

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

// A day: longer than any test or demonstration waits, short enough for any clock.
constexpr unsigned long kMaxReplugMs = 24UL * 60 * 60 * 1000;

const char kTryHelp[] = "Try 'qx736-sim --help'.\n";

ParseOutcome usageError(ParseOutcome outcome, const char* message, const char* argument) {
    outcome.standardError = std::string("qx736-sim: ") + message + argument + "\n" + kTryHelp;
    outcome.exitStatus = 2;
    return outcome;
}

}  // namespace

ParseOutcome parseOptions(int argc, char** argv) {
    enum {
        kSeed = 256,
        kFast,
        kNoWireTiming,
        kDump,
        kLink,
        kSilentAfter,
        kHangupAfter,
        kReplugAfter,
        kStrayByteAt,
        kDoubleAnswerAt,
        kTrailingBytes,
        kAnswerDelay,
        kHelp
    };
    static const option longOptions[] = {
        {"seed", required_argument, nullptr, kSeed},
        {"fast", no_argument, nullptr, kFast},
        {"no-wire-timing", no_argument, nullptr, kNoWireTiming},
        {"dump", required_argument, nullptr, kDump},
        {"link", required_argument, nullptr, kLink},
        {"silent-after", required_argument, nullptr, kSilentAfter},
        {"hangup-after", required_argument, nullptr, kHangupAfter},
        {"replug-after", required_argument, nullptr, kReplugAfter},
        {"stray-byte-at", required_argument, nullptr, kStrayByteAt},
        {"double-answer-at", required_argument, nullptr, kDoubleAnswerAt},
        {"trailing-bytes", required_argument, nullptr, kTrailingBytes},
        {"answer-delay", required_argument, nullptr, kAnswerDelay},
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };

    ParseOutcome outcome;
    Options& options = outcome.options;
    optind = 0;  // glibc: start again from argv[1], with getopt's state reset
    int opt = 0;
    unsigned long number = 0;
    while ((opt = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        switch (opt) {
            case kSeed:
                if (!parseNumber(optarg, UINT32_MAX, number)) {
                    return usageError(outcome, "invalid seed: ", optarg);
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
                    return usageError(outcome, "invalid byte count: ", optarg);
                }
                (opt == kSilentAfter ? options.silentAfter : options.hangupAfter) = number;
                break;
            case kReplugAfter:
                if (!parseNumber(optarg, kMaxReplugMs, number)) {
                    return usageError(outcome, "invalid time: ", optarg);
                }
                options.replugAfter = number;
                break;
            case kStrayByteAt:
            case kDoubleAnswerAt:
                // Answers count from 1: there is no answer 0 to disturb.
                if (!parseNumber(optarg, ULONG_MAX, number) || number == 0) {
                    return usageError(outcome, "invalid answer number: ", optarg);
                }
                (opt == kStrayByteAt ? options.strayByteAt : options.doubleAnswerAt) = number;
                break;
            case kTrailingBytes:
                if (!parseNumber(optarg, kMaxTrailingBytes, number)) {
                    return usageError(outcome, "invalid byte count: ", optarg);
                }
                options.trailingBytes = number;
                break;
            case kAnswerDelay:
                if (!parseNumber(optarg, kMaxAnswerDelayMs, number)) {
                    return usageError(outcome, "invalid time: ", optarg);
                }
                options.answerDelayMs = number;
                break;
            case kHelp:
                outcome.standardOutput = kUsage;
                outcome.exitStatus = 0;
                return outcome;
            default:  // getopt_long has already said what was wrong
                outcome.standardError = kTryHelp;
                outcome.exitStatus = 2;
                return outcome;
        }
    }
    if (optind < argc) {
        return usageError(outcome, "unexpected argument: ", argv[optind]);
    }
    // Without a hangup there is nothing to plug back in, and the option
    // would silently do nothing.
    if (options.replugAfter && !options.hangupAfter) {
        return usageError(outcome, "--replug-after needs --hangup-after", "");
    }
    return outcome;
}

}  // namespace qxsim
