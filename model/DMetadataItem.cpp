/*
 * Holds one key and its value, checks them, and writes them as an XML element named by the key
 * with the value in a CDATA section; Read takes one back from a DOM element. write builds the text
 * through append and puts it out only when append accepted the item. append is instantiated for a
 * std::string and for a DXmlDiscard.
 */
#include "model/DMetadataItem.h"

#include "framework/DLogScope.h"
#include "model/DXmlTools.h"

#include <QDomElement>

DMetadataItem::DMetadataItem() = default;

DMetadataItem::DMetadataItem(const std::string& key_, const std::string& value_) : key(key_), value(value_) {}

std::string DMetadataItem::getKey() const {
    return key;
}

std::string DMetadataItem::getValue() const {
    return value;
}

void DMetadataItem::setKey(const std::string& key_) {
    key = key_;
}

void DMetadataItem::setValue(const std::string& value_) {
    value = value_;
}

bool DMetadataItem::isValid() const {
    DLogScope log("DMetadataItem::isValid");
    if (key.empty()) {
        log(LOG_ERROR) << "Key is empty" << std::endl;
        return false;
    }
    return true;
}

bool DMetadataItem::isValidKey(const std::string& key) {
    return DXmlTools::isXmlName(key);
}

bool DMetadataItem::write(std::ostream& out) const {
    std::string text;
    // A key or value that would not read back puts nothing on the stream.
    if (!append(text))
        return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return !out.fail();
}

template <typename Text> bool DMetadataItem::append(Text& out) const {
    // Nothing is written that would not read back as this item.
    if (!isValidKey(key) || !DXmlTools::isXmlText(value))
        return false;
    out += '<';
    out += key;
    out += '>';
    DXmlTools::appendCData(out, value);
    out += "</";
    out += key;
    out += '>';
    return true;
}

// These two text types are the only ones instantiated, so append on any other type fails to link.
template bool DMetadataItem::append(std::string&) const;
template bool DMetadataItem::append(DXmlDiscard&) const;

bool DMetadataItem::Read(const QDomElement& element) {
    DLogScope log("DMetadataItem::Read");
    // Read accepts any tag name and text as they come and always succeeds; the checks happen when
    // the item is written.
    key = DXmlTools::toUtf8(element.tagName());
    value = DXmlTools::toUtf8(DXmlTools::text(element));
    return true;
}
