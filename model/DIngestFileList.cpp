#include "model/DIngestFileList.h"

#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/platform/DUniqueFd.h"
#include "framework/platform/PlatformError.h"
#include "framework/platform/PlatformFs.h"
#include "model/DIngestFileTree.h"
#include "model/DXmlTools.h"

#include <QDomElement>
#include <QString>

#include <algorithm>
#include <climits>
#include <functional>
#include <ostream>
#include <streambuf>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

const char* const xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
const unsigned int noIndex = UINT_MAX;

bool removalFailsForTest = false;

struct IdentityHash {
    std::size_t operator()(const platform::FileIdentity& identity) const {
        return std::hash<unsigned long long>()(identity.inode * 31 + identity.device);
    }
};

// Adds the folders of a chain (a folder and each above it on disk) not yet in above.
void addFolders(std::vector<platform::FileIdentity>& above,
                const std::vector<platform::FileIdentity>& chain) {
    for (const platform::FileIdentity& identity : chain) {
        if (std::find(above.begin(), above.end(), identity) == above.end())
            above.push_back(identity);
    }
}

// Adds the folder the path names and each folder above it on disk, those not yet in above.
void addFoldersAbove(std::vector<platform::FileIdentity>& above, const std::string& folder) {
    std::vector<platform::FileIdentity> chain;
    int error = 0;
    // As far as the system lets us look: the walk could not pass where this cannot.
    platform::folderChain(folder, chain, error);
    addFolders(above, chain);
}

// The folders whose walk would come back to the folder: every folder its path passes through
// (after its last ".."), each with the folders above it on disk.
std::vector<platform::FileIdentity> foldersAbove(const std::string& folderPath) {
    const std::string separator = DPath::separator();
    std::vector<std::string> passed;
    if (folderPath.compare(0, separator.size(), separator) != 0)
        passed.push_back(".");
    for (std::size_t start = 0, end = 0; (end = folderPath.find(separator, start)) != std::string::npos;
         start = end + separator.size()) {
        if (folderPath.compare(start, end - start, "..") == 0)
            passed.clear();
        passed.push_back(folderPath.substr(0, end + separator.size()));
    }
    std::vector<platform::FileIdentity> above;
    for (const std::string& folder : passed)
        addFoldersAbove(above, folder);
    return above;
}

// Gathers the entries' text and hands it on in large pieces. The metadata writer ends every line with
// a flush, which on a file would cost a system call per line: that flush stops here. A failing target
// is seen by the caller on the target, as with any stream.
class ChunkBuffer : public std::streambuf {
public:
    explicit ChunkBuffer(std::ostream& target_) : target(target_) { setp(chunk, chunk + sizeof chunk); }
    void drain() {
        target.write(pbase(), pptr() - pbase());
        setp(chunk, chunk + sizeof chunk);
    }

protected:
    int_type overflow(int_type c) override {
        drain();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        if (size > epptr() - pptr()) {
            drain();
            if (size > epptr() - pptr()) {
                target.write(text, size);
                return size;
            }
        }
        traits_type::copy(pptr(), text, static_cast<std::size_t>(size));
        pbump(static_cast<int>(size));
        return size;
    }
    int sync() override { return 0; }

private:
    std::ostream& target;
    char chunk[1 << 16];
};

} // namespace

DIngestFileList::DIngestFileList() : smallestFreeId(0) {}

int DIngestFileList::appendEntry(DIngestFile&& file) {
    const auto index = static_cast<unsigned int>(files.size());
    const int id = file.getId();
    files.push_back(std::move(file));
    // emplace keeps an existing mapping: the index names the first entry with the id.
    firstIndexById.emplace(id, index);
    if (id == smallestFreeId) {
        advanceFreeId();
    }
    return static_cast<int>(index);
}

void DIngestFileList::advanceFreeId() {
    while (smallestFreeId < INT_MAX && firstIndexById.count(smallestFreeId) != 0) {
        ++smallestFreeId;
    }
}

