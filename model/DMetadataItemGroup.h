#pragma once

#include "model/DMetadataItemList.h"

#include <ostream>
#include <string>

class DLogScope;
class QDomElement;

// A named group of metadata items; the name is that of a template group.
class DMetadataItemGroup {
public:
    DMetadataItemGroup();
    explicit DMetadataItemGroup(const std::string& name);

    std::string getName() const;
    void setName(const std::string& name);
    void addItem(const DMetadataItem& item);
    unsigned int size() const;
    void clear();
    bool getItem(DMetadataItem& out, unsigned int index) const;
    bool getItem(DMetadataItem& out, const std::string& key) const;
    bool isValid() const;

    bool write(std::ostream& out) const;
    // The same appended to a string (or a DXmlDiscard): what write puts out, up to a failure. Why it
    // refuses goes to log, the writer's scope.
    template <typename Text> bool append(Text& out, DLogScope& log) const;
    bool Read(const QDomElement& element);

private:
    std::string name;
    DMetadataItemList items;
};
