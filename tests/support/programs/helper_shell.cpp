// Child program for the process tests. Each argument is one action, done in order:
//   out:BYTES / err:BYTES   write BYTES (with %XX escapes) to stdout / stderr in one write
//   sleep:MS                sleep MS milliseconds
//   grandchild:MS           start a grandchild that keeps stdout and stderr open for up to MS
//                           milliseconds, or until nobody reads them any more
//   pids:MS                 the same, and write "pids <own pid> <grandchild pid>\n"
//   pidsoff:MS              as pids, but the grandchild lets go of the pipe and sleeps MS milliseconds
//   repeat:COUNT:TEXT       write TEXT (with %XX escapes) COUNT times
//   lines:COUNT:TAG         write COUNT lines "TAG <i>\n", one write each, pausing now and then
//   fds                     write "fds" and the open descriptor numbers
//   stdin                   read stdin to its end and write "stdin <bytes read>\n"
//   pgid                    write "pgid own\n" when leading its own process group
//   leavegroup              move into the process group of its parent
//   close                   close stdout and stderr
//   touch:PATH              create the file PATH
//   exit:CODE               exit with CODE
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::_Exit(120);
        done += static_cast<std::size_t>(n);
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

void sleepMs(long ms) {
    timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

pid_t startGrandchild(long ms) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Holds the pipe until the reader goes away (POLLERR) or the time is up.
        pollfd entry;
        entry.fd = 1;
        entry.events = 0;
        entry.revents = 0;
        ::poll(&entry, 1, static_cast<int>(ms));
        std::_Exit(0);
    }
    if (pid < 0)
        std::_Exit(121);
    return pid;
}

// Off the pipe, it outlives the child unless someone ends its process group.
pid_t startDetachedGrandchild(long ms) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0)
            std::_Exit(126);
        sleepMs(ms);
        std::_Exit(0);
    }
    if (pid < 0)
        std::_Exit(121);
    return pid;
}

void writeRepeated(const std::string& text, long count) {
    if (text.empty())
        return;
    // Large writes, so that a test can produce many megabytes quickly.
    std::string block;
    const long perBlock = std::max(1L, 65536L / static_cast<long>(text.size()));
    for (long n = 0; n < perBlock; ++n)
        block += text;
    for (; count >= perBlock; count -= perBlock)
        writeAll(1, block);
    for (; count > 0; --count)
        writeAll(1, text);
}

std::string listDescriptors() {
    std::string text = "fds";
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        std::_Exit(122);
    const int own = ::dirfd(dir);
    std::vector<int> fds;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own)
            fds.push_back(fd);
    }
    ::closedir(dir);
    std::sort(fds.begin(), fds.end());
    for (int fd : fds)
        text += " " + std::to_string(fd);
    return text + "\n";
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string action = argv[i];
        const std::size_t colon = action.find(':');
        const std::string verb = action.substr(0, colon);
        const std::string value = colon == std::string::npos ? std::string() : action.substr(colon + 1);
        if (verb == "out") {
            writeAll(1, unescape(value));
        } else if (verb == "err") {
            writeAll(2, unescape(value));
        } else if (verb == "sleep") {
            sleepMs(std::atol(value.c_str()));
        } else if (verb == "grandchild") {
            startGrandchild(std::atol(value.c_str()));
        } else if (verb == "pids") {
            const pid_t grandchild = startGrandchild(std::atol(value.c_str()));
            writeAll(1, "pids " + std::to_string(::getpid()) + " " + std::to_string(grandchild) + "\n");
        } else if (verb == "pidsoff") {
            const pid_t grandchild = startDetachedGrandchild(std::atol(value.c_str()));
            writeAll(1, "pids " + std::to_string(::getpid()) + " " + std::to_string(grandchild) + "\n");
        } else if (verb == "repeat") {
            const std::size_t second = value.find(':');
            const long count = std::atol(value.substr(0, second).c_str());
            writeRepeated(second == std::string::npos ? std::string() : unescape(value.substr(second + 1)),
                          count);
        } else if (verb == "lines") {
            const std::size_t second = value.find(':');
            const long count = std::atol(value.substr(0, second).c_str());
            const std::string tag = second == std::string::npos ? std::string() : value.substr(second + 1);
            for (long n = 0; n < count; ++n) {
                writeAll(1, tag + " " + std::to_string(n) + "\n");
                if (n % 16 == 15)
                    sleepMs(1);
            }
        } else if (verb == "fds") {
            writeAll(1, listDescriptors());
        } else if (verb == "stdin") {
            char buffer[256];
            long total = 0;
            ssize_t n = 0;
            while ((n = ::read(0, buffer, sizeof buffer)) != 0) {
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    break;
                }
                total += n;
            }
            writeAll(1, "stdin " + std::to_string(total) + (n < 0 ? " error" : "") + "\n");
        } else if (verb == "pgid") {
            writeAll(1, ::getpgrp() == ::getpid() ? "pgid own\n" : "pgid shared\n");
        } else if (verb == "leavegroup") {
            if (::setpgid(0, ::getpgid(::getppid())) != 0)
                return 124;
        } else if (verb == "close") {
            ::close(1);
            ::close(2);
        } else if (verb == "touch") {
            const int fd = ::open(value.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                return 123;
            ::close(fd);
        } else if (verb == "exit") {
            std::_Exit(std::atoi(value.c_str()));
        } else {
            writeAll(2, "helper_shell: unknown action " + action + "\n");
            return 125;
        }
    }
    return 0;
}
