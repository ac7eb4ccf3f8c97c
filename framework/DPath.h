#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class DLogScope;
namespace ZRVN {
class DFileHandler;
}

// The rules by which a path text is taken apart. A value uses the host's unless told otherwise.
enum class DPathSyntax { Windows, Posix };

// A file or folder path, kept as the text given and split into folder, name and extension. A path
// whose text ends with a separator is a folder path (no file name).
class DPath {
public:
    // What splitting a text yields.
    struct Parts {
        std::string dir;
        std::string name;
        std::string ext;
        bool hasDrive = false;
    };

    std::string path;
    std::string dir;
    std::string name;
    std::string ext;
    bool valid = false;
    bool hasDrive = false;

    DPath();
    DPath(const std::string& text);
    DPath(const std::string& dirText, const std::string& fileName);
    explicit DPath(DPathSyntax syntax);
    DPath(const std::string& text, DPathSyntax syntax);
    DPath(const DPath& other);
    DPath& operator=(const DPath& other);
    DPath& operator=(const std::string& text);
    ~DPath();

    bool setPath(const std::string& text);
    bool setPath(const std::string& dirText, const std::string& fileName);
    bool assign(const DPath& other);
    bool setFileName(const std::string& fileName);
    bool addDir(const std::string& folderName);
    void invalidate();

    std::string getFileName() const;
    std::string toString() const;
    bool isDirectory() const;
    bool hasFileName() const;
    std::vector<std::string> getComponents() const;
    bool dirExists() const;
    bool exists() const;

    bool getTempFilename(const DPath& folder, const std::string& prefix);
    // As above, with out open on the new file: a file made where others can reach is written through
    // the descriptor that created it, never opened again by name.
    bool getTempFilename(const DPath& folder, const std::string& prefix, std::unique_ptr<std::ostream>& out);
    bool getTempFilename(const std::string& prefix);
    bool getTempDirname(const DPath& folder, const std::string& prefix);
    bool setToTempDir();

    // Folder walk and folder operations.
    bool enumerateFiles(const std::string& pattern, ZRVN::DFileHandler& handler, bool recursive,
                        bool spare) const;
    bool scanDir(const std::string& pattern, std::vector<std::string>& out, bool spare, bool recursive,
                 bool includeDirs, bool includeFiles, bool fullPath) const;
    bool cleanDir() const;
    bool makeDir(bool recursive) const;
    // As above; ownerOnly makes every missing level with mode 0700, for folders the program makes
    // for itself. An existing level keeps its mode.
    bool makeDir(bool recursive, bool ownerOnly) const;
    // As above; error receives the system's error number of a failure.
    bool makeDir(bool recursive, bool ownerOnly, int& error) const;
    bool deleteDir(bool cleanFirst) const;
    bool deleteFile() const;

    DPathSyntax syntax() const { return m_syntax; }

    static DPathSyntax hostSyntax();
    static std::string separator();
    static std::string separator(DPathSyntax syntax);
    static void appendSeparator(std::string& text);
    static void appendSeparator(std::string& text, DPathSyntax syntax);
    static std::string toNativeSeparators(const std::string& text);
    static std::string toNativeSeparators(const std::string& text, DPathSyntax syntax);
    static bool isExisting(const std::string& text);
    static bool rename(const DPath& from, const DPath& to);
    static bool copy(const DPath& from, const DPath& to);

    // The splitting rules, free of any file-system access. False when the text cannot be a path
    // (empty, or a component beyond what the syntax allows).
    static bool split(const std::string& text, DPathSyntax syntax, Parts& parts);
    // The folder levels that makeDir creates for a folder text, top down.
    static std::vector<std::string> dirLevels(const std::string& dirText, bool recursive, DPathSyntax syntax);

private:
    // Logs in the scope of the enumeration it serves.
    bool walk(DLogScope& log, const std::string& pattern, ZRVN::DFileHandler& handler, bool recursive,
              bool spare) const;

    DPathSyntax m_syntax;
};

bool operator==(const DPath& a, const DPath& b);

DLogScope& operator<<(DLogScope& log, const DPath& value);
