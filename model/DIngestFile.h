#pragma once

#include "model/DIngestFileType.h"
#include "model/DMetadataItemGroupList.h"

#include <iosfwd>
#include <string>

class QDomNode;

// One entry of the ingest list: a file or folder on disk with its metadata.
class DIngestFile {
public:
    // An entry the list has not numbered yet.
    static constexpr int NO_ID = -1;
    // parentId of an entry that no folder holds, as the constructors leave it.
    static constexpr int NO_PARENT = -1;
    // parentId of an entry the operator added at top level.
    static constexpr int TOP_LEVEL = -2;

    DIngestFile();
    explicit DIngestFile(const std::string& filename);
    DIngestFile(const std::string& filename, int type, int id, int parentId);

    std::string getFileName(bool fullPath) const;
    bool hasParent() const;
    // False for the parentId values that name no folder.
    static bool namesParent(int parentId);
    int getId() const { return id; }
    int getParentId() const { return parentId; }
    int getType() const { return type; }
    DMetadataItemGroupList& getMetadata() { return metadata; }
    const DMetadataItemGroupList& getMetadata() const { return metadata; }
    void setMetadata(const DMetadataItemGroupList& newMetadata);
    void setFilename(const std::string& newFilename);
    void setId(int newId);
    void setParentId(int newParentId);
    void setType(int newType);
    // Set once a transaction delivered the entry while some of its content stayed listed: it is
    // not sent again and leaves with the last of that content.
    bool isDelivered() const { return delivered; }
    void setDelivered(bool newDelivered);
    std::string getTypeString() const;
    bool isValid() const;

    bool Read(const QDomNode& node);
    bool write(std::ostream& out, bool topLevel) const;
    // What write puts out, appended to a string, or to a DXmlDiscard to learn only whether it can.
    template <typename Text> bool append(Text& text, bool topLevel) const;

    // True when the text is UTF-8 made only of characters that XML 1.0 can carry,
    // so that a list holding it can be saved and loaded again.
    static bool isStorableName(const std::string& text);

private:
    std::string filename;
    DMetadataItemGroupList metadata;
    int type;
    int id;
    int parentId;
    bool delivered;
};
