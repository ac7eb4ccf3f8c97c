/*
 * Takes an exclusive, non-blocking flock on two lock files for one folder. lock opens the folder
 * with links followed and records its device and inode. It then locks a file named by those
 * numbers in the user's own place, which openOwnPlace finds in XDG_RUNTIME_DIR or else makes under
 * TMPDIR or /tmp. After that it locks a fixed-name file inside the folder itself. lockAt does the
 * opening, refusal checks, mode tightening and flock for both files. The object holds whichever
 * descriptors succeeded until release or destruction, and holds compares device and inode against
 * another path.
 */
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
#include <utility>

namespace {
std::string because(const std::string& file, const char* what, int error) {
    // For example "f: cannot open: " followed by the system's text for the error number.
    return file + ": " + what + ": " + std::strerror(error);
}

std::string withoutTrailingSlash(const std::string& path) {
    std::string out = path;
    // Stops at one character, so "/" stays "/" while "/a//" becomes "/a".
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Nobody but the user may create or rename names in it.
bool onlyOurs(int folder) {
    struct stat st;
    // A directory owned by the effective user, with no group or other write bit.
    return ::fstat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

DUniqueFd openOurs(const std::string& path, std::string& reason) {
    // O_NOFOLLOW refuses the folder when its last part is a link.
    DUniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        reason = because(path, "cannot open", errno);
        return DUniqueFd();
    }
    if (!onlyOurs(folder.get())) {
        reason = path + ": others may write into it, or it is not the user's";
        return DUniqueFd();
    }
    return folder;
}

// The user's own place for lock files, opened; none with the reason when there is none.
DUniqueFd openOwnPlace(std::string& place, std::string& reason) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Starts as the unset message, and is replaced by openOurs's reason or the relative-path
    // message below.
    std::string runtimeReason = "XDG_RUNTIME_DIR is not set";
    if (runtime != nullptr && runtime[0] == '/') {
        place = withoutTrailingSlash(runtime);
        DUniqueFd folder = openOurs(place, runtimeReason);
        if (folder)
            return folder;
    } else if (runtime != nullptr) {
        runtimeReason = "XDG_RUNTIME_DIR is not an absolute path";
    }
    // The temporary folder as the programs of one session see it.
    const char* temp = std::getenv("TMPDIR");
    // With TMPDIR unset or relative and effective uid 1000 this gives
    // "/tmp/daxo_ingest-1000-locks".
    place = withoutTrailingSlash(temp != nullptr && temp[0] == '/' ? temp : "/tmp") + "/daxo_ingest-" +
            std::to_string(::geteuid()) + "-locks";
    std::string placeReason;
    // ensure creates and checks the folder, and openOurs below checks the opened descriptor again.
    if (!DPrivateDir::ensure(place, placeReason)) {
        // Both failures are named, the runtime folder's first.
        reason = runtimeReason + "; " + place + ": " + placeReason;
        return DUniqueFd();
    }
    DUniqueFd folder = openOurs(place, placeReason);
    if (!folder)
        reason = runtimeReason + "; " + placeReason;
    return folder;
}

std::string ownName(const struct stat& folder) {
    // Device 2049 and inode 131 give "daxo_ingest-2049-131.lock", so every path to the same folder
    // maps to one file.
    return "daxo_ingest-" + std::to_string(static_cast<unsigned long long>(folder.st_dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(folder.st_ino)) + ".lock";
}

// A new file is made 0600 at once; an existing one is opened as it is. Never through a link.
DUniqueFd openLockFile(int folder, const std::string& name, bool& made) {
    // O_NONBLOCK keeps the open from waiting when a FIFO sits at the name, and O_NOFOLLOW refuses
    // a link.
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        DUniqueFd file(::openat(folder, name.c_str(), flags | O_CREAT | O_EXCL, 0600));
        // True only when this call created the file; lockAt then skips the mode change.
        made = file.valid();
        if (made || errno != EEXIST)
            return file;
        // Removed again between the two calls: try anew.
        file.reset(::openat(folder, name.c_str(), flags));
        if (file || errno != ENOENT)
            return file;
    }
    // After three such races the last openat's ENOENT is still in errno, and lockAt reports it.
    return DUniqueFd();
}

// Opens and locks name inside folder; shown names it in the reason. None when it is not taken, with
// inUse set when another holder has it.
DUniqueFd lockAt(int folder, const std::string& name, const std::string& shown, bool& inUse,
                 std::string& reason) {
    bool made = false;
    DUniqueFd file = openLockFile(folder, name, made);
    if (!file) {
        reason = because(shown, "cannot open", errno);
        return DUniqueFd();
    }
    struct stat info;
    if (::fstat(file.get(), &info) != 0) {
        reason = because(shown, "cannot examine", errno);
        return DUniqueFd();
    }
    // A second name makes it another file of the user's too, whose mode and lock are not ours.
    const platform::FileRefusal refused = platform::ownFileRefusal(info);
    if (refused != platform::FileRefusal::None) {
        reason = shown + ": " + platform::refusalText(refused);
        return DUniqueFd();
    }
    // Nobody else may open it, so nobody else can hold it.
    if (!made && (info.st_mode & 077) != 0 && ::fchmod(file.get(), 0600) != 0) {
        reason = because(shown, "cannot set mode 0600", errno);
        return DUniqueFd();
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK means another holder; any other flock error is a plain failure.
        inUse = errno == EWOULDBLOCK;
        reason = because(shown, "cannot lock", errno);
        return DUniqueFd();
    }
    return file;
}
} // namespace

