/*
 * Models a tab of the form: a name, a description and its list of form items. Read takes the name
 * and description from the attributes of a "group" element and the items from its children. Read
 * resets the group first and assigns the items only after the whole list has read, so on a failure
 * the items stay empty while the name may already be set.
 */
#include "model/DMetadataTemplateItemGroup.h"

#include "framework/DLogScope.h"
#include "model/DXmlTools.h"

#include <QDomElement>
#include <QString>

DMetadataTemplateItemGroup::DMetadataTemplateItemGroup() = default;

DMetadataTemplateItemGroup::DMetadataTemplateItemGroup(const std::string& name_,
                                                       const std::string& description_)
    : name(name_), description(description_) {}

std::string DMetadataTemplateItemGroup::getName() const {
    return name;
}

void DMetadataTemplateItemGroup::setName(const std::string& name_) {
    name = name_;
}

std::string DMetadataTemplateItemGroup::getDescription() const {
    return description;
}

void DMetadataTemplateItemGroup::setDescription(const std::string& description_) {
    description = description_;
}

void DMetadataTemplateItemGroup::setItems(const DMetadataTemplateItemList& items_) {
    items = items_;
}

unsigned int DMetadataTemplateItemGroup::size() const {
    return items.size();
}

bool DMetadataTemplateItemGroup::getItem(DMetadataTemplateItem& out, unsigned int index) const {
    DLogScope log("DMetadataTemplateItemGroup::getItem");
    if (!items.getItem(out, index)) {
        log(LOG_ERROR) << "Failed to get item from list" << std::endl;
        return false;
    }
    return true;
}

bool DMetadataTemplateItemGroup::Read(const QDomElement& element) {
    DLogScope log("DMetadataTemplateItemGroup::Read");
    *this = DMetadataTemplateItemGroup();

    // attribute gives an empty string for a missing attribute, so a missing name and an empty name
    // fail alike.
    const std::string nameText = element.attribute(QStringLiteral("name")).toStdString();
    if (nameText.empty()) {
        log(LOG_ERROR) << "Missing attribute 'name'" << std::endl;
        return false;
    }
    // The name is stored as the name of the value group.
    if (!DXmlTools::isXmlText(nameText)) {
        log(LOG_ERROR) << "Invalid attribute 'name': " << nameText << std::endl;
        return false;
    }
    name = nameText;

    const std::string descriptionText = element.attribute(QStringLiteral("description")).toStdString();
    // The description must be present and non-empty, but it is not checked as XML text.
    if (descriptionText.empty()) {
        log(LOG_ERROR) << "Missing attribute 'description'" << std::endl;
        return false;
    }
    description = descriptionText;

    DMetadataTemplateItemList list;
    // true marks the children as form items, so each name is checked as a stored key and each
    // default as XML text.
    if (!list.Read(element, true)) {
        log(LOG_ERROR) << "Failed to read metadata list" << std::endl;
        return false;
    }
    // Assigned only after the whole list has read, so a failed list leaves items empty.
    items = list;
    return true;
}
