#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace platform {

// Opens a file for writing, truncating it, without following a symbolic link in its last
// component; a new file gets mode 0600. Null when the file cannot be opened.
std::unique_ptr<std::ostream> openPrivateOutputStream(const std::string& path);

} // namespace platform
