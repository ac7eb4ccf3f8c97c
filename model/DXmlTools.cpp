#include "model/DXmlTools.h"

namespace {

bool isXmlChar(unsigned long c) {
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c < 0xD800)
        return true;
    if (c < 0xE000)
        return false;
    if (c < 0x10000)
        return c != 0xFFFE && c != 0xFFFF;
    return c <= 0x10FFFF;
}

} // namespace

void DXmlTools::writeCData(std::ostream& out, const std::string& text) {
    out << "<![CDATA[";
    std::string::size_type start = 0;
    std::string::size_type end = text.find("]]>");
    while (end != std::string::npos) {
        // Close the section between "]]" and ">" and open the next one at once.
        out.write(text.data() + start, static_cast<std::streamsize>(end + 2 - start));
        out << "]]><![CDATA[";
        start = end + 2;
        end = text.find("]]>", start);
    }
    out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
    out << "]]>";
}

void DXmlTools::writeAttributeValue(std::ostream& out, const std::string& text) {
    std::string::size_type start = 0;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const char* reference = nullptr;
        switch (text[i]) {
        case '&':
            reference = "&amp;";
            break;
        case '<':
            reference = "&lt;";
            break;
        case '>':
            reference = "&gt;";
            break;
        case '"':
            reference = "&quot;";
            break;
        default:
            continue;
        }
        out.write(text.data() + start, static_cast<std::streamsize>(i - start));
        out << reference;
        start = i + 1;
    }
    out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
}

bool DXmlTools::isXmlText(const std::string& text) {
    const std::string::size_type size = text.size();
    std::string::size_type i = 0;
    while (i < size) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (!isXmlChar(lead))
                return false;
            ++i;
            continue;
        }
        std::string::size_type length = 0;
        unsigned long c = 0;
        unsigned long minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (size - i < length)
            return false;
        for (std::string::size_type k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms and surrogates are not UTF-8.
        if (c < minimum || !isXmlChar(c))
            return false;
        i += length;
    }
    return true;
}
