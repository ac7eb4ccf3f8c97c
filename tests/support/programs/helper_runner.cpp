// Runs its arguments, each quoted, as one command line the way the program runs a template script: the
// child's process group is ended with this program. Every output line goes on to standard output as it
// comes. With "exit-on:PATH" first, another thread ends the program through exit() once PATH exists.
#include "framework/DSystemTools.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

bool forward(const std::string& line, void*) {
    const std::string text = line + "\n";
    return ::write(1, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

} // namespace

int main(int argc, char** argv) {
    // Started in the background by a shell, a program may find INT and QUIT ignored; this one stands
    // for a program started as the operator starts it.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        std::signal(signal, SIG_DFL);

    int first = 1;
    const std::string exitOn = "exit-on:";
    if (argc > 1 && std::string(argv[1]).rfind(exitOn, 0) == 0) {
        const std::string path = std::string(argv[1]).substr(exitOn.size());
        first = 2;
        std::thread([path]() {
            while (::access(path.c_str(), F_OK) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::exit(0);
        }).detach();
    }
    std::string command;
    for (int i = first; i < argc; ++i)
        command += (command.empty() ? "\"" : " \"") + std::string(argv[i]) + "\"";

    DShellOptions options;
    options.endWithProgram = true;
    std::string tooLong;
    return DSystemTools::doShellCommand(&forward, &DSystemTools::neverCancel, command, nullptr, options,
                                        tooLong)
               ? 0
               : 1;
}
