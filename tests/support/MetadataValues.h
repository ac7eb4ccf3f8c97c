#pragma once

// Header-only (the testsupport library does not link the model).

#include "model/DMetadataItemGroupList.h"

#include <string>
#include <utility>
#include <vector>

// A group of these key/value items, in order.
inline DMetadataItemGroup group(const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& items) {
    DMetadataItemGroup made(name);
    for (const auto& item : items)
        made.addItem(DMetadataItem(item.first, item.second));
    return made;
}

// The value of one item of one group; "<none>" when there is no such item.
inline std::string valueOf(const DMetadataItemGroupList& list, unsigned groupIndex, unsigned itemIndex) {
    DMetadataItemGroup group;
    DMetadataItem item;
    if (!list.getGroup(group, groupIndex) || !group.getItem(item, itemIndex))
        return "<none>";
    return item.getValue();
}
