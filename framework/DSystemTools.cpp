#include "framework/DSystemTools.h"

#include "framework/DLogScope.h"
#include "framework/DStringTools.h"
#include "framework/platform/PlatformProcessInfo.h"
#include "framework/platform/PlatformSpawn.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

int DSystemTools::getProcessId() {
    return platform::processId();
}

unsigned long DSystemTools::getThreadId() {
    return platform::threadId();
}

namespace {

// Appends bytes to line, leaving out every carriage return.
void appendWithoutCarriageReturns(std::string& line, const char* begin, const char* end) {
    while (begin < end) {
        const void* found = std::memchr(begin, '\r', static_cast<std::size_t>(end - begin));
        const char* stop = found ? static_cast<const char*>(found) : end;
        line.append(begin, stop);
        begin = found ? stop + 1 : end;
    }
}

// Cuts one chunk into lines, carrying the unfinished one in line. False once onLine says stop;
// the rest of the chunk is then left unexamined.
bool deliverLines(const char* chunk, std::size_t size, std::string& line, DShellLineCallback onLine,
                  void* user) {
    const char* begin = chunk;
    const char* const end = chunk + size;
    while (begin < end) {
        const void* found = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
        if (!found) {
            appendWithoutCarriageReturns(line, begin, end);
            break;
        }
        const char* feed = static_cast<const char*>(found);
        appendWithoutCarriageReturns(line, begin, feed);
        if (!onLine(line, user))
            return false;
        line.clear();
        begin = feed + 1;
    }
    return true;
}

void sleepMilliseconds(long long milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The run behind both output forms. lastPiece, when given, receives what followed the last line
// feed of a run that was not stopped. Its lines are those of the caller's scope.
bool runCommand(DLogScope& log, DShellLineCallback onLine, DShellCancelCallback isCanceled,
                const std::string& command, void* user, std::string* lastPiece) {
    log(LOG_DEBUG) << command << std::endl;

    platform::SpawnedChild child;
    switch (platform::spawnWithOutputPipe(platform::splitCommandLine(command), child)) {
    case platform::SpawnResult::Started:
        break;
    case platform::SpawnResult::PipeFailed:
        log(LOG_ERROR) << "Error creating stdout pipe" << std::endl;
        return false;
    case platform::SpawnResult::SetupFailed:
        log(LOG_ERROR) << "Error setting pipe flags" << std::endl;
        return false;
    case platform::SpawnResult::StartFailed:
        log(LOG_ERROR) << "Failed to start: " << command << std::endl;
        return false;
    }

    std::string line;
    char chunk[4096];
    bool aborted = false;
    bool exited = false;
    // Once the child has ended, only what it left in the pipe is still read: a process it started
    // may hold the pipe open long after.
    std::size_t leftByChild = 0;
    // While the pipe is full the child is asked about now and then only.
    unsigned fullReads = 0;
    for (;;) {
        std::size_t got = 0;
        const platform::OutputRead read =
            platform::readChildOutput(child.outputFd, exited ? 0 : 10, chunk, sizeof chunk, got);
        if (read == platform::OutputRead::Data) {
            if (!deliverLines(chunk, got, line, onLine, user)) {
                log(LOG_INFO) << "progress abort" << std::endl;
                platform::killProcessGroup(child.pid);
                aborted = true;
            }
            if (isCanceled(user)) {
                log(LOG_INFO) << "cancel abort" << std::endl;
                platform::killProcessGroup(child.pid);
                aborted = true;
            }
            if (aborted)
                break;
        } else if (read == platform::OutputRead::EndOfFile) {
            break;
        }

        if (exited) {
            if (read == platform::OutputRead::NoData || got >= leftByChild)
                break;
            leftByChild -= got;
        } else if ((got < sizeof chunk || ++fullReads % 64 == 0) && platform::childHasExited(child.pid)) {
            exited = true;
            leftByChild = platform::pendingOutput(child.outputFd);
            if (leftByChild == 0)
                break;
        }
    }

    platform::closeChildOutput(child.outputFd);
    // Waits for the child when its output ended before it did.
    platform::reapChild(child.pid);
    if (lastPiece != nullptr && !aborted)
        *lastPiece = line;
    return !aborted;
}

} // namespace

bool DSystemTools::doShellCommand(DShellLineCallback onLine, DShellCancelCallback isCanceled,
                                  const std::string& command, void* user) {
    DLogScope log("DSystemTools::doShellCommand");
    return runCommand(log, onLine, isCanceled, command, user, nullptr);
}

bool DSystemTools::doShellCommand(std::string& output, const std::string& command) {
    DLogScope log("DSystemTools::doShellCommand");
    output.clear();
    std::string lastPiece;
    const bool ran = runCommand(log, &DSystemTools::appendOutputLine, &DSystemTools::neverCancel, command,
                                &output, &lastPiece);
    // A template may end without a line feed; a commit script's lines keep the stricter rule.
    output += lastPiece;
    return ran;
}

int DSystemTools::doShellCommand(const std::string& command) {
    DLogScope log("DSystemTools::doShellCommand");
    log(LOG_DEBUG) << "Command='" << command << "'" << std::endl;
    std::wstring wide;
    if (!DStringTools::ansiToWide(command, wide)) {
        log(LOG_WARNING) << "String conversion failed for: '" << command << "'" << std::endl;
        return -1;
    }
    const int value = platform::runInterpreter(command);
    log(LOG_DEBUG) << "Return value=" << value << std::endl;
    return value;
}

bool DSystemTools::appendOutputLine(const std::string& line, void* user) {
    static_cast<std::string*>(user)->append(line);
    return true;
}

bool DSystemTools::neverCancel(void*) {
    return false;
}

const char* DSystemTools::getEnv(const char* name) {
    return std::getenv(name);
}

std::string DSystemTools::getUserName() {
    const char* name = getEnv("USERNAME");
    return name ? std::string(name) : std::string();
}

std::string DSystemTools::getOsXBundleResource(const std::string&) {
    DLogScope log("DSystemTools::getOsXBundleResource");
    log(LOG_ERROR) << "Not supported on this platform." << std::endl;
    return std::string();
}

int DSystemTools::sleep(int seconds, int microseconds) {
    // 64-bit, so that a large count of seconds cannot overflow.
    sleepMilliseconds(static_cast<long long>(seconds) * 1000 + microseconds / 1000);
    return 0;
}

int DSystemTools::msleep(int milliseconds) {
    sleepMilliseconds(milliseconds);
    return 0;
}

bool DSystemTools::startProcess(const std::string& command) {
    DLogScope log("DSystemTools::startProcess");
    if (!platform::startDetached(platform::splitCommandLine(command))) {
        log(LOG_ERROR) << "Failed to start: " << command << std::endl;
        return false;
    }
    return true;
}

int DSystemTools::stubZero() {
    return 0;
}

bool DSystemTools::stubFalse() {
    return false;
}

bool DSystemTools::stubTrue() {
    return true;
}

int DSystemTools::stubNone() {
    return 0;
}
