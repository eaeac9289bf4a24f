#pragma once

// The serial line between the console and the simulated logger: its pacing,
// how long the logger takes to answer (--answer-delay), and the faults it can
// be told to show (--silent-after, --hangup-after, --stray-byte-at,
// --double-answer-at, --trailing-bytes).
//
// No I/O and no clock: qx736-sim feeds it what it read and wrote, each with
// the time it happened, and asks what is due when; a test does the same on a
// clock of its own.
//
// Every byte takes a byte time to cross, in either direction, and a byte
// cannot start across before the one ahead of it has crossed: bytes the
// console wrote together still arrive one after another. A request is handed
// to the logger as soon as it is read, stamped with the time it will have
// crossed; only its answer waits, so there is one timed wait per request and
// answer, which keeps the pacing close to the line's own.
//
// Answers are counted from 1 over the simulator's whole life, header bytes
// included, the same count for every fault: in the first read-out answers 1
// to 8 are the header and 9 the first sample. Bytes the logger was not asked
// for (a stray byte, a copy, trailing bytes) do not count as answers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <ratio>
#include <type_traits>

namespace qxsim {

class Wire {
  public:
    using Clock = std::chrono::steady_clock;
    // Start bit, eight data bits and a stop bit at 9600 baud: exactly 1/960 s.
    using ByteTime = std::chrono::duration<std::int64_t, std::ratio<1, 960>>;
    // Fine enough to hold both clock ticks and byte times without rounding,
    // so deadlines chained over a long read-out do not drift.
    using Instant = std::chrono::time_point<Clock, std::common_type_t<Clock::duration, ByteTime>>;

    // --hangup-after: how long the last answers may wait for the console to
    // read them before the line goes down anyway.
    static constexpr std::chrono::milliseconds kHangupDrainLimit{1000};

    // What the extra bytes of --stray-byte-at and --trailing-bytes hold. Any
    // value could be an answer and the protocol has no checksum, so a console
    // can tell such a byte only by its coming unasked; 0xEE is merely easy to
    // spot in a dump.
    static constexpr std::uint8_t kStrayByte = 0xEE;

    struct Faults {
        // Answer nothing after this many answers, but keep taking requests.
        std::optional<unsigned long> silentAfter;
        // Go down once the console has been sent this many answers.
        std::optional<unsigned long> hangupAfter;
        // A kStrayByte just before this answer.
        std::optional<unsigned long> strayByteAt;
        // This answer sent twice.
        std::optional<unsigned long> doubleAnswerAt;
        // This many kStrayByte after the last answer of the first read-out
        // that is read to its end, one after another as the line paces them.
        unsigned long trailingBytes = 0;
        // How long the logger takes to answer a request once it has crossed:
        // slow firmware, or an adapter that holds bytes back. Zero: at once.
        std::chrono::milliseconds answerDelay{0};
    };

    // How far apart a slow logger's extra bytes come from the answer they
    // belong to: a few milliseconds, not together (kApart, or half the
    // answer delay where that is shorter).
    static constexpr std::chrono::milliseconds kApart{5};

    struct Timed {
        Instant due;
        std::uint8_t byte;
    };

    // paced: like a 9600-baud 8N1 line; otherwise every byte crosses at once.
    Wire(bool paced, Faults faults);

    // Bytes read from the console at `now`.
    void fromConsole(const std::uint8_t* bytes, std::size_t count, Instant now);

    // The next byte for the logger, with the time it has crossed by.
    std::optional<Timed> toLogger();

    // The logger's answer to a byte that crossed at `crossed`; endsReadout:
    // the last byte of a read-out. Once silent, dropped, with whatever extra
    // bytes a fault would have put beside it.
    //
    // A stray byte and the answer after it, or an answer and its copy, reach
    // the console together, when the second of them has crossed: the console,
    // having read the first, finds the second already waiting, so the fault
    // shows at the answer it was put at and not, by chance of scheduling, at
    // the next one. Trailing bytes come each a byte time after the one
    // before, as a logger would send them, so a console has to wait a little
    // after the last answer to see them.
    //
    // A logger with an answer delay answers that long after the request
    // crossed, and its extra bytes come apart from the answer, as a slow
    // logger's would: the stray byte kApart after the request crossed, that
    // is just after the answer before it, while the console waits for this
    // one; the copy kApart after the answer; the trailing bytes one answer
    // delay after the last answer.
    void answer(std::uint8_t byte, Instant crossed, bool endsReadout = false);

    // When the first answer still on the wire reaches the console's side.
    std::optional<Instant> nextAnswerDue() const;

    // Copies up to `capacity` answers that are due by `now`, and that may
    // still be sent before a hangup, into `buffer`; returns how many.
    std::size_t due(Instant now, std::uint8_t* buffer, std::size_t capacity) const;

    // The first `count` of them were written to the console at `now`.
    void delivered(std::size_t count, Instant now);

    // Set once the console has been sent the --hangup-after count: the line
    // is to go down when the console has read them, or by then at the latest.
    std::optional<Instant> hangupBy() const { return hangupBy_; }

    // The line went down: what was on it is lost, and a pending hangup is
    // done. The hangup happens once: a line plugged in again afterwards
    // carries every answer.
    void clear();

  private:
    struct Outgoing {
        Instant due;
        std::uint8_t byte;
        bool asked;  // an answer, not a byte a fault added
    };

    void send(std::uint8_t byte, Instant crossed, bool asked);

    const ByteTime byteTime_;
    const Faults faults_;

    std::deque<Timed> inbound_;      // received, still crossing the wire
    std::deque<Outgoing> outbound_;  // answered, due on the console's side
    Instant inboundFree_{};
    Instant outboundFree_{};
    std::optional<Instant> hangupBy_;
    bool hungUp_ = false;   // the --hangup-after fault has had its turn
    bool trailed_ = false;  // the --trailing-bytes fault has had its turn

    unsigned long answersProduced_ = 0;
    unsigned long answersSent_ = 0;
};

}  // namespace qxsim
