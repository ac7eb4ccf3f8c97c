/*
 * Builds a metadata dialog for a list of ingest files with one page more than there are files.
 * Page 0 edits all files at once and is built from the first file's template and metadata; page k
 * is built from file k - 1. Each page gets its template from readMetadataTemplate, its tabs from
 * createForm, a navigation row and a Save/Cancel row. The navigation slots only move formIndex and
 * call showForm. Save reads pages 1 to n back into the list in file order, and every path out of
 * it ends in accept().
 */
#include "app/gui/DEditMetadataWindowFile.h"

#include "framework/DLogScope.h"
#include "framework/DQtString.h"
#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ZRVN {

namespace {

QToolButton* newNavigationButton(QWidget* parent, const char* picture) {
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(QString::fromLatin1(picture)));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(25, 25);
    button->setIconSize(QSize(20, 20));
    return button;
}

} // namespace

DEditMetadataWindowFile::DEditMetadataWindowFile(QWidget* parent, DIngestFileList* filesIn,
                                                 const std::string& phpExe, const DPath& tempDirIn,
                                                 DIngestSettings* settingsIn)
    : DEditMetadataWindowBase(parent, tempDirIn, settingsIn), files(filesIn) {
    constructorSetup(phpExe);
}

DEditMetadataWindowFile::~DEditMetadataWindowFile() = default;

bool DEditMetadataWindowFile::createForms(const std::string& phpExe) {
    const unsigned n = files->size();
    // The bound is inclusive: n files give n + 1 passes. Page 0 and page 1 both read file 0.
    for (unsigned i = 0; i <= n; ++i) {
        DIngestFile file;
        if (!files->getFileByIndex(file, i == 0 ? 0 : i - 1)) {
            setError("Failed to get file from list");
            return false;
        }

        // The form entry and the stacked page come before createForm, which fills forms.back().
        // Keeping the two in step makes form i, stacked page i and loop index i the same page,
        // which narrowPage relies on.
        forms.emplace_back();
        auto* page = new QWidget();
        pages->addWidget(page);
        auto* pageLayout = new QVBoxLayout(page);

        DMetadataTemplate metadataTemplate;
        if (!readMetadataTemplate(&metadataTemplate, phpExe, "metadata-description.php",
                                  file.getFileName(true))) {
            setError("Error reading metadata template: metadata-description.php");
            return false;
        }
        // Metadata that does not fit the template is replaced by an empty list, so getItemValue
        // gives every row the template's default instead of matching values by position.
        if (!isCompatible(file.getMetadata(), metadataTemplate.getFileMetadata()))
            file.setMetadata(DMetadataItemGroupList());
        if (!createForm(metadataTemplate, file.getMetadata(), pageLayout, i)) {
            setError("Error creating metadata form");
            return false;
        }

        auto* navigation = new QHBoxLayout();
        pageLayout->addLayout(navigation);
        QToolButton* start = newNavigationButton(this, ":/images/gui/resources/navigate_button_start.svg");
        QToolButton* previous =
            newNavigationButton(this, ":/images/gui/resources/navigate_button_previous.svg");
        QToolButton* next = newNavigationButton(this, ":/images/gui/resources/navigate_button_next.svg");
        QToolButton* end = newNavigationButton(this, ":/images/gui/resources/navigate_button_end.svg");
        navigation->addWidget(start);
        navigation->addWidget(previous);
        navigation->addWidget(next);
        navigation->addWidget(end);
        navigation->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
        auto* label = new QLabel(QString());
        navigation->addWidget(label);
        forms.back().pageLabel = label;
        // With 3 files the labels read "Edit all 3 files", then "Edit file 1 of 3" to "Edit file 3
        // of 3".
        if (i == 0)
            label->setText(QLabel::tr("Edit all %1 files").arg(n));
        else
            label->setText(QLabel::tr("Edit file %1 of %2").arg(i).arg(n));

        QPushButton* save = nullptr;
        QPushButton* cancel = nullptr;
        QDialogButtonBox* buttons = addSaveCancelRow(pageLayout, save, cancel);
        // Only the last page's Save and Cancel join the focus order. They are registered after its
        // inputs under the last tab of the template built last. If that template has no groups,
        // the tab index is -1.
        if (i == n) {
            const int lastTab = static_cast<int>(templateGroups.size()) - 1;
            focusOrder.append(save, lastTab, n);
            focusOrder.append(cancel, lastTab, n);
        }

        // Every page gets its own connections, so Save or Cancel on any page runs the same slot
        // over all files.
        connect(buttons, &QDialogButtonBox::accepted, this, &DEditMetadataWindowFile::saveButtonPressed);
        connect(buttons, &QDialogButtonBox::rejected, this, &DEditMetadataWindowFile::reject);
        connect(start, &QToolButton::clicked, this, &DEditMetadataWindowFile::navigateStart);
        connect(previous, &QToolButton::clicked, this, &DEditMetadataWindowFile::navigatePrevious);
        connect(next, &QToolButton::clicked, this, &DEditMetadataWindowFile::navigateNext);
        connect(end, &QToolButton::clicked, this, &DEditMetadataWindowFile::navigateEnd);
    }
    return true;
}

