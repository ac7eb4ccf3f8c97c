#pragma once

class DLogScope;
class DPath;

// The folder of one transaction inside the temporary directory: "transaction_" and its number.
class DTransactionFolder {
public:
    DTransactionFolder() = delete;

    // folder receives tempDir + "transaction_<transaction>/"; failures are logged in log, the
    // caller's scope.
    static bool path(DPath& folder, const DPath& tempDir, int transaction, DLogScope& log);
};
