/*
 * Wraps the system's file calls behind narrow functions that report the system's error number
 * through an out parameter. Path functions open a descriptor and hand it to a matching descriptor
 * function (openFolder, then listDirectoryAt or folderChainAt), so the folder read is the one that
 * was opened and identified. DUniqueFd owns each descriptor until it is released to the caller, so
 * every early return closes it. The one shared state is syncFailure, set by setSyncFailure and
 * read by syncFile on each call.
 */
#include "framework/platform/PlatformFs.h"

#include "framework/platform/DUniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Zero means syncFile calls the real fsync; any other value makes syncFile fail with that number
// without syncing.
int syncFailure = 0;

// A link can only come from an lstat result; stat follows links and never reports one.
PathKind kindOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return PathKind::Directory;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    if (S_ISLNK(st.st_mode))
        return PathKind::Link;
    return PathKind::Other;
}

// Widened to unsigned long long so identities from any dev_t and ino_t compare the same way.
FileIdentity identityOf(const struct stat& st) {
    FileIdentity identity;
    identity.device = static_cast<unsigned long long>(st.st_dev);
    identity.inode = static_cast<unsigned long long>(st.st_ino);
    return identity;
}

// The identity of the file open as fd; false, with the system's error, when it cannot be told.
bool identifyOpened(int fd, FileIdentity& identity, int& error) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = errno;
        return false;
    }
    identity = identityOf(st);
    return true;
}

// On failure only kind is set (Missing); identity keeps whatever it held, and errno keeps the
// system's reason.
bool statIdentity(const std::string& path, bool followLinks, PathKind& kind, FileIdentity& identity) {
    struct stat st;
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        kind = PathKind::Missing;
        return false;
    }
    kind = kindOf(st);
    identity = identityOf(st);
    return true;
}

// Every open here is close-on-exec, and an open cut short by a signal is repeated; mode matters
// only with O_CREAT.
int openRetry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// On false errno still holds the reason, which folderWritable reads right after.
bool accessRetry(const std::string& path, int mode) {
    int rc;
    do {
        rc = ::access(path.c_str(), mode);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// mkstemp and mkdtemp need six X at the end of a writable buffer.
std::vector<char> tempTemplate(const std::string& prefixPath) {
    // Example: prefix "/tmp/a." becomes "/tmp/a.XXXXXX" plus its terminating NUL, 14 bytes that
    // mkostemp and mkdtemp overwrite in place.
    std::string t = prefixPath + "XXXXXX";
    return std::vector<char>(t.c_str(), t.c_str() + t.size() + 1);
}

} // namespace

bool listDirectory(const std::string& path, bool followLink, std::vector<DirEntry>& entries, int& error) {
    FileIdentity identity;
    return listDirectory(path, followLink, entries, identity, error);
}

bool listDirectory(const std::string& path, bool followLink, std::vector<DirEntry>& entries,
                   FileIdentity& identity, int& error) {
    // Cleared first, so a folder that cannot be opened leaves an empty list.
    entries.clear();
    // The folder opened is listed, not the path again: a link could be changed in between.
    const DUniqueFd fd(openFolder(path, followLink, identity, error));
    if (!fd)
        return false;
    return listDirectoryAt(fd.get(), entries, error);
}

// Opening "." again gives a new open file with its own read position, so reading it moves nothing
// on the caller's descriptor, which may be an O_PATH one.
bool listDirectoryAt(int folder, std::vector<DirEntry>& entries, int& error) {
    entries.clear();
    error = 0;
    // The listing consumes a descriptor of its own, so the caller's stays open.
    DUniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        error = errno;
        return false;
    }
    DIR* d = ::fdopendir(fd.get());
    if (!d) {
        error = errno;
        return false;
    }
    // closedir closes it.
    fd.release();
    for (;;) {
        // readdir returns null both at the end and on failure; only a reset errno tells the two
        // apart.
        errno = 0;
        struct dirent* e = ::readdir(d);
        if (!e) {
            error = errno;
            break;
        }
        const char* n = e->d_name;
        // Only "." and ".." are skipped; other names that start with a dot are kept.
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        DirEntry entry;
        entry.name = n;
        // d_type is a hint some file systems leave unknown; then fstatat without following tells a
        // folder and a link apart.
        if (e->d_type == DT_DIR) {
            entry.isDirectory = true;
        } else if (e->d_type == DT_LNK) {
            entry.isLink = true;
        } else if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // Gone meanwhile: it is handed on as a file, whose handling then fails or passes.
                entry.isDirectory = false;
            } else {
                entry.isDirectory = S_ISDIR(st.st_mode);
                entry.isLink = S_ISLNK(st.st_mode);
            }
        }
        // Following the link (flags 0) finds where it leads; a broken link or one to a file leaves
        // linksToDirectory false and target at its default.
        if (entry.isLink) {
            struct stat pointed;
            entry.linksToDirectory = ::fstatat(::dirfd(d), n, &pointed, 0) == 0 && S_ISDIR(pointed.st_mode);
            if (entry.linksToDirectory)
                entry.target = identityOf(pointed);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(d);
    // A failure part-way discards what was read, so a caller never works from half a listing.
    if (error != 0) {
        entries.clear();
        return false;
    }
    // The system lists in its own order; the same folder must give the same order on every machine.
    // std::string compares as unsigned bytes.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return true;
}

