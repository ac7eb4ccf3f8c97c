/*
 * Builds, in one pass over a DIngestFileList's entries, an id-to-first-index lookup and a grouping
 * of entries by parentId, then answers lookups and walks from them. The constructor copies each
 * entry's id and parentId and chooses a plain table or a hash for the id lookup. It gives each
 * distinct parentId a group number and scatters the indexes into grouped at groupBegin offsets, in
 * the manner of a counting sort. entriesWithParent and children return slices of grouped;
 * walkBelow, descendantIds and findCycle build on them and on indexOf. After construction the walk
 * marks are the only state that changes.
 */
#include "model/DIngestFileTree.h"

#include "model/DIngestFileList.h"

#include <algorithm>

DIngestFileTree::DIngestFileTree() : denseIds(true), walkStamp(0) {}

DIngestFileTree::DIngestFileTree(const DIngestFileList& list) : denseIds(true), walkStamp(0) {
    const std::vector<DIngestFile>& files = list.files;
    const auto count = static_cast<unsigned int>(files.size());
    entryIds.resize(count);
    parentIds.resize(count);
    int maxId = -1;
    for (const DIngestFile& file : files) {
        if (file.getId() < 0) {
            denseIds = false;
            break;
        }
        maxId = std::max(maxId, file.getId());
    }
    // The table is used only when no id is negative and the largest id is under four times the
    // count plus 16, with the count capped at 2^28 so the product fits; for 1000 entries ids up to
    // 4015 qualify, so the table stays near the list's size.
    denseIds = denseIds && maxId < static_cast<int>(4 * std::min(count, 1u << 28) + 16);
    if (denseIds) {
        // One slot for each id from 0 to maxId, holding -1 where no entry has that id.
        firstIndexDense.assign(static_cast<std::size_t>(maxId + 1), -1);
    } else {
        firstIndexById.reserve(count);
    }
    std::vector<unsigned int> groupOf(count);
    std::vector<unsigned int> groupSize;
    unsigned int group = 0;
    for (unsigned int i = 0; i < count; ++i) {
        const DIngestFile& file = files[i];
        entryIds[i] = file.getId();
        parentIds[i] = file.getParentId();
        // The first entry with an id keeps it.
        if (!denseIds) {
            firstIndexById.emplace(entryIds[i], i);
        } else if (firstIndexDense[static_cast<std::size_t>(entryIds[i])] < 0) {
            firstIndexDense[static_cast<std::size_t>(entryIds[i])] = static_cast<int>(i);
        }
        // Neighbours mostly share their folder: no hash lookup for them.
        if (i == 0 || parentIds[i] != parentIds[i - 1]) {
            // try_emplace gives a parentId not met before the next free group number and returns
            // the existing one otherwise.
            group = groupOfParent.try_emplace(parentIds[i], static_cast<unsigned int>(groupSize.size()))
                        .first->second;
            // A group number equal to the count of groups means try_emplace has just created this
            // group.
            if (group == groupSize.size()) {
                groupSize.push_back(0);
            }
        }
        ++groupSize[group];
        groupOf[i] = group;
        if (!file.hasParent()) {
            top.push_back(i);
        }
    }
    // Prefix sums over the group sizes: sizes 3, 1, 2 give groupBegin 0, 3, 4, 6.
    groupBegin.resize(groupSize.size() + 1, 0);
    for (std::size_t g = 0; g < groupSize.size(); ++g) {
        groupBegin[g + 1] = groupBegin[g] + groupSize[g];
    }
    grouped.resize(count);
    // fill holds each group's next free slot, and scanning i upward keeps list order inside every
    // group.
    std::vector<unsigned int> fill(groupBegin.begin(), groupBegin.end() - 1);
    for (unsigned int i = 0; i < count; ++i) {
        grouped[fill[groupOf[i]]++] = i;
    }
}

unsigned int DIngestFileTree::size() const {
    return static_cast<unsigned int>(entryIds.size());
}

int DIngestFileTree::idAt(unsigned int index) const {
    return entryIds[index];
}

int DIngestFileTree::indexOf(int id) const {
    if (denseIds) {
        // Ids that are negative or past the table have no entry.
        return id >= 0 && static_cast<std::size_t>(id) < firstIndexDense.size()
                   ? firstIndexDense[static_cast<std::size_t>(id)]
                   : -1;
    }
    const auto found = firstIndexById.find(id);
    return found == firstIndexById.end() ? -1 : static_cast<int>(found->second);
}

