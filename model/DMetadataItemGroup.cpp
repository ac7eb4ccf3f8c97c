/*
 * Holds a group name and a DMetadataItemList, writes them as a group element carrying the name in
 * its name attribute, and reads them back from a DOM element. hasName is the one rule on names
 * that both reader and writer apply. write builds the text through append and puts out whatever
 * append built before it stopped, returning false when append stopped or the stream failed. Read
 * clears the group first, then takes the name and hands the element to the item list.
 */
#include "model/DMetadataItemGroup.h"

#include "framework/DLogScope.h"
#include "model/DXmlTools.h"

#include <QDomElement>
#include <QString>

namespace {

// The reader cannot take a group without a name, and with it the whole document; the writer asks
// the same, so that no such group is ever stored.
bool hasName(DLogScope& log, const std::string& name) {
    if (!name.empty())
        return true;
    log(LOG_ERROR) << "Group name is missing" << std::endl;
    return false;
}

} // namespace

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
    DLogScope log("DMetadataItemGroup::write");
    std::string text;
    const bool appended = append(text, log);
    // The text is written even when append refused, so the stream receives whatever was built
    // before the refusal.
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return appended && !out.fail();
}

template <typename Text> bool DMetadataItemGroup::append(Text& out, DLogScope& log) const {
    // A name that would not read back unchanged makes the group unwritable, like a bad key.
    if (!hasName(log, name) || !DXmlTools::isXmlText(name))
        return false;
    // The name goes in an attribute, escaped by appendAttributeValue once isXmlText has accepted
    // it.
    out += "<group name=\"";
    DXmlTools::appendAttributeValue(out, name);
    out += "\">";
    // When the item list refuses, the opening tag and the items appended so far stay in out.
    if (!items.append(out, false))
        return false;
    out += "</group>";
    return true;
}

template bool DMetadataItemGroup::append(std::string&, DLogScope&) const;
template bool DMetadataItemGroup::append(DXmlDiscard&, DLogScope&) const;

bool DMetadataItemGroup::Read(const QDomElement& element) {
    DLogScope log("DMetadataItemGroup::Read");
    // Clearing first leaves a group that fails to read empty, with no old items mixed into it.
    clear();
    name = DXmlTools::toUtf8(element.attribute(QStringLiteral("name")));
    if (!hasName(log, name))
        return false;
    return items.Read(element);
}
