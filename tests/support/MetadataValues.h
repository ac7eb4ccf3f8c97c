#pragma once

// Header-only (the testsupport library does not link the model).

#include "model/DMetadataItemGroupList.h"

#include <string>

// The value of one item of one group; "<none>" when there is no such item.
inline std::string valueOf(const DMetadataItemGroupList& list, unsigned groupIndex, unsigned itemIndex) {
    DMetadataItemGroup group;
    DMetadataItem item;
    if (!list.getGroup(group, groupIndex) || !group.getItem(item, itemIndex))
        return "<none>";
    return item.getValue();
}
