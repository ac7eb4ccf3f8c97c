#pragma once

#include "model/DMetadataTemplateItemGroupList.h"
#include "model/DMetadataTemplateItemList.h"

#include <istream>
#include <string>

class QDomDocument;

// A metadata form definition read from a "metadata-form" document: the collection items and the
// groups of the file section. Templates are only read.
class DMetadataTemplate {
public:
    DMetadataTemplate();

    DMetadataTemplateItemList& getCollectionMetadata();
    DMetadataTemplateItemGroupList& getFileMetadata();

    bool read(const std::string& fileName);
    // The remaining content of the stream, as a template script prints it.
    bool read(std::istream& in);
    bool read(const QDomDocument& document);

private:
    DMetadataTemplateItemList collectionMetadata;
    DMetadataTemplateItemGroupList fileMetadata;
};
