#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

class DIngestFileList;

// The parent-to-children relation of a file list, built in one pass over it, so that walking a
// folder's contents never scans the whole list once per entry. Entries are named by their index in
// the list it was built from; it does not follow later changes of that list.
class DIngestFileTree {
public:
    // List indexes in list order.
    class Range {
    public:
        Range(const unsigned int* from, const unsigned int* to) : first(from), last(to) {}
        const unsigned int* begin() const { return first; }
        const unsigned int* end() const { return last; }
        std::size_t size() const { return static_cast<std::size_t>(last - first); }
        bool empty() const { return first == last; }

    private:
        const unsigned int* first;
        const unsigned int* last;
    };

    // An entry a walk reached: its list index and the position in the walk of its parent's node,
    // -1 for a child of the id the walk started from.
    struct Node {
        unsigned int index;
        int parent;
    };

    DIngestFileTree();
    explicit DIngestFileTree(const DIngestFileList& list);

    unsigned int size() const;
    int idAt(unsigned int index) const;
    // The first entry with the id, -1 when there is none.
    int indexOf(int id) const;
    // The entries without a parent.
    const std::vector<unsigned int>& topLevel() const;
    // The entries whose parentId is exactly this value, the values without a parent included.
    Range entriesWithParent(int parentId) const;
    // The entries listed below the entries with this id; none for the values without a parent.
    Range children(int id) const;
    // Everything below the id, depth first, children in list order. Each entry comes once, and
    // never the first entry with the id itself, so parent links that loop end the walk.
    std::vector<Node> walkBelow(int id) const;
    // For each id in turn that names an entry, the ids of everything below it in walkBelow's order.
    std::vector<int> descendantIds(const std::vector<int>& ids) const;
    // True when following parent links from some entry comes back to an entry; id is the one where
    // the first such chain, in list order, closes. A parent that names no entry ends a chain.
    bool findCycle(int& id) const;

private:
    std::vector<int> entryIds;
    std::vector<int> parentIds;
    std::vector<unsigned int> top;
    // Entry indexes grouped by parentId, list order inside a group; group g is the run from
    // groupBegin[g] to groupBegin[g + 1].
    std::vector<unsigned int> grouped;
    std::vector<unsigned int> groupBegin;
    std::unordered_map<int, unsigned int> groupOfParent;
    // First entry of each id: a plain table when the ids are the small numbers the list hands out,
    // a hash otherwise.
    std::vector<int> firstIndexDense;
    std::unordered_map<int, unsigned int> firstIndexById;
    bool denseIds;
    // Walk marks: an entry is seen in the current walk when its stamp equals walkStamp.
    mutable std::vector<unsigned int> seenStamp;
    mutable unsigned int walkStamp;
};
