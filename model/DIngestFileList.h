#pragma once

#include "framework/platform/PlatformFs.h"
#include "model/DIngestFile.h"

#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

class DLogScope;

class QDomElement;

// The ordered ingest list. Besides the entries it keeps an index from id to the first
// entry holding it and the smallest free id, both kept current by every change, so that
// lookups and adds stay cheap on lists of many thousand entries.
class DIngestFileList {
public:
    // What adding a folder met on disk, links to folders above all. A folder reached through a link
    // is added under the link's name with its content; a link that would list a folder a second
    // time in the same walk stops it.
    struct FolderLinks {
        // The folder entries made through a link, in the order made.
        std::vector<int> followedIds;
        // For each of followedIds: the folder the link led to when it was walked, then each folder
        // above it on disk.
        std::vector<std::vector<platform::FileIdentity>> followedChains;
        // What each entry made stood for on disk as the walk met it (links followed), in the order
        // the ids were added: a link changed since then does not change which file an entry is.
        struct Seen {
            // False where the walk did not look: a file the caller named, a folder gone when opened.
            bool looked = false;
            platform::PathKind kind = platform::PathKind::Missing;
            platform::FileIdentity identity;
        };
        std::vector<Seen> seen;
        // The link that stopped the walk, by the path it was reached through; empty when none did.
        std::string refusedLink;
        // It led into its own folder or one above it, not merely to a folder listed already.
        bool loop = false;
    };

    DIngestFileList();

    int addFile(const DIngestFile& file);
    bool addFileFromDisk(std::vector<int>& addedIds, const std::string& path, int parentId);
    bool addFileFromDisk(std::vector<int>& addedIds, const std::string& path, int parentId,
                         FolderLinks& links);
    int getNewId() const;
    unsigned int size() const;
    void clear();
    bool getFileByIndex(DIngestFile& out, unsigned int index) const;
    // The entry itself, for checks over a long list that would copy every one; index below size().
    const DIngestFile& fileAt(unsigned int index) const { return files[index]; }
    bool getFileById(DIngestFile& out, int id) const;
    bool idExists(int id) const;
    int idToIndex(int id) const;
    bool setFileByIndex(const DIngestFile& file, unsigned int index);
    bool setFileById(const DIngestFile& file, int id);
    bool setFiles(const DIngestFileList& files, std::vector<int> indices);
    bool setFilesById(const DIngestFileList& files, std::vector<int> ids);
    bool removeFileById(int id);
    // The list as removeFileById called for each id in order leaves it, in one pass.
    bool removeFilesById(const std::vector<int>& ids);
    // Test hook: while on, every removal is refused and leaves the list as it was.
    static void setRemovalFailsForTest(bool fail);
    // Which committed entries may leave the list now that batch was committed: an entry leaves
    // only once nothing below it is listed any more, and each leaving entry lets its folder be
    // looked at again. committed holds every id committed so far, batch among them; an entry
    // marked delivered counts as committed, whichever run delivered it.
    std::vector<int> getLeavingIds(const std::vector<int>& committed, const std::vector<int>& batch) const;
    // Marks the entries with these ids delivered; ids that name no entry are passed over.
    void markDelivered(const std::vector<int>& ids);
    // Removes the delivered folders below which nothing is listed any more, each one's folder
    // looked at again once it has gone; returns their ids in the order they left.
    std::vector<int> removeEmptyDeliveredFolders();
    bool removeFileByIndex(unsigned int index);
    bool getRelativePath(std::string& path, const DIngestFile& file) const;
    bool isValid() const;

    bool Read(const QDomElement& element);
    bool write(std::ostream& out, bool topLevel) const;
    // Whether write would succeed, with the lines a failed write logs, without putting the text
    // together.
    bool writable() const;

private:
    // Reads the entries in place instead of copying each out.
    friend class DIngestFileTree;

    int appendEntry(DIngestFile&& file);
    void rebuildIndex();
    void advanceFreeId();
    bool addListedEntries(std::vector<int>& addedIds, const std::string& folderPath, int folderId,
                          FolderLinks& links, DLogScope& log);

    std::vector<DIngestFile> files;
    std::unordered_map<int, unsigned int> firstIndexById;
    // Every id from 0 up to (not including) this one is in use.
    int smallestFreeId;
};
