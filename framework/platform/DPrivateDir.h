#pragma once

#include "framework/platform/DUniqueFd.h"
#include "framework/platform/PlatformFs.h"

#include <functional>
#include <string>
#include <vector>

// A folder that only this user may use: the application's temporary directory lies in the shared
// temporary folder, so it is created with mode 0700 and used only when it is a real folder (no
// symbolic link) owned by the user, in a folder that others cannot rename names in (not writable
// by others, or sticky); one that others may write into is set to 0700 first. An open folder
// works on its entries through its own descriptor, so a name swapped for a link meanwhile is never
// followed. Logs nothing; the reason of a failure goes to the caller, in words the operator is shown:
// "belongs to another user", "is a link", or the system's own, such as "Not a directory".
class DPrivateDir {
public:
    DPrivateDir();
    ~DPrivateDir();
    DPrivateDir(const DPrivateDir&) = delete;
    DPrivateDir& operator=(const DPrivateDir&) = delete;

    // Creates the folder (and missing parents) when it does not exist, then checks it.
    static bool ensure(const std::string& path, std::string& reason);
    // The folder passes the checks above; its mode is tightened to 0700 when group or others may
    // write into it.
    static bool check(const std::string& path, std::string& reason);

    // Checks the folder as check() does and keeps it open.
    bool open(const std::string& path, std::string& reason);
    void close();

    // The entries, sorted by name; only a real folder is a folder, a link is a link.
    bool list(std::vector<platform::DirEntry>& entries, std::string& reason) const;
    // Removes the entry, a folder with everything in it, from this folder down through descriptors;
    // a link is removed itself, never followed. A missing entry is no failure.
    bool remove(const std::string& name, std::string& reason) const;
    // Creates the folder name (mode 0700) inside; an existing real folder of the user counts as
    // made, anything else in its place (a link, a file) is refused.
    bool makeFolder(const std::string& name, std::string& reason) const;

    // Test hook: called with the name of each folder that remove() is about to open, after its
    // status was taken, so a test can swap it in that window; empty: nothing is called.
    static void setBeforeOpenHook(std::function<void(const std::string& name)> hook);

private:
    DUniqueFd fd;
};
