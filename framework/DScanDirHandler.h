#pragma once

#include "framework/DFileHandler.h"

#include <string>
#include <vector>

// Collects the names or full paths of the entries a walk hands over.
class DScanDirHandler : public ZRVN::DFileHandler {
public:
    DScanDirHandler(std::vector<std::string>* out, bool includeDirs, bool includeFiles, bool fullPath);

    bool handle(const DPath& folder, const char* entryName, bool isDirectory) override;

    std::vector<std::string>* out;
    bool includeDirs;
    bool includeFiles;
    bool fullPath;
};
