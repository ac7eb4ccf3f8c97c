#include "model/DMetadataItemList.h"
#include "model/DXmlTools.h"

#include "framework/DLogScope.h"

#include <QDomElement>
#include <QDomNode>

#include <unordered_set>
#include <utility>

DMetadataItemList::DMetadataItemList() = default;

void DMetadataItemList::addItem(const DMetadataItem& item) {
    items.push_back(item);
}

void DMetadataItemList::clear() {
    items.clear();
}

unsigned int DMetadataItemList::size() const {
    return static_cast<unsigned int>(items.size());
}

bool DMetadataItemList::getItem(DMetadataItem& out, unsigned int index) const {
    DLogScope log("DMetadataItemList::getItem");
    if (index >= items.size()) {
        log(LOG_ERROR) << "Index is out of range" << std::endl;
        return false;
    }
    out = items[index];
    return true;
}

bool DMetadataItemList::getItem(DMetadataItem& out, const std::string& key) const {
    DLogScope log("DMetadataItemList::getItem");
    for (const DMetadataItem& item : items) {
        if (item.getKey() == key) {
            out = item;
            return true;
        }
    }
    log(LOG_ERROR) << "No item found with key: " << key << std::endl;
    return false;
}

bool DMetadataItemList::isValid() const {
    DLogScope log("DMetadataItemList::isValid");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isValid()) {
            log(LOG_ERROR) << "Invalid item at index " << static_cast<unsigned int>(i) << std::endl;
            return false;
        }
    }
    // The first duplicate in pair order (j, then k > j) is the one reported: that is the smallest j
    // whose key occurs again later. One pass from the back finds it without comparing every pair.
    std::unordered_set<std::string> seenLater;
    std::size_t firstDuplicate = items.size();
    for (std::size_t j = items.size(); j-- > 0;) {
        const std::string key = items[j].getKey();
        if (seenLater.count(key))
            firstDuplicate = j;
        else
            seenLater.insert(key);
    }
    if (firstDuplicate < items.size()) {
        log(LOG_ERROR) << "Duplicate key: " << items[firstDuplicate].getKey() << std::endl;
        return false;
    }
    return true;
}

bool DMetadataItemList::write(std::ostream& out, bool topLevel) const {
    std::string text;
    const bool appended = append(text, topLevel);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return appended;
}

template <typename Text> bool DMetadataItemList::append(Text& out, bool topLevel) const {
    // Logs under the writer's name, as these lines always read.
    DLogScope log("DMetadataItemList::write");
    if (topLevel)
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    for (const DMetadataItem& item : items) {
        if (!item.append(out)) {
            log(LOG_ERROR) << "Failed to write item" << std::endl;
            return false;
        }
    }
    return true;
}

template bool DMetadataItemList::append(std::string&, bool) const;
template bool DMetadataItemList::append(DXmlDiscard&, bool) const;

bool DMetadataItemList::Read(const QDomNode& node) {
    DLogScope log("DMetadataItemList::Read");
    items.clear();
    // Counted first: a long list holds a great many of these, and a vector grown item by item keeps
    // room for as many again.
    std::size_t count = 0;
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        ++count;
    items.reserve(count);
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        DMetadataItem item;
        item.Read(child);
        items.push_back(std::move(item));
    }
    return true;
}