void DIngestFileList::rebuildIndex() {
    firstIndexById.clear();
    firstIndexById.reserve(files.size());
    for (unsigned int i = 0; i < files.size(); ++i) {
        firstIndexById.emplace(files[i].getId(), i);
    }
    smallestFreeId = 0;
    advanceFreeId();
}

int DIngestFileList::addFile(const DIngestFile& file) {
    return appendEntry(DIngestFile(file));
}

bool DIngestFileList::addFileFromDisk(std::vector<int>& addedIds, const std::string& path, int parentId) {
    FolderLinks links;
    return addFileFromDisk(addedIds, path, parentId, links);
}

bool DIngestFileList::addFileFromDisk(std::vector<int>& addedIds, const std::string& path, int parentId,
                                      FolderLinks& links) {
    DLogScope log("DIngestFileList::addFileFromDisk");
    const DPath value(path);
    const std::string fullText = value.toString();
    log(LOG_INFO) << "File info: Path='" << fullText << "' Directory='" << value.dir << "' Filename='"
                  << value.getFileName() << "'" << std::endl;
    if (!DIngestFile::isStorableName(fullText)) {
        log(LOG_ERROR) << "Unsupported characters in file name: " << fullText << std::endl;
        return false;
    }
    if (value.hasFileName()) {
        log(LOG_INFO) << "Adding as file: " << fullText << std::endl;
        const int id = getNewId();
        appendEntry(DIngestFile(fullText, FILE_TYPE_FILE, id, parentId));
        addedIds.push_back(id);
        links.seen.emplace_back();
        return true;
    }
    log(LOG_INFO) << "Adding as directory: " << fullText << std::endl;
    const int id = getNewId();
    appendEntry(DIngestFile(fullText, FILE_TYPE_DIRECTORY, id, parentId));
    addedIds.push_back(id);
    links.seen.emplace_back();
    return addListedEntries(addedIds, fullText, id, links, log);
}

