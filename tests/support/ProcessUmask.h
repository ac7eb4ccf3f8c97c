#pragma once

#include <sys/stat.h>

// Sets the process's umask for as long as it lives, so a test that stops early leaves it as it was.
class ProcessUmask {
public:
    explicit ProcessUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ProcessUmask() { ::umask(previous); }
    ProcessUmask(const ProcessUmask&) = delete;
    ProcessUmask& operator=(const ProcessUmask&) = delete;

private:
    mode_t previous;
};
