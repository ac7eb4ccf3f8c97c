#pragma once

#include <cstddef>
#include <string>

// What one output line of the commit script does to the running transaction. Kept free of the
// window, the worker and the log, so the protocol can be checked line by line on its own.
class DCommitOutputLine {
public:
    struct Decision {
        int status = 0;          // the transaction's status after the line
        bool statusSet = false;  // the line sets the status (to the value above)
        bool keepRunning = true; // false: the script is stopped at once
        bool messageSet = false; // an "ERROR" line: message replaces the commit message
        std::string message;
        bool progressSet = false; // an accepted "PROGRESS" line
        int progressValue = 0;
        std::string progressText;
        int logLevel = -1; // a log message beyond the DEBUG echo of the line, or -1
        std::string logText;
    };

    DCommitOutputLine() = delete;

    // A longer line is no line of the protocol.
    static constexpr std::size_t MAX_LINE_LENGTH = 1024 * 1024;

    // The decision for line (without its line end) while the transaction has the given status.
    static Decision decide(const std::string& line, int status);
    // The decision for a line that grew past MAX_LINE_LENGTH, of which start is the beginning. It
    // fails the transaction, unless success was reported already.
    static Decision decideTooLong(const std::string& start, int status);
};