int openFolder(const std::string& path, bool followLink, FileIdentity& identity, int& error) {
    error = 0;
    // O_PATH reads nothing, and opens a folder the caller may not read: it still tells which it is.
    int flags = O_PATH | O_DIRECTORY;
    // Example: "a/b//" is trimmed to "a/b", while "/" keeps its single slash; an empty path opens
    // ".".
    std::string target = path;
    if (!followLink) {
        // A trailing slash would make the system resolve a final link despite O_NOFOLLOW.
        while (target.size() > 1 && target.back() == '/')
            target.pop_back();
        flags |= O_NOFOLLOW;
    }
    DUniqueFd fd(openRetry(target.empty() ? "." : target.c_str(), flags));
    if (!fd) {
        error = errno;
        return -1;
    }
    // The descriptor goes to the caller only when its identity is known; otherwise DUniqueFd
    // closes it here.
    return identifyOpened(fd.get(), identity, error) ? fd.release() : -1;
}

// Links are followed (flags 0), so a broken link is Missing and keeps its previous identity.
void identifyEntriesAt(int folder, std::vector<DirEntry>& entries) {
    for (DirEntry& entry : entries) {
        struct stat st;
        if (::fstatat(folder, entry.name.c_str(), &st, 0) != 0) {
            entry.kind = PathKind::Missing;
            continue;
        }
        entry.kind = kindOf(st);
        entry.identity = identityOf(st);
    }
}

bool folderChain(const std::string& path, std::vector<FileIdentity>& chain, int& error) {
    chain.clear();
    FileIdentity identity;
    const DUniqueFd fd(openFolder(path, true, identity, error));
    if (!fd)
        return false;
    return folderChainAt(fd.get(), chain, error);
}

bool folderChainAt(int folder, std::vector<FileIdentity>& chain, int& error) {
    chain.clear();
    error = 0;
    // A duplicate is walked upward, so replacing fd at each step never closes the caller's
    // descriptor.
    DUniqueFd fd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!fd) {
        error = errno;
        return false;
    }
    // Example: for /a/b the chain becomes b, a, then the root, whose ".." gives the root again and
    // ends the loop; on a failed step chain keeps the folders already pushed.
    for (;;) {
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) {
            error = errno;
            return false;
        }
        // The root is its own "..".
        if (!chain.empty() && chain.back() == identityOf(st))
            return true;
        chain.push_back(identityOf(st));
        DUniqueFd parent(::openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent) {
            error = errno;
            return false;
        }
        fd = std::move(parent);
    }
}

bool matchesPattern(const std::string& pattern, const char* name) {
    // "*" matches without fnmatch; with flags 0 the wildcards also match a leading dot.
    if (pattern.size() == 1 && pattern[0] == '*')
        return true;
    return ::fnmatch(pattern.c_str(), name, 0) == 0;
}

bool isAlreadyExisting(int error) {
    return error == EEXIST;
}

bool isNotFound(int error) {
    return error == ENOENT;
}

bool pathExists(const std::string& path) {
    return accessRetry(path, F_OK);
}

bool pathReadable(const std::string& path) {
    return accessRetry(path, R_OK);
}

// access reports EROFS for a read-only file system as well as permission errors.
bool folderWritable(const std::string& path, int& error) {
    error = 0;
    if (accessRetry(path, W_OK | X_OK))
        return true;
    error = errno;
    return false;
}

PathKind pathKind(const std::string& path, bool followLinks) {
    struct stat st;
    int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0)
        return PathKind::Missing;
    return kindOf(st);
}

