#include "framework/DScanDirHandler.h"

#include "framework/DPath.h"

DScanDirHandler::DScanDirHandler(std::vector<std::string>* outList, bool dirs, bool files, bool full)
    : out(outList), includeDirs(dirs), includeFiles(files), fullPath(full) {}

bool DScanDirHandler::handle(const DPath& folder, const char* entryName, bool isDirectory) {
    if (isDirectory ? !includeDirs : !includeFiles)
        return true;
    if (!fullPath) {
        out->push_back(entryName);
        return true;
    }
    DPath entry(folder);
    if (isDirectory)
        entry.addDir(entryName);
    else
        entry.setPath(std::string(entry.dir), entryName);
    out->push_back(entry.toString());
    return true;
}
