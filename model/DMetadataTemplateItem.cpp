/*
 * Models one field of a metadata form and reads it from a template element. Attributes set the
 * flags and sizes, child elements set the texts and the type, and the "data" child is kept as
 * serialised XML text. getOptions, getSetting and getBoolSetting parse that text again on every
 * call and search it. Read resets the item first, so a failed read leaves the defaults plus
 * whatever was read before the failure. With formItem set, Read also requires a name usable as a
 * stored key and a default that is valid XML text.
 */
#include "model/DMetadataTemplateItem.h"

#include "framework/DLogScope.h"
#include "framework/DQtLog.h"
#include "model/DMetadataItem.h"
#include "model/DXmlGate.h"
#include "model/DXmlTools.h"

#include <QDomCDATASection>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QString>
#include <QTextStream>

#include <climits>

namespace {

// Only these three spellings count as false. Any other value, including an empty one or "False",
// makes the flag true.
bool isFalseText(const QString& text) {
    return text == QLatin1String("false") || text == QLatin1String("FALSE") || text == QLatin1String("0");
}

// Sizes are whole, non-negative numbers; anything else is refused rather than read as 0.
bool readSize(const QDomElement& element, const QString& attribute, int& size, DLogScope& log,
              const char* message, bool unsignedText) {
    // A missing attribute keeps the current value, which in Read is the default: width 200, font
    // sizes -1.
    if (!element.hasAttribute(attribute))
        return true;
    const QString text = element.attribute(attribute);
    bool ok = false;
    long long number = 0;
    // toUInt refuses "-5" outright and accepts "3000000000", which the INT_MAX check then refuses.
    // toInt accepts "-5", and the check on number < 0 refuses it. So an explicit negative size,
    // even -1, is refused; only leaving the attribute out keeps -1.
    if (unsignedText) {
        const uint value = text.toUInt(&ok, 10);
        number = value;
    } else {
        number = text.toInt(&ok, 10);
    }
    if (!ok || number < 0 || number > INT_MAX) {
        log(LOG_ERROR) << message << text << std::endl;
        return false;
    }
    size = static_cast<int>(number);
    return true;
}

// The stored "data" text as a document whose root must be "data". Text that does not parse is
// treated as no document at all, never as the part that parsed.
bool parseData(const std::string& data, QDomDocument& document, DLogScope& log) {
    // On failure the document is reset, so documentElement is null, its tag is empty and the root
    // check below refuses it.
    if (!DXmlGate::setContent(document, QString::fromUtf8(data.data(), static_cast<int>(data.size()))))
        document = QDomDocument();
    const QString tag = document.documentElement().tagName();
    if (tag != QLatin1String("data")) {
        log(LOG_ERROR) << "data is not root element but: " << tag.toStdString() << std::endl;
        return false;
    }
    return true;
}

// Qt writes a CDATA section as it stands, and a CR in one reads back as a LF; in text it writes a
// CR as a reference. So every run of CRs in a section stands as text between two sections.
void referenceCrs(const QDomNode& node) {
    // The next sibling is taken before the child is handled, because the child may be replaced and
    // removed.
    for (QDomNode child = node.firstChild(); !child.isNull();) {
        const QDomNode next = child.nextSibling();
        if (child.isElement()) {
            referenceCrs(child);
        } else if (child.isCDATASection()) {
            const QString text = child.toCDATASection().data();
            if (text.contains(QLatin1Char('\r'))) {
                QDomDocument document = child.ownerDocument();
                QDomNode parent = child.parentNode();
                // For "a\r\rb" the loop inserts CDATA "a", then a text node "\r\r", then CDATA
                // "b", and the original section is then removed. A section holding only CRs
                // becomes a single text node.
                for (int from = 0; from < text.size();) {
                    int cr = text.indexOf(QLatin1Char('\r'), from);
                    if (cr < 0)
                        cr = text.size();
                    if (cr > from)
                        parent.insertBefore(document.createCDATASection(text.mid(from, cr - from)), child);
                    from = cr;
                    while (from < text.size() && text.at(from) == QLatin1Char('\r'))
                        ++from;
                    if (from > cr)
                        parent.insertBefore(document.createTextNode(text.mid(cr, from - cr)), child);
                }
                parent.removeChild(child);
            }
        }
        child = next;
    }
}

} // namespace

