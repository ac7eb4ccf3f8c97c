#include "framework/DPath.h"

#include "framework/DDeleteFileHandler.h"
#include "framework/DFileHandler.h"
#include "framework/DLogScope.h"
#include "framework/DScanDirHandler.h"
#include "framework/DStringTools.h"
#include "framework/platform/PlatformError.h"
#include "framework/platform/PlatformFile.h"
#include "framework/platform/PlatformFs.h"

#include <cerrno>

namespace {

// The Windows run time splits into buffers of 256 characters.
constexpr size_t WindowsComponentLimit = 255;

const char* separatorsOf(DPathSyntax syntax) {
    return syntax == DPathSyntax::Windows ? "\\/" : "/";
}

std::string reasonText(int error) {
    std::string text;
    platform::errorText(error, text);
    return text;
}

// The system's own answer to using path as a folder; 0 when it can be listed.
int folderUseError(const std::string& path) {
    std::vector<platform::DirEntry> entries;
    int error = 0;
    return platform::listDirectory(path, true, entries, error) ? 0 : error;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isDevice(const std::string& text) {
    return text.size() == 5 && text[4] == ':' && asciiLower(text[0]) == 'c' && asciiLower(text[1]) == 'o' &&
           asciiLower(text[2]) == 'm';
}

bool splitWindows(const std::string& text, DPath::Parts& parts) {
    if (isDevice(text)) {
        parts.dir = text;
        parts.name.clear();
        parts.ext.clear();
        parts.hasDrive = true;
        return true;
    }
    std::string drive;
    size_t start = 0;
    if (text.size() >= 2 && text[1] == ':') {
        drive = text.substr(0, 2);
        start = 2;
    }
    const size_t lastSep = text.find_last_of("\\/");
    std::string folder;
    size_t fileStart = start;
    if (lastSep != std::string::npos && lastSep >= start) {
        folder = text.substr(start, lastSep + 1 - start);
        fileStart = lastSep + 1;
    }
    const std::string file = text.substr(fileStart);
    const size_t dot = file.rfind('.');
    const std::string fileName = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    if (folder.size() > WindowsComponentLimit || fileName.size() > WindowsComponentLimit ||
        extension.size() > WindowsComponentLimit)
        return false;
    parts.hasDrive = !drive.empty();
    parts.dir = drive + (folder.empty() ? std::string(".\\") : folder);
    parts.name = fileName;
    parts.ext = extension.size() > 1 ? extension.substr(1) : std::string();
    return true;
}

bool splitPosix(const std::string& text, DPath::Parts& parts) {
    const size_t lastSep = text.rfind('/');
    size_t fileStart = 0;
    if (lastSep == std::string::npos) {
        parts.dir.assign("./");
    } else {
        parts.dir.assign(text, 0, lastSep + 1);
        fileStart = lastSep + 1;
    }
    parts.hasDrive = false;
    parts.ext.clear();
    // "name." and "name" are different files here, and "..." must stay what it is.
    const size_t dot = text.rfind('.');
    if (fileStart == text.size() || text.back() == '.' || dot == std::string::npos || dot < fileStart) {
        parts.name.assign(text, fileStart, std::string::npos);
    } else {
        parts.name.assign(text, fileStart, dot - fileStart);
        parts.ext.assign(text, dot + 1, std::string::npos);
    }
    return true;
}

} // namespace

DPath::DPath() : m_syntax(hostSyntax()) {}

DPath::DPath(const std::string& text) : m_syntax(hostSyntax()) {
    setPath(text);
}

DPath::DPath(const std::string& dirText, const std::string& fileName) : m_syntax(hostSyntax()) {
    setPath(dirText, fileName);
}

DPath::DPath(DPathSyntax syntax) : m_syntax(syntax) {}

DPath::DPath(const std::string& text, DPathSyntax syntax) : m_syntax(syntax) {
    setPath(text);
}

DPath::DPath(const DPath& other) : m_syntax(other.m_syntax) {
    assign(other);
}

DPath& DPath::operator=(const DPath& other) {
    if (&other != this)
        assign(other);
    return *this;
}

DPath& DPath::operator=(const std::string& text) {
    setPath(text);
    return *this;
}

DPath::~DPath() = default;

bool DPath::setPath(const std::string& text) {
    if (text.empty()) {
        valid = false;
        return false;
    }
    if (text == path)
        return valid;
    valid = false;
    path = text;
    Parts parts;
    if (!split(text, m_syntax, parts))
        return false;
    dir = std::move(parts.dir);
    name = std::move(parts.name);
    ext = std::move(parts.ext);
    hasDrive = parts.hasDrive;
    valid = true;
    return true;
}

bool DPath::setPath(const std::string& dirText, const std::string& fileName) {
    std::string text = dirText;
    appendSeparator(text, m_syntax);
    text += fileName;
    return setPath(text);
}

bool DPath::assign(const DPath& other) {
    if (&other == this)
        return valid;
    if (other.m_syntax != m_syntax) {
        // The same text means something else under other rules, so it must be split again.
        m_syntax = other.m_syntax;
        path.clear();
    }
    return setPath(other.toString());
}

bool DPath::setFileName(const std::string& fileName) {
    return setPath(std::string(dir), fileName);
}

bool DPath::addDir(const std::string& folderName) {
    std::string folder = folderName;
    appendSeparator(folder, m_syntax);
    return setPath(std::string(dir), folder);
}

void DPath::invalidate() {
    valid = false;
}

std::string DPath::getFileName() const {
    if (ext.empty())
        return name;
    return name + "." + ext;
}

std::string DPath::toString() const {
    return dir + getFileName();
}

bool DPath::isDirectory() const {
    return getFileName().empty() && !dir.empty();
}

bool DPath::hasFileName() const {
    return !getFileName().empty();
}

std::vector<std::string> DPath::getComponents() const {
    std::vector<std::string> components;
    DStringTools::split(dir, components, separator(m_syntax));
    components.push_back(getFileName());
    return components;
}

bool DPath::dirExists() const {
    return isExisting(dir);
}

bool DPath::exists() const {
    return isExisting(toString());
}

bool DPath::getTempFilename(const DPath& folder, const std::string& prefix) {
    std::unique_ptr<std::ostream> out;
    return getTempFilename(folder, prefix, out);
}

bool DPath::getTempFilename(const DPath& folder, const std::string& prefix,
                            std::unique_ptr<std::ostream>& out) {
    DLogScope log("DPath::getTempFilename");
    std::string created;
    int error = 0;
    // Created at once (mode 0600), so no other process can take the name before the caller uses it.
    out = platform::createTempOutputStream(folder.dir + prefix, created, error);
    if (!out) {
        log(LOG_INFO) << "Failed to create temp file name in folder: '" << folder << "'" << std::endl;
        return false;
    }
    DPath result(m_syntax);
    if (!result.setPath(created)) {
        out.reset();
        log(LOG_INFO) << "Failed to create temp file name in folder: '" << folder << "'" << std::endl;
        return false;
    }
    return assign(result);
}

bool DPath::getTempFilename(const std::string& prefix) {
    DPath folder(m_syntax);
    if (!folder.setToTempDir())
        return false;
    return getTempFilename(folder, prefix);
}

bool DPath::getTempDirname(const DPath& folder, const std::string& prefix) {
    // Its failure is reported like that of the temporary file name it stands for.
    DLogScope log("DPath::getTempFilename");
    std::string created;
    int error = 0;
    // The folder is made here, like the temporary file, so that its name cannot be taken meanwhile.
    if (!platform::createTempDirectory(folder.dir + prefix, created, error)) {
        log(LOG_INFO) << "Failed to create temp file name in folder: '" << folder << "'" << std::endl;
        return false;
    }
    appendSeparator(created, m_syntax);
    return setPath(created);
}

bool DPath::setToTempDir() {
    std::string text = platform::tempDirectory();
    DPath local(m_syntax);
    if (!text.empty()) {
        appendSeparator(text, m_syntax);
        local.setPath(text);
    }
    assign(local);
    return !text.empty();
}

DPathSyntax DPath::hostSyntax() {
    return DPathSyntax::Posix;
}

std::string DPath::separator() {
    return separator(hostSyntax());
}

std::string DPath::separator(DPathSyntax syntax) {
    return syntax == DPathSyntax::Windows ? std::string("\\") : std::string("/");
}

void DPath::appendSeparator(std::string& text) {
    appendSeparator(text, hostSyntax());
}

void DPath::appendSeparator(std::string& text, DPathSyntax syntax) {
    // Only the syntax's own separator counts: under Windows rules "C:/a/" still gets a backslash.
    const char sep = syntax == DPathSyntax::Windows ? '\\' : '/';
    if (!text.empty() && text.back() != sep)
        text += sep;
}

std::string DPath::toNativeSeparators(const std::string& text) {
    return toNativeSeparators(text, hostSyntax());
}

std::string DPath::toNativeSeparators(const std::string& text, DPathSyntax syntax) {
    std::vector<std::string> parts;
    DStringTools::split(text, parts, "/");
    const std::string sep = separator(syntax);
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty())
            continue;
        result += parts[i];
        if (i + 1 < parts.size())
            result += sep;
    }
    return result;
}

