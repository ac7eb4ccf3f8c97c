#pragma once

#include "app/gui/DEditMetadataForm.h"
#include "app/gui/DFocusOrderList.h"
#include "framework/DPath.h"
#include "model/DMetadataItemGroupList.h"
#include "model/DMetadataTemplate.h"
#include "model/DMetadataTemplateItemGroupList.h"

#include <QDialog>

#include <string>
#include <vector>

class DIngestSettings;
class DLogScope;
class QDateTime;
class QDialogButtonBox;
class QEvent;
class QLabel;
class QLayout;
class QPushButton;
class QRect;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace ZRVN {

class DTemplateLoading;

// Common base of the file and package metadata dialogs: pages of forms generated from metadata
// templates, the template scripts that print them, the edit-all propagation and the keyboard order
// across pages. A subclass constructor ends with constructorSetup, which builds the pages.
class DEditMetadataWindowBase : public QDialog {
    Q_OBJECT

public:
    DEditMetadataWindowBase(QWidget* parent, const DPath& tempDir, DIngestSettings* settings);
    ~DEditMetadataWindowBase() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual bool validate();
    virtual void showForm();

    bool readMetadataTemplate(DMetadataTemplate* out, const std::string& phpExe,
                              const std::string& scriptName, const std::string& filePath);
    static bool isCompatible(const DMetadataItemGroupList& values,
                             const DMetadataTemplateItemGroupList& templateGroups);

    void setError(const std::string& text);
    std::string getError() const;
    void clearError();
    // The operator canceled the loading of a template, or the program ended meanwhile.
    bool wasLoadingCanceled() const { return loadingCanceled; }
    // The system's reason when the last template script could not be started, empty otherwise.
    const std::string& getStartReason() const { return startReason; }

    void editAllFormValueEdited(bool initial);

    // Read access for the creators and the tests.
    const std::vector<DEditMetadataForm>& getForms() const { return forms; }
    unsigned getFormIndex() const { return formIndex; }
    QStackedWidget* getPages() const { return pages; }
    const DFocusOrderList& getFocusOrder() const { return focusOrder; }
    const DMetadataTemplateItemGroupList& getTemplateGroups() const { return templateGroups; }

protected:
    virtual bool createForms(const std::string& phpExe) = 0;

    void constructorSetup(const std::string& phpExe);

    // The form builder: one page of tabs and rows from a template and stored values.
    bool createForm(DMetadataTemplate& metadataTemplate, const DMetadataItemGroupList& values,
                    QVBoxLayout* pageLayout, unsigned pageIndex);
    // Ends a page with a gap and its Save/Cancel row; both buttons pass their keys to eventFilter.
    QDialogButtonBox* addSaveCancelRow(QVBoxLayout* pageLayout, QPushButton*& save, QPushButton*& cancel);
    bool createGroupLayoutItem(const DMetadataTemplateItemGroup& group, const DMetadataItemGroupList& values,
                               std::vector<QLabel*>& labels, QTabWidget* tabs, int& labelWidth,
                               unsigned pageIndex, int groupIndex);
    bool createGuiItem(const DMetadataTemplateItemGroup& group, const DMetadataItemGroupList& values,
                       std::vector<QLabel*>& labels, int& labelWidth, QVBoxLayout* groupLayout,
                       unsigned pageIndex, int groupIndex, unsigned itemIndex, bool& rowShown);
    std::string getItemValue(const DMetadataItemGroupList& values, const DMetadataTemplateItem& item,
                             int groupIndex, unsigned itemIndex);
    QLabel* getLabelElement(QHBoxLayout* row, const DMetadataTemplateItem& item, std::vector<QLabel*>& labels,
                            int& labelWidth);
    QWidget* getInputFieldElement(QHBoxLayout* row, const DMetadataTemplateItem& item,
                                  const std::string& value, unsigned pageIndex);
    void createComboBox(const DMetadataTemplateItem& item, QWidget*& out, const std::string& value,
                        unsigned pageIndex);
    void createDateTimeEdit(const DMetadataTemplateItem& item, QWidget*& out, const std::string& value,
                            unsigned pageIndex);
    void createLineEdit(const DMetadataTemplateItem& item, QWidget*& out, const std::string& value,
                        unsigned pageIndex);

    // The values of one page as the groups of the template that page was built from (empty groups
    // included), each value checked against its template item.
    enum PageValues { PAGE_VALUES_VALID, PAGE_TEMPLATE_ERROR, PAGE_VALUE_INVALID };
    PageValues collectPageValues(DMetadataItemGroupList& out, std::string& invalidDescription, unsigned page,
                                 DLogScope& log) const;
    // Whether an input of the pages from firstPage on holds the empty text.
    bool hasEmptyValueFrom(unsigned firstPage) const;

    std::vector<DEditMetadataForm> forms;
    std::string error;
    unsigned formIndex;
    QStackedWidget* pages;
    bool propagating;
    DPath tempDir;
    DMetadataTemplateItemGroupList templateGroups;
    DFocusOrderList focusOrder;
    DIngestSettings* settings;
    // The template groups of every page, index for index with forms.
    std::vector<DMetadataTemplateItemGroupList> formTemplateGroups;
    // The loading of the pages' templates while constructorSetup builds them; null otherwise.
    DTemplateLoading* loading;
    bool loadingCanceled;
    std::string startReason;

private slots:
    void formValueEdited(const QString& value);
    void formValueEdited(int value);
    void formValueEdited(const QDateTime& value);

private:
    // Pages wider than the screen are narrowed (narrowPage); pages taller than the screen get their
    // tabs' rows in scroll areas and the dialog the screen's height, so that navigation and
    // Save/Cancel stay in reach. Forms that fit are left as they are.
    void fitToScreen();
    // The available part of the screen that the dialog opens on; empty when there is no screen.
    QRect screenArea() const;
    // An input's template width, at most the screen's.
    int inputWidth(const DMetadataTemplateItem& item) const;
    // Takes excess pixels off a page's width within widthLimit: labels, then the widest inputs.
    // False when nothing could be narrowed.
    bool narrowPage(std::size_t page, int excess, int widthLimit);

    // Page 0's item at this position has an item of the same key at the same position on every page.
    bool isPairedOnAllPages(std::size_t position) const;
};

} // namespace ZRVN
