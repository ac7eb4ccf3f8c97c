#include "framework/DDeleteFileHandler.h"

#include "framework/DLogScope.h"
#include "framework/DPath.h"

bool DDeleteFileHandler::handle(const DPath& folder, const char* entryName, bool isDirectory) {
    DLogScope scope("DDeleteFileHandler::handle");
    DPath entry(folder);
    if (isDirectory) {
        entry.addDir(entryName);
        scope(LOG_DEBUG) << "Deleting dir: " << entry << std::endl;
        // The walk has handed over its contents first, so the folder is empty by now.
        return entry.deleteDir(false);
    }
    // A link is handed over as a file: removing it leaves what it points to alone.
    entry.setPath(std::string(entry.dir), entryName);
    scope(LOG_DEBUG) << "Deleting file: " << entry << std::endl;
    return entry.deleteFile();
}