// Depth first over the folder and its sub-folders, each sub-folder's entry followed at once by
// its contents, in the order the file system lists them; an explicit stack, so a deep tree
// cannot exhaust the call stack. Each entry's file is looked at by its name in the folder opened,
// as the folder is listed, so what the entry stands for is known without its path.
// A link to a folder is walked as that folder under the link's name: leaving it out would lose
// its content without a word. Each folder is known by its device and inode, so a link cannot
// make the walk go round for ever or list a folder twice. A link to a folder above one on the way
// (the added folder's, by its path and on disk, or a linked folder's) is refused before it is
// followed: walking it would read what lies beside them before coming back.
// Its lines are those of addFileFromDisk.
bool DIngestFileList::addListedEntries(std::vector<int>& addedIds, const std::string& folderPath,
                                       int folderId, FolderLinks& links, DLogScope& log) {
    struct Level {
        std::string folder;
        std::vector<platform::DirEntry> entries;
        std::size_t next;
        int id;
        platform::FileIdentity identity;
        // The link this folder, or the nearest one above it, was reached through.
        std::string link;
        // The size of above before this folder's own were added.
        std::size_t aboveSize;
    };
    std::vector<Level> levels;
    // Every folder listed so far, with the link it was reached through.
    std::unordered_map<platform::FileIdentity, std::string, IdentityHash> walked;
    // The folders above those on the way, for as long as they are on the way.
    std::vector<platform::FileIdentity> above = foldersAbove(folderPath);
    const auto leadsAbove = [&above](const platform::FileIdentity& identity) {
        return std::find(above.begin(), above.end(), identity) != above.end();
    };
    const auto refuseLink = [&](const std::string& link, bool loop) {
        links.loop = loop;
        links.refusedLink = link;
        log(LOG_ERROR) << (loop ? "Folder link leads into a loop: "
                                : "Folder link leads to a folder already added: ")
                       << link << std::endl;
        return false;
    };
    const auto readFailed = [&log](const std::string& folder, int error) {
        std::string reason;
        platform::errorText(error, reason);
        log(LOG_ERROR) << "Failed to read folder: '" << folder << "'. Reason: " << reason << " (" << error
                       << ")" << std::endl;
        return false;
    };
    // A real folder is opened without following a link, so one swapped for a link meanwhile is not
    // entered; the folder the caller named and the links met on the way are followed. The folder
    // opened is checked before anything is read from it, and then listed through that same
    // descriptor: a link changed in between cannot make it list another folder.
    auto openLevel = [&](const std::string& folder, int id, bool followLink, const std::string& ownLink) {
        const std::string& reachedThrough = ownLink.empty() && !levels.empty() ? levels.back().link : ownLink;
        Level level{folder, {}, 0, id, {}, reachedThrough, above.size()};
        int error = 0;
        const DUniqueFd fd(platform::openFolder(folder, followLink, level.identity, error));
        if (!fd) {
            if (!platform::isNotFound(error))
                return readFailed(folder, error);
            levels.push_back(std::move(level));
            return true;
        }
        links.seen.back() = {true, platform::PathKind::Directory, level.identity};
        // The link may have changed since its folder was listed.
        if (!ownLink.empty() && leadsAbove(level.identity))
            return refuseLink(ownLink, true);
        const auto seen = walked.emplace(level.identity, level.link);
        // Met twice with no link on either way (a folder mounted inside itself), it is listed as
        // the system shows it, until its path grows too long to open.
        const std::string& named = !level.link.empty() ? level.link : seen.first->second;
        if (!seen.second && !named.empty()) {
            return refuseLink(named, std::any_of(levels.begin(), levels.end(), [&level](const Level& on) {
                                  return on.identity == level.identity;
                              }));
        }
        if (!ownLink.empty()) {
            // From the folder opened, as far as the system lets us look.
            platform::folderChainAt(fd.get(), links.followedChains.back(), error);
            addFolders(above, links.followedChains.back());
        }
        if (!platform::listDirectoryAt(fd.get(), level.entries, error))
            return readFailed(folder, error);
        platform::identifyEntriesAt(fd.get(), level.entries);
        levels.push_back(std::move(level));
        return true;
    };
    if (!openLevel(folderPath, folderId, true, std::string())) {
        return false;
    }
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            above.resize(level.aboveSize);
            levels.pop_back();
            continue;
        }
        const platform::DirEntry& listed = level.entries[level.next++];
        const int parent = level.id;
        std::string entry = level.folder + listed.name;
        if (!listed.isDirectory && !listed.linksToDirectory) {
            if (!DIngestFile::isStorableName(entry)) {
                log(LOG_ERROR) << "Unsupported characters in file name: " << entry << std::endl;
                return false;
            }
            log(LOG_INFO) << "Adding as file: " << entry << std::endl;
            const int id = getNewId();
            appendEntry(DIngestFile(std::move(entry), FILE_TYPE_FILE, id, parent));
            addedIds.push_back(id);
            links.seen.push_back({true, listed.kind, listed.identity});
            continue;
        }
        const std::string link = listed.isDirectory ? std::string() : entry;
        entry += DPath::separator();
        if (log(LOG_INFO).isEnabled()) {
            const DPath sub(entry);
            log << "File info: Path='" << entry << "' Directory='" << sub.dir << "' Filename='"
                << sub.getFileName() << "'" << std::endl;
        }
        if (!DIngestFile::isStorableName(entry)) {
            log(LOG_ERROR) << "Unsupported characters in file name: " << entry << std::endl;
            return false;
        }
        log(LOG_INFO) << "Adding as directory: " << entry << std::endl;
        const int id = getNewId();
        appendEntry(DIngestFile(entry, FILE_TYPE_DIRECTORY, id, parent));
        addedIds.push_back(id);
        links.seen.emplace_back();
        if (!link.empty()) {
            links.followedIds.push_back(id);
            links.followedChains.emplace_back();
            if (leadsAbove(listed.target))
                return refuseLink(link, true);
        }
        if (!openLevel(entry, id, !link.empty(), link)) {
            return false;
        }
    }
    return true;
}

int DIngestFileList::getNewId() const {
    return smallestFreeId;
}

unsigned int DIngestFileList::size() const {
    return static_cast<unsigned int>(files.size());
}

