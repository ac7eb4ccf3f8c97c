/*
 * Seconds-and-microseconds arithmetic in which every stored result passes through wrap32, so sums
 * and differences wrap at 32 bits; the operators carry or borrow whole seconds between the two
 * fields.
 */
#include "framework/DTimeValue.h"

#include "framework/platform/PlatformTime.h"

#include <cstdint>

namespace {

// Two's-complement wrap to 32 bits, the result the formats' home platform gives.
int wrap32(std::int64_t value) {
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

} // namespace

// Whole seconds held in microseconds_ move into seconds: (5, 2500000) becomes (7, 500000).
DTimeValue::DTimeValue(int seconds_, int microseconds_)
    : seconds(wrap32(static_cast<std::int64_t>(seconds_) + microseconds_ / 1000000)),
      microseconds(microseconds_ % 1000000) {}

DTimeValue& DTimeValue::now() {
    std::int64_t s = 0;
    int ms = 0;
    platform::wallClock(s, ms);
    seconds = wrap32(s);
    // The platform clock reports milliseconds, so this field is always a multiple of 1000.
    microseconds = ms * 1000;
    return *this;
}

DTimeValue& DTimeValue::fromMilliseconds(int milliseconds) {
    // 2500 ms gives t = 2500000 microseconds, hence (2, 500000).
    const int t = wrap32(static_cast<std::int64_t>(milliseconds) * 1000);
    seconds = t / 1000000;
    microseconds = t - seconds * 1000000;
    return *this;
}

DTimeValue DTimeValue::operator-(const DTimeValue& other) const {
    DTimeValue result = *this;
    result -= other;
    return result;
}

DTimeValue& DTimeValue::operator-=(const DTimeValue& other) {
    std::int64_t s = static_cast<std::int64_t>(seconds) - other.seconds;
    std::int64_t us = microseconds;
    // Borrows one second: (10, 200000) - (3, 700000) gives (6, 500000).
    if (microseconds < other.microseconds) {
        us += 1000000;
        s -= 1;
    }
    us -= other.microseconds;
    seconds = wrap32(s);
    microseconds = wrap32(us);
    return *this;
}

DTimeValue DTimeValue::operator+(const DTimeValue& other) const {
    DTimeValue result = *this;
    result += other;
    return result;
}

DTimeValue& DTimeValue::operator+=(const DTimeValue& other) {
    // Carries one second: (1, 700000) + (2, 600000) gives (4, 300000).
    const std::int64_t sum = static_cast<std::int64_t>(microseconds) + other.microseconds;
    seconds = wrap32(static_cast<std::int64_t>(seconds) + other.seconds + sum / 1000000);
    microseconds = static_cast<int>(sum % 1000000);
    return *this;
}

int DTimeValue::compare(const DTimeValue& other) const {
    // Seconds decide first; microseconds only break a tie.
    if (seconds != other.seconds) {
        return seconds < other.seconds ? -1 : 1;
    }
    if (microseconds != other.microseconds) {
        return microseconds < other.microseconds ? -1 : 1;
    }
    return 0;
}

int DTimeValue::totalMilliseconds() const {
    // The sub-millisecond remainder is dropped: (2, 500999) gives 2500.
    return wrap32(static_cast<std::int64_t>(seconds) * 1000 + microseconds / 1000);
}
