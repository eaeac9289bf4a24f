#pragma once

// The logger's bytes written out by hand, as a test of the simulated logger
// sends them, independent of the console's own protocol code.

#include <QByteArray>

#include <array>

// A configuration block: count and interval field high byte first, one byte
// per channel in between.
inline QByteArray block(int n, std::array<int, 4> channelBytes, int intervalField) {
    QByteArray b;
    b.append(static_cast<char>(n >> 8));
    b.append(static_cast<char>(n & 0xFF));
    for (int c : channelBytes) {
        b.append(static_cast<char>(c));
    }
    b.append(static_cast<char>(intervalField >> 8));
    b.append(static_cast<char>(intervalField & 0xFF));
    return b;
}

inline const QByteArray kPreamble("\0\0", 2);
