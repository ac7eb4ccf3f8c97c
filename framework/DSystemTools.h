#pragma once

// System services: process, thread and child-process helpers.
class DSystemTools {
public:
    DSystemTools() = delete;

    static int getProcessId();
    // The operating system's id of the calling thread (32 bits).
    static unsigned long getThreadId();
};
