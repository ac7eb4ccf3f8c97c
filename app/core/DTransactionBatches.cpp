/*
 * Splits the selected entries into the transactions of one commit and records which of them went
 * through. The constructor drops entries already delivered and cuts the rest into batches of
 * bundleSetting entries, or into one batch when single is set. commitBatch is then called per
 * batch index, each call adding to committed. summary compares committed with the count kept at
 * construction.
 */
#include "app/core/DTransactionBatches.h"

#include "framework/DLogScope.h"
#include "model/DIngestFileList.h"

#include <algorithm>
#include <unordered_set>

DTransactionBatches::DTransactionBatches(const std::vector<int>& selected, const DIngestFileList& list,
                                         bool single, int bundleSetting, DLogScope& log) {
    std::vector<int> idsIn;
    idsIn.reserve(selected.size());
    for (const int id : selected) {
        DIngestFile file;
        const int index = list.idToIndex(id);
        if (index >= 0 && list.getFileByIndex(file, static_cast<unsigned int>(index)) && file.isDelivered()) {
            log(LOG_INFO) << "Already delivered, not sent again: " << file.getFileName(true) << std::endl;
            continue;
        }
        idsIn.push_back(id);
    }
    // ids counts the entries left after delivered ones are dropped, so summary measures against
    // those.
    ids = idsIn.size();
    std::size_t bundle = 1;
    if (bundleSetting < 1) {
        // Zero would never move on and a negative value is no count; one entry per transaction.
        if (!single)
            log(LOG_WARNING) << "MAX_BUNDLE_SIZE " << bundleSetting << " is below 1, taking 1" << std::endl;
    } else {
        bundle = static_cast<std::size_t>(bundleSetting);
    }
    if (idsIn.empty())
        return;
    if (single) {
        batches.push_back(idsIn);
        return;
    }
    batches.reserve(ids / bundle + 1);
    // With 5 entries and a bundle of 2, the batches are [0,2), [2,4) and [4,5).
    for (std::size_t position = 0; position < ids; position += bundle) {
        const std::size_t end = std::min(ids, position + bundle);
        batches.emplace_back(idsIn.begin() + static_cast<std::ptrdiff_t>(position),
                             idsIn.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

std::vector<int> DTransactionBatches::commitBatch(std::size_t index, DIngestFileList& list) {
    const std::vector<int>& done = batches[index];
    committed.insert(committed.end(), done.begin(), done.end());
    // The list decides, from every id committed so far, which ids of this batch leave it; only the
    // others are marked delivered.
    std::vector<int> leaving = list.getLeavingIds(committed, done);
    const std::unordered_set<int> leaves(leaving.begin(), leaving.end());
    std::vector<int> staying;
    for (const int id : done) {
        if (leaves.count(id) == 0)
            staying.push_back(id);
    }
    list.markDelivered(staying);
    return leaving;
}

DTransactionBatches::Summary DTransactionBatches::summary() const {
    if (committed.size() == ids)
        return ALL_COMMITTED;
    return committed.empty() ? NONE_COMMITTED : SOME_COMMITTED;
}