void DIngestFileList::clear() {
    files.clear();
    firstIndexById.clear();
    smallestFreeId = 0;
}

bool DIngestFileList::getFileByIndex(DIngestFile& out, unsigned int index) const {
    DLogScope log("DIngestFileList::getFileByIndex");
    if (index >= files.size()) {
        log(LOG_ERROR) << "Index is out of range" << std::endl;
        return false;
    }
    out = files[index];
    return true;
}

bool DIngestFileList::getFileById(DIngestFile& out, int id) const {
    DLogScope log("DIngestFileList::getFileById");
    // An absent id gives -1, which the unsigned range test rejects.
    return getFileByIndex(out, static_cast<unsigned int>(idToIndex(id)));
}

bool DIngestFileList::idExists(int id) const {
    DLogScope log("DIngestFileList::idExists");
    return firstIndexById.count(id) != 0;
}

int DIngestFileList::idToIndex(int id) const {
    DLogScope log("DIngestFileList::idToIndex");
    const auto found = firstIndexById.find(id);
    return found == firstIndexById.end() ? -1 : static_cast<int>(found->second);
}

bool DIngestFileList::setFileByIndex(const DIngestFile& file, unsigned int index) {
    DLogScope log("DIngestFileList::setFileByIndex");
    if (index >= files.size()) {
        log(LOG_ERROR) << "Index is out of range" << std::endl;
        return false;
    }
    const bool idChanged = files[index].getId() != file.getId();
    files[index] = file;
    if (idChanged) {
        rebuildIndex();
    }
    return true;
}

bool DIngestFileList::setFileById(const DIngestFile& file, int id) {
    DLogScope log("DIngestFileList::setFileById");
    return setFileByIndex(file, static_cast<unsigned int>(idToIndex(id)));
}

bool DIngestFileList::setFiles(const DIngestFileList& source, std::vector<int> indices) {
    DLogScope log("DIngestFileList::setFiles");
    if (source.files.size() != indices.size()) {
        return false;
    }
    // -1 stands for an id that setFilesById did not find.
    for (const int index : indices) {
        if (index < 0 || static_cast<std::size_t>(index) >= files.size()) {
            return false;
        }
    }
    // Copies first: the source may be this list, and a failure must leave it unchanged.
    std::vector<DIngestFile> copies(indices.size());
    for (unsigned int i = 0; i < copies.size(); ++i) {
        if (!source.getFileByIndex(copies[i], i)) {
            log(LOG_ERROR) << "Failed to get file from list" << std::endl;
            return false;
        }
    }
    bool idChanged = false;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        DIngestFile& target = files[static_cast<std::size_t>(indices[i])];
        idChanged = idChanged || target.getId() != copies[i].getId();
        target = std::move(copies[i]);
    }
    if (idChanged) {
        rebuildIndex();
    }
    return true;
}

bool DIngestFileList::setFilesById(const DIngestFileList& source, std::vector<int> ids) {
    DLogScope log("DIngestFileList::setFilesById");
    for (int& id : ids) {
        id = idToIndex(id);
    }
    return setFiles(source, std::move(ids));
}

bool DIngestFileList::removeFileById(int id) {
    DLogScope log("DIngestFileList::removeFileById");
    return removeFilesById(std::vector<int>{id});
}

void DIngestFileList::setRemovalFailsForTest(bool fail) {
    removalFailsForTest = fail;
}

