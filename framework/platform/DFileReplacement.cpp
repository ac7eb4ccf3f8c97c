#include "framework/platform/DFileReplacement.h"

#include "framework/platform/PlatformError.h"
#include "framework/platform/PlatformFs.h"
#include "framework/platform/PlatformOwnFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A new file of mode 0600 named name plus a dot and six random characters inside folder, made in one
// step; -1 on failure, with errno.
int createBeside(int folder, const std::string& name, std::string& created) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = name + ".";
        for (int k = 0; k < 6; ++k)
            created += letters[pick(random)];
        const int fd = ::openat(folder, created.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

DFileReplacement::DFileReplacement() : fd(-1) {}

DFileReplacement::~DFileReplacement() {
    cancel();
    platform::closeFile(place.folder);
}

bool DFileReplacement::open(const std::string& path, ModeRule rule, std::string& reason) {
    cancel();
    int error = 0;
    if (!platform::locateNamedFile(path, place, error)) {
        reason = platform::errorText(error);
        return false;
    }
    // Only a file of the user's alone hands its mode on: not a file another user put there, nor one
    // with a second name, nor a link.
    mode_t mode = 0600;
    struct stat st;
    if (place.refused.empty() && ::fstatat(place.folder, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        platform::ownFileRefusal(st) == platform::FileRefusal::None &&
        (rule == KeepOwnMode || !platform::othersMayWrite(place.folder)))
        mode = st.st_mode & 0777;
    fd = createBeside(place.folder, place.name, tempName);
    if (fd < 0) {
        reason = platform::errorText(errno);
        return false;
    }
    // Set whatever the umask is.
    if (::fchmod(fd, mode) != 0) {
        reason = platform::errorText(errno);
        cancel();
        return false;
    }
    return true;
}

bool DFileReplacement::write(const char* data, std::size_t size, std::string& reason) {
    int error = EBADF;
    if (fd >= 0 && platform::writeFully(fd, data, size, error))
        return true;
    reason = platform::errorText(error);
    return false;
}

bool DFileReplacement::commit(std::string& reason) {
    if (fd < 0) {
        reason = platform::errorText(EBADF);
        return false;
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 || ::renameat(place.folder, tempName.c_str(), place.folder, place.name.c_str()) != 0) {
        reason = platform::errorText(errno);
        ::unlinkat(place.folder, tempName.c_str(), 0);
        tempName.clear();
        return false;
    }
    tempName.clear();
    return true;
}

void DFileReplacement::cancel() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!tempName.empty())
        ::unlinkat(place.folder, tempName.c_str(), 0);
    tempName.clear();
}
