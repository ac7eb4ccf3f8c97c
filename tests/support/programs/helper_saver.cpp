// Saves a large context into the folder given, over and over, until it is killed: a test kills it in
// the middle of a save. Arguments: the folder, and the bytes of metadata each of the 200 entries holds.
#include "app/core/DContextStore.h"
#include "framework/DLogScope.h"
#include "model/DIngestFileList.h"
#include "model/DMetadataItemGroupList.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    DMetadataItemGroup group("description");
    group.addItem(DMetadataItem("text", std::string(static_cast<std::size_t>(std::atol(argv[2])), 'v')));
    DMetadataItemGroupList metadata;
    metadata.addGroup(group);
    DIngestFileList list;
    for (int id = 0; id < 200; ++id) {
        DIngestFile file("/data/in/file-" + std::to_string(id) + ".txt", FILE_TYPE_FILE, id, -2);
        file.setMetadata(metadata);
        list.addFile(file);
    }
    const DContextStore store(DPath(argv[1], ""));
    DLogScope log("helper_saver");
    for (int counter = 0;; ++counter) {
        if (!store.save(log, counter, list, DMetadataItemGroupList()))
            return 1;
    }
}
