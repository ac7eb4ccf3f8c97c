#pragma once

#include "framework/DPath.h"

#include <functional>
#include <string>

class DIngestFileList;
class DLogScope;
class DMetadataItemGroupList;
class QByteArray;

// The context file "context.xml" in the user-data folder: saved whole through a temporary file,
// loaded with the version rules. The lines of saving and loading go into the caller's scope.
class DContextStore {
public:
    explicit DContextStore(const DPath& folder);

    DPath filePath() const;

    // False, with the file as it was, when the document cannot be built or written.
    bool save(DLogScope& log, int counter, const DIngestFileList& list,
              const DMetadataItemGroupList& metadata) const;
    // The same; reason receives the system's reason when the write failed, and stays empty when the
    // document could not be built (its lines say why).
    bool save(DLogScope& log, int counter, const DIngestFileList& list,
              const DMetadataItemGroupList& metadata, std::string& reason) const;

    // Reads the file into the three fields. saveCurrent writes the fields' current state: it makes a
    // missing file, and replaces one of another version once that is copied aside.
    bool load(DLogScope& log, const std::function<bool()>& saveCurrent, int& counter, DIngestFileList& list,
              DMetadataItemGroupList& metadata) const;

    // Keeps the file, whose bytes are content, as "context-<version>.xml" beside it, or with "-1",
    // "-2", ... before ".xml" where that name is taken; a copy that holds content already will do.
    // Logs under its own scope.
    bool copyAside(const std::string& version, const QByteArray& content) const;

private:
    DPath folder;
};
