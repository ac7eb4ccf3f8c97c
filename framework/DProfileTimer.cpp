/*
 * Times a span from construction by subtracting the start reading taken in the constructor from a
 * fresh reading, giving whole milliseconds in 32-bit unsigned arithmetic.
 */
#include "framework/DProfileTimer.h"

#include <cstdint>

DProfileTimer::DProfileTimer(const std::string& label_) : label(label_) {
    start.now();
}

unsigned int DProfileTimer::elapsedMs() const {
    DTimeValue n;
    n.now();
    // Unsigned arithmetic: wraps like the 32-bit original instead of overflowing.
    const std::uint32_t seconds =
        static_cast<std::uint32_t>(n.seconds) - static_cast<std::uint32_t>(start.seconds);
    // Each reading's microseconds are truncated to milliseconds separately, so start 5.900 s and
    // now 6.100 s give 1*1000 + 100 - 900 = 200.
    return seconds * 1000u + static_cast<std::uint32_t>(n.microseconds / 1000) -
           static_cast<std::uint32_t>(start.microseconds / 1000);
}
