// File metadata editing. Placeholders until the metadata dialogs are built: no dialog opens.
#include "app/DDaxoIngestMainWindow.h"

#include "framework/DLogScope.h"

namespace ZRVN {

bool DDaxoIngestMainWindow::editMetadata(QString& error, std::vector<int> ids) {
    (void)error;
    (void)ids;
    return true;
}

void DDaxoIngestMainWindow::editMetadataButtonPressed() {}

} // namespace ZRVN
