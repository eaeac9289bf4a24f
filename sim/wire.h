#pragma once

// The serial line between the console and the simulated logger: its pacing
// and the faults it can be told to show (--silent-after, --hangup-after).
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

    struct Faults {
        // Answer nothing after this many answers, but keep taking requests.
        std::optional<unsigned long> silentAfter;
        // Go down once the console has been sent this many answers.
        std::optional<unsigned long> hangupAfter;
    };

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

    // The logger's answer to a byte that crossed at `crossed`. Once silent,
    // dropped.
    void answer(std::uint8_t byte, Instant crossed);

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
    const ByteTime byteTime_;
    const Faults faults_;

    std::deque<Timed> inbound_;   // received, still crossing the wire
    std::deque<Timed> outbound_;  // answered, due on the console's side
    Instant inboundFree_{};
    Instant outboundFree_{};
    std::optional<Instant> hangupBy_;
    bool hungUp_ = false;  // the --hangup-after fault has had its turn

    unsigned long answersProduced_ = 0;
    unsigned long answersSent_ = 0;
};

}  // namespace qxsim
