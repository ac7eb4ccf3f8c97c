#include "framework/DSystemTools.h"

#include "framework/DLogScope.h"
#include "framework/DStringTools.h"
#include "framework/platform/PlatformError.h"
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

// Appends the bytes from begin up to the next line feed or end, without carriage returns, and moves
// begin past them and the line feed. True when a line feed ended the piece.
bool appendPiece(std::string& text, const char*& begin, const char* end) {
    const void* found = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
    const char* feed = found ? static_cast<const char*>(found) : end;
    appendWithoutCarriageReturns(text, begin, feed);
    begin = found ? feed + 1 : end;
    return found != nullptr;
}

void sleepMilliseconds(long long milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// What the loop does with each chunk of output; false stops the child, after the sink's own log line.
class DOutputSink {
public:
    virtual ~DOutputSink() = default;
    virtual bool take(DLogScope& log, const char* chunk, std::size_t size) = 0;
};

// Cuts the output into lines for onLine, carrying the unfinished one across chunks.
class DLineSink : public DOutputSink {
public:
    DLineSink(DShellLineCallback onLineIn, void* userIn, std::size_t maxLineIn, std::string* tooLongIn)
        : onLine(onLineIn), user(userIn), maxLine(maxLineIn), tooLong(tooLongIn) {}

    // After a stop by onLine the rest of the chunk is left unexamined.
    bool take(DLogScope& log, const char* chunk, std::size_t size) override {
        const char* begin = chunk;
        const char* const end = chunk + size;
        while (begin < end) {
            const bool ended = appendPiece(line, begin, end);
            if (maxLine > 0 && line.size() > maxLine) {
                log(LOG_INFO) << "line too long abort" << std::endl;
                if (tooLong != nullptr)
                    *tooLong = line.substr(0, DSystemTools::TOO_LONG_START);
                line.clear();
                return false;
            }
            if (!ended)
                break;
            if (!onLine(line, user)) {
                log(LOG_INFO) << "progress abort" << std::endl;
                return false;
            }
            line.clear();
        }
        return true;
    }

    std::string line;

private:
    DShellLineCallback onLine;
    void* user;
    std::size_t maxLine;
    std::string* tooLong;
};

// Joins all output with neither line feeds nor carriage returns, up to limit bytes. Beyond it the
// child is stopped, or, with keepEnd, only the last limit bytes stay.
class DCaptureSink : public DOutputSink {
public:
    DCaptureSink(std::string& outputIn, std::size_t limitIn, bool keepEndIn)
        : output(outputIn), limit(limitIn), keepEnd(keepEndIn) {}

    bool take(DLogScope& log, const char* chunk, std::size_t size) override {
        const char* begin = chunk;
        const char* const end = chunk + size;
        while (begin < end)
            appendPiece(output, begin, end);
        if (output.size() <= limit)
            return true;
        if (!keepEnd) {
            log(LOG_ERROR) << "Output longer than " << limit << " bytes" << std::endl;
            return false;
        }
        // Trimmed now and then only, so that a long run stays linear.
        if (output.size() >= 2 * limit)
            trim();
        return true;
    }

    void trim() {
        if (output.size() > limit)
            output.erase(0, output.size() - limit);
    }

private:
    std::string& output;
    std::size_t limit;
    bool keepEnd;
};

// The run behind every output form. Its lines are those of the caller's scope. startReason
// receives the system's reason when the child could not be started.
bool runCommand(DLogScope& log, DOutputSink& sink, DShellCancelCallback isCanceled,
                const std::string& command, void* user, const DShellOptions& options,
                std::string& startReason) {
    log(LOG_DEBUG) << command << std::endl;
    const bool cancelWhileSilent = options.cancelWhileSilent;
    startReason.clear();

    platform::SpawnedChild child;
    int error = 0;
    switch (platform::spawnWithOutputPipe(platform::splitCommandLine(command), child, error)) {
    case platform::SpawnResult::Started:
        break;
    case platform::SpawnResult::PipeFailed:
        log(LOG_ERROR) << "Error creating stdout pipe" << std::endl;
        startReason = platform::errorText(error);
        log(LOG_ERROR) << "Reason: " << startReason << std::endl;
        return false;
    case platform::SpawnResult::SetupFailed:
        log(LOG_ERROR) << "Error setting pipe flags" << std::endl;
        return false;
    case platform::SpawnResult::StartFailed:
        log(LOG_ERROR) << "Failed to start: " << command << std::endl;
        startReason = platform::errorText(error);
        log(LOG_ERROR) << "Reason: " << startReason << std::endl;
        return false;
    }
    if (options.endWithProgram && !platform::endWithProgram(child.pid))
        log(LOG_WARNING) << "Not ended with the program: " << command << std::endl;

    const auto canceled = [&]() {
        if (!isCanceled(user))
            return false;
        log(LOG_INFO) << "cancel abort" << std::endl;
        return true;
    };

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
            platform::readChildOutput(child.outputFd.get(), exited ? 0 : 10, chunk, sizeof chunk, got);
        if (read == platform::OutputRead::Data) {
            if (!sink.take(log, chunk, got))
                aborted = true;
            // Asked after a stop by the sink too, as the callers expect.
            if (canceled())
                aborted = true;
            if (aborted)
                break;
        } else if (read == platform::OutputRead::EndOfFile) {
            break;
        } else if (cancelWhileSilent && !exited && canceled()) {
            aborted = true;
            break;
        }

        if (exited) {
            if (read == platform::OutputRead::NoData || got >= leftByChild)
                break;
            leftByChild -= got;
        } else if ((got < sizeof chunk || ++fullReads % 64 == 0) && platform::childHasExited(child.pid)) {
            exited = true;
            leftByChild = platform::pendingOutput(child.outputFd.get());
            if (leftByChild == 0)
                break;
        }
    }

    // A child that closed its output may run on; while it does, a cancel can still end it.
    if (!aborted && cancelWhileSilent) {
        while (!platform::childHasExited(child.pid)) {
            if (canceled()) {
                aborted = true;
                break;
            }
            sleepMilliseconds(10);
        }
    }
    if (aborted)
        platform::killProcessGroup(child.pid);

    child.outputFd.reset();
    if (options.endWithProgram)
        platform::forgetChild(child.pid);
    // Waits for the child when its output ended before it did.
    platform::reapChild(child.pid);
    return !aborted;
}

} // namespace