bool DPath::isExisting(const std::string& text) {
    DLogScope log("DPath::isExisting");
    // Paths reach the system as the bytes they are: there is nothing to convert here.
    return platform::pathExists(text);
}

bool DPath::rename(const DPath& from, const DPath& to) {
    DLogScope log("DPath::rename");
    int error = 0;
    // Like the Windows run time, a rename never replaces what has the new name.
    if (platform::renamePathNoReplace(from.toString(), to.toString(), error))
        return true;
    log(LOG_INFO) << "Rename failed. old='" << from << "' new='" << to << "'"
                  << ". Reason: " << reasonText(error) << " (" << error << ")" << std::endl;
    return false;
}

bool DPath::copy(const DPath& from, const DPath& to) {
    DLogScope log("DPath::copy");
    // Onto itself, the copy could only lose the file.
    if (platform::isSameFile(from.toString(), to.toString()))
        return false;
    int error = 0;
    // The source is opened and found to be a regular file before anything of the target is touched;
    // the target is then replaced whole, so a failed copy leaves it as it was.
    return platform::copyRegularFile(from.toString(), to.toString(), error);
}

bool DPath::split(const std::string& text, DPathSyntax syntax, Parts& parts) {
    if (text.empty())
        return false;
    return syntax == DPathSyntax::Windows ? splitWindows(text, parts) : splitPosix(text, parts);
}

