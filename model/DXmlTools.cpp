#include "model/DXmlTools.h"

#include "model/DXmlGate.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include <mutex>
#include <unordered_map>

namespace {

// The next character of UTF-8 text at i; false for bytes that are no UTF-8 (overlong forms and
// surrogates included).
bool nextUtf8(const std::string& text, std::string::size_type& i, unsigned long& c) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        c = lead;
        ++i;
        return true;
    }
    std::string::size_type length = 0;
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
    if (text.size() - i < length)
        return false;
    for (std::string::size_type k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
        return false;
    i += length;
    return true;
}

bool isNameStartChar(unsigned long c) {
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(unsigned long c) {
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Qt's reader takes fewer characters into names than XML allows; a name it would not give back
// must not be written. The name's own bytes go the way a stored file's do, so that the answer is
// the reader's: a Qt string made of them on the way would have lost a leading U+FEFF. Answers are
// kept: the same few keys are written for every file.
bool readsBackAsName(const std::string& name) {
    static std::mutex mutex;
    static std::unordered_map<std::string, bool> known;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = known.find(name);
    if (found != known.end())
        return found->second;
    QDomDocument document;
    const bool back = DXmlGate::setContent(document, QByteArray::fromStdString('<' + name + "/>")) &&
                      DXmlTools::toUtf8(document.documentElement().tagName()) == name;
    known.emplace(name, back);
    return back;
}

} // namespace

void DXmlTools::appendCData(std::string& out, const std::string& text) {
    out += "<![CDATA[";
    std::string::size_type start = 0;
    std::string::size_type i = text.find_first_of("]\r");
    while (i != std::string::npos) {
        if (text[i] == '\r') {
            // Every reader but Qt's makes a line feed of a CR in a section; a reference it keeps.
            out.append(text, start, i - start);
            out += "]]>";
            for (; i < text.size() && text[i] == '\r'; ++i)
                out += "&#13;";
            out += "<![CDATA[";
            start = i;
        } else if (text.compare(i, 3, "]]>") == 0) {
            // Close the section between "]]" and ">" and open the next one at once.
            out.append(text, start, i + 2 - start);
            out += "]]><![CDATA[";
            start = i + 2;
            i = start;
        } else {
            ++i;
        }
        i = text.find_first_of("]\r", i);
    }
    out.append(text, start, std::string::npos);
    out += "]]>";
}

void DXmlTools::appendAttributeValue(std::string& out, const std::string& text) {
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
        // A conforming reader makes a blank of these when they stand as they are.
        case '\t':
            reference = "&#9;";
            break;
        case '\n':
            reference = "&#10;";
            break;
        case '\r':
            reference = "&#13;";
            break;
        default:
            continue;
        }
        out.append(text, start, i - start);
        out += reference;
        start = i + 1;
    }
    out.append(text, start, std::string::npos);
}

bool DXmlTools::isXmlChar(unsigned long c) {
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

bool DXmlTools::isXmlText(const std::string& text) {
    std::string::size_type i = 0;
    unsigned long c = 0;
    while (i < text.size()) {
        // Most text is printable ASCII, which needs no decoding.
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x80) {
            ++i;
            continue;
        }
        if (!nextUtf8(text, i, c) || !DXmlTools::isXmlChar(c))
            return false;
    }
    return true;
}

bool DXmlTools::isXmlName(const std::string& text) {
    if (text.empty())
        return false;
    std::string::size_type i = 0;
    unsigned long c = 0;
    bool ascii = true;
    while (i < text.size()) {
        const bool first = i == 0;
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            c = byte;
            ++i;
        } else if (!nextUtf8(text, i, c)) {
            return false;
        }
        if (!(first ? isNameStartChar(c) : isNameChar(c)))
            return false;
        ascii = ascii && c < 0x80;
    }
    return ascii || readsBackAsName(text);
}

QString DXmlTools::text(const QDomElement& element) {
    const QDomNode child = element.firstChild();
    if (!child.isNull() && child.nextSibling().isNull() && (child.isText() || child.isCDATASection()))
        return child.nodeValue();
    return element.text();
}

std::string DXmlTools::toUtf8(const QString& text) {
    // Units as plain numbers and the bytes through a pointer: a large list converts a great many.
    const ushort* const data = text.utf16();
    const int size = text.size();
    // Most names and values are ASCII: one pass, one unit a byte.
    std::string ascii(static_cast<std::size_t>(size), '\0');
    char* const bytes = size > 0 ? &ascii[0] : nullptr;
    int plain = 0;
    for (; plain < size && data[plain] < 0x80; ++plain)
        bytes[plain] = static_cast<char>(data[plain]);
    if (plain == size)
        return ascii;
    std::size_t length = static_cast<std::size_t>(plain);
    for (int i = plain; i < size; ++i) {
        const ushort u = data[i];
        if (u < 0x80) {
            length += 1;
        } else if (u < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
            length += 4;
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // Half a pair: as Qt writes it.
            return text.toStdString();
        } else {
            length += 3;
        }
    }
    std::string out(length, '\0');
    char* const to = &out[0];
    std::size_t k = 0;
    for (int i = 0; i < size; ++i) {
        uint c = data[i];
        if (QChar::isHighSurrogate(c)) {
            c = QChar::surrogateToUcs4(data[i], data[i + 1]);
            ++i;
        }
        if (c < 0x80) {
            to[k++] = static_cast<char>(c);
        } else if (c < 0x800) {
            to[k++] = static_cast<char>(0xC0 | (c >> 6));
            to[k++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            to[k++] = static_cast<char>(0xE0 | (c >> 12));
            to[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            to[k++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            to[k++] = static_cast<char>(0xF0 | (c >> 18));
            to[k++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            to[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            to[k++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
