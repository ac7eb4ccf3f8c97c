/*
 * Holds one ingest-list entry and converts it to and from XML. Read resets the entry and fills it
 * from a DOM element, and append builds the same element as text, which write sends to a stream in
 * one piece. isStorableName is checked before anything is appended, so every name written is one
 * XML can carry. getFileName and getTypeString derive display text from the stored path and type.
 */
#include "model/DIngestFile.h"

#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "model/DXmlTools.h"

#include <QDomElement>
#include <QDomNode>
#include <QString>

#include <charconv>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// Independent of any locale imbued in the stream: no grouping, ASCII digits.
void appendInt(std::string& out, int value) {
    // The longest 32-bit int, -2147483648, needs 11 characters, so 16 bytes is enough for
    // to_chars.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}
// Appends nothing, so a dry run of append through DXmlDiscard checks only whether the entry can be
// written.
void appendInt(DXmlDiscard&, int) {}

} // namespace

DIngestFile::DIngestFile() : type(FILE_TYPE_UNKNOWN), id(NO_ID), parentId(NO_PARENT), delivered(false) {}

DIngestFile::DIngestFile(const std::string& filename_)
    : filename(filename_), type(FILE_TYPE_UNKNOWN), id(NO_ID), parentId(NO_PARENT), delivered(false) {}

DIngestFile::DIngestFile(const std::string& filename_, int type_, int id_, int parentId_)
    : filename(filename_), type(type_), id(id_), parentId(parentId_), delivered(false) {}

std::string DIngestFile::getFileName(bool fullPath) const {
    const DPath path(filename);
    if (fullPath) {
        return path.toString();
    }
    // A folder returns its second-last path component rather than the last one; with fewer than
    // two components it falls back to the directory part.
    if (type == FILE_TYPE_DIRECTORY) {
        const std::vector<std::string> components = path.getComponents();
        if (components.size() >= 2) {
            return components[components.size() - 2];
        }
        return path.dir;
    }
    return path.getFileName();
}

bool DIngestFile::hasParent() const {
    return namesParent(parentId);
}

bool DIngestFile::namesParent(int value) {
    // Both sentinels, -1 and -2, name no folder; any other value, including 0, counts as a parent
    // id.
    return value != NO_PARENT && value != TOP_LEVEL;
}

void DIngestFile::setMetadata(const DMetadataItemGroupList& newMetadata) {
    metadata = newMetadata;
}

void DIngestFile::setFilename(const std::string& newFilename) {
    filename = newFilename;
}

void DIngestFile::setId(int newId) {
    id = newId;
}

void DIngestFile::setParentId(int newParentId) {
    parentId = newParentId;
}

void DIngestFile::setType(int newType) {
    type = newType;
}

void DIngestFile::setDelivered(bool newDelivered) {
    delivered = newDelivered;
}

std::string DIngestFile::getTypeString() const {
    switch (type) {
    case FILE_TYPE_FILE:
        return "file";
    case FILE_TYPE_DIRECTORY:
        return "directory";
    default:
        return "unknown";
    }
}

bool DIngestFile::isValid() const {
    DLogScope log("DIngestFile::isValid");
    if (!DPath(filename).exists()) {
        log(LOG_ERROR) << "File does not exist on disk: " << filename << std::endl;
        return false;
    }
    if (!metadata.isValid()) {
        log(LOG_ERROR) << "Metadata is invalid" << std::endl;
        return false;
    }
    return true;
}

bool DIngestFile::isStorableName(const std::string& text) {
    // Read as unsigned bytes, so lead bytes of 0x80 and above compare as intended.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            // XML 1.0 allows no control characters below 0x20 except tab, line feed and carriage
            // return.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                return false;
            }
            ++p;
            continue;
        }
        int length;
        char32_t code;
        // 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 would
        // exceed U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // Rejects a sequence that is cut short at the end of the text.
        if (end - p < length) {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            // For E2 82 AC: the lead gives 0x2, then (0x2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C =
            // 0x20AC.
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates, beyond Unicode, and the two non-characters XML excludes.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) {
            return false;
        }
        p += length;
    }
    return true;
}

