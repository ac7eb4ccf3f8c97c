#pragma once

#include <string>

namespace platform {

// Opens a PID file that lives as long as the process: created when missing (mode 0600, never through
// a symbolic link), kept open, and removed again when the process ends normally. On failure error
// receives the system's error number.
bool openPidFile(const std::string& path, int& error);

} // namespace platform
