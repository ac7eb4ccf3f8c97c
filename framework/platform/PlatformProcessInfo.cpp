/*
 * Thin wrappers over getpid, gettid and geteuid.
 */
#include "framework/platform/PlatformProcessInfo.h"

#include <sys/types.h>
#include <unistd.h>

namespace platform {

int processId() {
    return static_cast<int>(getpid());
}

unsigned long threadId() {
    // Through unsigned int first, so the id is zero-extended, not sign-extended.
    return static_cast<unsigned long>(static_cast<unsigned int>(gettid()));
}

unsigned long userId() {
    return static_cast<unsigned long>(geteuid());
}

} // namespace platform
