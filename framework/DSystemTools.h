#pragma once

#include <string>

// Hands one finished output line (no line feed, no carriage return) to the caller; false stops the child.
typedef bool (*DShellLineCallback)(const std::string& line, void* user);
// Asked after every chunk of output; true stops the child.
typedef bool (*DShellCancelCallback)(void* user);

// System services: process, thread and child-process helpers.
class DSystemTools {
public:
    DSystemTools() = delete;

    static int getProcessId();
    // The operating system's id of the calling thread (32 bits).
    static unsigned long getThreadId();

    // Runs command as a child process, hands every output line to onLine and asks isCanceled after
    // every chunk of output; false when it cannot start or a callback stopped it.
    static bool doShellCommand(DShellLineCallback onLine, DShellCancelCallback isCanceled,
                               const std::string& command, void* user);
    // All output lines joined with no separator, and the last piece that no line feed ends.
    static bool doShellCommand(std::string& output, const std::string& command);
    // Runs command through the command interpreter: its exit value, -1 when command is unusable.
    static int doShellCommand(const std::string& command);

    static bool appendOutputLine(const std::string& line, void* user);
    static bool neverCancel(void* user);

    static const char* getEnv(const char* name);
    static std::string getUserName();
    static std::string getOsXBundleResource(const std::string& resourceName);
    static int sleep(int seconds, int microseconds);
    static int msleep(int milliseconds);
    static bool startProcess(const std::string& command);

    // Placeholders without a use on this platform.
    static int stubZero();
    static bool stubFalse();
    static bool stubTrue();
    static int stubNone();
};
