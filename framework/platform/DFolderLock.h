#pragma once

#include <string>

// An exclusive advisory lock on a folder, held for as long as the object lives: two running
// programs never share a folder. The lock is taken on a file in the folder that only the user can
// open (mode 0600, never through a link), so another user who can read the folder cannot take it.
// The file stays when the lock goes. Logs nothing.
class DFolderLock {
public:
    enum Result { Locked, InUse, Failed };

    DFolderLock();
    ~DFolderLock();
    DFolderLock(const DFolderLock&) = delete;
    DFolderLock& operator=(const DFolderLock&) = delete;

    // The lock file's name inside the folder.
    static const char* fileName();

    // Locks the folder at path (links followed) without waiting. InUse when another holder has it;
    // Failed, with the reason, when the folder cannot be opened or locked at all.
    Result lock(const std::string& path, std::string& reason);
    // This lock holds the folder at path (the same folder, under any name).
    bool holds(const std::string& path) const;
    void release();

private:
    int fd;
    unsigned long long folderDevice;
    unsigned long long folderInode;
};
