// The context file "context.xml": file list, package metadata and transaction counter across runs.
#include "app/gui/DDaxoIngestMainWindow.h"

#include "app/core/DContextStore.h"
#include "app/gui/DMessageBox.h"
#include "framework/DLogScope.h"
#include "framework/DQtString.h"

#include <QCloseEvent>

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
    // Every save writes the whole state, so the next one that succeeds makes up for those that failed.
    contextSavePending = !DContextStore(userDataDir)
                              .save(log, transactionCounter, fileList, packageMetadata, contextSaveReason);
    return !contextSavePending;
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
    // A commit run saves after every transaction, and the save stays pending until the next one
    // that succeeds: the operator hears of it once in the run.
    if (!commitRunning || !contextFailureTold)
        DMessageBox::critical(this, title, QMessageBox::tr("Failed to update context"));
    if (commitRunning)
        contextFailureTold = true;
    log(LOG_ERROR) << "Failed to update context" << std::endl;
    return false;
}

void DDaxoIngestMainWindow::closeEvent(QCloseEvent* event) {
    saveContextBeforeClose();
    QMainWindow::closeEvent(event);
}

void DDaxoIngestMainWindow::saveContextBeforeClose() {
    DLogScope log("DDaxoIngestMainWindow::saveContextBeforeClose");
    // A window whose context was not loaded has nothing of the operator's to save.
    while (!contextError && contextSavePending) {
        if (saveContext()) {
            log(LOG_INFO) << "Context saved at close" << std::endl;
            return;
        }
        log(LOG_ERROR) << "Failed to update context" << std::endl;
        if (DMessageBox::critical(this, QMessageBox::tr("Failed to update context"), contextNotSavedText(),
                                  QMessageBox::Retry | QMessageBox::Close,
                                  QMessageBox::Retry) != QMessageBox::Retry) {
            log(LOG_ERROR) << "Closed without saving the context to " << contextFilePath().toString()
                           << std::endl;
            return;
        }
    }
}

QString DDaxoIngestMainWindow::contextNotSavedText() const {
    QString text = QMessageBox::tr("The list was not saved.") + QLatin1Char('\n');
    if (!contextSaveReason.empty())
        text +=
            QMessageBox::tr("The data folder %1 cannot be used: %2")
                .arg(DQtString::fromUtf8(userDataDir.toString()), DQtString::fromUtf8(contextSaveReason)) +
            QLatin1Char('\n');
    return text + QMessageBox::tr("If the program closes now, the next start lists again the files of "
                                  "transactions committed since the last save, and the changes made since "
                                  "then are missing.");
}

} // namespace ZRVN
