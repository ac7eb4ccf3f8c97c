/*
 * Turns what stat said of a file into a refusal under the own-file rule, and a refusal into its
 * message. The tests run in a fixed order, so a file that fails several gets the first: a FIFO of
 * another user is NotRegular.
 */
#include "framework/platform/PlatformOwnFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileRefusal ownFileRefusal(const struct stat& info) {
    if (S_ISLNK(info.st_mode))
        return FileRefusal::Link;
    if (!S_ISREG(info.st_mode))
        return FileRefusal::NotRegular;
    if (info.st_uid != ::geteuid())
        return FileRefusal::NotOwned;
    if (info.st_nlink > 1)
        return FileRefusal::OtherNames;
    return FileRefusal::None;
}

std::string refusalText(FileRefusal refusal) {
    switch (refusal) {
    case FileRefusal::None:
        break;
    case FileRefusal::Link:
        return "symbolic link, not followed";
    case FileRefusal::NotRegular:
        return "not a regular file";
    case FileRefusal::NotOwned:
        return "file of another user";
    case FileRefusal::OtherNames:
        return "file with another name (a hard link)";
    case FileRefusal::InUse:
        return "written by another running program";
    }
    // Reached for None, whose text is empty.
    return std::string();
}

} // namespace platform
