#include "framework/DSystemTools.h"

#include "framework/platform/PlatformProcessInfo.h"

int DSystemTools::getProcessId() {
    return platform::processId();
}

unsigned long DSystemTools::getThreadId() {
    return platform::threadId();
}
