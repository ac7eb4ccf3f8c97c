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

    // Reads every "item" element below the element. Items of a group (formItems) have their values
    // stored: their names and defaults must be what the value writer accepts.
    bool Read(const QDomElement& element, bool formItems = false);

private:
    std::vector<DMetadataTemplateItem> items;
};
