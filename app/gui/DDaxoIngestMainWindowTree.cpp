// The file tree and the information view. The tree is a view of the list, rebuilt from scratch after
// every change; items are tied to entries only through treeItems and treeItemIds.
#include "app/gui/DDaxoIngestMainWindow.h"

#include "app/gui/DMessageBox.h"
#include "framework/DLogScope.h"
#include "framework/DQtString.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <unordered_set>

namespace ZRVN {

bool DDaxoIngestMainWindow::indexTreeChildren() {
    // One pass over the list: what every node needs, and the children of every folder in list order,
    // instead of a scan of the whole list per node.
    treeEntries.clear();
    treeIndexValid = false;
    const unsigned int count = fileList.size();
    treeEntries.reserve(count);
    // One copy reused: its strings and metadata keep their storage from entry to entry.
    DIngestFile file;
    for (unsigned int i = 0; i < count; ++i) {
        if (!fileList.getFileByIndex(file, i))
            return false;
        treeEntries.push_back(treeEntryOf(file));
    }
    treeIndex = DIngestFileTree(fileList);
    treeIndexValid = true;
    return true;
}

DDaxoIngestMainWindow::TreeEntry DDaxoIngestMainWindow::treeEntryOf(const DIngestFile& file) {
    TreeEntry entry{file.getId(), file.getType(), std::string(), QString()};
    if (entry.type == FILE_TYPE_DIRECTORY)
        entry.path = file.getFileName(true);
    else if (entry.type == FILE_TYPE_FILE)
        entry.text = DQtString::fromUtf8(file.getFileName(false));
    return entry;
}

void DDaxoIngestMainWindow::dropTreeIndex() {
    treeIndexValid = false;
    treeEntries.clear();
    treeIndex = DIngestFileTree();
}

bool DDaxoIngestMainWindow::treeItemText(const TreeEntry& entry, QString& text) {
    if (entry.type == FILE_TYPE_DIRECTORY) {
        // The folder's own name: the second-to-last of its path's components.
        const std::vector<std::string> components = DPath(entry.path).getComponents();
        if (components.size() < 2)
            return false;
        text = DQtString::fromUtf8(components[components.size() - 2]);
        return true;
    }
    if (entry.type == FILE_TYPE_FILE) {
        text = entry.text;
        return true;
    }
    return false;
}

// Its lines are those of populateTreeAddNode.
void DDaxoIngestMainWindow::reportTreeItemText(const TreeEntry& entry, DLogScope& log) {
    if (entry.type == FILE_TYPE_DIRECTORY) {
        log(LOG_ERROR) << "Directory name is blank" << std::endl;
        DMessageBox::critical(this, QMessageBox::tr("File path error"),
                              QMessageBox::tr("Directory name is blank"));
        return;
    }
    log(LOG_ERROR) << "File has unknown type: " << entry.type << std::endl;
    DMessageBox::critical(this, QMessageBox::tr("Unknown type"), QMessageBox::tr("File has unknown type"));
}

int DDaxoIngestMainWindow::treeItemIndex(QTreeWidgetItem* item) const {
    if (item == nullptr || treeItems.size() != treeItemIds.size())
        return -1;
    if (!treeItemIndexesValid) {
        // Built on the first lookup after a rebuild, so that rebuilding does not pay for it.
        treeItemIndexes.clear();
        treeItemIndexes.reserve(treeItems.size());
        for (std::size_t k = 0; k < treeItems.size(); ++k)
            treeItemIndexes.emplace(treeItems[k], static_cast<int>(k));
        treeItemIndexesValid = true;
    }
    const auto found = treeItemIndexes.find(item);
    return found == treeItemIndexes.end() ? -1 : found->second;
}

void DDaxoIngestMainWindow::disposeOrphanItems() {
    // An item whose node failed is registered but was never placed; nobody else deletes it.
    for (QTreeWidgetItem* item : treeItems) {
        if (item != nullptr && item->treeWidget() == nullptr && item->parent() == nullptr)
            delete item;
    }
}

bool DDaxoIngestMainWindow::populateTree(bool restoreExpanded) {
    DLogScope log("DDaxoIngestMainWindow::populateTree");
    QTreeWidget* tree = ui.treeWidget;

    const std::vector<int> expanded = expandedIds();

    // Indexed while the old items still stand: the index's large blocks then do not wait for the
    // allocator to merge the old items' many small freed ones, which the new items reuse instead.
    const unsigned int count = fileList.size();
    const bool indexed = count == 0 || indexTreeChildren();

    disposeOrphanItems();
    treeItems.clear();
    treeItemIds.clear();
    treeItemIndexes.clear();
    treeItemIndexesValid = false;
    tree->clear();

    if (count == 0)
        return true;

    const auto failed = [&](const char* what) {
        log(LOG_ERROR) << what << std::endl;
        DMessageBox::critical(this, QMessageBox::tr("Failed to update list"),
                              QMessageBox::tr("Failed to update file list"));
        dropTreeIndex();
        return false;
    };

    if (!indexed)
        return failed("Failed to get file from list");
    treeItems.reserve(count);
    treeItemIds.reserve(count);

    const std::vector<unsigned int> topLevel = treeIndex.topLevel();
    for (unsigned int i : topLevel) {
        DIngestFile file;
        if (!fileList.getFileByIndex(file, i))
            return failed("Failed to get file from list");
        // A failing branch has shown its own box; the next top-level entry is built as usual.
        populateTreeAddNode(tree, file, nullptr);
    }

    if (restoreExpanded && !expanded.empty()) {
        const std::unordered_set<int> wanted(expanded.begin(), expanded.end());
        std::unordered_map<int, int> firstItemOfId;
        firstItemOfId.reserve(treeItemIds.size());
        for (std::size_t k = 0; k < treeItemIds.size(); ++k)
            firstItemOfId.emplace(treeItemIds[k], static_cast<int>(k));
        for (unsigned int i = 0; i < count; ++i) {
            const int id = treeEntries[i].id;
            if (wanted.count(id) == 0)
                continue;
            const auto found = firstItemOfId.find(id);
            if (found == firstItemOfId.end() || treeItems[found->second] == nullptr)
                return failed("Failed to get node from list");
            tree->expandItem(treeItems[found->second]);
        }
    }

    dropTreeIndex();
    tree->setDisabled(false);
    return true;
}

bool DDaxoIngestMainWindow::populateTreeAddNode(QTreeWidget* tree, DIngestFile file,
                                                QTreeWidgetItem* parent) {
    DLogScope log("DDaxoIngestMainWindow::populateTreeAddNode");
    const bool ownIndex = !treeIndexValid;
    if (ownIndex && !indexTreeChildren()) {
        log(LOG_ERROR) << "Failed to get file from list" << std::endl;
        DMessageBox::critical(this, QMessageBox::tr("Failed to update list"),
                              QMessageBox::tr("Failed to update file list"));
        return false;
    }

    // Registered before its text is known: an item whose node fails stays in the vectors unplaced.
    const auto newItem = [&](const TreeEntry& entry) -> QTreeWidgetItem* {
        QTreeWidgetItem* item = new QTreeWidgetItem(0);
        treeItemIndexesValid = false;
        treeItems.push_back(item);
        treeItemIds.push_back(entry.id);
        QString text;
        if (!treeItemText(entry, text))
            return nullptr;
        item->setText(0, text);
        return item;
    };
    // The branch is built before it is placed: each item added under one already in the tree costs
    // the view a row insertion of its own.
    const auto place = [&](QTreeWidgetItem* item) {
        if (parent == nullptr)
            tree->addTopLevelItem(item);
        else
            parent->addChild(item);
    };

    // The node handed in, then everything below it depth first with children in list order, each
    // under the item of its parent's node.
    const TreeEntry topEntry = treeEntryOf(file);
    QTreeWidgetItem* top = newItem(topEntry);
    bool ok = top != nullptr;
    if (!ok) {
        reportTreeItemText(topEntry, log);
    } else {
        const std::vector<DIngestFileTree::Node> below = treeIndex.walkBelow(file.getId());
        std::vector<QTreeWidgetItem*> items(below.size(), nullptr);
        for (std::size_t n = 0; n < below.size() && ok; ++n) {
            const DIngestFileTree::Node& node = below[n];
            const TreeEntry& entry = treeEntries[node.index];
            items[n] = newItem(entry);
            ok = items[n] != nullptr;
            if (ok) {
                (node.parent < 0 ? top : items[static_cast<std::size_t>(node.parent)])->addChild(items[n]);
            } else {
                // What was built before the failing entry is in the tree when its box shows.
                place(top);
                reportTreeItemText(entry, log);
            }
        }
        if (ok)
            place(top);
    }
    if (ownIndex)
        dropTreeIndex();
    return ok;
}

std::vector<int> DDaxoIngestMainWindow::expandedIds() {
    std::vector<int> ids;
    if (treeItems.size() != treeItemIds.size())
        return ids;
    // Item and model index walked side by side, row by row: an item asked for its own state first
    // searches its parent's children for itself, which over a long flat list is quadratic.
    QTreeWidget* tree = ui.treeWidget;
    const QAbstractItemModel* model = tree->model();
    std::unordered_set<const QTreeWidgetItem*> expanded;
    std::vector<std::pair<QTreeWidgetItem*, QModelIndex>> pending;
    for (int row = tree->topLevelItemCount(); row-- > 0;)
        pending.emplace_back(tree->topLevelItem(row), model->index(row, 0));
    while (!pending.empty()) {
        const std::pair<QTreeWidgetItem*, QModelIndex> node = pending.back();
        pending.pop_back();
        if (tree->isExpanded(node.second))
            expanded.insert(node.first);
        for (int row = node.first->childCount(); row-- > 0;)
            pending.emplace_back(node.first->child(row), model->index(row, 0, node.second));
    }
    if (expanded.empty())
        return ids;
    for (std::size_t k = 0; k < treeItems.size(); ++k) {
        if (expanded.count(treeItems[k]) != 0)
            ids.push_back(treeItemIds[k]);
    }
    return ids;
}

std::vector<int> DDaxoIngestMainWindow::selectedIds(bool recursive, int startId) {
    DLogScope log("DDaxoIngestMainWindow::selectedIds");
    std::vector<int> ids;
    if (startId == -1) {
        const QList<QTreeWidgetItem*> selected = ui.treeWidget->selectedItems();
        for (QTreeWidgetItem* item : selected) {
            const int k = treeItemIndex(item);
            if (k < 0)
                return std::vector<int>();
            ids.push_back(treeItemIds[k]);
        }
    } else {
        ids.push_back(startId);
    }
    if (!recursive)
        return ids;

    // Each selected id's subtree in turn, after all the selected ids.
    const std::vector<int> below = DIngestFileTree(fileList).descendantIds(ids);
    ids.insert(ids.end(), below.begin(), below.end());
    return ids;
}

bool DDaxoIngestMainWindow::hasDuplicates(const std::vector<int>& ids) {
    DLogScope log("DDaxoIngestMainWindow::hasDuplicates");
    std::vector<int> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

void DDaxoIngestMainWindow::removeDuplicates(std::vector<int>& ids) {
    if (!hasDuplicates(ids))
        return;
    // Keeps the first occurrence of each id in its place.
    std::unordered_set<int> seen;
    std::vector<int> out;
    out.reserve(ids.size());
    for (int id : ids) {
        if (seen.insert(id).second)
            out.push_back(id);
    }
    ids.swap(out);
}

void DDaxoIngestMainWindow::activatedTreeItem(QTreeWidgetItem* item, int column) {
    DLogScope log("DDaxoIngestMainWindow::activatedTreeItem");
    (void)column;
    const int k = treeItemIndex(item);
    if (k >= 0 && fileList.idExists(treeItemIds[k])) {
        ui.editMetadataButton->setDisabled(false);
        ui.deleteFilesButton->setDisabled(false);
        ui.commitButton->setDisabled(false);
        if (!updateInformationViewMetadata(treeItemIds[k]))
            log(LOG_ERROR) << "Failed to update metadata in GUI" << std::endl;
        ui.informationView->setDisabled(false);
        return;
    }
    ui.editMetadataButton->setDisabled(true);
    ui.deleteFilesButton->setDisabled(true);
    ui.commitButton->setDisabled(true);
}

void DDaxoIngestMainWindow::activatedTreeItem() {
    if (ui.treeWidget->selectedItems().isEmpty())
        activatedTreeItem(nullptr, 0);
    else
        activatedTreeItem(ui.treeWidget->currentItem(), 0);
}

void DDaxoIngestMainWindow::updateGui() {
    DLogScope log("DDaxoIngestMainWindow::updateGui");
    populateTree(true);
    ui.informationView->clear();
    ui.editMetadataButton->setDisabled(true);
    ui.deleteFilesButton->setDisabled(true);
    ui.commitButton->setDisabled(true);
}

bool DDaxoIngestMainWindow::updateInformationViewMetadata(int id) {
    DLogScope log("DDaxoIngestMainWindow::updateInformationViewMetadata");
    ui.informationView->clear();

    DIngestFile file;
    if (!fileList.getFileById(file, id)) {
        log(LOG_ERROR) << "Failed to get file from list" << std::endl;
        return false;
    }
    const auto firstUpper = [](QString text) {
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
        return text;
    };
    QString text;
    const DMetadataItemGroupList& groups = file.getMetadata();
    for (unsigned int g = 0; g < groups.size(); ++g) {
        DMetadataItemGroup group;
        if (!groups.getGroup(group, g)) {
            log(LOG_ERROR) << "Failed to get group" << std::endl;
            return false;
        }
        text += firstUpper(QStringLiteral("%1\n").arg(DQtString::fromUtf8(group.getName())));
        for (unsigned int i = 0; i < group.size(); ++i) {
            DMetadataItem item;
            if (!group.getItem(item, i)) {
                log(LOG_ERROR) << "Failed to get metadata item" << std::endl;
                return false;
            }
            text += QStringLiteral("  %1: %2\n")
                        .arg(firstUpper(DQtString::fromUtf8(item.getKey())),
                             DQtString::fromUtf8(item.getValue()));
        }
    }
    ui.informationView->setPlainText(text);
    ui.informationView->setDisabled(false);
    return true;
}

} // namespace ZRVN
