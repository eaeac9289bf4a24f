#pragma once

// "Übertragen": the next recording's configuration, corrected to what the
// logger can hold, and sent.

#include "failure.h"
#include "protocol.h"

#include <array>
#include <optional>

namespace procedures {

struct Configuration {
    double count = 100;
    std::array<bool, protocol::ChannelCount> channels{true, false, false, false};
    double interval = 100;  // milliseconds

    int selectedChannels() const;
};

// What the logger was given.
struct Transferred {
    double count = 0;
    double interval = 0;                                  // milliseconds, as the operator counts it
    std::array<bool, protocol::ChannelCount> channels{};  // the channels it records
    std::array<quint8, 8> block{};                        // the configuration block as sent
    std::optional<Failure> failure;                       // NotSent
    // What the operator asked for, before the correction, so that what was
    // corrected can be told; empty where nobody asked (a block made by hand).
    std::optional<double> askedCount;
    std::optional<double> askedInterval;  // milliseconds
};

// At most MaxValues values in all: a count that would need more is cut to
// what fits (60000, 30000, 20000 or 15000 for one to four channels); the
// interval is at least one millisecond more than the channels take. What a
// 16-bit field cannot carry is clamped. No byte is sent.
Transferred corrected(const Configuration& wanted);

// The reset preamble, the configuration command and the block of
// corrected(wanted).
Transferred transfer(const Configuration& wanted);

inline constexpr double MaxValues = 60000;

}  // namespace procedures
