#include "framework/platform/DUniqueFd.h"

#include <cerrno>
#include <unistd.h>

DUniqueFd::~DUniqueFd() {
    reset();
}

DUniqueFd& DUniqueFd::operator=(DUniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
}

int DUniqueFd::release() {
    const int out = fd;
    fd = -1;
    return out;
}

void DUniqueFd::reset(int other) {
    if (other == fd)
        return;
    const int saved = errno;
    if (fd >= 0)
        ::close(fd);
    fd = other;
    errno = saved;
}

bool DUniqueFd::close(int& error) {
    error = 0;
    // The system releases the number even when close reports an error, so it is never retried.
    if (fd >= 0 && ::close(release()) != 0)
        error = errno;
    return error == 0;
}
