#pragma once

#include "model/DMetadataItem.h"

#include <ostream>
#include <string>
#include <vector>

class QDomNode;

// The items of one metadata group, in the order they were added or read.
class DMetadataItemList {
public:
    DMetadataItemList();

    void addItem(const DMetadataItem& item);
    void clear();
    unsigned int size() const;
    bool getItem(DMetadataItem& out, unsigned int index) const;
    bool getItem(DMetadataItem& out, const std::string& key) const;
    bool isValid() const;

    bool write(std::ostream& out, bool topLevel) const;
    // The same appended to a string (or a DXmlDiscard): what write puts out, up to a failure.
    template <typename Text> bool append(Text& out, bool topLevel) const;
    bool Read(const QDomNode& node);

private:
    std::vector<DMetadataItem> items;
};
