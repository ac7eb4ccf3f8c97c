#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace platform {

// Opens a file for writing, truncating it, without following a symbolic link in its last
// component; a new file gets mode 0600. Null when the file cannot be opened.
std::unique_ptr<std::ostream> openPrivateOutputStream(const std::string& path);

// Creates a new empty file (mode 0600) named prefixPath followed by a unique ending and returns a
// stream on the descriptor that created it, so the name is never opened again. Null on failure, with
// the system's error number in error.
std::unique_ptr<std::ostream> createTempOutputStream(const std::string& prefixPath, std::string& created,
                                                     int& error);

// Opens an existing regular file for writing, truncating it, or creates one with mode 0600; a symbolic
// link, a FIFO or a device is refused without blocking. Null on failure, with error.
std::unique_ptr<std::ostream> openRegularOutputStream(const std::string& path, int& error);

} // namespace platform
