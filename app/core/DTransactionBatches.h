#pragma once

#include <cstddef>
#include <vector>

class DIngestFileList;
class DLogScope;

// The ids of one commit run cut into its transactions, and the ids committed so far. Decides what
// leaves the list after a transaction and which summary the run ends with; the window applies it.
class DTransactionBatches {
public:
    enum Summary { ALL_COMMITTED, NONE_COMMITTED, SOME_COMMITTED };

    // single: all ids form one transaction. Otherwise bundleSetting ids each; a setting below 1
    // counts as 1 (a warning in log). An entry of list that an earlier transaction delivered is
    // not sent again: only what is still listed below it goes.
    DTransactionBatches(const std::vector<int>& ids, const DIngestFileList& list, bool single,
                        int bundleSetting, DLogScope& log);

    // Number of transactions; none for an empty selection.
    std::size_t size() const { return batches.size(); }
    const std::vector<int>& batch(std::size_t index) const { return batches[index]; }
    bool isLast(std::size_t index) const { return index + 1 >= batches.size(); }
    // The ids that are sent, those delivered before left out.
    std::size_t idCount() const { return ids; }

    // Records the transaction as committed and returns the ids that now leave list: an entry whose
    // content is still to be committed stays, the later transactions still need it for their paths,
    // and is marked delivered in list so that no later run sends it again.
    std::vector<int> commitBatch(std::size_t index, DIngestFileList& list);
    std::size_t committedCount() const { return committed.size(); }
    Summary summary() const;

private:
    std::vector<std::vector<int>> batches;
    std::size_t ids;
    std::vector<int> committed;
};
