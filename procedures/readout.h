#pragma once

// "Auslesen": the logger's recording into the data file.
//
// The file holds exactly what the logger sent, or is left as it was. A name
// that cannot take the file is refused before a byte goes to the logger. The
// recording goes into a temporary file beside it, which replaces the file at
// the name only when every measurement arrived in step and was written,
// keeping the old file's mode and, as root, its owner. A byte on the line
// that no request asked for ends the read-out: the protocol has no checksum,
// but it answers one byte per request and only when asked, so an extra byte
// means that every value after it would be read one place off.

#include "failure.h"
#include "protocol.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace procedures {

// How long after the last answer the line must stay quiet for the recording
// to count as in step. At 9600 baud a byte takes 1.04 ms; a USB adapter that
// could not be set to low latency holds what it received for up to its
// latency timer, 16 ms by default; a logger that answers twice does so
// within a byte time of the first answer. 20 ms covers a second byte held
// back by the adapter's timer and a byte on the wire behind it, and costs a
// read-out of any length just these 20 ms.
inline constexpr int TrailingQuietMs = 20;

// Told what the read-out learns as it goes. Runs on the read-out's thread,
// between two measurements, while no byte is due.
class ReadoutObserver {
  public:
    virtual ~ReadoutObserver() = default;
    // The header has arrived; the file is not yet created.
    virtual void header(int measurements, int channels);
    // `done` measurements are complete. False stops the read-out after this
    // one: the file at the name stays as it was.
    virtual bool measured(int done);
};

struct ReadoutResult {
    std::optional<Failure> failure;
    bool stopped = false;  // the observer asked to stop; nothing was written
    int measurements = 0;  // from the header; 0 before it arrived
    int channels = 0;
    // The header arrived: the logger's recording has ended, whether or not
    // the rest arrived and was written.
    bool headerReceived = false;
    std::array<bool, protocol::ChannelCount> channelSet{};  // from the header
    int interval = 0;  // milliseconds between two measurements, from the header
};

ReadoutResult readOut(const QString& fileName, ReadoutObserver& observer);

// The same exchange and the same bytes, kept in memory for a caller that
// writes them elsewhere (standard output). `data` receives the recording
// only when it is complete and in step; otherwise it is left empty.
ReadoutResult readOutToMemory(QByteArray& data, ReadoutObserver& observer);

}  // namespace procedures
