#pragma once

#include <cstdint>
#include <ctime>

// Wall clock and calendar time of the host.
namespace platform {

// Seconds since the epoch and the millisecond part of the current wall-clock time.
bool wallClock(std::int64_t& seconds, int& milliseconds);

// Seconds since the epoch; false when the clock cannot be read.
bool currentTime(std::int64_t& seconds);

// Thread-safe calendar conversions; false (and out unchanged) when the time cannot be represented.
bool localCalendarTime(std::int64_t seconds, std::tm& out);
bool utcCalendarTime(std::int64_t seconds, std::tm& out);

} // namespace platform
