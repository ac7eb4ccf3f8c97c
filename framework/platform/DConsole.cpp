#include "framework/platform/DConsole.h"

#include "framework/platform/DUniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

bool DConsole::detach() {
    DUniqueFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!devNull)
        return false;
    bool ok = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::dup2(devNull.get(), fd) < 0)
            ok = false;
    }
    // Opened in place of a closed standard stream, it is that stream now.
    if (devNull.get() <= 2)
        devNull.release();
    return ok;
}
