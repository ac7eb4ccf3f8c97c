#pragma once

#include <string>
#include <vector>

// Named parameters handed to an external script, written as the script context file.
class DScriptContext {
public:
    DScriptContext();
    ~DScriptContext();

    // Appends value to key's list; a key not seen before (compared byte for byte) goes last.
    void addParameterValue(const std::string& key, const std::string& value);

    // Writes the context file. The scripts read exactly this form, so nothing is escaped.
    bool write(const std::string& path) const;

    std::vector<std::string> keys;
    std::vector<std::vector<std::string>> values; // parallel to keys, never an empty list
};
