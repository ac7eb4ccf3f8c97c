#include "framework/platform/DFolderLock.h"

#include "framework/platform/DPrivateDir.h"
#include "framework/platform/PlatformOwnFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string because(const std::string& file, const char* what, int error) {
    return file + ": " + what + ": " + std::strerror(error);
}

std::string withoutTrailingSlash(const std::string& path) {
    std::string out = path;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Nobody but the user may create or rename names in it.
bool onlyOurs(int folder) {
    struct stat st;
    return ::fstat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int openOurs(const std::string& path, std::string& reason) {
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        reason = because(path, "cannot open", errno);
        return -1;
    }
    if (!onlyOurs(folder)) {
        reason = path + ": others may write into it, or it is not the user's";
        ::close(folder);
        return -1;
    }
    return folder;
}

// The user's own place for lock files, opened; -1 with the reason when there is none.
int openOwnPlace(std::string& place, std::string& reason) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string runtimeReason = "XDG_RUNTIME_DIR is not set";
    if (runtime != nullptr && runtime[0] == '/') {
        place = withoutTrailingSlash(runtime);
        const int folder = openOurs(place, runtimeReason);
        if (folder >= 0)
            return folder;
    } else if (runtime != nullptr) {
        runtimeReason = "XDG_RUNTIME_DIR is not an absolute path";
    }
    // The temporary folder as the programs of one session see it.
    const char* temp = std::getenv("TMPDIR");
    place = withoutTrailingSlash(temp != nullptr && temp[0] == '/' ? temp : "/tmp") + "/daxo_ingest-" +
            std::to_string(::geteuid()) + "-locks";
    std::string placeReason;
    if (!DPrivateDir::ensure(place, placeReason)) {
        reason = runtimeReason + "; " + place + ": " + placeReason;
        return -1;
    }
    const int folder = openOurs(place, placeReason);
    if (folder < 0)
        reason = runtimeReason + "; " + placeReason;
    return folder;
}

std::string ownName(const struct stat& folder) {
    return "daxo_ingest-" + std::to_string(static_cast<unsigned long long>(folder.st_dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(folder.st_ino)) + ".lock";
}

// A new file is made 0600 at once; an existing one is opened as it is. Never through a link.
int openLockFile(int folder, const std::string& name, bool& made) {
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int file = ::openat(folder, name.c_str(), flags | O_CREAT | O_EXCL, 0600);
        made = file >= 0;
        if (made || errno != EEXIST)
            return file;
        // Removed again between the two calls: try anew.
        file = ::openat(folder, name.c_str(), flags);
        if (file >= 0 || errno != ENOENT)
            return file;
    }
    return -1;
}

// Opens and locks name inside folder; shown names it in the reason. -1 when it is not taken, with
// inUse set when another holder has it.
int lockAt(int folder, const std::string& name, const std::string& shown, bool& inUse, std::string& reason) {
    bool made = false;
    const int file = openLockFile(folder, name, made);
    if (file < 0) {
        reason = because(shown, "cannot open", errno);
        return -1;
    }
    struct stat info;
    if (::fstat(file, &info) != 0) {
        reason = because(shown, "cannot examine", errno);
        ::close(file);
        return -1;
    }
    // A second name makes it another file of the user's too, whose mode and lock are not ours.
    const platform::FileRefusal refused = platform::ownFileRefusal(info);
    if (refused != platform::FileRefusal::None) {
        ::close(file);
        reason = shown + ": " + platform::refusalText(refused);
        return -1;
    }
    // Nobody else may open it, so nobody else can hold it.
    if (!made && (info.st_mode & 077) != 0 && ::fchmod(file, 0600) != 0) {
        reason = because(shown, "cannot set mode 0600", errno);
        ::close(file);
        return -1;
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(file);
        inUse = error == EWOULDBLOCK;
        reason = because(shown, "cannot lock", error);
        return -1;
    }
    return file;
}
} // namespace

DFolderLock::DFolderLock() : ownFd(-1), folderFd(-1), folderDevice(0), folderInode(0) {}

DFolderLock::~DFolderLock() {
    release();
}

const char* DFolderLock::fileName() {
    return ".daxo_ingest.lock";
}

bool DFolderLock::privateFile(const std::string& path, std::string& file, std::string& reason) {
    struct stat folderInfo;
    if (::stat(path.c_str(), &folderInfo) != 0) {
        reason = because(path, "cannot examine", errno);
        return false;
    }
    std::string place;
    const int folder = openOwnPlace(place, reason);
    if (folder < 0)
        return false;
    ::close(folder);
    file = place + "/" + ownName(folderInfo);
    return true;
}

DFolderLock::Result DFolderLock::lock(const std::string& pathIn, std::string& reason) {
    release();
    reason.clear();
    const std::string path = withoutTrailingSlash(pathIn);
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat folderInfo;
    if (folder < 0 || ::fstat(folder, &folderInfo) != 0) {
        reason = because(path, "cannot open", errno);
        if (folder >= 0)
            ::close(folder);
        return Failed;
    }
    bool inUse = false;
    std::string ownReason;
    std::string place;
    const int own = openOwnPlace(place, ownReason);
    int ownFile = -1;
    if (own >= 0) {
        const std::string name = ownName(folderInfo);
        ownFile = lockAt(own, name, place + "/" + name, inUse, ownReason);
        ::close(own);
    }
    std::string folderReason;
    const int folderFile =
        inUse ? -1 : lockAt(folder, fileName(), path + "/" + fileName(), inUse, folderReason);
    ::close(folder);
    if (inUse || (ownFile < 0 && folderFile < 0)) {
        if (ownFile >= 0)
            ::close(ownFile);
        if (inUse)
            return InUse;
        reason = ownReason + "; " + folderReason;
        return Failed;
    }
    reason = ownFile < 0 ? ownReason : folderFile < 0 ? folderReason : std::string();
    ownFd = ownFile;
    folderFd = folderFile;
    folderDevice = folderInfo.st_dev;
    folderInode = folderInfo.st_ino;
    return Locked;
}

bool DFolderLock::holds(const std::string& path) const {
    struct stat other;
    return (ownFd >= 0 || folderFd >= 0) && ::stat(path.c_str(), &other) == 0 &&
           folderDevice == other.st_dev && folderInode == other.st_ino;
}

void DFolderLock::release() {
    if (ownFd >= 0)
        ::close(ownFd);
    if (folderFd >= 0)
        ::close(folderFd);
    ownFd = -1;
    folderFd = -1;
}