// When either path names nothing, the answer is false rather than an error.
bool isSameFile(const std::string& first, const std::string& second) {
    struct stat a;
    struct stat b;
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool fileIdentity(const std::string& path, PathKind& kind, FileIdentity& identity) {
    return statIdentity(path, true, kind, identity);
}

bool entryIdentity(const std::string& path, PathKind& kind, FileIdentity& identity) {
    return statIdentity(path, false, kind, identity);
}

int createNewFileDescriptor(const std::string& path, FileIdentity& identity, int& error) {
    error = 0;
    // O_EXCL refuses any existing name, and with O_NOFOLLOW a symbolic link in the name's place is
    // refused as well; the mode is reduced by the umask.
    DUniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd) {
        error = errno;
        return -1;
    }
    // When the new file cannot be identified it is closed and its name removed, so no stray empty
    // file stays; error keeps fstat's reason.
    if (!identifyOpened(fd.get(), identity, error)) {
        fd.reset();
        ::unlink(path.c_str());
        return -1;
    }
    return fd.release();
}

bool createNewFile(const std::string& path, FileIdentity& identity, int& error) {
    return DUniqueFd(createNewFileDescriptor(path, identity, error)).valid();
}

bool makeDirectory(const std::string& path, int& error, bool ownerOnly) {
    error = 0;
    if (::mkdir(path.c_str(), ownerOnly ? 0700 : 0777) == 0)
        return true;
    error = errno;
    return false;
}

bool removeDirectory(const std::string& path, int& error) {
    error = 0;
    if (::rmdir(path.c_str()) == 0)
        return true;
    error = errno;
    return false;
}

bool removeFile(const std::string& path, int& error) {
    error = 0;
    if (::unlink(path.c_str()) == 0)
        return true;
    error = errno;
    return false;
}

bool renamePath(const std::string& from, const std::string& to, int& error) {
    error = 0;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = errno;
    return false;
}

bool renamePathNoReplace(const std::string& from, const std::string& to, int& error) {
    error = 0;
    // renameat2 gives EINVAL or ENOSYS where the kernel or file system lacks RENAME_NOREPLACE;
    // every other error is final.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS)
        return false;
    // The file system cannot refuse the name in the rename itself; a new link can, for files.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0) {
            error = 0;
            return true;
        }
        error = errno;
        ::unlink(to.c_str());
        return false;
    }
    error = errno;
    // EPERM is what link gives for a folder or a file system without hard links; other link
    // errors, such as EXDEV, are returned as they are.
    if (error != EPERM)
        return false;
    // A folder, or a file system without hard links: only a test before the rename is left.
    struct stat st;
    // Here the test and the rename are two separate steps, and any name already in to's place, a
    // broken link included, gives EEXIST.
    if (::lstat(to.c_str(), &st) == 0) {
        error = EEXIST;
        return false;
    }
    return renamePath(from, to, error);
}

int createTempFileDescriptor(const std::string& prefixPath, std::string& created, int& error) {
    error = 0;
    std::vector<char> buffer = tempTemplate(prefixPath);
    // mkstemp creates the file with mode 0600.
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // mkostemp wrote the unique ending into the buffer, so the created name is read back from it.
    created = buffer.data();
    return fd;
}

bool createTempFile(const std::string& prefixPath, std::string& created, int& error) {
    return DUniqueFd(createTempFileDescriptor(prefixPath, created, error)).valid();
}

bool createTempDirectory(const std::string& prefixPath, std::string& created, int& error) {
    error = 0;
    std::vector<char> buffer = tempTemplate(prefixPath);
    if (!::mkdtemp(buffer.data())) {
        error = errno;
        return false;
    }
    created = buffer.data();
    return true;
}

// Example: in /home/u, "x/../y" with x a link to /opt/x gives home, u, x, "..", y; x resolves to
// /opt/x, ".." gives /opt, and y gives /opt/y whether or not it exists.
std::string resolvedPath(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        // getcwd with a null buffer allocates its result; when it fails, the path is taken from
        // the root.
        char* cwd = ::getcwd(nullptr, 0);
        absolute = std::string(cwd != nullptr ? cwd : "") + "/" + absolute;
        std::free(cwd);
    }
    std::vector<std::string> names;
    std::string::size_type start = 0;
    // The test is <=, so the part after the last slash is read too; start then passes the size and
    // the loop stops.
    while (start <= absolute.size()) {
        std::string::size_type end = absolute.find('/', start);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string name = absolute.substr(start, end - start);
        if (!name.empty() && name != ".")
            names.push_back(name);
        start = end + 1;
    }
    const auto up = [](std::string& current) {
        // Example: "/a/b" becomes "/a", "/a" becomes "/", and "/" stays "/", so ".." at the root
        // stays there.
        const std::string::size_type slash = current.rfind('/');
        current.erase(slash == 0 ? 1 : slash);
    };
    std::string current = "/";
    bool existing = true;
    for (const std::string& name : names) {
        if (name == "..") {
            // current is already free of links, so its parent is the one the system would take.
            up(current);
            continue;
        }
        const std::string next = (current == "/" ? current : current + "/") + name;
        // After the first name that cannot be resolved, realpath is not tried again and the rest
        // is joined as text.
        char* real = existing ? ::realpath(next.c_str(), nullptr) : nullptr;
        if (real != nullptr) {
            current = real;
            std::free(real);
        } else {
            existing = false;
            current = next;
        }
    }
    return current;
}