// Visible, editable and 200 wide; -1 for both font sizes and an undefined type.
DMetadataTemplateItem::DMetadataTemplateItem()
    : type(ITEM_TYPE_UNDEFINED), readonly(false), visible(true), width(200), fontsize(-1), labelfontsize(-1) {
}

DMetadataTemplateItem::DMetadataTemplateItem(const std::string& name_, const std::string& description_,
                                             const std::string& defaultValue_, const std::string& data_,
                                             int type_, bool readonly_, bool visible_, int fontsize_,
                                             int labelfontsize_, int width_)
    : name(name_), description(description_), defaultValue(defaultValue_), data(data_), type(type_),
      readonly(readonly_), visible(visible_), width(width_), fontsize(fontsize_),
      labelfontsize(labelfontsize_) {}

std::string DMetadataTemplateItem::getName() const {
    return name;
}
void DMetadataTemplateItem::setName(const std::string& name_) {
    name = name_;
}
std::string DMetadataTemplateItem::getDescription() const {
    return description;
}
void DMetadataTemplateItem::setDescription(const std::string& description_) {
    description = description_;
}
std::string DMetadataTemplateItem::getDefault() const {
    return defaultValue;
}
void DMetadataTemplateItem::setDefault(const std::string& defaultValue_) {
    defaultValue = defaultValue_;
}
std::string DMetadataTemplateItem::getData() const {
    return data;
}
void DMetadataTemplateItem::setData(const std::string& data_) {
    data = data_;
}
int DMetadataTemplateItem::getType() const {
    return type;
}
void DMetadataTemplateItem::setType(int type_) {
    type = type_;
}
bool DMetadataTemplateItem::getReadonly() const {
    return readonly;
}
void DMetadataTemplateItem::setReadonly(bool readonly_) {
    readonly = readonly_;
}
bool DMetadataTemplateItem::getVisible() const {
    return visible;
}
void DMetadataTemplateItem::setVisible(bool visible_) {
    visible = visible_;
}
int DMetadataTemplateItem::getWidth() const {
    return width;
}
void DMetadataTemplateItem::setWidth(int width_) {
    width = width_;
}
int DMetadataTemplateItem::getFontsize() const {
    return fontsize;
}
void DMetadataTemplateItem::setFontsize(int fontsize_) {
    fontsize = fontsize_;
}
int DMetadataTemplateItem::getLabelFontsize() const {
    return labelfontsize;
}
void DMetadataTemplateItem::setLabelFontsize(int labelfontsize_) {
    labelfontsize = labelfontsize_;
}

int DMetadataTemplateItem::typeFromString(const std::string& text) {
    if (text == "STRING")
        return ITEM_TYPE_STRING;
    if (text == "DROPDOWN")
        return ITEM_TYPE_DROPDOWN;
    if (text == "DATETIME")
        return ITEM_TYPE_DATETIME;
    return ITEM_TYPE_UNDEFINED;
}

// Every value is accepted.
bool DMetadataTemplateItem::validateValue(const std::string& /*value*/) const {
    return true;
}

bool DMetadataTemplateItem::Read(const QDomElement& element, bool formItem) {
    DLogScope log("DMetadataTemplateItem::Read");
    *this = DMetadataTemplateItem();

    // Each flag keeps its default when its attribute is absent.
    if (element.hasAttribute(QStringLiteral("readonly")))
        readonly = !isFalseText(element.attribute(QStringLiteral("readonly")));
    if (element.hasAttribute(QStringLiteral("visible")))
        visible = !isFalseText(element.attribute(QStringLiteral("visible")));
    if (!readSize(element, QStringLiteral("width"), width, log, "Invalid width: ", true))
        return false;
    if (!readSize(element, QStringLiteral("fontsize"), fontsize, log, "Invalid fontsize: ", false))
        return false;
    if (!readSize(element, QStringLiteral("labelfontsize"), labelfontsize, log,
                  "Invalid labelfontsize: ", false))
        return false;

    // Only direct child elements are read; text and comment nodes are skipped. A repeated tag
    // overwrites the earlier one, and any unknown tag fails the whole read.
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement child = node.toElement();
        const QString tag = child.tagName();
        if (tag == QLatin1String("name")) {
            name = child.text().toStdString();
        } else if (tag == QLatin1String("description")) {
            description = child.text().toStdString();
        } else if (tag == QLatin1String("default")) {
            defaultValue = child.text().toStdString();
        } else if (tag == QLatin1String("type")) {
            // The match is exact and case-sensitive, so "string" is refused as an invalid type.
            const std::string text = child.text().toStdString();
            type = typeFromString(text);
            if (type == ITEM_TYPE_UNDEFINED) {
                log(LOG_ERROR) << "Invalid item type: " << text << std::endl;
                return false;
            }
        } else if (tag == QLatin1String("data")) {
            QString serialised;
            QTextStream stream(&serialised);
            // A deep copy is changed, so the template document itself is left as it is. save
            // writes the "data" element itself along with its contents, which is the root that
            // parseData later requires.
            const QDomNode copy = child.cloneNode(true);
            referenceCrs(copy);
            copy.save(stream, 0);
            stream.flush();
            data = serialised.toStdString();
        } else {
            log(LOG_ERROR) << "Unknown tag: " << tag.toStdString() << std::endl;
            return false;
        }
    }

    // Items outside a form skip the key and value checks.
    if (!formItem)
        return true;
    // Name and default become a stored key and value: the list could not be saved with them.
    if (!DMetadataItem::isValidKey(name)) {
        log(LOG_ERROR) << "Invalid item name: " << name << std::endl;
        return false;
    }
    if (!DXmlTools::isXmlText(defaultValue)) {
        log(LOG_ERROR) << "Invalid default: " << defaultValue << std::endl;
        return false;
    }
    return true;
}

