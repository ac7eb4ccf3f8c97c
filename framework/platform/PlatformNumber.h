#pragma once

// Number parsing as the C library does it in the "C" locale, whatever locale the process has set.
namespace platform {

long parseLong(const char* text, const char** end, int base);
double parseDouble(const char* text, const char** end);

} // namespace platform
