#include "framework/DDeleteFileHandler.h"

#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/platform/PlatformFs.h"

bool DDeleteFileHandler::handle(const DPath& folder, const char* entryName, bool isDirectory) {
    DLogScope log("DDeleteFileHandler::handle");
    DPath entry(folder);
    // A link to a folder comes as a folder; only the link goes, as a file would.
    if (isDirectory && platform::pathKind(folder.dir + entryName, false) != platform::PathKind::Link) {
        entry.addDir(entryName);
        log(LOG_DEBUG) << "Deleting dir: " << entry << std::endl;
        // The walk has handed over its contents first, so the folder is empty by now.
        return entry.deleteDir(false);
    }
    // Removing a link leaves what it points to alone.
    entry.setPath(std::string(entry.dir), entryName);
    log(LOG_DEBUG) << "Deleting file: " << entry << std::endl;
    return entry.deleteFile();
}
