// The file tree and the information view. The tree is a view of the list, rebuilt from scratch after
// every change; items are tied to entries only through treeItems and treeItemIds.
#include "app/gui/DDaxoIngestMainWindow.h"

#include "app/gui/DMessageBox.h"
#include "framework/DLogScope.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <unordered_set>

namespace ZRVN {

bool DDaxoIngestMainWindow::indexTreeChildren() {
    // One pass over the list: what every node needs, and the children of every folder in list order,
    // instead of a scan of the whole list per node.
    treeChildren.clear();
    treeTopLevel.clear();
    treeEntries.clear();
    treeChildrenValid = false;
    const unsigned int count = fileList.size();
    treeEntries.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        DIngestFile file;
        if (!fileList.getFileByIndex(file, i))
            return false;
        TreeEntry entry{file.getId(), file.getType(), std::string(), QString()};
        if (entry.type == FILE_TYPE_DIRECTORY)
            entry.path = file.getFileName(true);
        else if (entry.type == FILE_TYPE_FILE)
            entry.text = QString::fromStdString(file.getFileName(false));
        treeEntries.push_back(std::move(entry));
        if (file.hasParent())
            treeChildren[file.getParentId()].push_back(i);
        else
            treeTopLevel.push_back(i);
    }
    treeChildrenValid = true;
    return true;
}

// Its lines are those of populateTreeAddNode.
bool DDaxoIngestMainWindow::treeItemText(const TreeEntry& entry, QString& text, DLogScope& log) {
    if (entry.type == FILE_TYPE_DIRECTORY) {
        // The folder's own name: the second-to-last of its path's components.
        const std::vector<std::string> components = DPath(entry.path).getComponents();
        if (components.size() < 2) {
            log(LOG_ERROR) << "Directory name is blank" << std::endl;
            DMessageBox::critical(this, QMessageBox::tr("File path error"),
                                  QMessageBox::tr("Directory name is blank"));
            return false;
        }
        text = QString::fromStdString(components[components.size() - 2]);
        return true;
    }
    if (entry.type == FILE_TYPE_FILE) {
        text = entry.text;
        return true;
    }
    log(LOG_ERROR) << "File has unknown type: " << entry.type << std::endl;
    DMessageBox::critical(this, QMessageBox::tr("Unknown type"), QMessageBox::tr("File has unknown type"));
    return false;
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

    disposeOrphanItems();
    treeItems.clear();
    treeItemIds.clear();
    treeItemIndexes.clear();
    treeItemIndexesValid = false;
    tree->clear();

    const unsigned int count = fileList.size();
    if (count == 0)
        return true;

    const auto failed = [&](const char* what) {
        log(LOG_ERROR) << what << std::endl;
        DMessageBox::critical(this, QMessageBox::tr("Failed to update list"),
                              QMessageBox::tr("Failed to update file list"));
        treeChildrenValid = false;
        treeEntries.clear();
        return false;
    };

    if (!indexTreeChildren())
        return failed("Failed to get file from list");
    treeItems.reserve(count);
    treeItemIds.reserve(count);

    const std::vector<unsigned int> topLevel = treeTopLevel;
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

    treeChildrenValid = false;
    treeEntries.clear();
    treeChildren.clear();
    tree->setDisabled(false);
    return true;
}