bool DIngestFileList::removeFilesById(const std::vector<int>& ids) {
    DLogScope log("DIngestFileList::removeFilesById");
    if (removalFailsForTest) {
        return false;
    }
    const std::size_t count = files.size();
    if (ids.empty() || count == 0) {
        return true;
    }
    const DIngestFileTree tree(*this);
    // Later entries that repeat an id, chained from the first one (a read list may hold such).
    std::vector<unsigned int> nextSameId(count, noIndex);
    std::unordered_map<int, unsigned int> lastSameId;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned int first = firstIndexById.at(files[i].getId());
        if (first != i) {
            auto last = lastSameId.emplace(files[i].getId(), first).first;
            nextSameId[last->second] = static_cast<unsigned int>(i);
            last->second = static_cast<unsigned int>(i);
        }
    }
    // A removed entry always had its id's children taken first, so no id is walked twice and
    // every entry is marked at most once: the pass ends, even when parent links form a loop.
    std::vector<char> removed(count, 0);
    std::size_t removedCount = 0;
    std::unordered_set<int> walked;
    std::vector<int> pending;
    for (const int id : ids) {
        if (walked.insert(id).second) {
            pending.push_back(id);
        }
        while (!pending.empty()) {
            const DIngestFileTree::Range children = tree.entriesWithParent(pending.back());
            pending.pop_back();
            for (const unsigned int child : children) {
                if (!removed[child]) {
                    removed[child] = 1;
                    ++removedCount;
                    if (walked.insert(files[child].getId()).second) {
                        pending.push_back(files[child].getId());
                    }
                }
            }
        }
        // Then the first remaining entry with the id itself.
        const auto own = firstIndexById.find(id);
        if (own != firstIndexById.end()) {
            for (unsigned int i = own->second; i != noIndex; i = nextSameId[i]) {
                if (!removed[i]) {
                    removed[i] = 1;
                    ++removedCount;
                    break;
                }
            }
        }
    }
    if (removedCount == 0) {
        return true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!removed[i]) {
            if (kept != i) {
                files[kept] = std::move(files[i]);
            }
            ++kept;
        }
    }
    files.erase(files.begin() + static_cast<std::ptrdiff_t>(kept), files.end());
    rebuildIndex();
    return true;
}

std::vector<int> DIngestFileList::getLeavingIds(const std::vector<int>& committed,
                                                const std::vector<int>& batch) const {
    DLogScope log("DIngestFileList::getLeavingIds");
    const DIngestFileTree tree(*this);
    // How many of each id's listed children have left so far.
    std::unordered_map<int, std::size_t> leftChildren;
    const auto listedChildren = [&tree, &leftChildren](int id) {
        const auto left = leftChildren.find(id);
        return tree.entriesWithParent(id).size() - (left == leftChildren.end() ? 0 : left->second);
    };
    const std::unordered_set<int> isCommitted(committed.begin(), committed.end());
    std::unordered_set<int> leaving;
    std::vector<int> result;
    // Children leave before their folder, whatever order the batch lists them in: a folder that
    // still waits for one is looked at again when that one leaves.
    std::vector<int> pending(batch.rbegin(), batch.rend());
    while (!pending.empty()) {
        const int id = pending.back();
        pending.pop_back();
        const auto own = firstIndexById.find(id);
        if (own == firstIndexById.end() || leaving.count(id) != 0 ||
            (isCommitted.count(id) == 0 && !files[own->second].isDelivered())) {
            continue;
        }
        if (listedChildren(id) != 0) {
            continue;
        }
        leaving.insert(id);
        result.push_back(id);
        const int parent = files[own->second].getParentId();
        if (listedChildren(parent) != 0) {
            ++leftChildren[parent];
        }
        pending.push_back(parent);
    }
    return result;
}

void DIngestFileList::markDelivered(const std::vector<int>& ids) {
    for (const int id : ids) {
        const auto own = firstIndexById.find(id);
        if (own != firstIndexById.end()) {
            files[own->second].setDelivered(true);
        }
    }
}

