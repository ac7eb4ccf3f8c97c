/*
 * Turns each output line of the commit script into a Decision without side effects: the line is
 * split on blanks and its first word chooses SUCCESS, PROGRESS, ERROR or a warning. The incoming
 * status is carried through, and once it is succeeded every line keeps it succeeded. decideTooLong
 * covers lines past the length limit and always stops the script.
 */
#include "app/core/DCommitOutputLine.h"

#include "app/core/DCommitStatus.h"
#include "framework/DLogLevel.h"
#include "framework/DStringTools.h"

#include <vector>

namespace {

// Words from index first on, joined with single blanks.
std::string joinFrom(const std::vector<std::string>& words, std::size_t first) {
    std::string text;
    for (std::size_t i = first; i < words.size(); ++i) {
        // A blank goes only between words: words {"PROGRESS","40","Copying","files"} joined from
        // index 2 give "Copying files"; a first index at or past the end gives an empty text.
        if (i > first)
            text += ' ';
        text += words[i];
    }
    return text;
}

// A malformed progress line fails the transaction and stops the script.
DCommitOutputLine::Decision failedProgress(DCommitOutputLine::Decision decision, const std::string& text) {
    decision.logLevel = LOG_ERROR;
    decision.logText = text;
    decision.status = ZRVN::COMMIT_STATUS_FAILED;
    decision.statusSet = true;
    decision.keepRunning = false;
    return decision;
}

} // namespace

DCommitOutputLine::Decision DCommitOutputLine::decide(const std::string& line, int status) {
    Decision decision;
    decision.status = status;

    std::vector<std::string> words;
    DStringTools::split(line, words, " ");
    // No words means the default decision: status unchanged, nothing set and the script kept
    // running.
    if (words.empty())
        return decision;

    // Once the script has reported success, every later line only confirms it.
    if (words[0] == "SUCCESS" || status == ZRVN::COMMIT_STATUS_SUCCEEDED) {
        decision.status = ZRVN::COMMIT_STATUS_SUCCEEDED;
        decision.statusSet = true;
        return decision;
    }

    if (words[0] == "PROGRESS") {
        if (words.size() < 2)
            return failedProgress(decision, "Failed to get percentage from progress: " + line);
        int value = 0;
        if (!DStringTools::toNumber(words[1], value, 10, true))
            return failedProgress(decision, "Failed to convert percentage: " + line);
        decision.progressSet = true;
        decision.progressValue = value;
        // For "PROGRESS 40 Copying files" the value is 40 and the text "Copying files".
        decision.progressText = joinFrom(words, 2);
        return decision;
    }

    if (words[0] == "ERROR") {
        // An error fails the transaction but leaves keepRunning true, so the script goes on.
        decision.messageSet = true;
        decision.message = joinFrom(words, 1);
        decision.status = ZRVN::COMMIT_STATUS_FAILED;
        decision.statusSet = true;
        return decision;
    }

    decision.logLevel = LOG_WARNING;
    decision.logText = "Wrong output type, ignoring: " + line;
    return decision;
}

DCommitOutputLine::Decision DCommitOutputLine::decideTooLong(const std::string& start, int status) {
    Decision decision;
    decision.status = status;
    decision.keepRunning = false;
    decision.logLevel = LOG_ERROR;
    decision.logText = "Output line too long: " + start;
    // A success already reported stays; the script is stopped either way.
    if (status != ZRVN::COMMIT_STATUS_SUCCEEDED) {
        decision.status = ZRVN::COMMIT_STATUS_FAILED;
        decision.statusSet = true;
    }
    return decision;
}
