#pragma once

class DPath;

namespace ZRVN {

// Receives the entries of a folder walk, one by one; the contents of a sub-folder come before the
// sub-folder itself.
class DFileHandler {
public:
    virtual ~DFileHandler() = default;
    // folder is the folder being walked (its dir holds the entry); entryName has no folder part.
    // Returns false to stop the whole walk.
    virtual bool handle(const DPath& folder, const char* entryName, bool isDirectory) = 0;
};

} // namespace ZRVN
