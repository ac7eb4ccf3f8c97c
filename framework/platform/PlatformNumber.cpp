/*
 * Parses numbers with strtol_l and strtod_l against one "C" locale, so a decimal point is always a
 * point and never the comma some locales use.
 */
#include "framework/platform/PlatformNumber.h"

#include <locale.h>
#include <stdlib.h>

namespace platform {

namespace {

locale_t cLocale() {
    // Made on the first parse only; every later call shares it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

long parseLong(const char* text, const char** end, int base) {
    char* stop = nullptr;
    const long value = strtol_l(text, &stop, base, cLocale());
    if (end != nullptr) {
        *end = stop;
    }
    return value;
}

double parseDouble(const char* text, const char** end) {
    char* stop = nullptr;
    const double value = strtod_l(text, &stop, cLocale());
    if (end != nullptr) {
        *end = stop;
    }
    return value;
}

} // namespace platform
