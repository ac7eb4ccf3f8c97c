#include "app/core/DContextDocument.h"

#include "framework/DLogScope.h"
#include "model/DIngestFileList.h"
#include "model/DIngestFileTree.h"
#include "model/DMetadataItemGroupList.h"
#include "model/DXmlGate.h"
#include "model/DXmlTools.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include <algorithm>
#include <locale>
#include <optional>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

const char* const DContextDocument::currentVersion = "1.0.3";

namespace {

// Direct children of parent with the given tag; sections are read at their places only, so metadata
// keys that happen to share a section's name cannot be taken for one.
std::vector<QDomElement> childElements(const QDomElement& parent, const QString& tag) {
    std::vector<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
        out.push_back(e);
    return out;
}

// What was loaded must save again: a text the writer refuses (a control character, a key that is
// no XML name) would make every later save fail. Only the answer counts: the writer runs its
// checks without putting the text of a large list together.
bool writesBack(const DIngestFileList& list) {
    return list.writable();
}
bool writesBack(const DMetadataItemGroupList& groups) {
    DXmlDiscard nowhere;
    return groups.append(nowhere, false);
}

// The one section of that name below parent; none or more than one is logged as the failure.
bool oneSection(DLogScope& log, const QDomElement& parent, const char* name, QDomElement& section) {
    const std::vector<QDomElement> found = childElements(parent, QString::fromLatin1(name));
    if (found.empty()) {
        log(LOG_INFO) << "No " << name << " tag found" << std::endl;
        return false;
    }
    if (found.size() > 1) {
        log(LOG_ERROR) << "more than one " << name << " tag found" << std::endl;
        return false;
    }
    section = found.front();
    return true;
}

// The reader refuses a counter below 0, and with it the start; the writer asks the same.
bool isValidCounter(DLogScope& log, int counter) {
    if (counter >= 0)
        return true;
    log(LOG_ERROR) << "Invalid transaction number: " << counter << std::endl;
    return false;
}

bool readSections(DLogScope& log, const QDomElement& root, int& counter, DIngestFileList& fileList,
                  DMetadataItemGroupList& packageMetadata) {
    QDomElement files;
    if (!oneSection(log, root, "files", files))
        return false;
    DIngestFileList list;
    if (!list.Read(files) || !DContextDocument::checkLoadedList(list) || !writesBack(list)) {
        log(LOG_ERROR) << "failed to read files section" << std::endl;
        return false;
    }
    // Left behind by an older run or by hand: nothing below them waits to be sent. The file keeps
    // them until the next save, which writes the list as it stands.
    list.removeEmptyDeliveredFolders();
    fileList = std::move(list);

    QDomElement package;
    if (!oneSection(log, root, "package-metadata", package))
        return false;
    QDomElement metadata;
    if (!oneSection(log, package, "metadata", metadata))
        return false;
    DMetadataItemGroupList groups;
    if (!groups.Read(metadata) || !writesBack(groups)) {
        log(LOG_ERROR) << "failed to read metadata section" << std::endl;
        return false;
    }
    packageMetadata = std::move(groups);

    QDomElement transaction;
    if (!oneSection(log, root, "transaction", transaction))
        return false;
    bool ok = false;
    int number = transaction.text().toInt(&ok, 10);
    if (!ok)
        number = 0;
    counter = number;
    return isValidCounter(log, number);
}
// Gathers the text in blocks and joins them once: a string that grows by doubling copies a large
// list's document several times over into fresh memory, which costs more than writing the file.
class BlockBuffer : public std::streambuf {
public:
    void joinInto(std::string& out) const {
        std::size_t total = 0;
        for (const std::string& block : blocks)
            total += block.size();
        out.clear();
        out.reserve(total);
        for (const std::string& block : blocks)
            out += block;
    }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char one = traits_type::to_char_type(c);
            xsputn(&one, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        std::size_t left = static_cast<std::size_t>(size);
        while (left > 0) {
            if (blocks.empty() || blocks.back().size() == blockSize) {
                blocks.emplace_back();
                blocks.back().reserve(blockSize);
            }
            std::string& block = blocks.back();
            const std::size_t part = std::min(left, blockSize - block.size());
            block.append(text, part);
            text += part;
            left -= part;
        }
        return size;
    }

private:
    static constexpr std::size_t blockSize = 1 << 20;
    std::vector<std::string> blocks;
};

} // namespace

