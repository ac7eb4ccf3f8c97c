#include "app/core/DContextStore.h"

#include "app/core/DAtomicFileWriter.h"
#include "app/core/DContextDocument.h"
#include "framework/DLogScope.h"
#include "framework/platform/PlatformError.h"
#include "framework/platform/PlatformFs.h"
#include "framework/platform/PlatformNamedFile.h"

#include <QByteArray>

namespace {

const char* const CONTEXT_FILE_NAME = "context.xml";

// Whether the file at path holds exactly these bytes.
bool holds(const std::string& path, const std::string& content) {
    std::string bytes;
    bool missing = false;
    std::string reason;
    return platform::readNamedFile(path, bytes, missing, reason) && !missing && bytes == content;
}

// Never through a link or in place of a file that someone else put at the name; the log says why.
bool readContextFile(DLogScope& log, const std::string& path, std::string& content, bool& missing) {
    std::string reason;
    if (platform::readNamedFile(path, content, missing, reason))
        return true;
    log(LOG_ERROR) << "Failed to open: " << path << std::endl;
    log(LOG_ERROR) << "Reason: " << reason << std::endl;
    return false;
}

// A save killed before its rename leaves a whole copy of the list beside the file; nothing else
// removes it. A folder that cannot be read keeps them, which stops no start.
void removeLeftoversOfSaves(DLogScope& log, const std::string& path) {
    std::vector<std::string> removed;
    std::string reason;
    const bool ok = DFileReplacement::removeLeftovers(path, removed, reason);
    for (const std::string& leftover : removed)
        log(LOG_INFO) << "Removed what an interrupted save left: " << leftover << std::endl;
    if (!ok) {
        log(LOG_WARNING) << "Failed to remove what interrupted saves left beside " << path << std::endl;
        log(LOG_WARNING) << "Reason: " << reason << std::endl;
    }
}

// Keeps a version text usable inside a file name.
std::string fileNameSafe(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        out += plain ? c : '_';
    }
    if (out.empty() || out == "." || out == "..")
        out = "unknown";
    return out;
}
} // namespace

DContextStore::DContextStore(const DPath& folderIn) : folder(folderIn) {}

DPath DContextStore::filePath() const {
    return DPath(folder.toString(), CONTEXT_FILE_NAME);
}

bool DContextStore::save(DLogScope& log, int counter, const DIngestFileList& list,
                         const DMetadataItemGroupList& metadata) const {
    std::string reason;
    return save(log, counter, list, metadata, reason);
}

bool DContextStore::save(DLogScope& log, int counter, const DIngestFileList& list,
                         const DMetadataItemGroupList& metadata, std::string& reason) const {
    reason.clear();
    const std::string path = filePath().toString();
    std::string bytes;
    if (!DContextDocument::build(log, path, counter, list, metadata, bytes))
        return false;

    if (!DAtomicFileWriter::write(path, bytes, DFileReplacement::PrivateWhereShared, reason)) {
        log(LOG_ERROR) << "Failed to write context to " << path << std::endl;
        log(LOG_ERROR) << "Reason: " << reason << std::endl;
        return false;
    }
    return true;
}

bool DContextStore::load(DLogScope& log, const std::function<bool()>& saveCurrent, int& counter,
                         DIngestFileList& list, DMetadataItemGroupList& metadata) const {
    const std::string path = filePath().toString();
    removeLeftoversOfSaves(log, path);

    std::string content;
    bool missing = false;
    if (!readContextFile(log, path, content, missing))
        return false;
    if (missing) {
        if (!saveCurrent()) {
            log(LOG_ERROR) << "Failed to create default context: " << path << std::endl;
            return false;
        }
        if (!readContextFile(log, path, content, missing))
            return false;
    }
    // The string ends in a zero byte, as a QByteArray's data does.
    const QByteArray bytes = QByteArray::fromRawData(content.data(), static_cast<int>(content.size()));

    std::string version;
    switch (DContextDocument::parse(log, bytes, path, version, counter, list, metadata)) {
    case DContextDocument::Loaded:
        return true;
    case DContextDocument::Failed:
        return false;
    case DContextDocument::NoVersion:
        // Not read, so the next save writes over it: keep what it holds. Nothing is read either way,
        // so a copy that fails does not stop the start.
        copyAside("unknown", bytes);
        return true;
    case DContextDocument::OtherVersion:
        break;
    }

    // Another version: keep its content aside, then start over from the current state.
    if (!copyAside(version, bytes))
        return false;
    if (!saveCurrent()) {
        log(LOG_ERROR) << "Failed to create default context: " << path << std::endl;
        return false;
    }
    if (!load(log, saveCurrent, counter, list, metadata)) {
        log(LOG_ERROR) << "Failed to load context: " << path << std::endl;
        return false;
    }
    return true;
}

bool DContextStore::copyAside(const std::string& version, const QByteArray& content) const {
    DLogScope log("DContextStore::copyAside");
    const std::string bytes(content.constData(), static_cast<std::size_t>(content.size()));
    const std::string base = "context-" + fileNameSafe(version);
    std::string target = DPath(folder.toString(), base + ".xml").toString();
    // Never overwrite an earlier copy or anything else at its name, and keep the same content only once.
    for (int n = 1;; ++n) {
        int error = 0;
        if (platform::createNamedFile(target, bytes, error)) {
            log(LOG_INFO) << "Context of version " << version << " copied to " << target << std::endl;
            return true;
        }
        if (!platform::isAlreadyExisting(error)) {
            log(LOG_ERROR) << "Failed to copy context of version " << version << " to " << target
                           << std::endl;
            log(LOG_ERROR) << "Reason: " << platform::errorText(error) << std::endl;
            return false;
        }
        if (holds(target, bytes)) {
            log(LOG_INFO) << "Context of version " << version << " is already kept as " << target
                          << std::endl;
            return true;
        }
        target = DPath(folder.toString(), base + "-" + std::to_string(n) + ".xml").toString();
    }
}
