#include "framework/platform/DConsole.h"

#include <fcntl.h>
#include <unistd.h>

bool DConsole::detach() {
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0)
        return false;
    bool ok = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::dup2(devNull, fd) < 0)
            ok = false;
    }
    if (devNull > 2)
        ::close(devNull);
    return ok;
}
