#pragma once

/*
 * Simulated QX736 four-channel data logger: the device's state machine.
 *
 * Bytes go in with the time they reached the device, answer bytes come out.
 * There is no I/O and no clock in here, so every behaviour can be replayed
 * deterministically; qx736-sim supplies the pty (pty.h), the pacing (wire.h)
 * and the clock (main.cpp).
 *
 * Commands (one byte each):
 *   0     reset/stop. Stops a running recording, keeping the measurements
 *         taken so far, and ends a read-out. It never erases a recording: the
 *         console sends 0 twice before every configuration and read-out.
 *   1     in idle: the next eight bytes are a configuration block.
 *         during a read-out: next-byte request, answered with one byte.
 *   2     begin a read-out.
 *   6, 9  start a recording at once. The two are identical here: the device
 *         has no trigger input to wait for, so a "program start" has nothing
 *         to be delayed by.
 *
 * Configuration block: count high, count low, then one byte per channel that
 * selects channel K only if it equals K (1..4; any other value means not
 * selected), then the interval field high and low. The sampling period is the
 * interval field plus k milliseconds, k being the number of selected channels.
 *
 * Behaviour in the cases the console never relies on:
 *   - Inside a configuration block every byte is data, zeros included (a
 *     block normally contains zeros). A block left incomplete for longer than
 *     kBlockGapLimit is abandoned, and the late byte is taken as a command;
 *     that lets the next reset preamble reach a device whose previous
 *     configuration transfer was cut off.
 *   - A stored block replaces the previous one and clears the recording.
 *   - Starting replaces any earlier recording. A start with n = 0 or k = 0
 *     (or before any configuration) takes no measurement and ends at once.
 *   - While a recording runs only 0 has an effect; a recording that has taken
 *     all n measurements is over and the device is idle again.
 *   - Measurement i is taken at start + i * period, so the first one at the
 *     start itself. In fast mode all n are taken at the start.
 *   - Read-out header: the stored block, byte for byte (channel bytes as they
 *     were sent), except that the count is the number of measurements actually
 *     taken. A read-out follows the preamble's 0, which has stopped any
 *     running recording, so it reports what was taken. Before any
 *     configuration the header is eight zeros.
 *   - Next-byte requests after the last byte of the read-out get no answer,
 *     like a device that has nothing more to send; the device stays in the
 *     read-out, so a surplus 1 is not mistaken for a configuration.
 *   - The console sends nothing to end a read-out, so any other command ends
 *     it: 0 in the middle of one ends it (a new read-out starts again with
 *     the header); 2 starts the read-out again; 6 and 9 start a recording, as
 *     "Starten" after "Auslesen" must.
 *   - Any other byte (in idle, or 3, 4, 5, 7, 8 and above during a read-out)
 *     is ignored and not answered.
 *
 * Signals: every channel has its own deterministic waveform, fixed by the
 * seed: K1 sine, K2 triangle, K3 sawtooth, K4 pseudo-random walk, each
 * 0..255. All four are generated for every measurement whether selected or
 * not, so a channel's samples do not depend on which other channels are
 * selected.
 */

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qxsim {

class Logger {
  public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Block = std::array<std::uint8_t, 8>;

    static constexpr std::uint32_t kDefaultSeed = 736;
    static constexpr std::chrono::milliseconds kBlockGapLimit{500};

    // What a received byte did beyond its answer; qx736-sim rewrites its
    // dump file on every event.
    enum class Event { None, BlockStored, RecordingStarted, RecordingStopped, ReadoutFinished };

    struct Reply {
        std::optional<std::uint8_t> answer;
        Event event = Event::None;
    };

    explicit Logger(std::uint32_t seed = kDefaultSeed, bool fast = false);

    // `now` must not go backwards from one call to the next.
    Reply receive(std::uint8_t byte, TimePoint now);

    // Takes the measurements of a running recording that are due by `now`.
    // receive() does this itself; call it before looking at samples() when
    // no byte has arrived for a while.
    void advance(TimePoint now);

    bool recording() const { return recording_; }
    const Block& block() const { return block_; }
    int selectedChannels() const;  // k of the stored block
    std::size_t measurementsTaken() const { return taken_; }
    // k bytes per measurement taken, selected channels in order K1..K4.
    const std::vector<std::uint8_t>& samples() const { return samples_; }

    // One line per measurement taken: its number (from 1), then its samples,
    // separated by single spaces, e.g. "1 17 200".
    std::string dumpText() const;

  private:
    enum class Mode { Idle, ReceivingBlock, Readout };

    struct Signals {
        explicit Signals(std::uint32_t seed);
        void restart();
        std::array<std::uint8_t, 4> next();

        int sinePeriod, sinePhase, sineAmplitude;
        int triangleStart, triangleStep;
        int sawOffset, sawStep;
        std::uint8_t walkStart;
        std::uint32_t walkSeed;

        std::size_t index = 0;
        int walkValue = 0;
        std::uint32_t walkState = 0;
    };

    Reply idle(std::uint8_t byte, TimePoint now);
    Reply startRecording(TimePoint now);
    void takeMeasurement();
    std::size_t countDue(TimePoint now) const;
    std::uint8_t readoutByte(std::size_t pos) const;

    bool fast_;
    Signals signals_;
    Block block_{};
    Mode mode_ = Mode::Idle;

    Block pending_{};
    std::size_t pendingCount_ = 0;
    TimePoint lastBlockByte_{};

    bool recording_ = false;
    TimePoint start_{};
    std::size_t target_ = 0;
    std::size_t taken_ = 0;
    std::vector<std::uint8_t> samples_;

    std::size_t readoutPos_ = 0;
};

}  // namespace qxsim
