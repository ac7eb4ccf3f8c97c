#pragma once

#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"
#include "model/DMetadataItem.h"
#include "model/DMetadataItemGroup.h"
#include "model/DMetadataItemGroupList.h"

// Entries 0 (a folder), 1 and 2 (files in it, 2 with metadata and a name that needs two CDATA
// sections) and 3 (a top-level file).
inline DIngestFileList sampleFileList() {
    DIngestFileList list;
    list.addFile(DIngestFile("/in/f/", FILE_TYPE_DIRECTORY, 0, -2));
    list.addFile(DIngestFile("/in/f/a.txt", FILE_TYPE_FILE, 1, 0));
    DIngestFile withMetadata("/in/f/b]]>c.txt", FILE_TYPE_FILE, 2, 0);
    DMetadataItemGroupList metadata;
    DMetadataItemGroup group("Dublin & \"Core\"");
    group.addItem(DMetadataItem("title", "T <1>"));
    group.addItem(DMetadataItem("creator", ""));
    metadata.addGroup(group);
    withMetadata.setMetadata(metadata);
    list.addFile(withMetadata);
    list.addFile(DIngestFile("/in/top.txt", FILE_TYPE_FILE, 3, -2));
    return list;
}
