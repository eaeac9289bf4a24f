/*
 * Models the serial line as two queues of bytes, each stamped with the time it has crossed. Bytes
 * enter through fromConsole, reach the logger through toLogger, come back through answer, and
 * leave by due and then delivered, which removes what due only copied. Each direction remembers
 * when its line is next free, so due times never run backwards within a queue.
 */
#include "wire.h"

#include <algorithm>

namespace qxsim {

Wire::Wire(bool paced, Faults faults)
    : byteTime_(paced ? ByteTime{1} : ByteTime{0}), faults_(faults) {}

void Wire::fromConsole(const std::uint8_t* bytes, std::size_t count, Instant now) {
    for (std::size_t i = 0; i < count; ++i) {
        // On an idle paced line, two bytes read together at time 0 are due at 1/960 s and 2/960 s.
        // The max keeps idle time from being credited to later bytes.
        inboundFree_ = std::max(now, inboundFree_) + byteTime_;
        inbound_.push_back({inboundFree_, bytes[i]});
    }
}

std::optional<Wire::Timed> Wire::toLogger() {
    if (inbound_.empty()) {
        return std::nullopt;
    }
    const Timed in = inbound_.front();
    inbound_.pop_front();
    return in;
}

void Wire::send(std::uint8_t byte, Instant crossed, bool asked) {
    outboundFree_ = std::max(crossed, outboundFree_) + byteTime_;
    outbound_.push_back({outboundFree_, byte, asked});
}

void Wire::answer(std::uint8_t byte, Instant crossed, bool endsReadout) {
    ++answersProduced_;
    // Dropped answers have been counted already; with silentAfter 8, answer 9 is the first to
    // vanish.
    if (faults_.silentAfter && answersProduced_ > *faults_.silentAfter) {
        return;
    }
    const auto delay = faults_.answerDelay;
    const std::size_t first = outbound_.size();
    if (delay.count() > 0) {
        // A delay of 6 ms gives 3 ms here, one of 20 ms gives 5 ms.
        const auto apart = std::min<std::chrono::milliseconds>(kApart, delay / 2);
        if (faults_.strayByteAt == answersProduced_) {
            send(kStrayByte, crossed + apart, false);
        }
        send(byte, crossed + delay, true);
        if (faults_.doubleAnswerAt == answersProduced_) {
            send(byte, outbound_.back().due + apart, false);
        }
    } else {
        if (faults_.strayByteAt == answersProduced_) {
            send(kStrayByte, crossed, false);
        }
        send(byte, crossed, true);
        if (faults_.doubleAnswerAt == answersProduced_) {
            send(byte, crossed, false);
        }
        // The answer and what a fault put beside it go out together.
        for (std::size_t i = first; i + 1 < outbound_.size(); ++i) {
            outbound_[i].due = outbound_.back().due;
        }
    }
    if (endsReadout && !trailed_) {
        trailed_ = true;
        const Instant after = outbound_.back().due + delay;
        for (unsigned long i = 0; i < faults_.trailingBytes; ++i) {
            // Only the first byte needs the later start: crossed lies before outboundFree_ for the
            // others, so send queues them one byte time apart.
            send(kStrayByte, i == 0 ? after : crossed, false);
        }
    }
}

std::optional<Wire::Instant> Wire::nextAnswerDue() const {
    if (outbound_.empty()) {
        return std::nullopt;
    }
    return outbound_.front().due;
}

std::size_t Wire::due(Instant now, std::uint8_t* buffer, std::size_t capacity) const {
    // Before a hangup, the answers still to be sent and whatever came before
    // the last of them; what a fault put after it is lost with the line.
    const bool hangupPending = faults_.hangupAfter && !hungUp_;
    // Cannot wrap as long as delivered is given no more than due returned, since due stops at the
    // hangup count. Once that is reached, nothing more is due until clear.
    const unsigned long answersLeft = hangupPending ? *faults_.hangupAfter - answersSent_ : 0;
    unsigned long answers = 0;
    std::size_t count = 0;
    while (count < capacity && count < outbound_.size() && outbound_[count].due <= now) {
        if (hangupPending && answers == answersLeft) {
            break;
        }
        answers += outbound_[count].asked ? 1 : 0;
        buffer[count] = outbound_[count].byte;
        ++count;
    }
    return count;
}

void Wire::delivered(std::size_t count, Instant now) {
    const auto end = outbound_.begin() + static_cast<std::ptrdiff_t>(count);
    answersSent_ += static_cast<unsigned long>(
        std::count_if(outbound_.begin(), end, [](const Outgoing& o) { return o.asked; }));
    outbound_.erase(outbound_.begin(), end);
    if (faults_.hangupAfter && !hungUp_ && answersSent_ >= *faults_.hangupAfter) {
        hangupBy_ = now + kHangupDrainLimit;
    }
}

// The answer counters stay, so numbering continues on a line plugged in again.
void Wire::clear() {
    inbound_.clear();
    outbound_.clear();
    hangupBy_.reset();
    hungUp_ = true;
}

}  // namespace qxsim
