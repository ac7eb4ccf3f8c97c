// File metadata editing and the package metadata dialog of a commit run.
#include "app/gui/DDaxoIngestMainWindow.h"

#include "app/core/DIngestSettings.h"
#include "app/gui/DEditMetadataWindowFile.h"
#include "app/gui/DEditMetadataWindowPackage.h"
#include "app/gui/DMessageBox.h"
#include "framework/DLogScope.h"
#include "framework/DQtString.h"

#include <memory>

namespace ZRVN {

namespace {

void reportEmptyValue(QWidget* parent, DLogScope& log) {
    DMessageBox::critical(parent, QMessageBox::tr("Empty metadata"),
                          QMessageBox::tr("All metadata fields need to be filled in"));
    log(LOG_ERROR) << "Some metadata fields are empty" << std::endl;
}

// Says why the dialog's values failed their checks, then forgets the reason for the next Save.
void reportInvalid(QWidget* parent, DLogScope& log, DEditMetadataWindowBase& dialog, const QString& title) {
    const std::string dialogError = dialog.getError();
    if (!dialogError.empty()) {
        DMessageBox::critical(parent, title, DQtString::fromUtf8(dialogError));
        log(LOG_ERROR) << "Edit dialog error: " << dialogError << std::endl;
    } else {
        DMessageBox::critical(parent, title, QMessageBox::tr("Metadata is invalid"));
        log(LOG_ERROR) << "Failed to validate metadata" << std::endl;
    }
    dialog.clearError();
}

} // namespace

void DDaxoIngestMainWindow::reportLoadFailure(DLogScope& log, const DEditMetadataWindowBase& dialog) {
    DMessageBox::critical(this, QMessageBox::tr("Metadata dialog error"),
                          withStartReason(QMessageBox::tr("Failed to load metadata dialog (%1)")
                                              .arg(DQtString::fromUtf8(dialog.getError())),
                                          dialog.getStartReason()));
    log(LOG_ERROR) << "Metadata dialog has errors" << std::endl;
}

bool DDaxoIngestMainWindow::editMetadata(QString& error, std::vector<int> ids) {
    DLogScope log("DDaxoIngestMainWindow::editMetadata");
    if (hasDuplicates(ids))
        removeDuplicates(ids);

    DIngestFileList copies;
    std::vector<int> fileIds;
    for (int id : ids) {
        DIngestFile file;
        if (!fileList.getFileById(file, id)) {
            error = QMessageBox::tr("Failed to get file from list");
            log(LOG_ERROR) << error.toStdString() << std::endl;
            return false;
        }
        if (file.getType() == FILE_TYPE_FILE) {
            copies.addFile(file);
            fileIds.push_back(id);
        }
    }
    if (fileIds.empty()) {
        log(LOG_INFO) << "No files were selected" << std::endl;
        return true;
    }

    std::unique_ptr<DEditMetadataWindowFile> dialog(
        new DEditMetadataWindowFile(this, &copies, getPhpExecutable(), tempDir, settings));
    if (!dialog->getError().empty()) {
        // The callers show this text in their own box; an empty one would tell the operator nothing.
        error = DQtString::fromUtf8(dialog->getError());
        reportLoadFailure(log, *dialog);
        return false;
    }

    const QString failedTitle = QStringLiteral("Failed to edit metadata");
    for (;;) {
        if (dialog->exec() != QDialog::Accepted) {
            log(LOG_INFO) << "Dialog was closed without saving" << std::endl;
            return true;
        }

        // The inputs, not the copies: a Save that stopped at a bad value left later copies as they were.
        if (!settings->getAllowEmptyMetadata() && dialog->hasEmptyValue()) {
            reportEmptyValue(this, log);
            continue;
        }

        if (!dialog->validate()) {
            reportInvalid(this, log, *dialog, failedTitle);
            continue;
        }

        if (!fileList.setFilesById(copies, fileIds)) {
            DMessageBox::critical(this, failedTitle, QMessageBox::tr("Failed to store file info"));
            log(LOG_ERROR) << "Failed to set file info" << std::endl;
            continue;
        }
        break;
    }

    saveContextOrReport(log);
    if (!updateInformationViewMetadata(fileIds.back())) {
        DMessageBox::warning(this, failedTitle, QMessageBox::tr("Failed to show metadata"));
        log(LOG_WARNING) << "Failed to show metadata" << std::endl;
    }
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

// The dialog belongs to the caller, which deletes it whatever happens here. It writes the package
// metadata itself on a Save whose values pass; what is checked here is its page.
bool DDaxoIngestMainWindow::createEditMetadataDialog(QString& error, DEditMetadataWindowPackage* dialog,
                                                     DMetadataItemGroupList* /*packageMetadata*/) {
    DLogScope log("DDaxoIngestMainWindow::createEditMetadataDialog");
    if (!dialog->getError().empty() && !dialog->wasLoadingCanceled()) {
        reportLoadFailure(log, *dialog);
        return false;
    }

    // A Cancel while the form loaded ends the commit as a Cancel of the form itself does.
    while (!dialog->wasLoadingCanceled() && dialog->exec() == QDialog::Accepted) {
        // The page as this Save saw it: one that failed its checks stored nothing.
        if (!settings->getAllowEmptyMetadata() && dialog->hasEmptyValue()) {
            reportEmptyValue(this, log);
            continue;
        }
        if (dialog->validate()) {
            dialog->clearError();
            return true;
        }
        reportInvalid(this, log, *dialog, QMessageBox::tr("Failed to edit metadata"));
    }
    error = QMessageBox::tr("Package metadata editing has been canceled");
    log(LOG_INFO) << "Dialog was closed without saving" << std::endl;
    return false;
}

} // namespace ZRVN
