#include "framework/platform/PlatformError.h"

#include <string.h>

namespace platform {

namespace {

// strerror_r comes in two flavours; pick the text from whichever this C library provides.
[[maybe_unused]] const char* pickText(const char* result, const char*) {
    return result;
}
[[maybe_unused]] const char* pickText(int result, const char* buffer) {
    return result == 0 ? buffer : nullptr;
}

} // namespace

bool errorText(int errorNumber, std::string& out) {
    char buffer[256];
    buffer[0] = '\0';
    const char* text = pickText(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    if (text == nullptr) {
        out.clear();
        return false;
    }
    out = text;
    return true;
}

std::string errorText(int errorNumber) {
    std::string text;
    errorText(errorNumber, text);
    return text;
}

} // namespace platform
