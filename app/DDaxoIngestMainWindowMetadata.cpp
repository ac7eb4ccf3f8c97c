// File metadata editing. Until the metadata dialogs exist, the files are picked out as the editing
// would pick them, and no dialog opens.
#include "app/DDaxoIngestMainWindow.h"

#include "app/DMessageBox.h"
#include "framework/DLogScope.h"

namespace ZRVN {

bool DDaxoIngestMainWindow::editMetadata(QString& error, std::vector<int> ids) {
    DLogScope log("DDaxoIngestMainWindow::editMetadata");
    removeDuplicates(ids);
    int files = 0;
    for (int id : ids) {
        DIngestFile file;
        if (!fileList.getFileById(file, id)) {
            error = QMessageBox::tr("Failed to get file from list");
            log(LOG_ERROR) << error.toStdString() << std::endl;
            return false;
        }
        if (file.getType() == FILE_TYPE_FILE)
            ++files;
    }
    if (files == 0) {
        log(LOG_INFO) << "No files were selected" << std::endl;
        return true;
    }
    log(LOG_INFO) << "Metadata editing is not available" << std::endl;
    return true;
}

void DDaxoIngestMainWindow::editMetadataButtonPressed() {
    DLogScope log("DDaxoIngestMainWindow::editMetadataButtonPressed");
    QString error;
    if (!editMetadata(error, selectedIds(true))) {
        log(LOG_ERROR) << "Failed to edit metadata" << std::endl;
        DMessageBox::critical(this, QMessageBox::tr("Edit metadata failed"), error);
    }
}

} // namespace ZRVN
