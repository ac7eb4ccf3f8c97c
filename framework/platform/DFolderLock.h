#pragma once

#include "framework/platform/DUniqueFd.h"

#include <string>

// An exclusive advisory lock on a folder, held for as long as the object lives: two running
// programs never share a folder. It is taken twice, each time on a file that only the user can
// open (mode 0600, never through a link):
// - in a place of the user's own that nobody else can create names in, keyed by the folder's
//   device and inode: the runtime folder ($XDG_RUNTIME_DIR), or else a folder
//   "daxo_ingest-<uid>-locks" (mode 0700) in the temporary folder. Another user can neither plant
//   a file there nor hold it, so this one keeps a second program of the user out on this machine
//   whatever lies in the folder;
// - in the folder itself (fileName()), which keeps out a program of the user on another machine
//   that shares the folder, as far as that file system's locks reach. A file of another user, a
//   FIFO, a link or a file with a second name (a hard link) at that name is not used.
// Held when either could be taken; a holder of either keeps the folder in use. The files stay when
// the lock goes. Logs nothing.
class DFolderLock {
public:
    enum Result { Locked, InUse, Failed };

    DFolderLock();
    ~DFolderLock();
    DFolderLock(const DFolderLock&) = delete;
    DFolderLock& operator=(const DFolderLock&) = delete;

    // The lock file's name inside the folder.
    static const char* fileName();
    // The path of the folder's lock file in the user's own place; that place is made when missing.
    static bool privateFile(const std::string& path, std::string& file, std::string& reason);

    // Locks the folder at path (links followed) without waiting. InUse when another holder has it;
    // Failed, with the reason, when neither lock file could be used. Locked with a reason when one
    // of the two could not be used: the reason names that file and says why.
    Result lock(const std::string& path, std::string& reason);
    // This lock holds the folder at path (the same folder, under any name).
    bool holds(const std::string& path) const;
    void release();

private:
    DUniqueFd ownFd;
    DUniqueFd folderFd;
    unsigned long long folderDevice;
    unsigned long long folderInode;
};
