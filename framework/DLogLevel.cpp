/*
 * Maps log levels to names and line tags through tables indexed by the level number, parses level
 * names without regard to case, and formats an error number with its system text.
 */
#include "framework/DLogLevel.h"

#include "framework/DStringTools.h"
#include "framework/platform/PlatformError.h"

#include <cerrno>

namespace {

// Both tables follow the enum order 0 to 5, and every tag is exactly five characters long, which
// DLogScope::writePrefix counts on.
const char* const levelNames[] = {"DEBUG", "INFO", "WARNING", "ERROR", "FATAL", "ALWAYS"};
const char* const levelTags[] = {" -D- ", " -I- ", " -W- ", " -E- ", " -F- ", " -A- "};
const int levelCount = 6;

} // namespace

int logLevelFromString(const std::string& text) {
    std::string lowered = text;
    DStringTools::toLower(lowered);
    static const char* const lowerNames[] = {"debug", "info", "warning", "error", "fatal", "always"};
    for (int level = 0; level < levelCount; ++level) {
        if (lowered == lowerNames[level]) {
            return level;
        }
    }
    // Unknown text, such as "warn", falls back to INFO.
    return LOG_INFO;
}

const char* logLevelName(int level) {
    if (level < 0 || level >= levelCount) {
        return nullptr;
    }
    return levelNames[level];
}

const char* logLevelTag(int level) {
    if (level < 0 || level >= levelCount) {
        return " -?- ";
    }
    return levelTags[level];
}

std::string errnoText(int errorNumber) {
    // errno is read here, so the call must come before anything else can change it.
    if (errorNumber == 0) {
        errorNumber = errno;
    }
    std::string text;
    // Without system text the result is empty, so a caller's message gets no prefix.
    if (!platform::errorText(errorNumber, text)) {
        return std::string();
    }
    return "(errno=" + std::to_string(errorNumber) + ") " + text + "; ";
}
