#pragma once

#include "model/DMetadataTemplateItem.h"

#include <vector>

class QDomElement;

// The items of a template group or of the collection section, in document order.
class DMetadataTemplateItemList {
public:
    DMetadataTemplateItemList();

    bool addItem(const DMetadataTemplateItem& item);
    void clear();
    unsigned int size() const;
    bool getItem(DMetadataTemplateItem& out, unsigned int index) const;

    // Reads every "item" element below the element.
    bool Read(const QDomElement& element);

private:
    std::vector<DMetadataTemplateItem> items;
};