std::string tempDirectory() {
    // An empty TMPDIR counts as unset.
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir)
        return dir;
    return "/tmp";
}

bool diskSpace(const std::string& path, unsigned long long& freeForCaller, unsigned long long& total,
               int& error) {
    error = 0;
    struct statvfs st;
    int rc;
    do {
        rc = ::statvfs(path.c_str(), &st);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        error = errno;
        return false;
    }
    // f_frsize is the unit the block counts use, f_bsize only when it is 0; f_bavail leaves out
    // blocks kept for the superuser.
    const unsigned long long unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    freeForCaller = static_cast<unsigned long long>(st.f_bavail) * unit;
    total = static_cast<unsigned long long>(st.f_blocks) * unit;
    return true;
}

bool copyRegularFile(const std::string& from, const std::string& to, int& error) {
    error = 0;
    DUniqueFd in(openRetry(from.c_str(), O_RDONLY));
    if (!in) {
        error = errno;
        return false;
    }
    struct stat st;
    if (::fstat(in.get(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // Example: to "/d/f" gives the temporary "/d/f.XXXXXX" in the same folder, so the final rename
    // stays on one file system.
    std::vector<char> name = tempTemplate(to + ".");
    DUniqueFd out(::mkostemp(name.data(), O_CLOEXEC));
    if (!out) {
        error = errno;
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!writeFully(out.get(), buffer.data(), static_cast<size_t>(n), error)) {
            ok = false;
            break;
        }
    }
    // Only the permission bits are copied; set-user-ID and similar bits are dropped.
    if (ok && ::fchmod(out.get(), st.st_mode & 0777) != 0)
        ok = false;
    // The contents reach the disk before the rename, so to is never replaced by a file still in
    // the cache.
    if (ok && ::fsync(out.get()) != 0)
        ok = false;
    if (!ok)
        error = errno;
    int closeError = 0;
    // A close error is reported only when no earlier step had already failed.
    if (!out.close(closeError) && ok) {
        ok = false;
        error = closeError;
    }
    in.reset();
    if (ok && !renamePath(name.data(), to, error))
        ok = false;
    // Any failure removes the temporary file and leaves to untouched.
    if (!ok)
        ::unlink(name.data());
    return ok;
}

int openForReading(const std::string& path, int& error) {
    error = 0;
    int fd = openRetry(path.c_str(), O_RDONLY);
    if (fd < 0)
        error = errno;
    return fd;
}

bool fileSize(int fd, unsigned long long& size, int& error) {
    error = 0;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = errno;
        return false;
    }
    size = static_cast<unsigned long long>(st.st_size);
    return true;
}

// A count of 0 reads nothing and returns 0; a read of 0 bytes means end of file.
long long readFully(int fd, char* buffer, unsigned long long count, int& error) {
    error = 0;
    unsigned long long done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, buffer + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<unsigned long long>(n);
    }
    return static_cast<long long>(done);
}

bool writeFully(int fd, const char* data, unsigned long long count, int& error) {
    error = 0;
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        // The pointer and count move by what was written, so the next write sends only the rest.
        data += n;
        count -= static_cast<unsigned long long>(n);
    }
    return true;
}

bool syncFile(int fd, int& error) {
    error = 0;
    for (;;) {
        int rc = -1;
        // With the hook set, errno takes its value and rc stays -1, so the error path below
        // reports it as the real fsync's failure would be reported.
        if (syncFailure != 0)
            errno = syncFailure;
        else
            rc = ::fsync(fd);
        if (rc == 0)
            break;
        // Only an interrupted sync is repeated; any other error ends the wait.
        if (errno != EINTR) {
            error = errno;
            return false;
        }
    }
    return true;
}

void setSyncFailure(int error) {
    syncFailure = error;
}

} // namespace platform
