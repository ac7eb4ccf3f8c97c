/*
 * Saves a whole file under its name by writing into a new temporary file beside it and renaming
 * that over the name. open finds the name's folder and last part with locateNamedFile, picks the
 * mode, creates the temporary file with O_EXCL and sets its mode exactly. write appends through
 * writeFully. commit closes the file and renames it over the name, and cancel closes and unlinks
 * it. place, fd and tempName carry this state from open to commit or cancel, and the destructor
 * cancels whatever was not committed. removeLeftovers deletes earlier temporary files of the same
 * name shape.
 */
#include "framework/platform/DFileReplacement.h"

#include "framework/platform/PlatformError.h"
#include "framework/platform/PlatformFs.h"
#include "framework/platform/PlatformOwnFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 62 characters, so each of the ENDING random characters has 62 choices.
const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::size_t ENDING = 6;

// The name of one of our temporary files beside name: name, a dot and ENDING of LETTERS.
bool isTempName(const std::string& candidate, const std::string& name) {
    // The shape is exact: for name "a.txt" (5 characters) a candidate must be 12 long, such as
    // "a.txt.Xy3kQ9".
    if (candidate.size() != name.size() + 1 + ENDING || candidate.compare(0, name.size(), name) != 0 ||
        candidate[name.size()] != '.')
        return false;
    // npos means every character after the dot is one of LETTERS.
    return candidate.find_first_not_of(LETTERS, name.size() + 1) == std::string::npos;
}

// A new file of mode 0600 named name plus a dot and six random characters inside folder, made in one
// step; none on failure, with errno.
DUniqueFd createBeside(int folder, const std::string& name, std::string& created) {
    // Seeded once per thread, so threads that create files at the same time never share generator
    // state.
    thread_local std::mt19937 random{std::random_device{}()};
    // sizeof counts the terminating null (63), so the range 0..61 picks one of the 62 letters.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof LETTERS) - 2);
    // Only a name clash (EEXIST) is retried; any other failure returns at once with errno as
    // openat left it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = name + ".";
        for (std::size_t k = 0; k < ENDING; ++k)
            created += LETTERS[pick(random)];
        DUniqueFd fd(::openat(folder, created.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (fd || errno != EEXIST)
            return fd;
    }
    // After 100 clashes the reason given to the caller is EEXIST.
    errno = EEXIST;
    return DUniqueFd();
}

} // namespace

DFileReplacement::DFileReplacement() = default;

DFileReplacement::~DFileReplacement() {
    // A replacement that was never committed leaves no temporary file behind.
    cancel();
}

bool DFileReplacement::removeLeftovers(const std::string& path, std::vector<std::string>& removed,
                                       std::string& reason) {
    // Both are cleared first so that an empty reason at the end means every unlink succeeded.
    removed.clear();
    reason.clear();
    platform::NamedFilePlace at;
    int error = 0;
    std::vector<platform::DirEntry> entries;
    if (!platform::locateNamedFile(path, at, error) ||
        !platform::listDirectoryAt(at.folder.get(), entries, error)) {
        reason = platform::errorText(error);
        return false;
    }
    const std::string::size_type slash = at.path.rfind('/');
    // For "dir/a.txt" the prefix is "dir/"; for a bare "a.txt" it is empty, so removed paths look
    // like the path given.
    const std::string shownFolder = slash == std::string::npos ? std::string() : at.path.substr(0, slash + 1);
    for (const platform::DirEntry& entry : entries) {
        struct stat st;
        // A name of the wrong shape, one that cannot be examined without following a link, or one
        // that ownFileRefusal refuses is left alone.
        if (!isTempName(entry.name, at.name) ||
            ::fstatat(at.folder.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            platform::ownFileRefusal(st) != platform::FileRefusal::None)
            continue;
        if (::unlinkat(at.folder.get(), entry.name.c_str(), 0) == 0) {
            removed.push_back(shownFolder + entry.name);
        } else if (reason.empty()) {
            reason = shownFolder + entry.name + ": " + platform::errorText(errno);
        }
    }
    return reason.empty();
}

bool DFileReplacement::open(const std::string& path, ModeRule rule, std::string& reason) {
    // At most one temporary file per object: any earlier one is dropped before a new one is made.
    cancel();
    int error = 0;
    if (!platform::locateNamedFile(path, place, error)) {
        reason = platform::errorText(error);
        return false;
    }
    // Only a file of the user's alone hands its mode on: not a file another user put there, nor one
    // with a second name, nor a link.
    mode_t mode = 0600;
    struct stat st;
    // Any refusal, a failed lstat or a folder others may write into under PrivateWhereShared
    // leaves 0600.
    if (place.refused.empty() &&
        ::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        platform::ownFileRefusal(st) == platform::FileRefusal::None &&
        (rule == KeepOwnMode || !platform::othersMayWrite(place.folder.get())))
        mode = st.st_mode & 0777;
    fd = createBeside(place.folder.get(), place.name, tempName);
    if (!fd) {
        reason = platform::errorText(errno);
        return false;
    }
    // Set whatever the umask is.
    if (::fchmod(fd.get(), mode) != 0) {
        reason = platform::errorText(errno);
        // cancel closes and unlinks the file just created, so a failed open leaves nothing beside
        // the name.
        cancel();
        return false;
    }
    return true;
}

bool DFileReplacement::write(const char* data, std::size_t size, std::string& reason) {
    // With no file open the reason is EBADF.
    int error = EBADF;
    if (fd && platform::writeFully(fd.get(), data, size, error))
        return true;
    reason = platform::errorText(error);
    return false;
}

bool DFileReplacement::commit(std::string& reason) {
    if (!fd) {
        reason = platform::errorText(EBADF);
        return false;
    }
    int error = 0;
    // The file is closed before the rename so that a late write error reported by close fails the
    // commit while the name still holds the old file; both names are taken relative to the same
    // folder descriptor.
    if (fd.close(error) &&
        ::renameat(place.folder.get(), tempName.c_str(), place.folder.get(), place.name.c_str()) != 0)
        error = errno;
    if (error != 0) {
        reason = platform::errorText(error);
        ::unlinkat(place.folder.get(), tempName.c_str(), 0);
        tempName.clear();
        return false;
    }
    // Cleared so that a later cancel or the destructor never unlinks a name that no longer belongs
    // to this object.
    tempName.clear();
    return true;
}

void DFileReplacement::cancel() {
    fd.reset();
    if (!tempName.empty())
        ::unlinkat(place.folder.get(), tempName.c_str(), 0);
    tempName.clear();
}
