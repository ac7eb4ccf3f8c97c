#pragma once

#include <ostream>
#include <string>

class QDomElement;
class QString;

// Takes what a writer appends and keeps none of it: run into it, a writer only tells whether it
// could write, with the lines it logs, at the cost of its checks alone.
struct DXmlDiscard {
    DXmlDiscard& operator+=(char) { return *this; }
    DXmlDiscard& operator+=(const char*) { return *this; }
    DXmlDiscard& operator+=(const std::string&) { return *this; }
};

// Pieces of the XML the model writes by hand.
class DXmlTools {
public:
    // Appends a CDATA section holding the text; every "]]>" in it is split across two sections, and
    // every CR stands as a character reference between two sections.
    static void appendCData(std::string& out, const std::string& text);
    // Appends the text with &, <, > and " as entity references and tab, LF and CR as character
    // references, for a double-quoted attribute value.
    static void appendAttributeValue(std::string& out, const std::string& text);
    static void appendCData(DXmlDiscard&, const std::string&) {}
    static void appendAttributeValue(DXmlDiscard&, const std::string&) {}
    // Whether the code point is a character an XML 1.0 document can carry, as it stands or as a
    // reference: no control character but tab, LF and CR, no surrogate, no U+FFFE or U+FFFF.
    static bool isXmlChar(unsigned long c);
    // Whether the text is UTF-8 made only of characters an XML 1.0 document can carry, so that it
    // reads back unchanged.
    static bool isXmlText(const std::string& text);
    // Whether the UTF-8 text is an XML 1.0 Name that Qt's DOM reads back unchanged as an element name.
    static bool isXmlName(const std::string& text);

    // QDomElement::text without the copy it makes of an element holding a single text or CDATA
    // section: a large list reads a great many values.
    static QString text(const QDomElement& element);
    // QString::toStdString in one allocation at most, where Qt's makes a QByteArray on the way.
    static std::string toUtf8(const QString& text);
};
