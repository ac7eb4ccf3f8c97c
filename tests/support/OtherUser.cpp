/*
 * Runs a callback in a forked child that has switched to user and group Id. The child captures its
 * log from DEBUG up with LogCapture and sends it to the parent over a pipe. The parent reads until
 * end of file, then waits for the child. Exit status 0 or 1 carries the callback's result, and 2
 * means the child could not set itself up. Result::hasMessage parses the returned log one line at
 * a time with LogCapture::parseLine.
 */
#include "support/OtherUser.h"

#include "framework/DLogLevel.h"
#include "support/LogCapture.h"

#include <QThreadPool>

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OtherUser {

namespace {

// Loops over partial writes and retries on EINTR; any other error or a zero-byte write stops
// without reporting.
void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

} // namespace

bool Result::hasMessage(int level, const std::string& text) const {
    // Splits on line feeds by hand; a last line without a feed is still checked.
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        LogCapture::Entry entry;
        if (LogCapture::parseLine(log.substr(start, end - start), entry) && entry.level == level &&
            entry.text == text)
            return true;
        start = end + 1;
    }
    return false;
}

Result run(const std::string& workDir, const std::function<bool()>& work) {
    Result result;
    // Only root may switch users, so without it ran stays false.
    if (::geteuid() != 0)
        return result;
    int fds[2];
    if (::pipe(fds) != 0)
        return result;
    // The child has only the thread that forks; Qt's pool would hand work to threads it no longer
    // has (an image conversion waits for them forever), so the child starts its own.
    QThreadPool::globalInstance()->waitForDone();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // chdir runs while still root, so workDir may lie below folders only root can enter.
        // Groups are dropped before the user, because after setuid the process may no longer
        // change them.
        if (::chdir(workDir.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(Id) != 0 ||
            ::setuid(Id) != 0)
            std::_Exit(2);
        bool value = false;
        std::string log;
        {
            // Scoped so the capture restores the manager's output before the log is sent.
            LogCapture capture(LOG_DEBUG);
            value = work();
            log = capture.text();
        }
        writeAll(fds[1], log);
        // _Exit skips atexit handlers and static destructors inherited from the parent.
        std::_Exit(value ? 0 : 1);
    }
    ::close(fds[1]);
    char buffer[4096];
    // The parent closed its write end, so end of file comes once the child exits. Reading before
    // waitpid keeps a child blocked on a full pipe from deadlocking.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.log.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A setup failure (2) or death by a signal leaves ran false.
    if (WIFEXITED(status) && WEXITSTATUS(status) <= 1) {
        result.ran = true;
        result.value = WEXITSTATUS(status) == 0;
    }
    return result;
}

} // namespace OtherUser
