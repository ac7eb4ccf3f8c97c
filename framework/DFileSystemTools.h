#pragma once

#include <istream>
#include <string>
#include <vector>

// Small helpers on plain path texts: existence, reading, comparing, copying, free space.
class DFileSystemTools {
public:
    static bool isExistingPath(const std::string& path);
    static bool isReadablePath(const std::string& path);
    static bool readFileIntoString(std::string& content, const std::string& path);
    static bool readFileIntoLines(std::vector<std::string>& lines, const std::string& path);
    static bool readLines(std::vector<std::string>& lines, std::istream& in);
    static bool compareFiles(const std::string& first, const std::string& second);
    static bool copyFile(const std::string& from, const std::string& to);
    static bool getDiskFreeSpace(unsigned long long& freeForCaller, unsigned long long& total,
                                 const std::string& path);
    // Kept for callers that expect a set-up step; there is nothing to set up.
    static bool init();
};
