#include "framework/platform/PlatformSpawn.h"

#include "framework/platform/DUniqueFd.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// argv for posix_spawn: pointers into the strings, null-terminated.
std::vector<char*> makeArgv(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
public:
    SpawnSetup() {
        actionsReady = posix_spawn_file_actions_init(&actions) == 0;
        attributesReady = posix_spawnattr_init(&attributes) == 0;
    }
    ~SpawnSetup() {
        if (actionsReady)
            posix_spawn_file_actions_destroy(&actions);
        if (attributesReady)
            posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // A clean signal state for the child: nothing blocked, SIGPIPE back to its default.
    bool prepare(bool ownGroup) {
        if (!actionsReady || !attributesReady)
            return false;
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownGroup)
            flags |= POSIX_SPAWN_SETPGROUP;
        return posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
               (!ownGroup || posix_spawnattr_setpgroup(&attributes, 0) == 0) &&
               posix_spawnattr_setflags(&attributes, flags) == 0;
    }

    // Whatever the process holds without close-on-exec stays out of the child.
    bool closeFromThree() { return posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0; }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

private:
    bool actionsReady = false;
    bool attributesReady = false;
};

int waitStatus(int pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// The process groups that end with the program. Read from signal handlers, so plain lock-free
// atomics only; 0 marks a free slot.
std::atomic<int> endingGroups[64];
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

const int endingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction previousActions[sizeof endingSignals / sizeof endingSignals[0]];
std::once_flag endingInstalled;

void endMarkedGroups() {
    for (std::atomic<int>& slot : endingGroups) {
        const int pid = slot.load();
        if (pid > 0)
            killProcessGroup(pid);
    }
}

// Async-signal-safe throughout: kill, sigaction and raise only.
void endMarkedGroupsOnSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    endMarkedGroups();
    for (std::size_t i = 0; i < sizeof endingSignals / sizeof endingSignals[0]; ++i) {
        if (endingSignals[i] != signal)
            continue;
        const struct sigaction& previous = previousActions[i];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signal, info, context);
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
        } else {
            // The signal's own effect, once this handler returns and the signal is unblocked.
            ::sigaction(signal, &previous, nullptr);
            ::raise(signal);
        }
    }
    errno = savedErrno;
}

void installEndingHandlers() {
    std::atexit(endMarkedGroups);
    for (std::size_t i = 0; i < sizeof endingSignals / sizeof endingSignals[0]; ++i) {
        struct sigaction previous;
        if (::sigaction(endingSignals[i], nullptr, &previous) != 0)
            continue;
        // A signal the program ignores does not end it, nor its children.
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        previousActions[i] = previous;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = endMarkedGroupsOnSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(endingSignals[i], &action, nullptr);
    }
}

} // namespace

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
    std::vector<std::string> arguments;
    // The OS sees the command line only up to its first NUL.
    const std::string line = commandLine.substr(0, commandLine.find('\0'));
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i < n && isBlank(line[i]))
        ++i;
    if (i == n)
        return arguments;

    // The program name: quotes toggle and vanish, backslashes are ordinary characters.
    std::string program;
    bool inQuotes = false;
    for (; i < n; ++i) {
        const char c = line[i];
        if (c == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (!inQuotes && isBlank(c))
            break;
        program += c;
    }
    arguments.push_back(program);

    inQuotes = false;
    for (;;) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i == n)
            break;
        std::string argument;
        for (;;) {
            std::size_t slashes = 0;
            while (i < n && line[i] == '\\') {
                ++i;
                ++slashes;
            }
            bool copyChar = true;
            if (i < n && line[i] == '"') {
                if (slashes % 2 == 0) {
                    if (inQuotes && i + 1 < n && line[i + 1] == '"') {
                        ++i; // "" inside quotes is one literal quote
                    } else {
                        copyChar = false;
                        inQuotes = !inQuotes;
                    }
                }
                slashes /= 2;
            }
            argument.append(slashes, '\\');
            if (i == n || (!inQuotes && isBlank(line[i])))
                break;
            if (copyChar)
                argument += line[i];
            ++i;
        }
        arguments.push_back(argument);
    }
    return arguments;
}

