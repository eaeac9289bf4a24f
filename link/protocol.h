#pragma once

// The logger's command protocol: command bytes, the reset preamble, and the
// eight-byte configuration block that a transfer writes and a read-out gets
// back as its header. Pure code apart from the preamble, which goes through
// the serial routines.

#include <QtGlobal>

#include <array>

namespace protocol {

enum Command : quint8 {
    ResetStop = 0,
    // Before a configuration block: the block follows. In a read-out: the
    // next-byte request, answered by exactly one byte.
    ConfigureOrNext = 1,
    BeginReadout = 2,
    ProgramStart = 6,
    Start = 9,
};

constexpr double TransferPauseMs = 20;
constexpr double ReadoutPauseMs = 10;
constexpr int ChannelCount = 4;

// Rounds to the nearest integer, ties to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double value);

// A 16-bit field travels high byte first. The value is rounded first; the
// caller keeps it within 0..65535.
struct Field16 {
    quint8 high = 0;
    quint8 low = 0;
};
Field16 splitField16(double value);
int joinField16(int high, int low);

// Layout: count high, count low, then one byte per channel that carries the
// channel's own number when selected (1, 2, 3, 4) and 0 otherwise, then the
// interval field high, low. The interval field is the interval less the
// number of selected channels.
struct ConfigBlock {
    double count = 0;
    std::array<bool, ChannelCount> channels{};
    double intervalField = 0;

    int selectedChannels() const;
    std::array<quint8, 8> encode() const;
    // A channel byte counts only when it equals its channel's number.
    static ConfigBlock decode(const std::array<int, 8>& bytes);
};

// Reset or stop twice, each followed by the pause: puts the logger into a
// known state before a multi-byte exchange.
void sendResetPreamble(double pauseMs);

}  // namespace protocol
