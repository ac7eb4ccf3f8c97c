#pragma once

// Seconds and microseconds: a point in time since the epoch or a duration. The fields are 32-bit
// as in the log's formats; arithmetic wraps at 32 bits instead of overflowing.
class DTimeValue {
public:
    explicit DTimeValue(int seconds = 0, int microseconds = 0);

    // Sets this value to the current wall-clock time (millisecond resolution) and returns it.
    DTimeValue& now();
    // Sets this value from a millisecond count (32-bit product, so about +-35.8 minutes) and returns it.
    DTimeValue& fromMilliseconds(int milliseconds);

    DTimeValue operator-(const DTimeValue& other) const;
    DTimeValue& operator-=(const DTimeValue& other);
    DTimeValue operator+(const DTimeValue& other) const;
    DTimeValue& operator+=(const DTimeValue& other);

    // -1, 0 or 1 by seconds, then by microseconds.
    int compare(const DTimeValue& other) const;

    // seconds * 1000 + microseconds / 1000 in 32-bit arithmetic.
    int totalMilliseconds() const;

    int seconds;
    int microseconds;
};
