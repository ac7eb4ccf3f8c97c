#include "framework/platform/PlatformFile.h"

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

} // namespace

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