bool DSystemTools::doShellCommand(DShellLineCallback onLine, DShellCancelCallback isCanceled,
                                  const std::string& command, void* user) {
    DLogScope log("DSystemTools::doShellCommand");
    DLineSink sink(onLine, user, 0, nullptr);
    std::string startReason;
    return runCommand(log, sink, isCanceled, command, user, DShellOptions(), startReason);
}

bool DSystemTools::doShellCommand(DShellLineCallback onLine, DShellCancelCallback isCanceled,
                                  const std::string& command, void* user, const DShellOptions& options,
                                  std::string& lineTooLong) {
    std::string startReason;
    return doShellCommand(onLine, isCanceled, command, user, options, lineTooLong, startReason);
}

bool DSystemTools::doShellCommand(DShellLineCallback onLine, DShellCancelCallback isCanceled,
                                  const std::string& command, void* user, const DShellOptions& options,
                                  std::string& lineTooLong, std::string& startReason) {
    DLogScope log("DSystemTools::doShellCommand");
    lineTooLong.clear();
    DLineSink sink(onLine, user, options.maxLineLength, &lineTooLong);
    return runCommand(log, sink, isCanceled, command, user, options, startReason);
}

bool DSystemTools::doShellCommand(std::string& output, const std::string& command) {
    std::string startReason;
    return doShellCommand(output, command, startReason);
}

bool DSystemTools::doShellCommand(std::string& output, const std::string& command, std::string& startReason) {
    return doShellCommand(output, command, &DSystemTools::neverCancel, nullptr, DShellOptions(), startReason);
}

bool DSystemTools::doShellCommand(std::string& output, const std::string& command,
                                  DShellCancelCallback isCanceled, void* user, const DShellOptions& options,
                                  std::string& startReason) {
    DLogScope log("DSystemTools::doShellCommand");
    output.clear();
    // A template may end without a line feed, so the last piece counts too.
    DCaptureSink sink(output, MAX_CAPTURED_OUTPUT, false);
    return runCommand(log, sink, isCanceled, command, user, options, startReason);
}

bool DSystemTools::doShellCommand(std::string& output, const std::string& command,
                                  DShellCancelCallback isCanceled, void* user, std::size_t keepLast) {
    std::string startReason;
    return doShellCommand(output, command, isCanceled, user, keepLast, startReason);
}

bool DSystemTools::doShellCommand(std::string& output, const std::string& command,
                                  DShellCancelCallback isCanceled, void* user, std::size_t keepLast,
                                  std::string& startReason) {
    DLogScope log("DSystemTools::doShellCommand");
    output.clear();
    DCaptureSink sink(output, keepLast, true);
    DShellOptions options;
    options.cancelWhileSilent = true;
    const bool ran = runCommand(log, sink, isCanceled, command, user, options, startReason);
    sink.trim();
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
