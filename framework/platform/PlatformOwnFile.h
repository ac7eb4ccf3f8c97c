#pragma once

#include <string>

struct stat;

// The one rule for a file the program writes, truncates or takes as its own by a fixed name: it is
// used only when it is a regular file of the user's with exactly one link. Whoever may write into its
// folder can put a link there; whoever may write a file can give it a second name there (a hard link),
// and a file with another name is another file as well, whose content and mode are not ours alone.
namespace platform {

enum class FileRefusal {
    None,       // a regular file of the user's alone
    Link,       // a symbolic link
    NotRegular, // a FIFO, a folder, a device or a socket
    NotOwned,   // a regular file that belongs to another user
    OtherNames, // a regular file of the user's with a second name (a hard link)
    InUse       // a private output file that another running program holds
};

// What stat, lstat or fstat said of the file decides.
FileRefusal ownFileRefusal(const struct stat& info);

// The reason as messages give it, such as "file with another name (a hard link)"; empty for None.
std::string refusalText(FileRefusal refusal);

} // namespace platform
