/*
 * Thin wrappers over the platform file helpers plus standard stream reading. Every function
 * reports its result as a boolean; error numbers returned by the platform calls are dropped.
 * compareFiles() first compares sizes, then reads both files in equal chunks and stops at the
 * first difference.
 */
#include "framework/DFileSystemTools.h"

#include "framework/DLogScope.h"
#include "framework/platform/DUniqueFd.h"
#include "framework/platform/PlatformFs.h"

#include <algorithm>
#include <fstream>

namespace {
// A 150000-byte file is compared in chunks of 65535, 65535 and 18930 bytes.
constexpr size_t CompareChunk = 65535;
} // namespace

bool DFileSystemTools::isExistingPath(const std::string& path) {
    return platform::pathExists(path);
}

bool DFileSystemTools::isReadablePath(const std::string& path) {
    return platform::pathReadable(path);
}

bool DFileSystemTools::readFileIntoString(std::string& content, const std::string& path) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    // If the file cannot be opened, content is left as it was.
    if (!in.is_open())
        return false;
    std::string text;
    char buffer[65536];
    // The last, partial read sets the fail flag but still has a byte count above zero, so its
    // bytes are appended before the loop ends.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        text.append(buffer, static_cast<size_t>(in.gcount()));
    // The collected text replaces content even after a read error, so a false result can come with
    // part of the file.
    content.swap(text);
    // Reaching the end of the file is what a whole read means; only a read error is a failure.
    return in.eof() && !in.bad();
}

bool DFileSystemTools::readFileIntoLines(std::vector<std::string>& lines, const std::string& path) {
    // lines is emptied even when the file cannot be opened.
    lines.clear();
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return false;
    readLines(lines, in);
    return in.eof() && !in.bad();
}

// Lines split at '\n'; in binary mode a '\r' stays at the end of each CRLF line, and a last line
// without a line end is still added.
bool DFileSystemTools::readLines(std::vector<std::string>& lines, std::istream& in) {
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return true;
}

bool DFileSystemTools::compareFiles(const std::string& first, const std::string& second) {
    DLogScope log("DFileSystemTools::compareFiles");
    int error = 0;
    const DUniqueFd a(platform::openForReading(first, error));
    const DUniqueFd b(platform::openForReading(second, error));
    // Either descriptor failing to open counts as different files.
    if (!a || !b) {
        log(LOG_ERROR) << "Failed to open files" << std::endl;
        return false;
    }
    unsigned long long sizeA = 0;
    unsigned long long sizeB = 0;
    // A failed size query or differing sizes give false without reading any data.
    bool same = platform::fileSize(a.get(), sizeA, error) && platform::fileSize(b.get(), sizeB, error) &&
                sizeA == sizeB;
    std::vector<char> bufferA(CompareChunk);
    std::vector<char> bufferB(CompareChunk);
    unsigned long long left = sizeA;
    while (same && left > 0) {
        const unsigned long long chunk = left < CompareChunk ? left : CompareChunk;
        const long long readA = platform::readFully(a.get(), bufferA.data(), chunk, error);
        const long long readB = platform::readFully(b.get(), bufferB.data(), chunk, error);
        // A read of zero or fewer bytes, a short read on one side, or any differing byte ends the
        // comparison as different.
        if (readA <= 0 || readA != readB ||
            !std::equal(bufferA.begin(), bufferA.begin() + readA, bufferB.begin())) {
            same = false;
            break;
        }
        left -= static_cast<unsigned long long>(readA);
    }
    return same;
}

bool DFileSystemTools::copyFile(const std::string& from, const std::string& to) {
    int error = 0;
    return platform::copyRegularFile(from, to, error);
}

bool DFileSystemTools::getDiskFreeSpace(unsigned long long& freeForCaller, unsigned long long& total,
                                        const std::string& path) {
    unsigned long long freeBytes = 0;
    unsigned long long totalBytes = 0;
    int error = 0;
    // On failure both output values are left untouched.
    if (!platform::diskSpace(path, freeBytes, totalBytes, error))
        return false;
    freeForCaller = freeBytes;
    total = totalBytes;
    return true;
}

bool DFileSystemTools::init() {
    return true;
}
