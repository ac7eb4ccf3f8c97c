#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs a piece of code in a forked child that has dropped to the unprivileged user 65534, so that
// permission refusals can be provoked although the tests run as root. The child's log lines come
// back as text. The child starts in a folder of the caller's choosing, so that relative paths reach
// a fixture below folders that only root may enter (a test's private temporary folder).
namespace OtherUser {

struct Result {
    // False when the child could not be started or could not drop its privileges.
    bool ran = false;
    bool value = false;
    // What the error manager wrote in the child, from DEBUG up.
    std::string log;

    // A line at this level whose text part is exactly this text.
    bool hasMessage(int level, const std::string& text) const;
};

// The user and group id the child takes.
constexpr unsigned int Id = 65534;

// Needs root: without it nothing runs and ran stays false. workDir must be open to the child (x).
Result run(const std::string& workDir, const std::function<bool()>& work);

} // namespace OtherUser
