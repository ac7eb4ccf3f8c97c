/*
 * Reads and writes whole files through standard streams in binary mode, so every byte passes
 * through unchanged.
 */
#include "StdFiles.h"

#include <fstream>
#include <iterator>

namespace StdFiles {

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace StdFiles