bool DDaxoIngestMainWindow::populateTreeAddNode(QTreeWidget* tree, DIngestFile file,
                                                QTreeWidgetItem* parent) {
    DLogScope log("DDaxoIngestMainWindow::populateTreeAddNode");
    const bool ownIndex = !treeChildrenValid;
    if (ownIndex && !indexTreeChildren()) {
        log(LOG_ERROR) << "Failed to get file from list" << std::endl;
        DMessageBox::critical(this, QMessageBox::tr("Failed to update list"),
                              QMessageBox::tr("Failed to update file list"));
        return false;
    }

    // Depth first with an explicit stack: the depth of a folder tree must not decide whether we crash.
    const unsigned int noIndex = static_cast<unsigned int>(-1);
    struct Pending {
        unsigned int index; // into treeEntries; noIndex for the node handed in
        QTreeWidgetItem* parent;
    };
    TreeEntry first{file.getId(), file.getType(), std::string(), QString()};
    if (first.type == FILE_TYPE_DIRECTORY)
        first.path = file.getFileName(true);
    else if (first.type == FILE_TYPE_FILE)
        first.text = QString::fromStdString(file.getFileName(false));

    std::vector<Pending> stack;
    stack.push_back(Pending{noIndex, parent});
    bool ok = true;
    while (!stack.empty()) {
        const Pending node = stack.back();
        stack.pop_back();
        const TreeEntry& entry = node.index == noIndex ? first : treeEntries[node.index];

        QTreeWidgetItem* item = new QTreeWidgetItem(0);
        treeItemIndexesValid = false;
        treeItems.push_back(item);
        treeItemIds.push_back(entry.id);

        QString text;
        if (!treeItemText(entry, text, log)) {
            ok = false;
            break;
        }
        item->setText(0, text);
        if (node.parent == nullptr)
            tree->addTopLevelItem(item);
        else
            node.parent->addChild(item);

        const auto children = treeChildren.find(entry.id);
        if (children == treeChildren.end())
            continue;
        // Reverse onto the stack so that children come off it in list order.
        for (auto it = children->second.rbegin(); it != children->second.rend(); ++it)
            stack.push_back(Pending{*it, item});
    }
    if (ownIndex) {
        treeChildrenValid = false;
        treeEntries.clear();
        treeChildren.clear();
    }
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

    // Children of every entry in list order, as one flat array (offsets per list index).
    const unsigned int count = fileList.size();
    std::vector<int> listIds(count);
    std::vector<int> listParents(count);
    int maxId = -1;
    for (unsigned int i = 0; i < count; ++i) {
        DIngestFile file;
        if (!fileList.getFileByIndex(file, i)) {
            listIds[i] = -1;
            listParents[i] = -1;
            continue;
        }
        listIds[i] = file.getId();
        listParents[i] = file.hasParent() ? file.getParentId() : -1;
        maxId = std::max(maxId, listIds[i]);
    }
    // Ids are small numbers handed out from 0, so a plain table usually maps them; a hash otherwise.
    const bool denseIds = maxId < static_cast<int>(4 * count + 16);
    std::vector<int> denseIndex(denseIds ? static_cast<std::size_t>(maxId + 1) : 0, -1);
    std::unordered_map<int, int> sparseIndex;
    for (unsigned int i = count; i-- > 0;) { // backwards, so the first entry of an id wins
        if (listIds[i] < 0)
            continue;
        if (denseIds)
            denseIndex[listIds[i]] = static_cast<int>(i);
        else
            sparseIndex[listIds[i]] = static_cast<int>(i);
    }
    const auto indexOf = [&](int id) {
        if (id < 0)
            return -1;
        if (denseIds)
            return id <= maxId ? denseIndex[id] : -1;
        const auto found = sparseIndex.find(id);
        return found == sparseIndex.end() ? -1 : found->second;
    };
    std::vector<unsigned int> offsets(count + 1, 0);
    std::vector<int> parentIndex(count, -1);
    for (unsigned int i = 0; i < count; ++i) {
        parentIndex[i] = listParents[i] < 0 ? -1 : indexOf(listParents[i]);
        if (parentIndex[i] >= 0)
            ++offsets[parentIndex[i] + 1];
    }
    for (unsigned int i = 0; i < count; ++i)
        offsets[i + 1] += offsets[i];
    std::vector<int> children(offsets[count]);
    std::vector<unsigned int> fill(offsets.begin(), offsets.end() - 1);
    for (unsigned int i = 0; i < count; ++i) {
        if (parentIndex[i] >= 0)
            children[fill[parentIndex[i]]++] = static_cast<int>(i);
    }

    const std::size_t selectedCount = ids.size();
    std::vector<int> stack;
    for (std::size_t n = 0; n < selectedCount; ++n) {
        const int root = indexOf(ids[n]);
        if (root < 0)
            continue;
        stack.clear();
        const auto pushChildren = [&](int index) {
            for (unsigned int k = offsets[index + 1]; k-- > offsets[index];)
                stack.push_back(children[k]);
        };
        pushChildren(root);
        // A well-formed list has fewer than count descendants below any entry; more means a loop.
        std::size_t added = 0;
        while (!stack.empty() && added <= count) {
            const int index = stack.back();
            stack.pop_back();
            ids.push_back(listIds[index]);
            ++added;
            pushChildren(index);
        }
    }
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
        text += firstUpper(QStringLiteral("%1\n").arg(QString::fromStdString(group.getName())));
        for (unsigned int i = 0; i < group.size(); ++i) {
            DMetadataItem item;
            if (!group.getItem(item, i)) {
                log(LOG_ERROR) << "Failed to get metadata item" << std::endl;
                return false;
            }
            text += QStringLiteral("  %1: %2\n")
                        .arg(firstUpper(QString::fromStdString(item.getKey())),
                             QString::fromStdString(item.getValue()));
        }
    }
    ui.informationView->setPlainText(text);
    ui.informationView->setDisabled(false);
    return true;
}

} // namespace ZRVN
