#include "framework/platform/DFolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

DFolderLock::DFolderLock() : fd(-1) {}

DFolderLock::~DFolderLock() {
    release();
}

DFolderLock::Result DFolderLock::lock(const std::string& path, std::string& reason) {
    release();
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        reason = std::string("cannot open: ") + std::strerror(errno);
        return Failed;
    }
    if (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(folder);
        if (error == EWOULDBLOCK)
            return InUse;
        reason = std::string("cannot lock: ") + std::strerror(error);
        return Failed;
    }
    fd = folder;
    return Locked;
}

bool DFolderLock::holds(const std::string& path) const {
    struct stat held;
    struct stat other;
    return fd >= 0 && ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &other) == 0 &&
           held.st_dev == other.st_dev && held.st_ino == other.st_ino;
}

void DFolderLock::release() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
