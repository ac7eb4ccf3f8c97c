#pragma once

#include <ostream>
#include <string>
#include <vector>

// Named parameters handed to an external script, written as the script context file.
class DScriptContext {
public:
    DScriptContext();
    ~DScriptContext();

    // Appends value to key's list; a key not seen before (compared byte for byte) goes last.
    void addParameterValue(const std::string& key, const std::string& value);

    // Writes the context file. The scripts read exactly this form, so nothing is escaped. A symbolic
    // link or anything but a regular file at path is refused.
    bool write(const std::string& path) const;
    // The same onto an open stream (the file that the temporary-name step created).
    bool write(std::ostream& out) const;

    std::vector<std::string> keys;
    std::vector<std::vector<std::string>> values; // parallel to keys, never an empty list
};