std::vector<int> DIngestFileList::removeEmptyDeliveredFolders() {
    DLogScope log("DIngestFileList::removeEmptyDeliveredFolders");
    std::vector<int> pending;
    for (const DIngestFile& file : files) {
        if (file.isDelivered())
            pending.push_back(file.getId());
    }
    // The usual list holds none, and every Remove asks.
    if (pending.empty())
        return {};
    // How many entries each id still has listed below it.
    std::unordered_map<int, std::size_t> children;
    for (const DIngestFile& file : files)
        ++children[file.getParentId()];
    const auto empty = [&children](int id) {
        const auto found = children.find(id);
        return found == children.end() || found->second == 0;
    };
    std::unordered_set<int> leaving;
    std::vector<int> result;
    std::vector<std::string> names;
    // In list order.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        const int id = pending.back();
        pending.pop_back();
        const auto own = firstIndexById.find(id);
        if (own == firstIndexById.end() || leaving.count(id) != 0)
            continue;
        const DIngestFile& file = files[own->second];
        if (!file.isDelivered() || file.getType() != FILE_TYPE_DIRECTORY || !empty(id))
            continue;
        leaving.insert(id);
        result.push_back(id);
        names.push_back(file.getFileName(true));
        // Its folder may have waited for it alone.
        --children[file.getParentId()];
        pending.push_back(file.getParentId());
    }
    if (result.empty() || !removeFilesById(result))
        return {};
    for (const std::string& name : names)
        log(LOG_INFO) << "Delivered folder leaves the list, nothing below it is listed: " << name
                      << std::endl;
    return result;
}

bool DIngestFileList::removeFileByIndex(unsigned int index) {
    DLogScope log("DIngestFileList::removeFileByIndex");
    if (index >= files.size()) {
        log(LOG_ERROR) << "Index is out of range" << std::endl;
        return false;
    }
    return removeFileById(files[index].getId());
}

bool DIngestFileList::getRelativePath(std::string& path, const DIngestFile& file) const {
    // The chain from the entry up to its top-level ancestor, collected before any text is
    // joined, so that a long chain costs no repeated copying of the growing text.
    std::vector<const DIngestFile*> chain{&file};
    bool complete = true;
    while (chain.back()->hasParent()) {
        const auto parent = firstIndexById.find(chain.back()->getParentId());
        if (parent == firstIndexById.end()) {
            complete = false;
            break;
        }
        // Without a loop no chain holds more entries than the list plus the starting one.
        if (chain.size() > files.size()) {
            return false;
        }
        chain.push_back(&files[parent->second]);
    }
    const std::string separator = DPath::separator();
    std::string result;
    for (std::size_t i = chain.size(); i-- > 0;) {
        result += chain[i]->getFileName(false);
        if (i > 0) {
            result += separator;
        }
    }
    result += path;
    path = std::move(result);
    return complete;
}

bool DIngestFileList::isValid() const {
    DLogScope log("DIngestFileList::isValid");
    for (const DIngestFile& file : files) {
        if (!file.isValid()) {
            return false;
        }
    }
    return true;
}

bool DIngestFileList::Read(const QDomElement& element) {
    DLogScope log("DIngestFileList::Read");
    clear();
    // Only the entry elements directly below the list: a metadata key "file" inside an
    // entry must not turn into an entry of its own.
    unsigned int index = 0;
    for (QDomElement child = element.firstChildElement(QStringLiteral("file")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("file")), ++index) {
        DIngestFile file;
        if (!file.Read(child)) {
            log(LOG_ERROR) << "Failed to read item with index: " << index << std::endl;
            return false;
        }
        appendEntry(std::move(file));
    }
    return true;
}

bool DIngestFileList::writable() const {
    // Under the writer's name and with its lines, as a failed write logs them.
    DLogScope log("DIngestFileList::write");
    DXmlDiscard nowhere;
    for (const DIngestFile& file : files) {
        if (!file.append(nowhere, false)) {
            log(LOG_ERROR) << "Failed to write file" << std::endl;
            return false;
        }
    }
    return true;
}

bool DIngestFileList::write(std::ostream& out, bool topLevel) const {
    DLogScope log("DIngestFileList::write");
    const char* const indent = topLevel ? "" : "  ";
    if (topLevel) {
        out << xmlDeclaration << '\n';
    }
    out << indent << "<files>\n";
    ChunkBuffer chunks(out);
    std::ostream entries(&chunks);
    entries.imbue(out.getloc());
    for (const DIngestFile& file : files) {
        if (!file.write(entries, false)) {
            chunks.drain();
            log(LOG_ERROR) << "Failed to write file" << std::endl;
            out.flush();
            return false;
        }
    }
    chunks.drain();
    out << indent << "</files>\n";
    out.flush();
    return true;
}
