/*
 * Fills the script context of one transaction: the temporary folder, then for each file id its
 * path, relative path, type, id, parent id and metadata, then the package metadata when given.
 * Each per-file parameter gets one value per id in the order of ids, so the n-th values of all six
 * belong together. The first failure stops the loop with a translated reason and an English log
 * line, and the context keeps the values added before it.
 */
#include "app/core/DCommitScriptContext.h"

#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/DStringTools.h"
#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"
#include "model/DMetadataItemGroupList.h"

#include <QCoreApplication>

#include <locale>
#include <sstream>

namespace {

// The reasons are the message boxes' texts, translated as theirs.
QString boxText(const char* text) {
    // Translated in the QMessageBox context, so these texts share the message boxes' translations.
    return QCoreApplication::translate("QMessageBox", text);
}

bool writeMetadata(std::string& out, const DMetadataItemGroupList& metadata) {
    std::ostringstream stream;
    // The classic locale keeps numbers in the metadata free of the user's grouping and decimal
    // marks.
    stream.imbue(std::locale::classic());
    // Both the writer's answer and the stream state count; out is left untouched on failure.
    if (!metadata.write(stream, false) || !stream)
        return false;
    out = stream.str();
    return true;
}

} // namespace

bool DCommitScriptContext::commitContext(DScriptContext& context, QString& error, const DIngestFileList& list,
                                         const std::vector<int>& ids, const DPath& folder,
                                         const DMetadataItemGroupList* package, DLogScope& log) {
    context.addParameterValue("TempFileDirectory", folder.toString());
    for (int id : ids) {
        DIngestFile file;
        if (!list.getFileById(file, id)) {
            error = boxText("Failed to get file from list");
            log(LOG_ERROR) << "Failed to get file from list" << std::endl;
            return false;
        }
        context.addParameterValue("FilePaths", file.getFileName(true));
        std::string relative;
        if (!list.getRelativePath(relative, file)) {
            error = boxText("Failed to get relative path of file");
            log(LOG_ERROR) << "Failed to get relative path of file" << std::endl;
            return false;
        }
        context.addParameterValue("RelativeFilePaths", relative);
        context.addParameterValue("FileItemTypes", file.getTypeString());
        std::string fileId;
        std::string parentId;
        // Both ids become base-10 text; either conversion failing refuses the file.
        if (!DStringTools::toString(file.getId(), fileId, 10) ||
            !DStringTools::toString(file.getParentId(), parentId, 10)) {
            error = boxText("Invalid file id");
            log(LOG_ERROR) << "Invalid file id" << std::endl;
            return false;
        }
        context.addParameterValue("FileIds", fileId);
        context.addParameterValue("ParentFileIds", parentId);
        std::string metadata;
        if (!writeMetadata(metadata, file.getMetadata())) {
            error = boxText("Failed to write metadata");
            log(LOG_ERROR) << "Failed to write metadata to stream" << std::endl;
            return false;
        }
        context.addParameterValue("FileMetadata", metadata);
    }
    // A null package adds no PackageMetadata at all, not an empty one.
    if (package != nullptr) {
        std::string metadata;
        if (!writeMetadata(metadata, *package)) {
            error = boxText("Failed to write package metadata");
            log(LOG_ERROR) << "Failed to write package metadata to stream" << std::endl;
            return false;
        }
        context.addParameterValue("PackageMetadata", metadata);
    }
    return true;
}

DScriptContext DCommitScriptContext::cleanupContext(const DPath& folder) {
    // Built fresh, so nothing from a commit context carries over.
    DScriptContext context;
    context.addParameterValue("TempFileDirectory", folder.toString());
    return context;
}
