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

std::unique_ptr<std::ostream> openPrivateOutputStream(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return nullptr;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    auto stream = std::make_unique<DescriptorStream>(fd);
    if (!stream->isOpen()) {
        close(fd);
        return nullptr;
    }
    return stream;
}

} // namespace platform
