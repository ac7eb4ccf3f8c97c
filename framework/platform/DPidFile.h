#pragma once

#include <string>

// A PID file that lives as long as the process: created when missing, kept open, and removed again when
// the process ends normally.
class DPidFile {
public:
    // Opens path for reading and writing (mode 0600, never through a symbolic link). On failure error
    // receives the system's error number.
    static bool open(const std::string& path, int& error);
};
