#pragma once

#include <ostream>
#include <string>

class QDomElement;

// One key and its value. The key becomes an XML element name when written.
class DMetadataItem {
public:
    DMetadataItem();
    DMetadataItem(const std::string& key, const std::string& value);

    std::string getKey() const;
    std::string getValue() const;
    void setKey(const std::string& key);
    void setValue(const std::string& value);

    bool isValid() const;

    // The one rule for keys that can be stored: an XML name that reads back unchanged. Template item
    // names use it too.
    static bool isValidKey(const std::string& key);

    bool write(std::ostream& out) const;
    // The same appended to a string (or a DXmlDiscard); false (with nothing appended) when it would
    // not read back.
    template <typename Text> bool append(Text& out) const;
    bool Read(const QDomElement& element);

private:
    std::string key;
    std::string value;
};
