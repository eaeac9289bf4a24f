/*
 * Fits a requested configuration to the logger's fields and sends it. transfer sends the reset
 * preamble first, then the configuration command and the eight bytes that corrected encoded, and
 * asks notSentUnlessOpen for the outcome last.
 */
#include "transfer.h"

#include "commands.h"
#include "nubik.h"

#include <algorithm>
#include <cmath>

namespace procedures {

namespace {

constexpr double FieldMax = 65535;

}  // namespace

int Configuration::selectedChannels() const {
    return static_cast<int>(std::count(channels.begin(), channels.end(), true));
}

Transferred corrected(const Configuration& wanted) {
    const int k = wanted.selectedChannels();

    // With no channel selected the product is 0, so the division is never reached. For three
    // channels a count of 25000 would need 75000 values and is cut to 20000.
    double n = wanted.count;
    if (n * k > MaxValues) {
        n = std::trunc(MaxValues / k);
    }
    // A count the 16-bit field cannot carry is clamped, so that what is
    // shown is what the logger got.
    n = std::clamp(n, 0.0, FieldMax);

    double t = wanted.interval;
    if (t < k + 1) {
        t = k + 1;
    }
    if (t - k > FieldMax) {
        t = FieldMax + k;
    }

    protocol::ConfigBlock block;
    block.count = n;
    block.channels = wanted.channels;
    // An interval of 2 with three channels was raised to 4, so the field holds 1.
    block.intervalField = t - k;

    Transferred sent;
    sent.count = n;
    sent.interval = t;
    sent.channels = wanted.channels;
    sent.block = block.encode();
    sent.askedCount = wanted.count;
    sent.askedInterval = wanted.interval;
    return sent;
}

Transferred transfer(const Configuration& wanted) {
    protocol::sendResetPreamble(protocol::TransferPauseMs);
    Transferred sent = corrected(wanted);
    SENDBYTE(protocol::ConfigureOrNext);
    for (quint8 byte : sent.block) {
        SENDBYTE(byte);
    }
    sent.failure = notSentUnlessOpen();
    return sent;
}

}  // namespace procedures
