#include "wire.h"

#include <algorithm>

namespace qxsim {

Wire::Wire(bool paced, Faults faults)
    : byteTime_(paced ? ByteTime{1} : ByteTime{0}), faults_(faults) {}

void Wire::fromConsole(const std::uint8_t* bytes, std::size_t count, Instant now) {
    for (std::size_t i = 0; i < count; ++i) {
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

void Wire::answer(std::uint8_t byte, Instant crossed) {
    ++answersProduced_;
    if (faults_.silentAfter && answersProduced_ > *faults_.silentAfter) {
        return;
    }
    outboundFree_ = std::max(crossed, outboundFree_) + byteTime_;
    outbound_.push_back({outboundFree_, byte});
}

std::optional<Wire::Instant> Wire::nextAnswerDue() const {
    if (outbound_.empty()) {
        return std::nullopt;
    }
    return outbound_.front().due;
}

std::size_t Wire::due(Instant now, std::uint8_t* buffer, std::size_t capacity) const {
    std::size_t limit = capacity;
    if (faults_.hangupAfter && !hungUp_) {
        limit = std::min<unsigned long>(limit, *faults_.hangupAfter - answersSent_);
    }
    std::size_t count = 0;
    while (count < limit && count < outbound_.size() && outbound_[count].due <= now) {
        buffer[count] = outbound_[count].byte;
        ++count;
    }
    return count;
}

void Wire::delivered(std::size_t count, Instant now) {
    outbound_.erase(outbound_.begin(), outbound_.begin() + static_cast<std::ptrdiff_t>(count));
    answersSent_ += static_cast<unsigned long>(count);
    if (faults_.hangupAfter && !hungUp_ && answersSent_ >= *faults_.hangupAfter) {
        hangupBy_ = now + kHangupDrainLimit;
    }
}

void Wire::clear() {
    inbound_.clear();
    outbound_.clear();
    hangupBy_.reset();
    hungUp_ = true;
}

}  // namespace qxsim
