#pragma once

#include "framework/DTimeValue.h"

#include <string>

// Measures the time since its construction; a log scope opened with profiling owns one.
class DProfileTimer {
public:
    explicit DProfileTimer(const std::string& label);

    // Whole milliseconds since start, computed in 32-bit arithmetic.
    unsigned int elapsedMs() const;

    DTimeValue start;
    std::string label;
};
