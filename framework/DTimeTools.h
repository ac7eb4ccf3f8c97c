#pragma once

#include <ctime>
#include <string>

// Date-time texts; each is empty when the clock or the conversion fails.
class DTimeTools {
public:
    DTimeTools() = delete;

    // "%Y-%m-%d %H:%M:%S"
    static std::string formatDateTime(const std::tm& time);
    // The current local time as formatDateTime gives it: the date-time of a log line.
    static std::string localDateTime();
    static std::string utcDateTime();
    // "%Y%m%d%H%M%S"
    static std::string localTimestamp();
    static std::string utcTimestamp();
};
