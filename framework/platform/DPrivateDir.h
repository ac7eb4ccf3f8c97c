#pragma once

#include <string>

// A folder that only this user may use: the application's temporary directory lies in the shared
// temporary folder, so it is created with mode 0700 and used only when it is a real folder (no
// symbolic link) owned by the user; one that others may write into is set to 0700 first. Logs
// nothing; the reason of a failure goes to the caller.
class DPrivateDir {
public:
    // Creates the folder (and missing parents) when it does not exist, then checks it.
    static bool ensure(const std::string& path, std::string& reason);
    // The folder exists, is no link and belongs to the effective user; its mode is tightened to 0700
    // when group or others may write into it.
    static bool check(const std::string& path, std::string& reason);
};
