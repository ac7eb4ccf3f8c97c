#pragma once

#include "framework/DScriptContext.h"

#include <QString>

#include <vector>

class DIngestFileList;
class DLogScope;
class DMetadataItemGroupList;
class DPath;

// The parameters handed to the commit script and to the clean-up script of one transaction.
class DCommitScriptContext {
public:
    DCommitScriptContext() = delete;

    // "TempFileDirectory" with folder, the six file parameters for each id in order and, when
    // package is given, "PackageMetadata". On failure error gets the reason shown to the operator
    // and the line is logged in log, the caller's scope.
    static bool commitContext(DScriptContext& context, QString& error, const DIngestFileList& list,
                              const std::vector<int>& ids, const DPath& folder,
                              const DMetadataItemGroupList* package, DLogScope& log);

    // Only "TempFileDirectory" with folder.
    static DScriptContext cleanupContext(const DPath& folder);
};
