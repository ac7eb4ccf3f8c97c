#pragma once

#include <string>

// Whole-file writes and reads in bytes, for fixtures named by std::string paths.
namespace StdFiles {

// Replaces the file's content; a missing folder leaves the file unwritten.
void writeFile(const std::string& path, const std::string& bytes = "x");
// The file's bytes, empty when it cannot be read.
std::string readFile(const std::string& path);

} // namespace StdFiles
