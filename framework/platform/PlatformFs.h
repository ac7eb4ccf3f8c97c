#pragma once

#include <string>
#include <vector>

// File-system services of the operating system, as narrow calls on byte paths. Every function
// reports failure through its result and the system's error number in `error`; none logs.
namespace platform {

// Link is only reported when links are not followed.
enum class PathKind { Missing, File, Directory, Link, Other };

// Which file a path names, links followed: the same device and inode is the same file, whatever
// the spelling of its path.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

struct DirEntry {
    std::string name;
    // True only for a real folder: a symbolic link is never a folder here, whatever it points to.
    bool isDirectory = false;
    // A symbolic link, whatever it points to.
    bool isLink = false;
    // A symbolic link that leads to a folder.
    bool linksToDirectory = false;
    // For a link to a folder: the folder it led to when listed.
    FileIdentity target;
    // What the name led to, links followed, once identifyEntriesAt looked; Missing when gone.
    PathKind kind = PathKind::Missing;
    FileIdentity identity;
};

// Reads every entry of the folder except "." and ".." into entries, sorted by the bytes of their
// names, then closes the folder, so a walk that recurses afterwards holds no descriptor per level.
// With followLink false a folder reached through a symbolic link is refused (ENOTDIR) instead of
// being entered.
bool listDirectory(const std::string& path, bool followLink, std::vector<DirEntry>& entries, int& error);
// The same, also telling which folder was read.
bool listDirectory(const std::string& path, bool followLink, std::vector<DirEntry>& entries,
                   FileIdentity& identity, int& error);
// The same for the folder open as folder; the descriptor stays open and at its place.
bool listDirectoryAt(int folder, std::vector<DirEntry>& entries, int& error);
// Opens the folder without reading it, so that the caller can tell which it is (identity) before
// anything is read from it; a folder the caller may pass through but not read opens too. With
// followLink false a symbolic link in the folder's place is refused (ENOTDIR). Returns the
// descriptor (close-on-exec), to be listed with listDirectoryAt and owned by a DUniqueFd; -1 on
// failure.
int openFolder(const std::string& path, bool followLink, FileIdentity& identity, int& error);
// Fills in kind and identity of each entry of the folder open as folder, by its name there.
void identifyEntriesAt(int folder, std::vector<DirEntry>& entries);

// The folder the path names (links followed), then each folder above it as ".." leads, up to the
// root. False when the system refuses a step before the root; chain then holds the folders found.
bool folderChain(const std::string& path, std::vector<FileIdentity>& chain, int& error);
// The same from the folder open as folder, which stays open.
bool folderChainAt(int folder, std::vector<FileIdentity>& chain, int& error);

// Wildcard match of an entry name ("*" and "?", dot files included).
bool matchesPattern(const std::string& pattern, const char* name);

// True when err means that the path (or one of its folders) does not exist.
bool isNotFound(int error);
// True when err means that the name is already there.
bool isAlreadyExisting(int error);

bool pathExists(const std::string& path);
bool pathReadable(const std::string& path);
// New names can be made in the folder (write and search permission, a file system that is not
// read-only); error: why not.
bool folderWritable(const std::string& path, int& error);
// What the path names; followLinks false describes a link itself as Other.
PathKind pathKind(const std::string& path, bool followLinks);

// Both paths name the same existing file (links followed).
bool isSameFile(const std::string& first, const std::string& second);

// False when the path names nothing; kind Other is a FIFO, a device or a socket.
bool fileIdentity(const std::string& path, PathKind& kind, FileIdentity& identity);

// The same for the name itself: a symbolic link is not followed and is kind Link.
bool entryIdentity(const std::string& path, PathKind& kind, FileIdentity& identity);
// Creates path as a new empty file (mode 0666 less the umask) and receives its identity. Fails with
// EEXIST when anything has the name, a symbolic link included, so of two programs only one gets it.
bool createNewFile(const std::string& path, FileIdentity& identity, int& error);
// The same, keeping the descriptor that created the file open (close-on-exec); -1 on failure. While
// it stays open, the file's inode number cannot be given to another file.
int createNewFileDescriptor(const std::string& path, FileIdentity& identity, int& error);

// ownerOnly: mode 0700, for a folder the program makes for itself.
bool makeDirectory(const std::string& path, int& error, bool ownerOnly = false);
bool removeDirectory(const std::string& path, int& error);
bool removeFile(const std::string& path, int& error);
// Replaces an existing to.
bool renamePath(const std::string& from, const std::string& to, int& error);
// Fails with EEXIST when to exists, whatever it is; the test and the rename are one step where the
// file system allows it.
bool renamePathNoReplace(const std::string& from, const std::string& to, int& error);

// Creates a new empty file (mode 0600) named prefixPath followed by a unique ending, in one step.
bool createTempFile(const std::string& prefixPath, std::string& created, int& error);
// The same, keeping the descriptor that created the file open for writing (close-on-exec); -1 on
// failure.
int createTempFileDescriptor(const std::string& prefixPath, std::string& created, int& error);
// Creates a new folder (mode 0700) named prefixPath followed by a unique ending, in one step.
bool createTempDirectory(const std::string& prefixPath, std::string& created, int& error);
// The absolute path with every link resolved as far as the path exists; the rest follows as given,
// "." and ".." taken as the names they are. No trailing separator.
std::string resolvedPath(const std::string& path);

// $TMPDIR, else /tmp, without a trailing separator added.
std::string tempDirectory();

bool diskSpace(const std::string& path, unsigned long long& freeForCaller, unsigned long long& total,
               int& error);

// Copies the regular file from to the file to through a temporary file beside it that then replaces
// to, so a failed copy leaves to as it was.
bool copyRegularFile(const std::string& from, const std::string& to, int& error);

// Low-level reading, for comparing files.
int openForReading(const std::string& path, int& error);
bool fileSize(int fd, unsigned long long& size, int& error);
// Reads up to count bytes, repeating short reads; returns the number read (less only at the end) or -1.
long long readFully(int fd, char* buffer, unsigned long long count, int& error);
// Writes all count bytes, repeating short writes.
bool writeFully(int fd, const char* data, unsigned long long count, int& error);

// Waits until what was written through fd is on the disk.
bool syncFile(int fd, int& error);
// Test hook: while error is not 0, the system's sync reports it, as a device that cannot write its
// cache back would.
void setSyncFailure(int error);

} // namespace platform
