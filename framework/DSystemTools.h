#pragma once

#include <cstddef>
#include <string>

// Hands one finished output line (no line feed, no carriage return) to the caller; false stops the child.
typedef bool (*DShellLineCallback)(const std::string& line, void* user);
// Asked after every chunk of output; true stops the child.
typedef bool (*DShellCancelCallback)(void* user);

// What may stop a run beyond its callbacks' answers.
struct DShellOptions {
    bool cancelWhileSilent = false; // isCanceled is also asked while the child writes nothing
    std::size_t maxLineLength = 0;  // a longer line stops the child; 0: no limit
    bool endWithProgram = false;    // the child's process group ends when this program ends
};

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
    // The same, with the options; lineTooLong receives the start of a line that stopped the child
    // by its length, and stays empty otherwise.
    static bool doShellCommand(DShellLineCallback onLine, DShellCancelCallback isCanceled,
                               const std::string& command, void* user, const DShellOptions& options,
                               std::string& lineTooLong);
    // The same; startReason receives the system's reason when the child could not be started
    // ("No such file or directory", "Permission denied", "Argument list too long"), and stays empty
    // otherwise. The forms below that take it do the same.
    static bool doShellCommand(DShellLineCallback onLine, DShellCancelCallback isCanceled,
                               const std::string& command, void* user, const DShellOptions& options,
                               std::string& lineTooLong, std::string& startReason);
    // All output lines joined with no separator, and the last piece that no line feed ends. Output
    // beyond MAX_CAPTURED_OUTPUT stops the child: no template comes near it.
    static bool doShellCommand(std::string& output, const std::string& command);
    static bool doShellCommand(std::string& output, const std::string& command, std::string& startReason);
    // The same, with isCanceled asked after every chunk and as the options say; their line limit
    // does not apply.
    static bool doShellCommand(std::string& output, const std::string& command,
                               DShellCancelCallback isCanceled, void* user, const DShellOptions& options,
                               std::string& startReason);
    // Output as above, of which only the last keepLast bytes are kept; isCanceled is asked after
    // every chunk and while the child is silent.
    static bool doShellCommand(std::string& output, const std::string& command,
                               DShellCancelCallback isCanceled, void* user, std::size_t keepLast);
    static bool doShellCommand(std::string& output, const std::string& command,
                               DShellCancelCallback isCanceled, void* user, std::size_t keepLast,
                               std::string& startReason);
    // Runs command through the command interpreter: its exit value, -1 when command is unusable.
    static int doShellCommand(const std::string& command);

    static constexpr std::size_t MAX_CAPTURED_OUTPUT = 64 * 1024 * 1024;
    // How much of a line that was too long is handed back.
    static constexpr std::size_t TOO_LONG_START = 100;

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