bool DMetadataTemplateItem::getOptions(std::vector<std::string>& names,
                                       std::vector<std::string>& values) const {
    DLogScope log("DMetadataTemplateItem::getOptions");
    // Both outputs are cleared first; a failure part way through leaves the options that were
    // pushed before it.
    names.clear();
    values.clear();
    QDomDocument document;
    if (!parseData(data, document, log))
        return false;

    // The search covers all descendants of the "data" root, so a single "options" element is
    // allowed at any depth.
    const QDomNodeList optionsList = document.documentElement().elementsByTagName(QStringLiteral("options"));
    if (optionsList.isEmpty()) {
        log(LOG_INFO) << "No options were found" << std::endl;
        return true;
    }
    if (optionsList.size() > 1) {
        log(LOG_ERROR) << "more than one options tag found" << std::endl;
        return false;
    }

    // Every "option" at any depth below the options element is read, in document order.
    const QDomNodeList options = optionsList.item(0).toElement().elementsByTagName(QStringLiteral("option"));
    for (int i = 0; i < options.size(); ++i) {
        std::string optionName;
        std::string optionValue;
        bool hasName = false;
        bool hasValue = false;
        for (QDomNode node = options.item(i).firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (!node.isElement())
                continue;
            const QDomElement child = node.toElement();
            const QString tag = child.tagName();
            if (tag == QLatin1String("name")) {
                optionName = child.text().toStdString();
                hasName = true;
            } else if (tag == QLatin1String("value")) {
                optionValue = child.text().toStdString();
                hasValue = true;
            } else {
                log(LOG_ERROR) << "Unknown tag: " << tag.toStdString() << std::endl;
                return false;
            }
        }
        // Both a name and a value are required, though either may have empty text. A repeated name
        // or value keeps the last one.
        if (!hasName || !hasValue) {
            log(LOG_ERROR) << "Failed to find name and value for option" << std::endl;
            return false;
        }
        names.push_back(optionName);
        values.push_back(optionValue);
    }
    return true;
}

bool DMetadataTemplateItem::getSetting(std::string& value, const std::string& settingName) const {
    DLogScope log("DMetadataTemplateItem::getSetting");
    QDomDocument document;
    if (!parseData(data, document, log))
        return false;

    // The setting name is used as a tag name and searched at any depth below the root; the first
    // match in document order gives the value.
    const QDomNodeList found =
        document.documentElement().elementsByTagName(QString::fromStdString(settingName));
    if (found.isEmpty()) {
        log(LOG_DEBUG) << "Setting was not found:" << settingName << std::endl;
        return false;
    }
    log(LOG_DEBUG) << "Setting was found: " << settingName << std::endl;
    value = found.item(0).toElement().text().toStdString();
    return true;
}

bool DMetadataTemplateItem::getBoolSetting(bool& value, const std::string& settingName) const {
    // The value stays false when the setting is missing or the data does not parse. Any found text
    // other than "true", "TRUE" or "1" sets false and still returns true.
    value = false;
    std::string text;
    if (!getSetting(text, settingName))
        return false;
    value = text == "true" || text == "TRUE" || text == "1";
    return true;
}
