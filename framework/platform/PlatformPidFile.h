#pragma once

#include <string>

namespace platform {

// Opens a PID file that lives as long as the process: created when missing (mode 0600, never through
// a symbolic link), kept open, and removed again when the process ends normally. A file that is there
// is used only when it is a regular file of the user's alone (ownFileRefusal); otherwise refused says
// why and it stays as it is. On other failures error receives the system's error number.
bool openPidFile(const std::string& path, int& error, std::string& refused);

} // namespace platform
