#include "framework/platform/DPrivateDir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
// lstat of "a/b/" would follow a link named b, so trailing separators go first.
std::string withoutTrailingSlash(const std::string& path) {
    std::string out = path;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

bool makeParents(const std::string& path, std::string& reason) {
    for (std::string::size_type pos = path.find('/', 1); pos != std::string::npos;
         pos = path.find('/', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            reason = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
} // namespace

bool DPrivateDir::ensure(const std::string& pathIn, std::string& reason) {
    const std::string path = withoutTrailingSlash(pathIn);
    if (path.empty()) {
        reason = "empty path";
        return false;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            reason = std::string("cannot examine: ") + std::strerror(errno);
            return false;
        }
        if (!makeParents(path, reason))
            return false;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = std::string("cannot create: ") + std::strerror(errno);
            return false;
        }
    }
    return check(path, reason);
}

bool DPrivateDir::check(const std::string& pathIn, std::string& reason) {
    const std::string path = withoutTrailingSlash(pathIn);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        reason = std::string("cannot examine: ") + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        reason = "is a symbolic link";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        reason = "is not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        reason = "belongs to another user";
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;

    // Through a descriptor of the folder itself, so a name swapped meanwhile changes nothing else.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat opened;
    bool ok = ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
              opened.st_uid == ::geteuid();
    if (!ok)
        reason = "changed while being examined";
    else if (::fchmod(fd, 0700) != 0) {
        reason = std::string("cannot set mode 0700: ") + std::strerror(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}
