#pragma once

#include "model/DMetadataTemplateItemList.h"

#include <string>

class QDomElement;

// A tab of the metadata form; its name is the name of the value group it produces.
class DMetadataTemplateItemGroup {
public:
    DMetadataTemplateItemGroup();
    DMetadataTemplateItemGroup(const std::string& name, const std::string& description);

    std::string getName() const;
    void setName(const std::string& name);
    std::string getDescription() const;
    void setDescription(const std::string& description);
    void setItems(const DMetadataTemplateItemList& items);
    unsigned int size() const;
    bool getItem(DMetadataTemplateItem& out, unsigned int index) const;

    bool Read(const QDomElement& element);

private:
    std::string name;
    std::string description;
    DMetadataTemplateItemList items;
};