std::vector<std::string> DPath::dirLevels(const std::string& dirText, bool recursive, DPathSyntax syntax) {
    std::vector<std::string> levels;
    const char* seps = separatorsOf(syntax);
    size_t pos = dirText.find_first_of(seps);
    if (pos == std::string::npos)
        return levels;
    if (!recursive) {
        levels.push_back(dirText);
        return levels;
    }
    while (pos != std::string::npos) {
        levels.push_back(dirText.substr(0, pos + 1));
        pos = dirText.find_first_of(seps, pos + 1);
    }
    return levels;
}

bool DPath::enumerateFiles(const std::string& pattern, ZRVN::DFileHandler& handler, bool recursive,
                           bool spare) const {
    DLogScope log("DPath::enumerateFiles");
    if (!valid) {
        log(LOG_ERROR) << "Invalid path" << std::endl;
        return false;
    }
    // A pattern names entries of this one folder; a separator in it would reach into another.
    if (pattern.empty() || pattern.find_first_of(separatorsOf(m_syntax)) != std::string::npos) {
        log(LOG_ERROR) << "Invalid file name spec" << std::endl;
        return false;
    }
    return walk(log, pattern, handler, recursive, spare);
}

bool DPath::walk(DLogScope& log, const std::string& pattern, ZRVN::DFileHandler& handler, bool recursive,
                 bool spare) const {
    std::vector<platform::DirEntry> entries;
    int error = 0;
    // The whole folder is read and closed before anything is handed on, so depth costs no descriptors
    // and a handler may delete what it is given. No folder is entered through a link, the one the
    // caller names included: cleaning a link must not empty what it points to.
    if (!platform::listDirectory(dir, false, entries, error)) {
        if (platform::isNotFound(error))
            return true;
        log(LOG_ERROR) << "Failed to read folder: '" << dir << "'. Reason: " << reasonText(error) << " ("
                       << error << ")" << std::endl;
        return false;
    }
    for (const platform::DirEntry& entry : entries) {
        if (!platform::matchesPattern(pattern, entry.name.c_str()))
            continue;
        if (entry.isDirectory && recursive) {
            DPath child(dir, m_syntax);
            child.addDir(entry.name);
            if (!child.walk(log, pattern, handler, recursive, spare))
                return false;
        }
        // A link to a folder is handed on as a folder, as the Windows listing marks it, unentered.
        if (!handler.handle(*this, entry.name.c_str(), entry.isDirectory || entry.linksToDirectory))
            return false;
    }
    return true;
}

