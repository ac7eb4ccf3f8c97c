#pragma once

#include <string>

// Message levels of the log, stored as plain int.
enum DLogLevel {
    LOG_DEBUG = 0,
    LOG_INFO = 1,
    LOG_WARNING = 2,
    LOG_ERROR = 3,
    LOG_FATAL = 4,
    LOG_ALWAYS = 5,
};

// "debug" .. "always" in any case give 0 .. 5; anything else gives LOG_INFO.
int logLevelFromString(const std::string& text);

// "DEBUG" .. "ALWAYS" for 0 .. 5; null for any other value.
const char* logLevelName(int level);

// The five-character tag of a log line, " -E- " and so on; " -?- " for unknown levels.
const char* logLevelTag(int level);

// "(errno=N) <system text>; " for the given error number, or for errno when it is 0.
std::string errnoText(int errorNumber = 0);
