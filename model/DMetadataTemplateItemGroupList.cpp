/*
 * Holds template groups in a vector, read from every "group" element at any depth below a file
 * section. Read clears the list first and stops at the first bad group, keeping the groups before
 * it.
 */
#include "model/DMetadataTemplateItemGroupList.h"

#include "framework/DLogScope.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QString>

DMetadataTemplateItemGroupList::DMetadataTemplateItemGroupList() = default;

// Always returns true; nothing is checked.
bool DMetadataTemplateItemGroupList::addGroup(const DMetadataTemplateItemGroup& group) {
    groups.push_back(group);
    return true;
}

void DMetadataTemplateItemGroupList::clear() {
    groups.clear();
}

unsigned int DMetadataTemplateItemGroupList::size() const {
    return static_cast<unsigned int>(groups.size());
}

bool DMetadataTemplateItemGroupList::getGroup(DMetadataTemplateItemGroup& out, unsigned int index) const {
    DLogScope log("DMetadataTemplateItemGroupList::getGroup");
    if (index >= groups.size()) {
        // An out-of-range index is logged at info level only, and out is left untouched.
        log(LOG_INFO) << "Index is out of range" << std::endl;
        return false;
    }
    out = groups[index];
    return true;
}

bool DMetadataTemplateItemGroupList::Read(const QDomElement& element) {
    DLogScope log("DMetadataTemplateItemGroupList::Read");
    groups.clear();
    // elementsByTagName finds "group" elements at any depth, in document order, not only direct
    // children.
    const QDomNodeList found = element.elementsByTagName(QStringLiteral("group"));
    if (found.isEmpty()) {
        log(LOG_INFO) << "Empty metadata section" << std::endl;
        return true;
    }
    for (int i = 0; i < found.size(); ++i) {
        DMetadataTemplateItemGroup group;
        if (!group.Read(found.item(i).toElement())) {
            log(LOG_ERROR) << "Failed to read item with index: " << i << std::endl;
            return false;
        }
        groups.push_back(group);
    }
    return true;
}
