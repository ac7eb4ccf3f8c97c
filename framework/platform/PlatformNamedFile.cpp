#include "framework/platform/PlatformNamedFile.h"

#include "framework/platform/PlatformError.h"
#include "framework/platform/PlatformFs.h"
#include "framework/platform/PlatformOwnFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Links followed in a row before the name counts as a loop.
const int MAX_LINKS = 8;

// "a/b" is the name b in the folder a; a name alone lies in the working folder.
void split(const std::string& path, std::string& folder, std::string& name) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
        return;
    }
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
}

// The administrator is no other user: a folder or a link of root's is as safe as the user's own.
bool trusted(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

} // namespace

bool othersMayWrite(int folder) {
    struct stat st;
    if (::fstat(folder, &st) != 0)
        return true;
    return !trusted(st.st_uid) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool locateNamedFile(const std::string& pathIn, NamedFilePlace& place, int& error) {
    place = NamedFilePlace();
    error = 0;
    std::string path = pathIn;
    for (int followed = 0;; ++followed) {
        std::string folderPath;
        split(path, folderPath, place.name);
        place.path = path;
        if (place.name.empty()) {
            error = EISDIR;
            return false;
        }
        // Only searched, never listed: a folder the user may write into but not read (a drop box) will do.
        do {
            place.folder.reset(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        } while (!place.folder && errno == EINTR);
        if (!place.folder) {
            error = errno;
            return false;
        }
        struct stat st;
        if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            if (error == ENOENT) {
                error = 0;
                return true;
            }
            place.folder.reset();
            return false;
        }
        if (!S_ISLNK(st.st_mode))
            return true;
        // The decision is taken on the link as it is now; a rename over the name replaces whatever is
        // there then, so a link swapped in later is never written through.
        if (!trusted(st.st_uid))
            place.refused = "symbolic link of another user, not followed: " + path;
        else if (othersMayWrite(place.folder.get()))
            place.refused = "symbolic link in a folder that others may write into, not followed: " + path;
        else if (followed == MAX_LINKS)
            place.refused = "too many symbolic links in a row, not followed: " + path;
        if (!place.refused.empty())
            return true;
        std::vector<char> target(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : PATH_MAX);
        const ssize_t size =
            ::readlinkat(place.folder.get(), place.name.c_str(), target.data(), target.size());
        error = size < 0 ? errno : ENAMETOOLONG;
        place.folder.reset();
        if (size <= 0 || static_cast<size_t>(size) >= target.size())
            return false;
        error = 0;
        const std::string to(target.data(), static_cast<size_t>(size));
        path = to[0] == '/' ? to : folderPath + "/" + to;
    }
}

bool readNamedFile(const std::string& path, std::string& bytes, bool& missing, std::string& reason) {
    bytes.clear();
    missing = false;
    reason.clear();
    NamedFilePlace place;
    int error = 0;
    if (!locateNamedFile(path, place, error)) {
        reason = errorText(error);
        return false;
    }
    if (!place.refused.empty()) {
        reason = place.refused;
        return false;
    }
    // Without waiting for a writer, should a FIFO be there by now.
    const DUniqueFd fd(::openat(place.folder.get(), place.name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    error = errno;
    struct stat st;
    if (!fd) {
        missing = error == ENOENT;
        if (!missing)
            reason = error == ELOOP ? refusalText(FileRefusal::Link) + ": " + place.path : errorText(error);
    } else if (::fstat(fd.get(), &st) != 0) {
        reason = errorText(errno);
    } else if (ownFileRefusal(st) != FileRefusal::None) {
        reason = refusalText(ownFileRefusal(st)) + ": " + place.path;
    }
    place.folder.reset();
    if (missing || !reason.empty())
        return missing;
    // Straight into bytes, a large context being read once, and to the end, whatever the size said:
    // the file may grow meanwhile.
    std::size_t have = 0;
    for (std::size_t chunk = static_cast<size_t>(st.st_size) + 1;; chunk = have + 1) {
        bytes.resize(have + chunk);
        const long long got = readFully(fd.get(), &bytes[have], chunk, error);
        if (got < 0) {
            reason = errorText(error);
            bytes.clear();
            break;
        }
        have += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < chunk) {
            bytes.resize(have);
            break;
        }
    }
    return reason.empty();
}

bool createNamedFile(const std::string& path, const std::string& bytes, int& error) {
    error = 0;
    DUniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!fd) {
        error = errno;
        return false;
    }
    // 0600 whatever the umask is.
    bool ok = ::fchmod(fd.get(), 0600) == 0 && writeFully(fd.get(), bytes.data(), bytes.size(), error);
    if (ok)
        ok = syncFile(fd.get(), error);
    else if (error == 0)
        error = errno;
    int closeError = 0;
    if (!fd.close(closeError) && ok) {
        ok = false;
        error = closeError;
    }
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

} // namespace platform
