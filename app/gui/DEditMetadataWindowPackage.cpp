/*
 * Builds and runs the one-page package metadata dialog. createForms reads the package template
 * through the given PHP executable, empties stored metadata the template cannot take, then lays
 * out the form and a Save/Cancel row on page 0. saveButtonPressed collects page 0 into a fresh
 * list and assigns it to the caller's metadata only when every value passes. The dialog is
 * accepted on every Save, with an error set on failure. validate adds a check of the stored
 * package metadata to the base class's checks.
 */
#include "app/gui/DEditMetadataWindowPackage.h"

#include "framework/DLogScope.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ZRVN {

DEditMetadataWindowPackage::DEditMetadataWindowPackage(QWidget* parent, DMetadataItemGroupList* metadata,
                                                       const std::string& phpExe, const DPath& tempDirIn,
                                                       DIngestSettings* settingsIn)
    : DEditMetadataWindowBase(parent, tempDirIn, settingsIn), packageMetadata(metadata) {
    constructorSetup(phpExe);
}

DEditMetadataWindowPackage::~DEditMetadataWindowPackage() = default;

bool DEditMetadataWindowPackage::createForms(const std::string& phpExe) {
    // The form entry and its page are added first; the page's layout then takes both the form and
    // the button row.
    forms.emplace_back();
    auto* page = new QWidget();
    pages->addWidget(page);
    auto* pageLayout = new QVBoxLayout(page);

    DMetadataTemplate metadataTemplate;
    if (!readMetadataTemplate(&metadataTemplate, phpExe, "metadata-description-package.php", std::string())) {
        setError("Error reading metadata template: metadata-description-package.php");
        return false;
    }
    // Metadata that does not fit the template's file metadata is dropped, so the form starts empty
    // rather than from values the template cannot place.
    if (!isCompatible(*packageMetadata, metadataTemplate.getFileMetadata()))
        packageMetadata->clear();
    if (!createForm(metadataTemplate, *packageMetadata, pageLayout, 0)) {
        setError("Error creating metadata form");
        return false;
    }

    QPushButton* save = nullptr;
    QPushButton* cancel = nullptr;
    QDialogButtonBox* buttons = addSaveCancelRow(pageLayout, save, cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &DEditMetadataWindowPackage::saveButtonPressed);
    connect(buttons, &QDialogButtonBox::rejected, this, &DEditMetadataWindowPackage::reject);
    return true;
}

void DEditMetadataWindowPackage::saveButtonPressed() {
    DLogScope log("DEditMetadataWindow::saveButtonPressed");
    // An error fixed since the last Save must not be reported again.
    clearError();
    DMetadataItemGroupList metadata;
    std::string description;
    // Values go into a local list, so a failing page leaves the stored package metadata as it was.
    switch (collectPageValues(metadata, description, 0, log)) {
    case PAGE_VALUES_VALID:
        break;
    case PAGE_TEMPLATE_ERROR:
        setError("Metadata template error");
        // A failed Save still closes the dialog, with the error set.
        accept();
        return;
    case PAGE_VALUE_INVALID:
        setError("Invalid value of item '" + description + "' for package");
        accept();
        return;
    }
    *packageMetadata = metadata;
    accept();
}

void DEditMetadataWindowPackage::showForm() {
    DEditMetadataWindowBase::showForm();
    setWindowTitle(QDialog::tr("Edit package metadata"));
}

bool DEditMetadataWindowPackage::validate() {
    if (!DEditMetadataWindowBase::validate())
        return false;
    DLogScope log("DEditMetadataWindowPackage::validate");
    // Reached only when the base checks pass; a failure here is logged.
    if (packageMetadata->isValid())
        return true;
    log(LOG_ERROR) << "Package metadata is invalid" << std::endl;
    return false;
}

} // namespace ZRVN
