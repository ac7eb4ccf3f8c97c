/*
 * Reads the host's wall clock and turns epoch seconds into local or UTC calendar fields. Each
 * function reports failure through its bool result rather than through errno.
 */
#include "framework/platform/PlatformTime.h"

#include <sys/time.h>
#include <time.h>

namespace platform {

bool wallClock(std::int64_t& seconds, int& milliseconds) {
    struct timespec ts {};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
        // Zeroed on failure, so a caller that ignores the result never reads stale values.
        seconds = 0;
        milliseconds = 0;
        return false;
    }
    seconds = static_cast<std::int64_t>(ts.tv_sec);
    // tv_nsec stays below one billion, so this gives 0 to 999; 123456789 ns gives 123.
    milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
    return true;
}

bool currentTime(std::int64_t& seconds) {
    const time_t t = time(nullptr);
    if (t == static_cast<time_t>(-1)) {
        return false;
    }
    seconds = static_cast<std::int64_t>(t);
    return true;
}

bool localCalendarTime(std::int64_t seconds, std::tm& out) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm result{};
    if (localtime_r(&t, &result) == nullptr) {
        return false;
    }
    // out is assigned only after the conversion succeeds, so a failure leaves it unchanged.
    out = result;
    return true;
}

bool utcCalendarTime(std::int64_t seconds, std::tm& out) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm result{};
    if (gmtime_r(&t, &result) == nullptr) {
        return false;
    }
    out = result;
    return true;
}

} // namespace platform
