/*
 * Filters the entries of a directory walk by kind and appends either their bare names or their
 * full paths, built with DPath, to the caller's vector.
 */
#include "framework/DScanDirHandler.h"

#include "framework/DPath.h"

DScanDirHandler::DScanDirHandler(std::vector<std::string>* outList, bool dirs, bool files, bool full)
    : out(outList), includeDirs(dirs), includeFiles(files), fullPath(full) {}

bool DScanDirHandler::handle(const DPath& folder, const char* entryName, bool isDirectory) {
    // A directory is kept only with includeDirs, and a file only with includeFiles.
    if (isDirectory ? !includeDirs : !includeFiles)
        return true;
    if (!fullPath) {
        out->push_back(entryName);
        return true;
    }
    // A copy of folder would have folder's own dir again: start from that dir directly.
    DPath entry(folder.syntax());
    if (isDirectory) {
        std::string sub = entryName;
        // A directory's path gets a trailing separator in folder's syntax.
        DPath::appendSeparator(sub, folder.syntax());
        entry.setPath(folder.dir, sub);
    } else {
        entry.setPath(folder.dir, entryName);
    }
    out->push_back(entry.toString());
    // The result is true on every path, including for filtered-out entries.
    return true;
}
