/*
 * Converts the logger's configuration block to its eight bytes and back; encode rounds and clamps
 * its 16-bit fields through splitField16, so only whole values from 0 to 65535 come back from
 * decode unchanged.
 */
#include "protocol.h"

#include "nubik.h"

#include <cmath>

namespace protocol {

double roundHalfEven(double value) {
    if (!std::isfinite(value)) {
        return value;
    }
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5) {
        return floor;
    }
    if (diff > 0.5) {
        return floor + 1;
    }
    // An exact tie: fmod gives -1 for a negative odd floor, which still counts as odd, so -2.5
    // with floor -3 goes up to -2.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

Field16 splitField16(double value) {
    const double rounded = roundHalfEven(value);
    // Clamped before the cast, because converting a double too large for int is undefined; 70000
    // goes out as 255, 255.
    const int v = rounded <= 0 ? 0 : rounded >= 65535 ? 65535 : static_cast<int>(rounded);
    return Field16{static_cast<quint8>(v / 256), static_cast<quint8>(v & 255)};
}

int joinField16(int high, int low) {
    return high * 256 + low;
}

int ConfigBlock::selectedChannels() const {
    int k = 0;
    for (bool on : channels) {
        k += on ? 1 : 0;
    }
    return k;
}

std::array<quint8, 8> ConfigBlock::encode() const {
    const Field16 n = splitField16(count);
    const Field16 t = splitField16(intervalField);
    std::array<quint8, 8> bytes{n.high, n.low, 0, 0, 0, 0, t.high, t.low};
    for (int c = 0; c < ChannelCount; ++c) {
        bytes[2 + c] = channels[c] ? static_cast<quint8>(c + 1) : 0;
    }
    return bytes;
}

ConfigBlock ConfigBlock::decode(const std::array<int, 8>& bytes) {
    ConfigBlock block;
    block.count = joinField16(bytes[0], bytes[1]);
    for (int c = 0; c < ChannelCount; ++c) {
        block.channels[c] = bytes[2 + c] == c + 1;
    }
    block.intervalField = joinField16(bytes[6], bytes[7]);
    return block;
}

void sendResetPreamble(double pauseMs) {
    SENDBYTE(ResetStop);
    DELAY(pauseMs);
    SENDBYTE(ResetStop);
    // This last pause also separates the preamble from whatever the caller sends next.
    DELAY(pauseMs);
}

}  // namespace protocol