void DEditMetadataWindowFile::navigateStart() {
    DLogScope log("DEditMetadataWindowFile::navigateStart");
    formIndex = 0;
    showForm();
}

// Already on page 0, the index stays put and only an error is logged.
void DEditMetadataWindowFile::navigatePrevious() {
    DLogScope log("DEditMetadataWindowFile::navigatePrevious");
    if (formIndex >= 1) {
        --formIndex;
        showForm();
        return;
    }
    log(LOG_ERROR) << "Out of index: " << formIndex << " of " << static_cast<unsigned>(forms.size())
                   << std::endl;
}

// On the last page (formIndex + 1 == count) the index stays put and an error is logged. An empty
// form list also lands here.
void DEditMetadataWindowFile::navigateNext() {
    DLogScope log("DEditMetadataWindowFile::navigateNext");
    const auto count = static_cast<unsigned>(forms.size());
    if (formIndex + 1 < count) {
        ++formIndex;
        showForm();
        return;
    }
    log(LOG_ERROR) << "Out of index: " << formIndex << " of " << count << std::endl;
}

// Goes to the last page, or to page 0 if there are no forms.
void DEditMetadataWindowFile::navigateEnd() {
    DLogScope log("DEditMetadataWindowFile::navigateEnd");
    formIndex = forms.empty() ? 0 : static_cast<unsigned>(forms.size()) - 1;
    showForm();
}

// The base class shows the page first, then the title is set. Page k is titled with the name of
// file k - 1.
void DEditMetadataWindowFile::showForm() {
    DEditMetadataWindowBase::showForm();
    DLogScope log("DEditMetadataWindowFile::showForm");
    if (formIndex == 0) {
        setWindowTitle(QDialog::tr("Edit metadata - All"));
        editAllFormValueEdited(true);
        return;
    }
    DIngestFile file;
    if (!files->getFileByIndex(file, formIndex - 1)) {
        setError("Failed to get file");
        return;
    }
    setWindowTitle(QDialog::tr("Edit metadata - %1").arg(DQtString::fromUtf8(file.getFileName(false))));
}

// File i is filled from page i + 1; page 0, the edit-all page, is never read here. On the first
// failure the error is set and the dialog is accepted at once. Files before the failing one keep
// their new metadata and the rest keep their old.
void DEditMetadataWindowFile::saveButtonPressed() {
    DLogScope log("DEditMetadataWindow::saveButtonPressed");
    // An error fixed since the last Save must not be reported again.
    clearError();
    for (unsigned i = 0; i < files->size(); ++i) {
        DIngestFile file;
        if (!files->getFileByIndex(file, i)) {
            setError("Failed to get file");
            accept();
            return;
        }
        DMetadataItemGroupList metadata;
        std::string description;
        switch (collectPageValues(metadata, description, i + 1, log)) {
        case PAGE_VALUES_VALID:
            break;
        case PAGE_TEMPLATE_ERROR:
            setError("Metadata template error");
            accept();
            return;
        case PAGE_VALUE_INVALID:
            setError("Invalid value of item '" + description + "' for file '" + file.getFileName(false) +
                     "'");
            accept();
            return;
        }
        file.setMetadata(metadata);
        if (!files->setFileByIndex(file, i)) {
            setError("Failed to set file");
            accept();
            return;
        }
    }
    accept();
}

// The base class checks run first; the file list's own validity is checked only if they pass.
bool DEditMetadataWindowFile::validate() {
    if (!DEditMetadataWindowBase::validate())
        return false;
    DLogScope log("DEditMetadataWindowFile::validate");
    if (files->isValid())
        return true;
    log(LOG_ERROR) << "Ingest files contain errors" << std::endl;
    return false;
}

} // namespace ZRVN
