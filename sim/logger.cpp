/*
 * Turns timed command bytes into recordings and read-outs. receive() first brings a running
 * recording up to the byte's time, then lets the current mode interpret the byte; a read-out or an
 * overdue block can hand it on to idle() as a command. Measurements are made lazily: countDue()
 * says how many should exist, and advance() adds them until taken_ agrees. samples_ holds the
 * selected channels only, packed without gaps, so readoutByte() and dumpText() need block_ to be
 * the one the samples were taken under.
 */
#include "logger.h"

#include <algorithm>
#include <cmath>

namespace qxsim {

namespace {

// The command bytes again, on purpose, rather than the console's protocol
// header: the simulator checks the console independently, so a wrong value
// there shows up as a logger that does not do what the console asked.
constexpr std::uint8_t kReset = 0;
constexpr std::uint8_t kBlockOrNext = 1;
constexpr std::uint8_t kReadout = 2;
constexpr std::uint8_t kProgramStart = 6;
constexpr std::uint8_t kStart = 9;

constexpr std::size_t kHeaderSize = 8;
constexpr int kTriangleCycle = 510;  // 0 up to 255 and back down to 1
constexpr double kTwoPi = 6.283185307179586;

// splitmix64: spreads a small seed into well-mixed, independent parameters.
std::uint64_t mix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Both ends are included: for 24 to 90 the remainder modulo 67 is 0 to 66, added to 24. high must
// not be below low.
int pick(std::uint64_t& state, int low, int high) {
    return low + static_cast<int>(mix(state) % static_cast<std::uint64_t>(high - low + 1));
}

// channel counts from 0 but the block's values from 1: channel 2 is selected only when block[4] is
// 3.
bool channelSelected(const Logger::Block& block, int channel) {
    return block[2 + channel] == channel + 1;
}

}  // namespace

// Each pick advances the shared state, so reordering, adding or removing one changes the waveforms
// a given seed yields. sinePeriod has to come before sinePhase, whose range depends on it.
Logger::Signals::Signals(std::uint32_t seed) {
    std::uint64_t state = seed;
    sinePeriod = pick(state, 24, 90);
    sinePhase = pick(state, 0, sinePeriod - 1);
    sineAmplitude = pick(state, 90, 127);
    triangleStep = pick(state, 2, 9);
    triangleStart = pick(state, 0, kTriangleCycle - 1);
    sawStep = pick(state, 3, 11);
    sawOffset = pick(state, 0, 255);
    walkStart = static_cast<std::uint8_t>(pick(state, 64, 191));
    // xorshift32 must never hold zero.
    walkSeed = static_cast<std::uint32_t>(mix(state)) | 1u;
    restart();
}

void Logger::Signals::restart() {
    index = 0;
    walkValue = walkStart;
    walkState = walkSeed;
}

std::array<std::uint8_t, 4> Logger::Signals::next() {
    const auto i = static_cast<long>(index);

    const double angle = kTwoPi * static_cast<double>(i + sinePhase) / sinePeriod;
    const long sine = std::lround(128.0 + sineAmplitude * std::sin(angle));

    const long pos = (triangleStart + i * triangleStep) % kTriangleCycle;
    // Folds the second half of the cycle back down: position 255 gives 255, 256 gives 254 and 509
    // gives 1.
    const long triangle = pos <= 255 ? pos : kTriangleCycle - pos;

    const long saw = (sawOffset + i * sawStep) % 256;

    // The first measurement returns walkStart itself; each later one moves by -8 to 8 before any
    // reflection.
    if (index > 0) {
        walkState ^= walkState << 13;
        walkState ^= walkState >> 17;
        walkState ^= walkState << 5;
        walkValue += static_cast<int>(walkState % 17) - 8;
        // Reflect rather than clamp, so the walk does not stick at a rail.
        if (walkValue < 0) {
            walkValue = -walkValue;
        } else if (walkValue > 255) {
            // A step to 258 comes back as 252.
            walkValue = 510 - walkValue;
        }
    }

    ++index;
    return {static_cast<std::uint8_t>(std::clamp(sine, 0L, 255L)),
            static_cast<std::uint8_t>(triangle), static_cast<std::uint8_t>(saw),
            static_cast<std::uint8_t>(walkValue)};
}

Logger::Logger(std::uint32_t seed, bool fast) : fast_(fast), signals_(seed) {}

int Logger::selectedChannels() const {
    int k = 0;
    for (int c = 0; c < 4; ++c) {
        k += channelSelected(block_, c) ? 1 : 0;
    }
    return k;
}

Logger::Reply Logger::receive(std::uint8_t byte, TimePoint now) {
    advance(now);
    Reply reply;

    switch (mode_) {
        case Mode::ReceivingBlock:
            if (now - lastBlockByte_ > kBlockGapLimit) {
                mode_ = Mode::Idle;
                return idle(byte, now);
            }
            pending_[pendingCount_++] = byte;
            lastBlockByte_ = now;
            if (pendingCount_ == pending_.size()) {
                // Copied only once all eight bytes are in, so an abandoned block leaves the old
                // configuration and its samples untouched.
                block_ = pending_;
                recording_ = false;
                taken_ = 0;
                samples_.clear();
                mode_ = Mode::Idle;
                reply.event = Event::BlockStored;
            }
            return reply;

        case Mode::Readout:
            if (byte == kReset) {
                mode_ = Mode::Idle;
            } else if (byte == kReadout || byte == kProgramStart || byte == kStart) {
                // The console sends nothing to end a read-out; the next
                // command it sends must still be obeyed.
                mode_ = Mode::Idle;
                return idle(byte, now);
            } else if (byte == kBlockOrNext) {
                const std::size_t total = kHeaderSize + samples_.size();
                // The finishing event comes with the last byte's answer, and only once: three
                // measurements of two channels make 14 bytes, so position 13 reports it.
                if (readoutPos_ < total) {
                    reply.answer = readoutByte(readoutPos_++);
                    if (readoutPos_ == total) {
                        reply.event = Event::ReadoutFinished;
                    }
                }
            }
            return reply;

        case Mode::Idle:
            break;
    }
    return idle(byte, now);
}

Logger::Reply Logger::idle(std::uint8_t byte, TimePoint now) {
    Reply reply;
    // A recording runs while mode_ is Idle, so this flag, not the mode, keeps other commands from
    // being obeyed.
    if (recording_) {
        if (byte == kReset) {
            recording_ = false;
            reply.event = Event::RecordingStopped;
        }
        return reply;
    }

    switch (byte) {
        case kBlockOrNext:
            mode_ = Mode::ReceivingBlock;
            pendingCount_ = 0;
            lastBlockByte_ = now;
            break;
        case kReadout:
            mode_ = Mode::Readout;
            readoutPos_ = 0;
            break;
        case kProgramStart:
        case kStart:
            return startRecording(now);
        default:
            break;
    }
    return reply;
}

Logger::Reply Logger::startRecording(TimePoint now) {
    signals_.restart();
    samples_.clear();
    taken_ = 0;
    start_ = now;
    // The count is high byte first: 1 and 44 give 300. Without a selected channel it becomes 0,
    // whatever the block says.
    target_ = selectedChannels() == 0 ? 0 : (std::size_t{block_[0]} << 8) | block_[1];
    samples_.reserve(target_ * static_cast<std::size_t>(selectedChannels()));
    recording_ = true;
    // Needs recording_ already set, or it would return at once. It may also end the recording
    // here, in fast mode or with a target of 0 or 1, and RecordingStarted is still reported.
    advance(now);

    Reply reply;
    reply.event = Event::RecordingStarted;
    return reply;
}

std::size_t Logger::countDue(TimePoint now) const {
    if (fast_ || target_ == 0) {
        return target_;
    }
    if (now < start_) {
        return 0;
    }
    // A target above 0 implies at least one selected channel, so the period is at least 1 ms and
    // the division below never meets zero.
    const std::chrono::milliseconds period{((block_[6] << 8) | block_[7]) + selectedChannels()};
    const auto elapsedPeriods = static_cast<std::size_t>((now - start_) / period);
    // The extra one is the measurement at the start: with a period of 100 ms, 250 ms in, two full
    // periods have passed and three are due.
    return std::min(target_, elapsedPeriods + 1);
}

void Logger::advance(TimePoint now) {
    if (!recording_) {
        return;
    }
    const std::size_t due = countDue(now);
    while (taken_ < due) {
        takeMeasurement();
    }
    if (taken_ == target_) {
        recording_ = false;
    }
}

void Logger::takeMeasurement() {
    const auto values = signals_.next();
    for (int c = 0; c < 4; ++c) {
        if (channelSelected(block_, c)) {
            samples_.push_back(values[c]);
        }
    }
    ++taken_;
}

// pos must be below the header size plus samples_.size(), as receive() checks. The count comes
// from taken_, which stays within two bytes because the target does.
std::uint8_t Logger::readoutByte(std::size_t pos) const {
    switch (pos) {
        case 0:
            return static_cast<std::uint8_t>(taken_ >> 8);
        case 1:
            return static_cast<std::uint8_t>(taken_ & 0xFF);
        default:
            return pos < kHeaderSize ? block_[pos] : samples_[pos - kHeaderSize];
    }
}

std::string Logger::dumpText() const {
    const auto k = static_cast<std::size_t>(selectedChannels());
    std::string text;
    for (std::size_t m = 0; m < taken_; ++m) {
        text += std::to_string(m + 1);
        for (std::size_t c = 0; c < k; ++c) {
            text += ' ';
            // With two channels, measurement 4 (m = 3) starts at samples_[6].
            text += std::to_string(samples_[m * k + c]);
        }
        text += '\n';
    }
    return text;
}

}  // namespace qxsim
