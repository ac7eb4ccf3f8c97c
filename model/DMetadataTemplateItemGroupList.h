#pragma once

#include "model/DMetadataTemplateItemGroup.h"

#include <vector>

class QDomElement;

// The groups of a template's file section, in document order.
class DMetadataTemplateItemGroupList {
public:
    DMetadataTemplateItemGroupList();

    bool addGroup(const DMetadataTemplateItemGroup& group);
    void clear();
    unsigned int size() const;
    bool getGroup(DMetadataTemplateItemGroup& out, unsigned int index) const;

    // Reads every "group" element below the element.
    bool Read(const QDomElement& element);

private:
    std::vector<DMetadataTemplateItemGroup> groups;
};
