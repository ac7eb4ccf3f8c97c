#pragma once

#include <string>

class DIngestFileList;
class DLogScope;
class DMetadataItemGroupList;
class QByteArray;

// The bytes of the context file "context.xml": the transaction counter, the file list and the
// package metadata, without any file access. Lines go into the caller's scope.
class DContextDocument {
public:
    // What a document turned out to be.
    enum Outcome {
        Loaded,       // every section was read
        Failed,       // logged; the sections before the failing one were read
        NoVersion,    // nothing was read
        OtherVersion, // nothing was read; the version found is handed back
    };

    static const char* const currentVersion;

    // The whole document for this state. False, with bytes untouched, when parse would refuse the
    // counter or the list, or an embedded writer refuses; path only names the file in the log.
    static bool build(DLogScope& log, const std::string& path, int counter, const DIngestFileList& list,
                      const DMetadataItemGroupList& metadata, std::string& bytes);

    // Reads a document of the current version into the three fields: files, then package metadata,
    // then the counter. A section that fails leaves its field and the later ones as they were, except
    // that a negative counter is kept and fails. path only names the file in the log.
    static Outcome parse(DLogScope& log, const QByteArray& bytes, const std::string& path,
                         std::string& foundVersion, int& counter, DIngestFileList& list,
                         DMetadataItemGroupList& metadata);

    // Ids, parents and the parent chains of a list read from disk or written there: what the tree
    // and the commit rely on. Logs under its own scope.
    static bool checkLoadedList(const DIngestFileList& list);
};
