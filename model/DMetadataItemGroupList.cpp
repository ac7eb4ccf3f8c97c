/*
 * Holds metadata groups in a vector, writes them out as one "metadata" element and reads them back
 * from the direct "group" children of an element. write builds the whole text in a string through
 * append, then hands it to the stream in one call, so the stream gets everything produced up to a
 * failing group. append is instantiated here only for std::string and DXmlDiscard. Read clears the
 * list first, so after a failed read the list keeps the groups that came before the bad one.
 */
#include "model/DMetadataItemGroupList.h"

#include "framework/DLogScope.h"
#include "model/DXmlTools.h"

#include <QDomElement>
#include <QString>

#include <utility>

DMetadataItemGroupList::DMetadataItemGroupList() = default;

void DMetadataItemGroupList::addGroup(const DMetadataItemGroup& group) {
    groups.push_back(group);
}

void DMetadataItemGroupList::clear() {
    groups.clear();
}

unsigned int DMetadataItemGroupList::size() const {
    return static_cast<unsigned int>(groups.size());
}

// Copies the group into out. An out-of-range index leaves out untouched and returns false; with 3
// groups, index 3 is the first refused.
bool DMetadataItemGroupList::getGroup(DMetadataItemGroup& out, unsigned int index) const {
    DLogScope log("DMetadataItemGroupList::getGroup");
    if (index >= groups.size()) {
        log(LOG_ERROR) << "Index is out of range" << std::endl;
        return false;
    }
    out = groups[index];
    return true;
}

bool DMetadataItemGroupList::isValid() const {
    DLogScope log("DMetadataItemGroupList::isValid");
    // Stops at the first invalid group and logs only that group's index.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!groups[i].isValid()) {
            log(LOG_ERROR) << "Invalid item at index " << static_cast<unsigned int>(i) << std::endl;
            return false;
        }
    }
    return true;
}

bool DMetadataItemGroupList::write(std::ostream& out, bool topLevel) const {
    DLogScope log("DMetadataItemGroupList::write");
    std::string text;
    // The partial text is written even when append fails, so the stream always receives what
    // append had produced before the failure.
    const bool appended = append(text, topLevel);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // append has already logged its own failure, so only a failing stream is logged here.
    if (!appended)
        return false;
    if (out.fail()) {
        log(LOG_ERROR) << "Failed to write to stream" << std::endl;
        return false;
    }
    return true;
}

template <typename Text> bool DMetadataItemGroupList::append(Text& out, bool topLevel) const {
    // Logs under the writer's name, as these lines always read.
    DLogScope log("DMetadataItemGroupList::write");
    // A nested list is indented by four spaces on its open and close tags only, and only a
    // top-level list gets the XML declaration.
    const char* indent = topLevel ? "" : "    ";
    if (topLevel)
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    out += indent;
    out += "<metadata>\n";
    for (const DMetadataItemGroup& group : groups) {
        if (!group.append(out, log)) {
            log(LOG_ERROR) << "Failed to write item" << std::endl;
            return false;
        }
    }
    out += indent;
    out += "</metadata>\n";
    return true;
}

template bool DMetadataItemGroupList::append(std::string&, bool) const;
template bool DMetadataItemGroupList::append(DXmlDiscard&, bool) const;

bool DMetadataItemGroupList::Read(const QDomElement& element) {
    DLogScope log("DMetadataItemGroupList::Read");
    // Cleared first, so after a failure the list holds the groups read before the bad one.
    groups.clear();
    // Only the groups the writer writes, the direct children: an item keyed "group" stays an item.
    const QString groupTag = QStringLiteral("group");
    for (QDomElement child = element.firstChildElement(groupTag); !child.isNull();
         child = child.nextSiblingElement(groupTag)) {
        DMetadataItemGroup group;
        if (!group.Read(child)) {
            log(LOG_ERROR) << "Failed to read item" << std::endl;
            return false;
        }
        groups.push_back(std::move(group));
    }
    return true;
}
