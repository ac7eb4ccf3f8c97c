#include "framework/platform/PlatformFile.h"

#include "framework/platform/PlatformFs.h"

#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
std::unique_ptr<std::ostream> streamOn(int fd, int& error) {
    auto stream = std::make_unique<DescriptorStream>(fd);
    if (!stream->isOpen()) {
        error = EBADF;
        ::close(fd);
        return nullptr;
    }
    return stream;
}

OutputRefusal refusalOf(const struct stat& info) {
    if (S_ISLNK(info.st_mode))
        return OutputRefusal::Link;
    if (!S_ISREG(info.st_mode))
        return OutputRefusal::NotRegular;
    if (info.st_uid != ::geteuid())
        return OutputRefusal::NotOwned;
    return OutputRefusal::None;
}

// Opens what is there without O_CREAT, so that a file of another user in a sticky folder can be
// recognised as such, and makes a new file only where there is none.
int openWithoutFollowing(const char* path) {
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path, flags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int created = ::open(path, flags | O_CREAT | O_EXCL, 0600);
        if (created >= 0 || errno != EEXIST)
            return created;
    }
    return -1;
}

} // namespace

std::unique_ptr<std::ostream> createTempOutputStream(const std::string& prefixPath, std::string& created,
                                                     int& error) {
    const int fd = createTempFileDescriptor(prefixPath, created, error);
    if (fd < 0)
        return nullptr;
    return streamOn(fd, error);
}

std::unique_ptr<std::ostream> openRegularOutputStream(const std::string& path, int& error) {
    error = 0;
    if (path.empty() || path.find('\0') != std::string::npos) {
        error = ENOENT;
        return nullptr;
    }
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = EINVAL;
        ::close(fd);
        return nullptr;
    }
    // A regular file never blocks; the flag was only there for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return streamOn(fd, error);
}

std::unique_ptr<std::ostream> openPrivateOutputStream(const std::string& path, OutputRefusal* refusal) {
    OutputRefusal ignored = OutputRefusal::None;
    OutputRefusal& why = refusal != nullptr ? *refusal : ignored;
    why = OutputRefusal::None;
    if (path.empty() || path.find('\0') != std::string::npos)
        return nullptr;

    const int fd = openWithoutFollowing(path.c_str());
    struct stat info;
    if (fd < 0) {
        // Say why when something other than our own file stands in the way.
        if (::lstat(path.c_str(), &info) == 0)
            why = refusalOf(info);
        return nullptr;
    }
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return nullptr;
    }
    why = refusalOf(info);
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (why != OutputRefusal::None || ::ftruncate(fd, 0) != 0 || statusFlags < 0 ||
        ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto stream = std::make_unique<DescriptorStream>(fd);
    if (!stream->isOpen()) {
        ::close(fd);
        return nullptr;
    }
    return stream;
}

} // namespace platform
