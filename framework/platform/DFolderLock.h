#pragma once

#include <string>

// An exclusive advisory lock on a folder, held for as long as the object lives: two running
// programs never share a folder. The lock is taken on the folder itself (its own descriptor), so
// emptying the folder cannot remove it and nothing is left behind. Logs nothing.
class DFolderLock {
public:
    enum Result { Locked, InUse, Failed };

    DFolderLock();
    ~DFolderLock();
    DFolderLock(const DFolderLock&) = delete;
    DFolderLock& operator=(const DFolderLock&) = delete;

    // Locks the folder at path (links followed) without waiting. InUse when another holder has it;
    // Failed, with the reason, when the folder cannot be opened or locked at all.
    Result lock(const std::string& path, std::string& reason);
    // This lock holds the folder at path (the same folder, under any name).
    bool holds(const std::string& path) const;
    void release();

private:
    int fd;
};