const std::vector<unsigned int>& DIngestFileTree::topLevel() const {
    return top;
}

DIngestFileTree::Range DIngestFileTree::entriesWithParent(int parentId) const {
    const auto found = groupOfParent.find(parentId);
    // A parentId that no entry has gives an empty range of two null pointers.
    if (found == groupOfParent.end()) {
        return Range(nullptr, nullptr);
    }
    const unsigned int* base = grouped.data();
    return Range(base + groupBegin[found->second], base + groupBegin[found->second + 1]);
}

DIngestFileTree::Range DIngestFileTree::children(int id) const {
    // Without this check, a value that stands for no parent would return the top-level entries as
    // its children.
    if (!DIngestFile::namesParent(id)) {
        return Range(nullptr, nullptr);
    }
    return entriesWithParent(id);
}

std::vector<DIngestFileTree::Node> DIngestFileTree::walkBelow(int id) const {
    std::vector<Node> nodes;
    const Range first = children(id);
    if (first.empty()) {
        return nodes;
    }
    // A fresh stamp per walk instead of clearing marks: many small walks stay cheap on a long list.
    if (seenStamp.size() != entryIds.size() || walkStamp == ~0u) {
        seenStamp.assign(entryIds.size(), 0);
        walkStamp = 0;
    }
    const unsigned int stamp = ++walkStamp;
    // The start's own first entry is marked so that a parent link leading back to it ends the walk
    // instead of listing it.
    const int own = indexOf(id);
    if (own >= 0) {
        seenStamp[static_cast<unsigned int>(own)] = stamp;
    }

    std::vector<Node> pending;
    // Reversed onto the stack, so that children come off it in list order.
    const auto push = [&](const Range& range, int parent) {
        for (const unsigned int* it = range.end(); it != range.begin();) {
            --it;
            if (seenStamp[*it] != stamp) {
                pending.push_back(Node{*it, parent});
            }
        }
    };
    push(first, -1);
    while (!pending.empty()) {
        const Node node = pending.back();
        pending.pop_back();
        // An entry can be pushed twice before it is popped, when two reached entries share its
        // parent's id; the second pop is skipped.
        if (seenStamp[node.index] == stamp) {
            continue;
        }
        seenStamp[node.index] = stamp;
        nodes.push_back(node);
        // Each child records its parent's position in nodes, so a caller can rebuild the path from
        // the start.
        push(children(entryIds[node.index]), static_cast<int>(nodes.size() - 1));
    }
    return nodes;
}

std::vector<int> DIngestFileTree::descendantIds(const std::vector<int>& ids) const {
    std::vector<int> out;
    for (const int id : ids) {
        // Ids naming no entry are skipped; the walks are concatenated, so an entry below two of
        // the given ids appears twice in the result.
        if (indexOf(id) < 0) {
            continue;
        }
        for (const Node& node : walkBelow(id)) {
            out.push_back(entryIds[node.index]);
        }
    }
    return out;
}

bool DIngestFileTree::findCycle(int& id) const {
    const unsigned int count = size();
    // Maps an entry to its parent's index, or to count when the parentId names no parent or no
    // entry, which ends the chain.
    const auto parentOf = [&](unsigned int i) {
        const int found = DIngestFile::namesParent(parentIds[i]) ? indexOf(parentIds[i]) : -1;
        return found < 0 ? count : static_cast<unsigned int>(found);
    };
    // Each chain is walked once, marking what is known to end at the top.
    std::vector<char> state(count, 0); // 0 unseen, 1 on the current chain, 2 ends at the top
    std::vector<unsigned int> chain;
    for (unsigned int start = 0; start < count; ++start) {
        unsigned int i = start;
        chain.clear();
        // Climbs until the chain leaves the list, reaches an entry known to end at the top, or
        // meets an entry already on this chain.
        while (i < count && state[i] == 0) {
            state[i] = 1;
            chain.push_back(i);
            i = parentOf(i);
        }
        // Meeting an entry of the current chain closes a loop: if a has parent b and b has parent
        // a, the chain from a is a, b, then a again with state 1, so id becomes a's id.
        if (i < count && state[i] == 1) {
            id = entryIds[i];
            return true;
        }
        // The chain ends at the top, so no later start climbs these entries again.
        for (const unsigned int k : chain) {
            state[k] = 2;
        }
    }
    return false;
}
