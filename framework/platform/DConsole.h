#pragma once

// Detaching from the console: standard input, output and error go to /dev/null.
class DConsole {
public:
    static bool detach();
};
