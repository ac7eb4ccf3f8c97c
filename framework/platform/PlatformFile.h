#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace platform {

// Why an existing path was not taken as our own output file.
enum class OutputRefusal {
    None,       // not refused: it opened, or it failed for an ordinary reason (no folder, no access)
    Link,       // a symbolic link
    NotRegular, // a FIFO, a folder, a device or a socket
    NotOwned,   // a regular file that belongs to another user
    InUse       // a private output file that another running program holds
};

// Opens a file for writing, truncating it, without following a symbolic link in its last
// component and without blocking on a FIFO; a new file gets mode 0600. Only a regular file owned
// by the user is taken, and it is truncated only then. The stream holds an exclusive lock on the
// file for its life: a file that another stream of this kind holds is left as it is (InUse). Null
// when the file cannot be opened or is refused; refusal (when given) tells which.
std::unique_ptr<std::ostream> openPrivateOutputStream(const std::string& path,
                                                      OutputRefusal* refusal = nullptr);

// Creates a new empty file (mode 0600) named prefixPath followed by a unique ending and returns a
// stream on the descriptor that created it, so the name is never opened again. Null on failure, with
// the system's error number in error.
std::unique_ptr<std::ostream> createTempOutputStream(const std::string& prefixPath, std::string& created,
                                                     int& error);

// Opens an existing regular file for writing, truncating it, or creates one with mode 0600; a symbolic
// link, a FIFO or a device is refused without blocking. Null on failure, with error.
std::unique_ptr<std::ostream> openRegularOutputStream(const std::string& path, int& error);

} // namespace platform
