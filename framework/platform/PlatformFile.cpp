#include "framework/platform/PlatformFile.h"

#include "framework/platform/DUniqueFd.h"
#include "framework/platform/PlatformFs.h"

#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// An output stream over a descriptor it owns.
class DescriptorStream : public std::ostream {
public:
    explicit DescriptorStream(int fd) : std::ostream(nullptr), buffer(fd, std::ios::out) { rdbuf(&buffer); }
    ~DescriptorStream() override { buffer.close(); }
    bool isOpen() const { return buffer.is_open(); }

private:
    __gnu_cxx::stdio_filebuf<char> buffer;
};

// The stream takes fd over; null (fd closed) when it cannot.
std::unique_ptr<std::ostream> streamOn(DUniqueFd fd, int& error) {
    auto stream = std::make_unique<DescriptorStream>(fd.get());
    if (!stream->isOpen()) {
        error = EBADF;
        return nullptr;
    }
    fd.release();
    return stream;
}

// Opens what is there without O_CREAT, so that a file of another user in a sticky folder can be
// recognised as such, and makes a new file only where there is none.
DUniqueFd openWithoutFollowing(const char* path) {
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        DUniqueFd fd(::open(path, flags));
        if (fd || errno != ENOENT)
            return fd;
        DUniqueFd created(::open(path, flags | O_CREAT | O_EXCL, 0600));
        if (created || errno != EEXIST)
            return created;
    }
    return DUniqueFd();
}

} // namespace

std::unique_ptr<std::ostream> createTempOutputStream(const std::string& prefixPath, std::string& created,
                                                     int& error) {
    DUniqueFd fd(createTempFileDescriptor(prefixPath, created, error));
    if (!fd)
        return nullptr;
    return streamOn(std::move(fd), error);
}

namespace {

// The open both output forms share: no link followed, no FIFO waited on, a new file 0600; the file is
// truncated only once it is known to be a regular file of the user's alone. With lock, a file that
// another such stream holds is refused too. None when refused.
DUniqueFd openOutputFile(const std::string& path, bool lock, FileRefusal& why, int& error) {
    why = FileRefusal::None;
    error = 0;
    if (path.empty() || path.find('\0') != std::string::npos) {
        error = ENOENT;
        return DUniqueFd();
    }
    DUniqueFd fd = openWithoutFollowing(path.c_str());
    struct stat info;
    if (!fd) {
        error = errno;
        // Say why when something other than our own file stands in the way.
        if (::lstat(path.c_str(), &info) == 0)
            why = ownFileRefusal(info);
        return DUniqueFd();
    }
    if (::fstat(fd.get(), &info) != 0) {
        error = errno;
        return DUniqueFd();
    }
    why = ownFileRefusal(info);
    // A running program's own file (its log) is neither truncated nor written into by another.
    if (why == FileRefusal::None && lock && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        why = FileRefusal::InUse;
    const int statusFlags = ::fcntl(fd.get(), F_GETFL);
    if (why != FileRefusal::None || ::ftruncate(fd.get(), 0) != 0 || statusFlags < 0 ||
        ::fcntl(fd.get(), F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        error = why != FileRefusal::None ? EINVAL : errno;
        return DUniqueFd();
    }
    return fd;
}

} // namespace

std::unique_ptr<std::ostream> openRegularOutputStream(const std::string& path, int& error) {
    FileRefusal why = FileRefusal::None;
    DUniqueFd fd = openOutputFile(path, false, why, error);
    return !fd ? nullptr : streamOn(std::move(fd), error);
}

std::unique_ptr<std::ostream> openPrivateOutputStream(const std::string& path, FileRefusal* refusal,
                                                      int* error) {
    FileRefusal ignored = FileRefusal::None;
    int ignoredError = 0;
    int& failure = error != nullptr ? *error : ignoredError;
    DUniqueFd fd = openOutputFile(path, true, refusal != nullptr ? *refusal : ignored, failure);
    return !fd ? nullptr : streamOn(std::move(fd), failure);
}

} // namespace platform
