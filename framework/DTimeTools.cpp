/*
 * Formats the current moment or a given calendar time with one of two fixed strftime patterns;
 * reading the clock and the local or UTC conversion go through the platform layer, and any failure
 * yields an empty string.
 */
#include "framework/DTimeTools.h"

#include "framework/platform/PlatformTime.h"

#include <cstdint>

namespace {

std::string format(const std::tm& time, const char* pattern) {
    // Room for 30 characters plus the terminator; the date-time pattern fills 19 of them for a
    // four-digit year.
    char buffer[31];
    const std::size_t length = std::strftime(buffer, sizeof buffer, pattern, &time);
    // strftime gives 0 when the text does not fit, and that becomes an empty result.
    if (length == 0) {
        return std::string();
    }
    return std::string(buffer, length);
}

std::string formatNow(bool local, const char* pattern) {
    std::int64_t seconds = 0;
    if (!platform::currentTime(seconds)) {
        return std::string();
    }
    std::tm time{};
    const bool ok =
        local ? platform::localCalendarTime(seconds, time) : platform::utcCalendarTime(seconds, time);
    if (!ok) {
        return std::string();
    }
    return format(time, pattern);
}

const char* const dateTimePattern = "%Y-%m-%d %H:%M:%S";
const char* const timestampPattern = "%Y%m%d%H%M%S";

} // namespace

std::string DTimeTools::formatDateTime(const std::tm& time) {
    return format(time, dateTimePattern);
}

std::string DTimeTools::localDateTime() {
    return formatNow(true, dateTimePattern);
}

std::string DTimeTools::utcDateTime() {
    return formatNow(false, dateTimePattern);
}

std::string DTimeTools::localTimestamp() {
    return formatNow(true, timestampPattern);
}

std::string DTimeTools::utcTimestamp() {
    return formatNow(false, timestampPattern);
}
