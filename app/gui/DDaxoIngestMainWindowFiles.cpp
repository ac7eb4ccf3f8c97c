// Adding files and folders (file dialog, drops) and removing entries.
#include "app/gui/DDaxoIngestMainWindow.h"

#include "app/core/DFileAddition.h"
#include "app/core/DIngestSettings.h"
#include "app/gui/DMessageBox.h"
#include "framework/DLogScope.h"
#include "framework/gui/QPersistantFileDialog.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

namespace ZRVN {

// Returns false when nothing was added or when the metadata editor fails; a failed context save is
// reported by saveContextOrReport and stays pending, but does not change the result.
bool DDaxoIngestMainWindow::addFiles(const QStringList& paths) {
    DLogScope log("DDaxoIngestMainWindow::addFiles");

    // An empty list, such as a drop with no URLs, is only logged: the operator gets no box.
    if (paths.isEmpty()) {
        log(LOG_INFO) << "There are no files to add" << std::endl;
        return false;
    }

    DFileAddition addition(fileList, settings->getValidateFilenameRegex(), log);
    if (!addition.add(paths)) {
        // The tree is rebuilt here only when the addition reports a read failure; otherwise it is
        // left as it was.
        if (addition.readFailed())
            updateGui();
        DMessageBox::critical(this, QStringLiteral("Add files error"), addition.errorText());
        return false;
    }

    saveContextOrReport(log);

    // Rebuilt before the metadata dialog opens, so the new entries are already in the tree while
    // it shows.
    updateGui();

    bool result = true;
    if (settings->getAutoOpenMetadataEdit()) {
        QString error;
        // editMetadata also returns true when the dialog is closed without saving or when no plain
        // files are among the added ids.
        if (!editMetadata(error, addition.addedIds())) {
            log(LOG_ERROR) << "Failed to edit metadata" << std::endl;
            DMessageBox::critical(this, QMessageBox::tr("Edit metadata failed"), error);
            result = false;
        }
    }

    // Rebuilt again after the dialog, which may have changed the list; updateGui also clears the
    // information view and disables the buttons.
    updateGui();
    if (result)
        log(LOG_INFO) << "Files were added successfully" << std::endl;
    return result;
}

void DDaxoIngestMainWindow::dragEnterEvent(QDragEnterEvent* e) {
    // Only drags that carry URLs are accepted, so dropEvent always has URLs to read.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void DDaxoIngestMainWindow::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void DDaxoIngestMainWindow::dropEvent(QDropEvent* e) {
    QStringList paths;
    const QList<QUrl> urls = e->mimeData()->urls();
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile());
    addFiles(paths);
}

void DDaxoIngestMainWindow::selectFilesButtonPressed() {
    const QStringList paths = QPersistantFileDialog::getOpenFileNames(
        QStringLiteral("selectFilesButtonPressed"), this,
        QCoreApplication::translate("QPersistantFileDialog::", "Select files to upload"), QStringLiteral("."),
        QStringLiteral("*"), nullptr, QFileDialog::DontUseNativeDialog, true);
    addFiles(paths);
}

bool DDaxoIngestMainWindow::deleteFile(QString& error, int id) {
    return deleteFile(error, std::vector<int>{id});
}

// All ids in one pass over the list, logged as one deletion after another.
bool DDaxoIngestMainWindow::deleteFile(QString& error, const std::vector<int>& ids) {
    DLogScope log("DDaxoIngestMainWindow::deleteFile");
    // On failure nothing is logged per id and empty delivered folders are not removed.
    if (!fileList.removeFilesById(ids)) {
        log(LOG_ERROR) << "Failed to delete file" << std::endl;
        error = QMessageBox::tr("Failed to delete file");
        return false;
    }
    for (int id : ids)
        log(LOG_INFO) << "Deleted file with id: " << id << std::endl;
    // A delivered folder stayed only for what was listed below it.
    fileList.removeEmptyDeliveredFolders();
    return true;
}

void DDaxoIngestMainWindow::deleteFilesButtonPressed() {
    DLogScope log("DDaxoIngestMainWindow::deleteFilesButtonPressed");
    if (DMessageBox::question(this, QMessageBox::tr("Delete files"), QMessageBox::tr("Delete the files?"),
                              QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;

    // Only the selected items, without their descendants; the list is empty if any selected item
    // is not registered in treeItems.
    const std::vector<int> ids = selectedIds(false);
    QString error;
    if (!deleteFile(error, ids)) {
        log(LOG_ERROR) << "Failed to delete files" << std::endl;
        DMessageBox::critical(this, QMessageBox::tr("Delete files failed"), error);
    } else if (!ids.empty()) {
        // One save for the whole selection.
        saveContextOrReport(log);
    }
    // Runs on both outcomes, so the buttons stay disabled until an item is activated again.
    updateGui();
}

} // namespace ZRVN
