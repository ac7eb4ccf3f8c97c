#pragma once

#include "framework/platform/PlatformOwnFile.h"

#include <memory>
#include <ostream>
#include <string>

namespace platform {

// Opens a file for writing, truncating it, without following a symbolic link in its last
// component and without blocking on a FIFO; a new file gets mode 0600. Only a regular file of the
// user's alone (ownFileRefusal) is taken, and it is truncated only then. The stream holds an
// exclusive lock on the file for its life: a file that another stream of this kind holds is left as
// it is (InUse). Null when the file cannot be opened or is refused; refusal (when given) tells which,
// and error (when given) the system's error number of a file that could not be opened.
std::unique_ptr<std::ostream> openPrivateOutputStream(const std::string& path, FileRefusal* refusal = nullptr,
                                                      int* error = nullptr);

// Creates a new empty file (mode 0600) named prefixPath followed by a unique ending and returns a
// stream on the descriptor that created it, so the name is never opened again. Null on failure, with
// the system's error number in error.
std::unique_ptr<std::ostream> createTempOutputStream(const std::string& prefixPath, std::string& created,
                                                     int& error);

// Opens an existing regular file of the user's alone for writing, truncating it, or creates one with
// mode 0600; anything else (a symbolic link, a FIFO, another user's file, a file with a second name)
// is refused without blocking. Null on failure, with error.
std::unique_ptr<std::ostream> openRegularOutputStream(const std::string& path, int& error);

} // namespace platform
