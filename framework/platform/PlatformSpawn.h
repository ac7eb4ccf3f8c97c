#pragma once

#include "framework/platform/DUniqueFd.h"

#include <cstddef>
#include <string>
#include <vector>

// Child processes on the host. The command-line splitter is pure; everything else talks to the OS.
namespace platform {

// Splits a command line the way a Windows program's run time splits its own: blanks and tabs
// separate, double quotes group and are removed, "" is an empty argument, backslashes are
// literal unless they precede a double quote. The first word (the program) takes quotes only.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

enum class SpawnResult {
    Started,
    PipeFailed,  // no pipe could be made
    SetupFailed, // the child's descriptors or attributes could not be arranged
    StartFailed  // the program could not be started
};

struct SpawnedChild {
    int pid = -1;
    DUniqueFd outputFd; // read end of the pipe that carries both stdout and stderr
};

// Starts arguments[0] (looked up on PATH when it holds no "/") in its own process group, with
// stdin /dev/null, stdout and stderr on one pipe and no other descriptor. The parent keeps only
// the read end. error receives the system's error number when it fails, 0 otherwise.
SpawnResult spawnWithOutputPipe(const std::vector<std::string>& arguments, SpawnedChild& child, int& error);

enum class OutputRead { Data, NoData, EndOfFile };

// Reads at most size bytes of output, waiting up to timeoutMs when none is there yet.
OutputRead readChildOutput(int fd, int timeoutMs, char* buffer, std::size_t size, std::size_t& got);

// Bytes waiting in the pipe right now.
std::size_t pendingOutput(int fd);

// True once the child has ended; the child stays unreaped so its group id stays reserved.
bool childHasExited(int pid);

// Kills the child's whole process group, and the child itself should it have left the group.
void killProcessGroup(int pid);

// Waits for the child and releases it.
void reapChild(int pid);

// Marks the child's process group to be ended with this program: when it exits, and when a TERM,
// INT, HUP or QUIT signal ends it (the program itself still ends as the signal says). False when
// too many are marked already. forgetChild takes the mark off again; it must come before reapChild,
// which gives the id free.
bool endWithProgram(int pid);
void forgetChild(int pid);

// Runs command through the system's command interpreter, with the parent's standard streams and
// no other descriptor, and waits for it: the interpreter's exit value, 128 + the signal number
// when a signal ended it, -1 when it could not be started.
int runInterpreter(const std::string& command);

// Starts arguments[0] with the parent's standard streams and no other descriptor, without
// waiting; the child is released in the background once it ends.
bool startDetached(const std::vector<std::string>& arguments);

} // namespace platform
