#include "app/core/DTransactionFolder.h"

#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/DStringTools.h"

#include <string>

bool DTransactionFolder::path(DPath& folder, const DPath& tempDir, int transaction, DLogScope& log) {
    std::string number;
    if (!DStringTools::toString(transaction, number, 10)) {
        log(LOG_ERROR) << "Failed to convert transaction number to int" << std::endl;
        return false;
    }
    DPath candidate(tempDir);
    const std::string name = "transaction_" + number;
    if (!candidate.addDir(name)) {
        log(LOG_ERROR) << "Failed to append dir '" << name << "' to path '" << tempDir.toString() << "'"
                       << std::endl;
        return false;
    }
    folder = candidate;
    return true;
}