SpawnResult spawnWithOutputPipe(const std::vector<std::string>& arguments, SpawnedChild& child, int& error) {
    child = SpawnedChild();
    error = 0;
    // As the system answers for an empty program name.
    if (arguments.empty() || arguments.front().empty()) {
        error = ENOENT;
        return SpawnResult::StartFailed;
    }

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = errno;
        return SpawnResult::PipeFailed;
    }
    DUniqueFd readEnd(fds[0]);
    DUniqueFd writeEnd(fds[1]);

    SpawnSetup setup;
    // Only the parent's end reads without blocking. dup2 onto 1 and 2 clears close-on-exec on
    // those two only; stdin comes last in case the pipe got descriptor 0.
    const int readFlags = ::fcntl(fds[0], F_GETFL);
    if (readFlags < 0 || ::fcntl(fds[0], F_SETFL, readFlags | O_NONBLOCK) != 0 || !setup.prepare(true) ||
        posix_spawn_file_actions_adddup2(&setup.actions, fds[1], 1) != 0 ||
        posix_spawn_file_actions_adddup2(&setup.actions, fds[1], 2) != 0 ||
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        !setup.closeFromThree()) {
        return SpawnResult::SetupFailed;
    }

    std::vector<char*> argv = makeArgv(arguments);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    // Only the child holds the write end from now on, so the pipe ends with the child's output.
    writeEnd.reset();
    if (rc != 0) {
        // The child's exec failure comes back as the result: ENOENT, EACCES, E2BIG and the like.
        error = rc;
        return SpawnResult::StartFailed;
    }
    child.pid = pid;
    child.outputFd = std::move(readEnd);
    return SpawnResult::Started;
}

OutputRead readChildOutput(int fd, int timeoutMs, char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    // While output flows, the read alone does; poll only waits for more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return OutputRead::Data;
        }
        if (n == 0)
            return OutputRead::EndOfFile;
        if (errno != EAGAIN && errno != EINTR)
            return OutputRead::EndOfFile; // a pipe that cannot be read any more
        if (attempt == 1)
            break;
        pollfd entry;
        entry.fd = fd;
        entry.events = POLLIN;
        entry.revents = 0;
        if (::poll(&entry, 1, timeoutMs) <= 0)
            break;
    }
    return OutputRead::NoData;
}

std::size_t pendingOutput(int fd) {
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return static_cast<std::size_t>(count);
}

bool childHasExited(int pid) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid != 0;
        if (errno != EINTR)
            return true; // not our child any more: nothing left to wait for
    }
}

void killProcessGroup(int pid) {
    if (pid > 0) {
        ::killpg(pid, SIGKILL);
        // The child may have moved to another group; unreaped, its id is still its own.
        ::kill(pid, SIGKILL);
    }
}

bool endWithProgram(int pid) {
    if (pid <= 0)
        return false;
    std::call_once(endingInstalled, installEndingHandlers);
    for (std::atomic<int>& slot : endingGroups) {
        int expected = 0;
        if (slot.compare_exchange_strong(expected, pid))
            return true;
    }
    return false;
}

void forgetChild(int pid) {
    if (pid <= 0)
        return;
    for (std::atomic<int>& slot : endingGroups) {
        int expected = pid;
        slot.compare_exchange_strong(expected, 0);
    }
}

void reapChild(int pid) {
    if (pid > 0)
        waitStatus(pid);
}

int runInterpreter(const std::string& command) {
    SpawnSetup setup;
    if (!setup.prepare(false) || !setup.closeFromThree())
        return -1;
    const std::vector<std::string> arguments = {"sh", "-c", command};
    std::vector<char*> argv = makeArgv(arguments);
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", &setup.actions, &setup.attributes, argv.data(), environ) != 0)
        return -1;
    return waitStatus(pid);
}

bool startDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().empty())
        return false;
    SpawnSetup setup;
    if (!setup.prepare(false) || !setup.closeFromThree())
        return false;
    std::vector<char*> argv = makeArgv(arguments);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ) != 0)
        return false;
    // Nobody waits for it, so a thread of its own releases it when it ends.
    try {
        std::thread([pid]() { waitStatus(pid); }).detach();
    } catch (const std::system_error&) {
        // Without a thread it stays a zombie until this process ends; it was started all the same.
    }
    return true;
}

} // namespace platform
