#pragma once

#include "model/DMetadataItemGroup.h"

#include <ostream>
#include <vector>

class QDomElement;

// All metadata groups of one file-list entry or of the package, in the order added or read.
class DMetadataItemGroupList {
public:
    DMetadataItemGroupList();

    void addGroup(const DMetadataItemGroup& group);
    void clear();
    unsigned int size() const;
    bool getGroup(DMetadataItemGroup& out, unsigned int index) const;
    bool isValid() const;

    bool write(std::ostream& out, bool topLevel) const;
    // The same appended to a string (or a DXmlDiscard): what write puts out, up to a failure.
    template <typename Text> bool append(Text& out, bool topLevel) const;
    bool Read(const QDomElement& element);

private:
    std::vector<DMetadataItemGroup> groups;
};
