// The context file "context.xml": file list, package metadata and transaction counter across runs.
#include "app/gui/DDaxoIngestMainWindow.h"

#include "app/core/DContextStore.h"
#include "app/gui/DMessageBox.h"
#include "framework/DLogScope.h"

namespace ZRVN {

DPath DDaxoIngestMainWindow::contextFilePath() const {
    return DContextStore(userDataDir).filePath();
}

bool DDaxoIngestMainWindow::saveContext() {
    DLogScope log("DDaxoIngestMainWindow::saveContext");
    if (contextError) {
        log(LOG_ERROR) << "Context was not loaded, not writing over " << contextFilePath().toString()
                       << std::endl;
        return false;
    }
    return DContextStore(userDataDir).save(log, transactionCounter, fileList, packageMetadata);
}

bool DDaxoIngestMainWindow::loadContext() {
    DLogScope log("DDaxoIngestMainWindow::loadContext");
    const auto saveCurrent = [this]() { return saveContext(); };
    return DContextStore(userDataDir).load(log, saveCurrent, transactionCounter, fileList, packageMetadata);
}

bool DDaxoIngestMainWindow::saveContextOrReport(DLogScope& log) {
    return saveContextOrReport(log, QMessageBox::tr("Error"));
}

bool DDaxoIngestMainWindow::saveContextOrReport(DLogScope& log, const QString& title) {
    if (saveContext())
        return true;
    DMessageBox::critical(this, title, QMessageBox::tr("Failed to update context"));
    log(LOG_ERROR) << "Failed to update context" << std::endl;
    return false;
}

} // namespace ZRVN