bool DPath::scanDir(const std::string& pattern, std::vector<std::string>& out, bool spare, bool recursive,
                    bool includeDirs, bool includeFiles, bool fullPath) const {
    DLogScope log("DPath::scanDir");
    out.clear();
    if (!includeDirs && !includeFiles) {
        log(LOG_ERROR) << "Both includeDirs and includeFiles are false" << std::endl;
        return false;
    }
    DScanDirHandler handler(&out, includeDirs, includeFiles, fullPath);
    return enumerateFiles(pattern, handler, recursive, spare);
}

bool DPath::cleanDir() const {
    DLogScope log("DPath::cleanDir");
    DDeleteFileHandler handler;
    if (!enumerateFiles("*", handler, true, true)) {
        log(LOG_INFO) << "Failed to delete files in folder: '" << *this << "'" << std::endl;
        return false;
    }
    return true;
}

bool DPath::makeDir(bool recursive) const {
    return makeDir(recursive, false);
}

bool DPath::makeDir(bool recursive, bool ownerOnly) const {
    int error = 0;
    return makeDir(recursive, ownerOnly, error);
}

bool DPath::makeDir(bool recursive, bool ownerOnly, int& error) const {
    DLogScope log("DPath::makeDir");
    error = 0;
    const std::vector<std::string> levels = dirLevels(dir, recursive, m_syntax);
    for (const std::string& level : levels) {
        if (isExisting(level))
            continue;
        // Another process may make the level meanwhile; it counts as made when it is a folder.
        if (!platform::makeDirectory(level, error, ownerOnly) &&
            platform::pathKind(level, true) != platform::PathKind::Directory) {
            // A file in its place is "Not a directory", as it is wherever the folder is used, not
            // "File exists"; a link that leads nowhere keeps the answer that the name is taken.
            const int answer = folderUseError(level);
            if (answer != 0 && answer != ENOENT)
                error = answer;
            log(LOG_WARNING) << "Failed to create dir:" << dir << std::endl;
            return false;
        }
    }
    // The last level must be a folder, not a file of that name.
    if (!levels.empty() && platform::pathKind(levels.back(), true) != platform::PathKind::Directory) {
        error = folderUseError(levels.back());
        log(LOG_WARNING) << "Failed to create dir:" << dir << std::endl;
        return false;
    }
    error = 0;
    return true;
}

bool DPath::deleteDir(bool cleanFirst) const {
    DLogScope log("DPath::deleteDir");
    if (cleanFirst && !cleanDir())
        return false;
    int error = 0;
    if (platform::removeDirectory(dir, error)) {
        log(LOG_INFO) << "Removed dir: '" << *this << "'" << std::endl;
        return true;
    }
    log(LOG_INFO) << "Failed to remove dir: '" << *this << "'" << std::endl;
    return false;
}

bool DPath::deleteFile() const {
    DLogScope log("DPath::deleteFile");
    int error = 0;
    if (platform::removeFile(toString(), error))
        return true;
    log(LOG_INFO) << "Failed to remove file: '" << *this << "' error=" << error << std::endl;
    return false;
}

bool operator==(const DPath& a, const DPath& b) {
    return a.path == b.path && a.dir == b.dir && a.name == b.name && a.ext == b.ext && a.valid == b.valid &&
           a.hasDrive == b.hasDrive;
}

DLogScope& operator<<(DLogScope& log, const DPath& value) {
    return log << value.toString();
}
