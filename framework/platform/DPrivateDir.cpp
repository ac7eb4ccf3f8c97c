/*
 * Makes and opens folders meant for this user only, refusing links, folders of other users and
 * folders that others may rename in. ensure makes missing parents, creates the last part through a
 * checked parent descriptor, and then checks the result. openChecked opens the parent with
 * openParent, compares the entry's lstat with the opened folder's fstat, checks the owner and
 * tightens the mode. An open DPrivateDir keeps that descriptor, and list, remove and makeFolder
 * act only through it. removeAt deletes recursively through descriptors, and one process-wide hook
 * runs before each folder it opens.
 */
#include "framework/platform/DPrivateDir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace {
// lstat of "a/b/" would follow a link named b, so trailing separators go first.
std::string withoutTrailingSlash(const std::string& path) {
    std::string out = path;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string because(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Makes each prefix that ends before a slash, starting past index 0: "/a/b/c" makes "/a" and
// "/a/b", never "/" or the last part; an existing entry passes here.
bool makeParents(const std::string& path, std::string& reason) {
    for (std::string::size_type pos = path.find('/', 1); pos != std::string::npos;
         pos = path.find('/', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// O_NOFOLLOW makes an open fail when the last part is a link.
const int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::function<void(const std::string&)>& beforeOpen() {
    // One hook for the whole process, shared by every instance.
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Removes name inside folder; a folder is opened without following a link and emptied through its
// own descriptor before it goes.
bool removeAt(int folder, const std::string& name, int& error) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        // A missing entry counts as removed, though error still holds ENOENT.
        return errno == ENOENT;
    }
    if (!S_ISDIR(st.st_mode)) {
        // Anything not a directory, a link included, is unlinked itself.
        if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT)
            return true;
        error = errno;
        return false;
    }
    // Runs between the status check above and the open below.
    if (beforeOpen())
        beforeOpen()(name);
    const DUniqueFd inner(::openat(folder, name.c_str(), DirectoryFlags));
    if (!inner) {
        error = errno;
        if (errno == ENOENT)
            return true;
        // Swapped for a link or a file since: that entry goes, not what it leads to.
        if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(folder, name.c_str(), 0) == 0)
            return true;
        return false;
    }
    std::vector<platform::DirEntry> entries;
    bool ok = platform::listDirectoryAt(inner.get(), entries, error);
    for (const platform::DirEntry& entry : entries) {
        // The first listing or removal failure stops the walk, and error keeps its number.
        if (!ok)
            break;
        ok = removeAt(inner.get(), entry.name, error);
    }
    if (!ok)
        return false;
    // The emptied folder is removed last; ENOENT means it is already gone.
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return true;
    error = errno;
    return false;
}

// Opens the folder above path, checked that no other user may rename entries in it; name receives
// the last part of path. None on failure.
DUniqueFd openParent(const std::string& path, std::string& name, std::string& reason) {
    const std::string::size_type slash = path.rfind('/');
    // "a" has parent ".", "/a" has "/", and "/x/y" has "/x".
    const std::string parentPath = slash == std::string::npos
                                       ? std::string(".")
                                       : (slash == 0 ? std::string("/") : path.substr(0, slash));
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    DUniqueFd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
        reason = because("cannot examine", errno);
        return DUniqueFd();
    }
    struct stat above;
    if (::fstat(parent.get(), &above) != 0) {
        reason = because("cannot examine", errno);
        return DUniqueFd();
    }
    const uid_t user = ::geteuid();
    // A sticky /tmp of root with mode 1777 passes; a folder of mode 0777 without the sticky bit,
    // or one owned by another user who is not root, does not.
    const bool othersMayRename =
        (above.st_uid != user && above.st_uid != 0) ||
        ((above.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (above.st_mode & S_ISVTX) == 0);
    if (othersMayRename) {
        reason = "lies in a folder that others may write into: " + parentPath;
        return DUniqueFd();
    }
    return parent;
}

// Opens the folder at path checked: its parent lets no other user rename entries, and the folder is
// a real folder of the user, tightened to 0700 when others may write into it. None on failure.
DUniqueFd openChecked(const std::string& pathIn, std::string& reason) {
    const std::string path = withoutTrailingSlash(pathIn);
    // Only an empty input can be empty here, since stripping keeps a lone "/".
    if (path.empty()) {
        reason = "empty path";
        return DUniqueFd();
    }
    std::string name;
    DUniqueFd parent = openParent(path, name, reason);
    if (!parent)
        return DUniqueFd();
    const uid_t user = ::geteuid();
    struct stat st;
    // Status is taken without following, relative to the checked parent.
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        reason = because("cannot examine", errno);
        return DUniqueFd();
    }
    if (S_ISLNK(st.st_mode)) {
        reason = "is a link";
        return DUniqueFd();
    }
    if (!S_ISDIR(st.st_mode)) {
        reason = std::strerror(ENOTDIR);
        return DUniqueFd();
    }
    DUniqueFd fd(::openat(parent.get(), name.c_str(), DirectoryFlags));
    parent.reset();
    if (!fd) {
        reason = because("cannot open", errno);
        return DUniqueFd();
    }
    struct stat opened;
    // A different device or inode means the name was swapped between the lstat and the open.
    if (::fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        reason = "changed while being examined";
        return DUniqueFd();
    }
    if (opened.st_uid != user) {
        reason = "belongs to another user";
        return DUniqueFd();
    }
    // fchmod acts on the opened folder, not on whatever the name holds now.
    if ((opened.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::fchmod(fd.get(), 0700) != 0) {
        reason = because("cannot set mode 0700", errno);
        return DUniqueFd();
    }
    return fd;
}
} // namespace

DPrivateDir::DPrivateDir() = default;

DPrivateDir::~DPrivateDir() {
    close();
}

bool DPrivateDir::ensure(const std::string& pathIn, std::string& reason) {
    const std::string path = withoutTrailingSlash(pathIn);
    if (path.empty()) {
        reason = "empty path";
        return false;
    }
    struct stat st;
    // lstat: an existing link skips creation and is refused by check.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            reason = because("cannot examine", errno);
            return false;
        }
        if (!makeParents(path, reason))
            return false;
        // Nothing is made in a folder that is refused.
        std::string name;
        const DUniqueFd parent = openParent(path, name, reason);
        if (!parent)
            return false;
        // EEXIST is accepted, since another process may have made it meanwhile; check decides
        // whether it can be used.
        if (::mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = because("cannot create", errno);
            return false;
        }
    }
    // Checked even when just created.
    return check(path, reason);
}

