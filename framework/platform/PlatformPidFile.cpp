/*
 * Opens or creates a PID file, accepts it only when ownFileRefusal finds nothing against it, and
 * hands its descriptor to a process-wide registry. The registry is a function-local static. Its
 * destructor runs at normal exit, closing each file and removing its name only while that name
 * still leads to the same device and inode. A process that is killed skips the destructor and
 * leaves its PID files behind.
 */
#include "framework/platform/PlatformPidFile.h"

#include "framework/platform/DUniqueFd.h"
#include "framework/platform/PlatformOwnFile.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Closes and removes the open PID files at process exit, standing in for delete-on-close.
class OpenPidFiles {
public:
    // Takes no lock, since it runs only as the static is destroyed at exit.
    ~OpenPidFiles() {
        for (auto& entry : files) {
            struct stat opened;
            struct stat named;
            // Remove the name only while it still refers to the file we created.
            if (fstat(entry.first.get(), &opened) == 0 && lstat(entry.second.c_str(), &named) == 0 &&
                opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
                unlink(entry.second.c_str());
            entry.first.reset();
        }
    }
    void add(DUniqueFd fd, const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        files.emplace_back(std::move(fd), path);
    }

private:
    std::mutex mutex;
    std::vector<std::pair<DUniqueFd, std::string>> files;
};

OpenPidFiles& openPidFiles() {
    static OpenPidFiles instance;
    return instance;
}

} // namespace

namespace platform {

bool openPidFile(const std::string& path, int& error, std::string& refused) {
    OpenPidFiles& registry = openPidFiles();
    error = 0;
    refused.clear();
    DUniqueFd fd;
    do {
        // O_NOFOLLOW makes a symbolic link at the name fail with ELOOP, reported as an error;
        // O_NONBLOCK keeps a FIFO there from holding the open.
        fd.reset(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    } while (!fd && errno == EINTR);
    if (!fd) {
        error = errno;
        return false;
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) {
        error = errno;
        return false;
    }
    const FileRefusal refusal = ownFileRefusal(info);
    if (refusal != FileRefusal::None) {
        refused = refusalText(refusal) + ": " + path;
        return false;
    }
    // A path opened twice gets two entries; at exit the first removes the name, and the second's
    // lstat then fails, so it only closes.
    registry.add(std::move(fd), path);
    return true;
}

} // namespace platform