bool DIngestFile::Read(const QDomNode& node) {
    DLogScope log("DIngestFile::Read");
    *this = DIngestFile();
    // An attribute, which readers without the mark ignore; its absence means not delivered.
    delivered = node.toElement().attribute(QStringLiteral("delivered")) == QLatin1String("yes");
    // Any field whose element is missing keeps the reset defaults: id -1, parentId -1, type
    // unknown.
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement()) {
            continue;
        }
        const QDomElement element = child.toElement();
        const QString tag = element.tagName();
        if (tag == QLatin1String("filename")) {
            filename = DXmlTools::toUtf8(DXmlTools::text(element));
        } else if (tag == QLatin1String("id")) {
            // Text that is not a decimal number yields 0, with no error reported.
            id = DXmlTools::text(element).toInt(nullptr, 10);
        } else if (tag == QLatin1String("parentId")) {
            parentId = DXmlTools::text(element).toInt(nullptr, 10);
        } else if (tag == QLatin1String("type")) {
            type = DXmlTools::text(element).toInt(nullptr, 10);
        } else if (tag == QLatin1String("metadata")) {
            DMetadataItemGroupList groups;
            // The metadata is parsed into a local and replaces the entry's own only when parsing
            // succeeds.
            if (!groups.Read(element)) {
                log(LOG_ERROR) << "Failed to read item groups" << std::endl;
                return false;
            }
            metadata = std::move(groups);
        } else {
            // Comments and text nodes are skipped above, but any unknown element fails the whole
            // read.
            log(LOG_ERROR) << "Unknown tag: " << tag.toStdString() << std::endl;
            return false;
        }
    }
    // Only a folder stays listed once delivered; on anything else the mark would hide the entry for
    // good, and it was never written there, so nothing of it was delivered on its account.
    if (delivered && type != FILE_TYPE_DIRECTORY) {
        log(LOG_WARNING) << "Delivered mark dropped from an entry that is no folder: " << filename
                         << std::endl;
        delivered = false;
    }
    return true;
}

template <typename Text> bool DIngestFile::append(Text& text, bool topLevel) const {
    DLogScope log("DIngestFile::write");
    // Checked before anything is appended, so a rejected name leaves the text untouched.
    if (!isStorableName(filename)) {
        log(LOG_ERROR) << "File name cannot be stored as XML: " << filename << std::endl;
        return false;
    }
    // Nested entries are indented three spaces; only a top-level entry gets the XML declaration.
    const char* const indent = topLevel ? "" : "   ";
    if (topLevel) {
        text += xmlDeclaration;
        text += '\n';
    }
    text += indent;
    text += delivered ? "<file delivered=\"yes\">\n" : "<file>\n";
    text += indent;
    text += " <filename>";
    // The name goes into CDATA byte for byte.
    DXmlTools::appendCData(text, filename);
    text += "</filename>\n";
    text += indent;
    text += " <id>";
    appendInt(text, id);
    text += "</id>\n";
    text += indent;
    text += " <parentId>";
    appendInt(text, parentId);
    text += "</parentId>\n";
    text += indent;
    text += " <type>";
    appendInt(text, type);
    text += "</type>\n";
    // On failure, the lines appended so far stay in the text without a closing tag.
    if (!metadata.append(text, false)) {
        log(LOG_ERROR) << "Failed to write metadata group list" << std::endl;
        return false;
    }
    text += indent;
    text += "</file>\n";
    return true;
}

// Explicit instantiation for the dry run; the std::string version is instantiated by write below.
template bool DIngestFile::append(DXmlDiscard&, bool) const;

bool DIngestFile::write(std::ostream& out, bool topLevel) const {
    // The entry's own lines are put together first and written at once: a stream costs more per piece
    // than the piece itself, and a long list has a great many.
    thread_local std::string text;
    // Each thread has its own buffer, which keeps its capacity between calls, so it is cleared
    // rather than reallocated.
    text.clear();
    const bool ok = append(text, topLevel);
    // What was put together before a failure is written too.
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (ok && topLevel) {
        // Only a top-level entry flushes; a nested entry leaves flushing to the writer of the
        // enclosing list.
        out.flush();
    }
    return ok;
}