bool DPrivateDir::check(const std::string& path, std::string& reason) {
    // The descriptor is closed on return; only the result of the checks remains.
    return openChecked(path, reason).valid();
}

bool DPrivateDir::open(const std::string& path, std::string& reason) {
    // Closed first, so after a failure fd holds nothing.
    close();
    fd = openChecked(path, reason);
    return fd.valid();
}

void DPrivateDir::close() {
    fd.reset();
}

bool DPrivateDir::list(std::vector<platform::DirEntry>& entries, std::string& reason) const {
    int error = 0;
    if (!fd || !platform::listDirectoryAt(fd.get(), entries, error)) {
        // EBADF when no folder is open.
        reason = because("cannot read", !fd ? EBADF : error);
        return false;
    }
    return true;
}

bool DPrivateDir::remove(const std::string& name, std::string& reason) const {
    int error = 0;
    // A single entry name only, so removal never reaches outside this folder.
    if (!fd || name.empty() || name.find('/') != std::string::npos) {
        reason = because("cannot remove", EINVAL);
        return false;
    }
    if (removeAt(fd.get(), name, error))
        return true;
    reason = because("cannot remove", error);
    return false;
}

bool DPrivateDir::makeFolder(const std::string& name, std::string& reason) const {
    if (!fd || name.empty() || name.find('/') != std::string::npos) {
        reason = because("cannot create", EINVAL);
        return false;
    }
    if (::mkdirat(fd.get(), name.c_str(), 0700) == 0)
        return true;
    // An existing entry counts as made only when it is a real folder of the user; its mode is left
    // as found.
    if (errno != EEXIST) {
        reason = because("cannot create", errno);
        return false;
    }
    struct stat st;
    if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        reason = because("cannot examine", errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        reason = "is a link";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        reason = std::strerror(ENOTDIR);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        reason = "belongs to another user";
        return false;
    }
    return true;
}

void DPrivateDir::setBeforeOpenHook(std::function<void(const std::string& name)> hook) {
    // Replaces the process-wide hook; an empty function disables it.
    beforeOpen() = std::move(hook);
}