bool DContextDocument::build(DLogScope& log, const std::string& path, int counter,
                             const DIngestFileList& list, const DMetadataItemGroupList& metadata,
                             std::string& bytes) {
    // Nothing is written that the next start could not load.
    if (!isValidCounter(log, counter))
        return false;
    if (!checkLoadedList(list)) {
        log(LOG_ERROR) << "Failed to write file list" << std::endl;
        return false;
    }
    BlockBuffer buffer;
    std::ostream out(&buffer);
    out.imbue(std::locale::classic());
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><context><version>" << currentVersion
        << "</version><transaction>" << counter << "</transaction>";
    if (!list.write(out, false)) {
        log(LOG_ERROR) << "Failed to write file list" << std::endl;
        return false;
    }
    out << "<package-metadata>";
    if (!metadata.write(out, false)) {
        log(LOG_ERROR) << "Failed to write package metadata" << std::endl;
        return false;
    }
    out << "</package-metadata>"
        << "</context>"
        << "\n";
    if (!out) {
        log(LOG_ERROR) << "Failed to write context to " << path << std::endl;
        return false;
    }
    buffer.joinInto(bytes);
    return true;
}

DContextDocument::Outcome DContextDocument::parse(DLogScope& log, const QByteArray& bytes,
                                                  const std::string& path, std::string& foundVersion,
                                                  int& counter, DIngestFileList& list,
                                                  DMetadataItemGroupList& metadata) {
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!DXmlGate::setContent(document, bytes, &message, &line, &column)) {
        log(LOG_ERROR) << "Failed to set document content. "
                       << "File=" << path << " Error='" << message.toStdString() << "' at line=" << line
                       << " column=" << column << std::endl;
        return Failed;
    }

    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("context")) {
        log(LOG_ERROR) << "context is not root element but: " << root.tagName().toStdString() << std::endl;
        return Failed;
    }

    const std::vector<QDomElement> versions = childElements(root, QStringLiteral("version"));
    if (versions.empty()) {
        log(LOG_INFO) << "Version is missing" << std::endl;
        return NoVersion;
    }
    foundVersion = versions.front().text().toStdString();
    log(LOG_INFO) << "Version is " << foundVersion << std::endl;
    if (foundVersion != currentVersion)
        return OtherVersion;
    return readSections(log, root, counter, list, metadata) ? Loaded : Failed;
}

bool DContextDocument::checkLoadedList(const DIngestFileList& list) {
    DLogScope log("DContextDocument::checkLoadedList");
    // Every save asks too, so it reads the entries where they stand and, for the small numbers the
    // list hands out, finds the first entry of an id in a table; the tree serves other ids and the
    // parent chains when it must. An id is refused before any parent is, wherever the two stand.
    const unsigned int count = list.size();
    int maxId = -1;
    for (unsigned int i = 0; i < count; ++i)
        maxId = std::max(maxId, list.fileAt(i).getId());
    std::vector<int> firstIndex;
    std::optional<DIngestFileTree> tree;
    const bool dense = maxId < static_cast<int>(4 * std::min(count, 1u << 28) + 16);
    if (dense) {
        firstIndex.assign(static_cast<std::size_t>(maxId + 1), -1);
        for (unsigned int i = 0; i < count; ++i) {
            const int id = list.fileAt(i).getId();
            if (id >= 0 && firstIndex[static_cast<std::size_t>(id)] < 0)
                firstIndex[static_cast<std::size_t>(id)] = static_cast<int>(i);
        }
    } else {
        tree.emplace(list);
    }
    const auto indexOf = [&](int id) {
        if (!dense)
            return tree->indexOf(id);
        return id >= 0 && id <= maxId ? firstIndex[static_cast<std::size_t>(id)] : -1;
    };

    unsigned int badParent = count;
    bool parentsFirst = true;
    for (unsigned int i = 0; i < count; ++i) {
        const DIngestFile& file = list.fileAt(i);
        const int id = file.getId();
        if (id < 0) {
            log(LOG_ERROR) << "Invalid file id: " << id << std::endl;
            return false;
        }
        if (indexOf(id) != static_cast<int>(i)) {
            log(LOG_ERROR) << "Duplicate file id: " << id << std::endl;
            return false;
        }
        if (badParent < count || !DIngestFile::namesParent(file.getParentId()))
            continue;
        const int parent = indexOf(file.getParentId());
        if (parent < 0 || list.fileAt(static_cast<unsigned int>(parent)).getType() != FILE_TYPE_DIRECTORY)
            badParent = i;
        parentsFirst = parentsFirst && parent < static_cast<int>(i);
    }
    if (badParent < count) {
        const DIngestFile& file = list.fileAt(badParent);
        log(LOG_ERROR) << "Invalid parent id " << file.getParentId() << " of file id " << file.getId()
                       << std::endl;
        return false;
    }
    // Parent links must end at the top. Where every folder stands before its content, as the list
    // adds them, each link leads further up the list and none can come back.
    if (parentsFirst)
        return true;
    if (!tree)
        tree.emplace(list);
    int looped = 0;
    if (tree->findCycle(looped)) {
        log(LOG_ERROR) << "Parent links of file id " << looped << " form a cycle" << std::endl;
        return false;
    }
    return true;
}
