/*
 * Keeps template items in a vector in document order: Read replaces the whole list with the "item"
 * elements found below a DOM element, and getItem copies one out by index after a range check.
 */
#include "model/DMetadataTemplateItemList.h"

#include "framework/DLogScope.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QString>

DMetadataTemplateItemList::DMetadataTemplateItemList() = default;

// Always appends and returns true; duplicate items are kept.
bool DMetadataTemplateItemList::addItem(const DMetadataTemplateItem& item) {
    items.push_back(item);
    return true;
}

void DMetadataTemplateItemList::clear() {
    items.clear();
}

unsigned int DMetadataTemplateItemList::size() const {
    return static_cast<unsigned int>(items.size());
}

bool DMetadataTemplateItemList::getItem(DMetadataTemplateItem& out, unsigned int index) const {
    DLogScope log("DMetadataTemplateItemList::getItem");
    if (index >= items.size()) {
        log(LOG_INFO) << "Index is out of range" << std::endl;
        return false;
    }
    out = items[index];
    return true;
}

bool DMetadataTemplateItemList::Read(const QDomElement& element, bool formItems) {
    DLogScope log("DMetadataTemplateItemList::Read");
    // Cleared first, so a failed Read keeps only the items read before the failing one.
    items.clear();
    // elementsByTagName matches "item" elements at any depth, not only direct children.
    const QDomNodeList found = element.elementsByTagName(QStringLiteral("item"));
    if (found.isEmpty()) {
        log(LOG_INFO) << "Empty metadata section" << std::endl;
        // An empty section is a success with an empty list.
        return true;
    }
    for (int i = 0; i < found.size(); ++i) {
        DMetadataTemplateItem item;
        if (!item.Read(found.item(i).toElement(), formItems)) {
            log(LOG_ERROR) << "Failed to read item with index: " << i << std::endl;
            return false;
        }
        items.push_back(item);
    }
    return true;
}
