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
// means that every value after it would be read one place off. A byte the
// line's UART flagged (a break, a framing or parity error, an overrun) is no
// answer either, whatever value the driver handed on for it, and ends the
// read-out the same way.

#include "connection.h"
#include "failure.h"
#include "protocol.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace procedures {

// How long after the last answer the line must stay quiet, at least, for
// the recording to count as in step. At 9600 baud a byte takes 1.04 ms; a USB
// adapter that could not be set to low latency holds what it received for up
// to its latency timer, 16 ms by default; a logger that answers twice does so
// within a byte time of the first answer. 20 ms covers a second byte held
// back by the adapter's timer and a byte on the wire behind it. A logger that
// takes longer to answer is given longer (trailingQuietMs).
inline constexpr int TrailingQuietMs = 20;

// The longest quiet spell after the last answer: as long as a read waits for
// an answer before it counts the logger as silent. No answer to a request
// comes later than that; whatever does is the next read-out's to drop.
inline constexpr int TrailingQuietCapMs = ReceiveTimeoutMs;

// The quiet spell after the last answer, given the slowest answer of the
// read-out, from its request to its arrival, in milliseconds.
//
// One byte too many anywhere in a read-out (a stray byte, an answer given
// twice) moves every later answer one request on, and at the end leaves one
// answer still to come: the answer to the last request, or one before it.
// The check before each request cannot see such a byte when the logger is
// slow: the stray arrives after the check, while the next request is already
// waiting, and is read as its answer. So the end has to wait for that last
// answer, and its request went out before the last answer read arrived:
// waiting one answer time after the last answer is enough for a logger that
// always takes as long. A logger's time varies with what its firmware is
// doing, and in a shifted read-out the times measured are shorter than the
// logger's own (the first header byte's excepted), so the spell is twice
// the slowest answer seen, and never less than TrailingQuietMs. An adapter
// that holds bytes back holds the answers too, so its delay is in the times
// measured. A fast logger answers within a few milliseconds and the spell
// stays at TrailingQuietMs: the cost is once per read-out, not per byte.
int trailingQuietMs(double slowestAnswerMs);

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
    // What was written, taken as it was written: the SHA-256 (64 lower-case
    // hex digits) and the size in bytes of the whole recording, so that a
    // copy of the file can be recognised later by its content, whatever has
    // since happened at the name. Set once the recording is complete.
    QByteArray sha256;
    qint64 size = 0;
};

ReadoutResult readOut(const QString& fileName, ReadoutObserver& observer);

// The same exchange and the same bytes, kept in memory for a caller that
// writes them elsewhere (standard output). `data` receives the recording
// only when it is complete and in step; otherwise it is left empty.
ReadoutResult readOutToMemory(QByteArray& data, ReadoutObserver& observer);

}  // namespace procedures
