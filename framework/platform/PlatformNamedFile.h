#pragma once

#include "framework/platform/DUniqueFd.h"

#include <string>

// Files the program keeps by a fixed name in a folder that others may be able to write into (the
// context file and the copies kept beside it). Whoever can write into a folder can put a link at
// such a name, so a symbolic link there is followed only when it is the user's own and lies in a
// folder that nobody else may write into: that link is the deployer's choice of a place. A link of
// another user, or any link in a folder others may write into, is never followed. Logs nothing.
namespace platform {

// Where a file kept by a fixed name lies, once the links that may be followed are.
struct NamedFilePlace {
    DUniqueFd folder;    // the open folder that holds the name
    std::string name;    // the last part of the path, inside folder
    std::string path;    // the path by which the name was reached, for messages
    std::string refused; // why the link at the name is not followed; empty when what is there may be used
};

// Opens the folder that holds the file named by path and finds the file's name in it, following
// links at the name as said above (a few in a row at most). False, with the system's error, when a
// folder cannot be opened or a link cannot be read.
bool locateNamedFile(const std::string& path, NamedFilePlace& place, int& error);

// The folder is writable by someone besides the user (and the system's administrator).
bool othersMayWrite(int folder);

// Reads the whole file at path. missing: nothing is there (after the links that are followed). False,
// with the reason, when it cannot be read or is refused: a link that is not followed, or anything but
// a regular file of the user's alone (ownFileRefusal; a FIFO is not waited on).
bool readNamedFile(const std::string& path, std::string& bytes, bool& missing, std::string& reason);

// Creates path as a new file of mode 0600 holding bytes, synced. Fails with EEXIST when anything has
// the name, a link included, which is never followed; a failed write leaves no file behind.
bool createNamedFile(const std::string& path, const std::string& bytes, int& error);

} // namespace platform
