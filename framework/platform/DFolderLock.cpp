#include "framework/platform/DFolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

DFolderLock::DFolderLock() : fd(-1), folderDevice(0), folderInode(0) {}

DFolderLock::~DFolderLock() {
    release();
}

const char* DFolderLock::fileName() {
    return ".daxo_ingest.lock";
}

DFolderLock::Result DFolderLock::lock(const std::string& path, std::string& reason) {
    release();
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        reason = std::string("cannot open: ") + std::strerror(errno);
        return Failed;
    }
    struct stat folderInfo;
    const int file =
        ::fstat(folder, &folderInfo) == 0
            ? ::openat(folder, fileName(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)
            : -1;
    const int openError = errno;
    ::close(folder);
    if (file < 0) {
        reason = std::string("cannot open the lock file: ") + std::strerror(openError);
        return Failed;
    }
    struct stat info;
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(file);
        reason = "the lock file is not a file of this user";
        return Failed;
    }
    // Nobody else may open it, so nobody else can hold it.
    if ((info.st_mode & 077) != 0 && ::fchmod(file, 0600) != 0) {
        reason = std::string("cannot set mode 0600: ") + std::strerror(errno);
        ::close(file);
        return Failed;
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(file);
        if (error == EWOULDBLOCK)
            return InUse;
        reason = std::string("cannot lock: ") + std::strerror(error);
        return Failed;
    }
    fd = file;
    folderDevice = folderInfo.st_dev;
    folderInode = folderInfo.st_ino;
    return Locked;
}

bool DFolderLock::holds(const std::string& path) const {
    struct stat other;
    return fd >= 0 && ::stat(path.c_str(), &other) == 0 && folderDevice == other.st_dev &&
           folderInode == other.st_ino;
}

void DFolderLock::release() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
