#include "model/DMetadataItemGroup.h"

#include "framework/DLogScope.h"
#include "model/DXmlTools.h"

#include <QDomElement>
#include <QString>

DMetadataItemGroup::DMetadataItemGroup() = default;

DMetadataItemGroup::DMetadataItemGroup(const std::string& name_) : name(name_) {}

std::string DMetadataItemGroup::getName() const {
    return name;
}

void DMetadataItemGroup::setName(const std::string& name_) {
    name = name_;
}

void DMetadataItemGroup::addItem(const DMetadataItem& item) {
    items.addItem(item);
}

unsigned int DMetadataItemGroup::size() const {
    return items.size();
}

void DMetadataItemGroup::clear() {
    DLogScope log("DMetadataItemGroup::clear");
    name.clear();
    items.clear();
}

bool DMetadataItemGroup::getItem(DMetadataItem& out, unsigned int index) const {
    DLogScope log("DMetadataItemGroup::getItem");
    return items.getItem(out, index);
}

bool DMetadataItemGroup::getItem(DMetadataItem& out, const std::string& key) const {
    DLogScope log("DMetadataItemGroup::getItem");
    return items.getItem(out, key);
}

bool DMetadataItemGroup::isValid() const {
    DLogScope log("DMetadataItemGroup::isValid");
    if (name.empty()) {
        log(LOG_ERROR) << "Name is empty" << std::endl;
        return false;
    }
    return true;
}

bool DMetadataItemGroup::write(std::ostream& out) const {
    std::string text;
    const bool appended = append(text);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return appended && !out.fail();
}

bool DMetadataItemGroup::append(std::string& out) const {
    // A name that would not read back unchanged makes the group unwritable, like a bad key.
    if (!DXmlTools::isXmlText(name))
        return false;
    out += "<group name=\"";
    DXmlTools::appendAttributeValue(out, name);
    out += "\">";
    if (!items.append(out, false))
        return false;
    out += "</group>";
    return true;
}

bool DMetadataItemGroup::Read(const QDomElement& element) {
    DLogScope log("DMetadataItemGroup::Read");
    clear();
    name = DXmlTools::toUtf8(element.attribute(QStringLiteral("name")));
    if (name.empty()) {
        log(LOG_ERROR) << "Group name is missing" << std::endl;
        return false;
    }
    return items.Read(element);
}