// Zero until a lock succeeds; holds also requires an open descriptor.
DFolderLock::DFolderLock() : folderDevice(0), folderInode(0) {}

DFolderLock::~DFolderLock() {
    release();
}

const char* DFolderLock::fileName() {
    return ".daxo_ingest.lock";
}

bool DFolderLock::privateFile(const std::string& path, std::string& file, std::string& reason) {
    struct stat folderInfo;
    // stat follows links as lock does, so this gives the same name lock would use.
    if (::stat(path.c_str(), &folderInfo) != 0) {
        reason = because(path, "cannot examine", errno);
        return false;
    }
    std::string place;
    // Creates the own place when missing; the descriptor is closed at once, since only the path is
    // wanted.
    if (!openOwnPlace(place, reason))
        return false;
    file = place + "/" + ownName(folderInfo);
    return true;
}

DFolderLock::Result DFolderLock::lock(const std::string& pathIn, std::string& reason) {
    // Anything held before is dropped first, so a failed lock leaves nothing held.
    release();
    reason.clear();
    const std::string path = withoutTrailingSlash(pathIn);
    // No O_NOFOLLOW here, so a link to a folder locks the folder it leads to.
    DUniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folderInfo;
    if (!folder || ::fstat(folder.get(), &folderInfo) != 0) {
        reason = because(path, "cannot open", errno);
        return Failed;
    }
    bool inUse = false;
    std::string ownReason;
    std::string place;
    DUniqueFd ownFile;
    // The own place is tried first; when its file is busy, the folder's file is not tried at all.
    if (const DUniqueFd own = openOwnPlace(place, ownReason)) {
        const std::string name = ownName(folderInfo);
        ownFile = lockAt(own.get(), name, place + "/" + name, inUse, ownReason);
    }
    std::string folderReason;
    DUniqueFd folderFile =
        inUse ? DUniqueFd() : lockAt(folder.get(), fileName(), path + "/" + fileName(), inUse, folderReason);
    // The folder descriptor is not needed once its file is open; the flock lives on the file
    // descriptors.
    folder.reset();
    // InUse wins over any failure; Failed needs both files to have failed, and its reason joins
    // both.
    if (inUse || (!ownFile && !folderFile)) {
        if (inUse)
            return InUse;
        reason = ownReason + "; " + folderReason;
        return Failed;
    }
    // When exactly one succeeded, the reason is the other's failure; when both did, it is empty.
    reason = !ownFile ? ownReason : !folderFile ? folderReason : std::string();
    ownFd = std::move(ownFile);
    folderFd = std::move(folderFile);
    // Kept for holds, which compares them with a later stat.
    folderDevice = folderInfo.st_dev;
    folderInode = folderInfo.st_ino;
    return Locked;
}

bool DFolderLock::holds(const std::string& path) const {
    struct stat other;
    // stat follows links, so any name for the same folder matches while at least one lock file is
    // held.
    return (ownFd || folderFd) && ::stat(path.c_str(), &other) == 0 && folderDevice == other.st_dev &&
           folderInode == other.st_ino;
}

void DFolderLock::release() {
    // Closing the descriptors drops the flocks; the files stay.
    ownFd.reset();
    folderFd.reset();
}
