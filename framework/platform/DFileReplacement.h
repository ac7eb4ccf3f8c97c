#pragma once

#include "framework/platform/DUniqueFd.h"
#include "framework/platform/PlatformNamedFile.h"

#include <cstddef>
#include <string>
#include <vector>

// A whole file saved by its name: the data goes into a new temporary file beside the name, which
// then takes the name's place by a rename, so the name never shows half a file. The name is found as
// locateNamedFile does; a link there that is not followed is replaced itself, never written through,
// and so is a file with a second name, whose other name keeps it as it was. The new file has mode
// 0600, or the mode of the file it replaces when that is a regular file of the user's alone
// (ownFileRefusal). Logs nothing; the reason of a failure goes to the caller.
class DFileReplacement {
public:
    enum ModeRule {
        KeepOwnMode,
        // 0600 wherever others may write into the folder: they could have set the mode there.
        PrivateWhereShared
    };

    DFileReplacement();
    // Drops a temporary file that was not committed.
    ~DFileReplacement();
    DFileReplacement(const DFileReplacement&) = delete;
    DFileReplacement& operator=(const DFileReplacement&) = delete;

    // Removes what saves to path that were killed before their rename left beside the file it names:
    // regular files of the user's alone with the exact name shape of this class's temporary files.
    // Anything else stays. removed receives their paths; false, with the reason, when the folder
    // cannot be read or such a file cannot be removed.
    static bool removeLeftovers(const std::string& path, std::vector<std::string>& removed,
                                std::string& reason);

    bool open(const std::string& path, ModeRule rule, std::string& reason);
    bool write(const char* data, std::size_t size, std::string& reason);
    // The temporary file's descriptor, for syncing; -1 when none is open.
    int handle() const { return fd.get(); }
    // The temporary file takes the name's place.
    bool commit(std::string& reason);
    // Removes the temporary file; the name keeps what it holds.
    void cancel();

private:
    platform::NamedFilePlace place;
    DUniqueFd fd;
    std::string tempName;
};
