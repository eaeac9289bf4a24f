#pragma once

// qx736-sim's command line: the usage text and the parser. No I/O here
// beyond what getopt itself says about an unknown option, so a test can run
// every command line in-process and look at the outcome.

#include "logger.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qxsim {

// The most --trailing-bytes: what a terminal's input buffer holds. More
// would only wait unread, and each one costs the simulator memory.
constexpr unsigned long kMaxTrailingBytes = 4096;

// The longest --answer-delay: ten times what a console waits for an answer,
// enough to show a logger that is silent though it would answer in the end.
constexpr unsigned long kMaxAnswerDelayMs = 3000;

struct Options {
    std::uint32_t seed = Logger::kDefaultSeed;
    bool fast = false;
    bool wireTiming = true;
    std::string dumpPath;
    std::string linkPath;
    std::optional<unsigned long> silentAfter;
    std::optional<unsigned long> hangupAfter;
    std::optional<unsigned long> replugAfter;  // milliseconds
    std::optional<unsigned long> strayByteAt;  // answers counted from 1
    std::optional<unsigned long> doubleAnswerAt;
    unsigned long trailingBytes = 0;
    unsigned long answerDelayMs = 0;
};

// The text --help prints.
extern const char kUsage[];

struct ParseOutcome {
    Options options;
    // An exit status to leave with at once (0 after --help, 2 on bad usage),
    // or nothing to go on and serve.
    std::optional<int> exitStatus;
    std::string standardOutput;  // to print before leaving
    std::string standardError;
};

// getopt_long keeps its place in globals; this starts it afresh every time,
// so it can be called more than once in one process.
ParseOutcome parseOptions(int argc, char** argv);

}  // namespace qxsim
