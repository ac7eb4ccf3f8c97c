#pragma once

#include <string>

class DLogScope;
class DPath;

// What the program makes in the temporary directory, named in this one place: one folder per
// transaction, "transaction_" and its number, and the script context files, "context" and a unique
// ending. The clean-up removes these and nothing else.
class DTransactionFolder {
public:
    DTransactionFolder() = delete;

    // folder receives tempDir + "transaction_<transaction>/"; failures are logged in log, the
    // caller's scope.
    static bool path(DPath& folder, const DPath& tempDir, int transaction, DLogScope& log);
    // The same, and name receives the folder's own name.
    static bool path(DPath& folder, std::string& name, const DPath& tempDir, int transaction, DLogScope& log);

    // The start of every script context file's name.
    static const char* contextPrefix();

    // An entry of the temporary directory with this name is one the program makes there.
    static bool isOwnName(const std::string& name);

    // The temporary directory is, holds or (unless insideAllowed) lies inside folder, compared
    // after links are resolved. Neither needs to exist.
    static bool overlaps(const DPath& tempDir, const DPath& folder, bool insideAllowed);
};
