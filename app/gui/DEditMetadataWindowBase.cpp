/*
 * Builds and runs the metadata dialogs shared by the file and package variants. constructorSetup
 * has the subclass's createForms build every page under a single DTemplateLoading, stacks the
 * pages, fits them to the screen and focuses the first entry of focusOrder. readMetadataTemplate
 * reads an XML template directly, or runs a PHP template script with a context file and parses
 * what it prints. Any failure is stored in error through setError, and validate reports it until
 * clearError. Page 0 mirrors the values the other pages share and pushes its edits to them, while
 * eventFilter moves Tab focus across pages and tabs through focusOrder.
 */
#include "app/gui/DEditMetadataWindowBase.h"

#include "app/core/DIngestSettings.h"
#include "app/core/DPhpUtils.h"
#include "app/gui/DTemplateLoading.h"
#include "framework/DLogScope.h"
#include "framework/DRegexTools.h"
#include "framework/DScriptContext.h"
#include "model/DMetadataTemplateItem.h"
#include "model/DXmlTools.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizePolicy>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <sstream>

// Resources of a static library must be registered by hand, and only from the global namespace.
static void initMetadataDialogResources() {
    Q_INIT_RESOURCE(daxo_ingest);
}

namespace ZRVN {

// Builds no widgets: pages stays null until constructorSetup, so the destructor and showForm both
// allow a null stack.
DEditMetadataWindowBase::DEditMetadataWindowBase(QWidget* parent, const DPath& tempDirIn,
                                                 DIngestSettings* settingsIn)
    : QDialog(parent), formIndex(0), pages(nullptr), propagating(false), tempDir(tempDirIn),
      settings(settingsIn), loading(nullptr), loadingCanceled(false) {}

// Once setLayout has run, the stack is the dialog's child and Qt deletes it with the dialog, so it
// is deleted here only while it has no parent.
DEditMetadataWindowBase::~DEditMetadataWindowBase() {
    // After a failed set-up the page stack never joined the dialog's layout.
    if (pages != nullptr && pages->parent() == nullptr)
        delete pages;
}

// Returns early, without a layout, when createForms fails. Otherwise it lays out the pages, sizes
// them, focuses the first input and shows page formIndex.
void DEditMetadataWindowBase::constructorSetup(const std::string& phpExe) {
    DLogScope log("DEditMetadataWindowBase::constructorSetup");
    initMetadataDialogResources();
    // A name the subclass already set is kept.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("EditMetadataWindow"));
    setWindowModality(Qt::ApplicationModal);
    // Only a starting size: it is replaced by the size hint once any form exists.
    resize(379, 273);
    QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // Keeps the height-for-width flag of the current policy while the expanding policy replaces
    // the rest.
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/gui/resources/icon_16x16.png"), QSize(), QIcon::Normal, QIcon::Off);
    setWindowIcon(icon);
    setWindowTitle(QCoreApplication::translate("EditMetadataWindow", "-"));

    // showForm at the end reads formIndex, so the dialog opens on the first page.
    formIndex = 0;
    // The stack has no parent here, so a failed set-up leaves it to the destructor to delete.
    pages = new QStackedWidget();
    // The template scripts run one after the other, one per page, under one loading dialog; the form
    // is built on this thread between them: without the busy cursor a form of many files looks hung.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool built = false;
    {
        // The loading object lives only for this block; loading is reset to null before it is
        // destroyed, so a later readMetadataTemplate creates a loading of its own instead of using
        // a dead pointer.
        DTemplateLoading scripts(parentWidget());
        loading = &scripts;
        built = createForms(phpExe);
        loading = nullptr;
    }
    // Runs on both outcomes, before the early return, so every setOverrideCursor is matched.
    QApplication::restoreOverrideCursor();
    if (!built)
        return;

    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(pages);
    setLayout(layout);

    // With no forms there is nothing to measure, and the starting size stays.
    if (!forms.empty()) {
        for (const DEditMetadataForm& form : forms) {
            if (form.tabs == nullptr)
                continue;
            // Every tab's rows, including those in tabs not shown, are resized to their hints
            // before the dialog takes its own size hint.
            for (int t = 0; t < form.tabs->count(); ++t)
                form.tabs->widget(t)->adjustSize();
        }
        // fitToScreen measures against the size hint, so the dialog first takes that size.
        resize(sizeHint());
        fitToScreen();
    }

    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // A second call, because the removal has to start from the flags the first call set.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // A null first entry leaves the focus where Qt puts it.
    if (QWidget* first = focusOrder.at(0))
        first->setFocus(Qt::OtherFocusReason);
    showForm();
}

QRect DEditMetadataWindowBase::screenArea() const {
    // The parent's screen comes first, then the dialog's own. With neither, the empty QRect makes
    // fitToScreen do nothing.
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void DEditMetadataWindowBase::fitToScreen() {
    const QRect area = screenArea();
    if (area.isEmpty())
        return;
    // The window manager's title bar and frame come on top of the dialog's own size.
    const int heightLimit = area.height() - style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // Frame width counts twice, once for each side.
    const int widthLimit =
        area.width() - 2 * style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    // What the dialog adds around its pages, such as the 10-pixel top margin. It is the same for
    // every page, so it is worked out once.
    const int aroundHeight = sizeHint().height() - pages->sizeHint().height();
    const int aroundWidth = sizeHint().width() - pages->sizeHint().width();
    // A temporary bar that gives the current style's width for a vertical scroll bar.
    const int scrollBarWidth = QScrollBar(Qt::Vertical).sizeHint().width();
    bool narrowed = false;
    bool scrolled = false;
    for (std::size_t page = 0; page < forms.size(); ++page) {
        QTabWidget* tabs = forms[page].tabs;
        if (tabs == nullptr)
            continue;
        QWidget* pageWidget = pages->widget(static_cast<int>(page));
        // Decided per page from that page's own hint. For example, with heightLimit 1050, a page
        // hint of 1200 plus 20 around it gives 1220, so the page scrolls.
        const bool scrolls = pageWidget->sizeHint().height() + aroundHeight > heightLimit;
        // A scrolling page also needs room for its bar: a 1000-pixel page with 20 around it and a
        // 17-pixel bar against a 1000 limit gives 37 excess pixels for narrowPage.
        const int excess =
            pageWidget->sizeHint().width() + aroundWidth + (scrolls ? scrollBarWidth : 0) - widthLimit;
        if (excess > 0 && narrowPage(page, excess, widthLimit))
            narrowed = true;
        // A page that fits in height keeps its tabs unwrapped.
        if (!scrolls)
            continue;
        // Removing and inserting tabs moves the current tab, so it is restored after the loop.
        const int current = tabs->currentIndex();
        for (int t = 0; t < tabs->count(); ++t) {
            QWidget* rows = tabs->widget(t);
            const QString text = tabs->tabText(t);
            const QString tip = tabs->tabToolTip(t);
            auto* scrollArea = new QScrollArea();
            scrollArea->setFrameShape(QFrame::NoFrame);
            // The area takes no focus, so Tab goes straight from input to input.
            scrollArea->setFocusPolicy(Qt::NoFocus);
            scrollArea->setWidgetResizable(true);
            // The area is at least as wide as its rows plus its own bar, so it scrolls only
            // vertically.
            scrollArea->setMinimumWidth(rows->sizeHint().width() +
                                        scrollArea->verticalScrollBar()->sizeHint().width());
            // removeTab drops the tab's text and tooltip but not its widget; both were saved above
            // and are set again on the new tab at the same index.
            tabs->removeTab(t);
            scrollArea->setWidget(rows);
            tabs->insertTab(t, scrollArea, text);
            tabs->setTabToolTip(t, tip);
        }
        tabs->setCurrentIndex(current);
        // Hidden widgets do not announce their new sizes themselves: the layouts above would keep
        // the old minimum of every row.
        tabs->updateGeometry();
        pageWidget->updateGeometry();
        scrolled = true;
    }
    // Nothing changed, so the size from constructorSetup stays.
    if (!narrowed && !scrolled)
        return;
    // The minimum size that the layout imposes still counts the old rows until it is worked out again.
    pages->updateGeometry();
    layout()->invalidate();
    layout()->activate();
    // When any page scrolls, the dialog takes the full usable height, for example 1050, and its
    // rows scroll inside it. Otherwise it takes its new hint.
    resize(sizeHint().width(), scrolled ? heightLimit : sizeHint().height());
}

bool DEditMetadataWindowBase::readMetadataTemplate(DMetadataTemplate* out, const std::string& phpExe,
                                                   const std::string& scriptName,
                                                   const std::string& filePath) {
    DLogScope log("DEditMetadataWindowBase::readMetadataTemplate");
    // Cleared first, so getStartReason speaks only of this call.
    startReason.clear();
    const std::string path = DPhpUtils::findExistingFile(scriptName);
    if (path.empty()) {
        setError("File does not exist: " + scriptName);
        return false;
    }
    // Only the extensions xml and php are accepted. An XML file is read as it stands, with no
    // script and no context.
    const std::string extension = DPath(path).ext;
    if (extension == "xml") {
        if (!out->read(path)) {
            setError("Failed to read metadata template: " + path);
            return false;
        }
        return true;
    }
    if (extension != "php") {
        setError("Metadata template has invalid extension: " + extension);
        return false;
    }

    DScriptContext context;
    // Without a file path, the script gets a context without FilePaths.
    if (!filePath.empty())
        context.addParameterValue("FilePaths", filePath);
    DPath contextFile;
    if (!DPhpUtils::CreateScriptContext(contextFile, context, tempDir)) {
        setError("Failed to create context");
        return false;
    }
    // Without settings, the script is given an empty language.
    const std::string language = settings != nullptr ? settings->getApplicationLanguage() : std::string();
    std::string command;
    if (!DPhpUtils::getScriptCommandLine(command, phpExe, path, language, contextFile.toString())) {
        setError("Failed to execute command: " + phpExe + " -f \"" + path + "\"");
        return false;
    }
    log(LOG_INFO) << "Command=" << command << std::endl;
    // A template read on its own, outside the set-up, is a loading of its own.
    std::unique_ptr<DTemplateLoading> own;
    // The loading created here belongs to this call, and unique_ptr deletes it on every return
    // below.
    if (loading == nullptr)
        own.reset(new DTemplateLoading(parentWidget()));
    std::string output;
    // run fills output and, when the script could not start, startReason.
    switch ((loading != nullptr ? loading : own.get())->run(output, command, startReason)) {
    case DTemplateLoading::RAN:
        break;
    case DTemplateLoading::NOT_STARTED:
        setError("Failed to execute command: " + command);
        return false;
    case DTemplateLoading::CANCELED:
        // Marks a cancel apart from a failure, so callers can tell them apart through
        // wasLoadingCanceled.
        loadingCanceled = true;
        setError("Template script canceled: " + command);
        // Its script was ended: nobody reads the context any more.
        if (!contextFile.deleteFile())
            log(LOG_ERROR) << "Failed to delete context: " << contextFile.toString() << std::endl;
        return false;
    }
    // The script's printed output is parsed as the template itself.
    std::istringstream stream(output);
    if (!out->read(stream)) {
        setError("Failed to read metadata template: " + output);
        return false;
    }
    if (!contextFile.deleteFile())
        log(LOG_ERROR) << "Failed to delete context: " << contextFile.toString() << std::endl;
    return true;
}

// Compares only shape, never values. Both lists need the same group count, each group the same
// name and size, and each value's key the template item's name at the same position. For example,
// a value group A with 2 items against a template group A with 3 items gives false.
bool DEditMetadataWindowBase::isCompatible(const DMetadataItemGroupList& values,
                                           const DMetadataTemplateItemGroupList& templateGroups) {
    DLogScope log("DEditMetadataWindowBase::isCompatible");
    if (values.size() != templateGroups.size())
        return false;
    for (unsigned i = 0; i < values.size(); ++i) {
        DMetadataItemGroup valueGroup;
        if (!values.getGroup(valueGroup, i)) {
            log(LOG_WARNING) << "Failed to get group with index " << i << " from first list" << std::endl;
            return false;
        }
        DMetadataTemplateItemGroup templateGroup;
        if (!templateGroups.getGroup(templateGroup, i)) {
            log(LOG_WARNING) << "Failed to get group with index " << i << " from second list" << std::endl;
            return false;
        }
        if (valueGroup.getName() != templateGroup.getName() || valueGroup.size() != templateGroup.size())
            return false;
        for (unsigned j = 0; j < valueGroup.size(); ++j) {
            DMetadataItem valueItem;
            if (!valueGroup.getItem(valueItem, j)) {
                log(LOG_WARNING) << "Failed to get item with index " << j << " from group " << i
                                 << " of first list" << std::endl;
                return false;
            }
            DMetadataTemplateItem templateItem;
            if (!templateGroup.getItem(templateItem, j)) {
                log(LOG_WARNING) << "Failed to get item with index " << j << " from group " << i
                                 << " of second list" << std::endl;
                return false;
            }
            if (valueItem.getKey() != templateItem.getName())
                return false;
        }
    }
    return true;
}

void DEditMetadataWindowBase::showForm() {
    // Checks the index against both forms and the stack. On a bad index it records an error and
    // leaves the current page showing, which makes validate fail.
    if (formIndex >= forms.size() || pages == nullptr || formIndex >= static_cast<unsigned>(pages->count())) {
        setError("Invalid form index: " + std::to_string(formIndex));
        return;
    }
    pages->setCurrentIndex(static_cast<int>(formIndex));
}

// True only while no error is recorded. An error stays until clearError, so one failure fails
// every later validate.
bool DEditMetadataWindowBase::validate() {
    if (error.empty())
        return true;
    DLogScope log("DEditMetadataWindowBase::validate");
    log(LOG_ERROR) << "Dialog has errors" << std::endl;
    return false;
}

void DEditMetadataWindowBase::setError(const std::string& text) {
    DLogScope log("DEditMetadataWindowBase::setError");
    log(LOG_ERROR) << text << std::endl;
    // Only the latest error is kept, though each one is logged.
    error = text;
}

std::string DEditMetadataWindowBase::getError() const {
    return error;
}

void DEditMetadataWindowBase::clearError() {
    error.clear();
}

DEditMetadataWindowBase::PageValues
DEditMetadataWindowBase::collectPageValues(DMetadataItemGroupList& out, std::string& invalidDescription,
                                           unsigned page, DLogScope& log) const {
    // Cleared first, and groups are added only at the end, so any failure leaves out empty.
    out.clear();
    if (page >= forms.size() || page >= formTemplateGroups.size())
        return PAGE_TEMPLATE_ERROR;
    const DMetadataTemplateItemGroupList& pageGroups = formTemplateGroups[page];

    // The template items by flat position, and one value group per template group: a group without
    // items must stay, or the stored values no longer fit the template at the next opening.
    std::vector<DMetadataTemplateItem> templateItems;
    std::vector<DMetadataItemGroup> groups;
    for (unsigned g = 0; g < pageGroups.size(); ++g) {
        DMetadataTemplateItemGroup group;
        if (!pageGroups.getGroup(group, g))
            return PAGE_TEMPLATE_ERROR;
        groups.emplace_back(group.getName());
        for (unsigned i = 0; i < group.size(); ++i) {
            DMetadataTemplateItem item;
            if (!group.getItem(item, i))
                return PAGE_TEMPLATE_ERROR;
            templateItems.push_back(item);
        }
    }

    const std::vector<DEditMetadataWindowGuiItem>& items = forms[page].items;
    for (std::size_t j = 0; j < items.size(); ++j) {
        const DEditMetadataWindowGuiItem& guiItem = items[j];
        // Each input must name a group of this page's own template.
        if (guiItem.groupIndex < 0 || static_cast<std::size_t>(guiItem.groupIndex) >= groups.size())
            return PAGE_TEMPLATE_ERROR;
        const std::string value = guiItem.getValue();
        groups[static_cast<std::size_t>(guiItem.groupIndex)].addItem(DMetadataItem(guiItem.key, value));
        // An input past the template's item count is stored, but no check is made on it.
        if (j >= templateItems.size())
            continue;

        const DMetadataTemplateItem& templateItem = templateItems[j];
        // A pasted control character would make every later save of the list fail.
        if (!DXmlTools::isXmlText(value)) {
            log(LOG_ERROR) << "Value cannot be stored" << std::endl;
            invalidDescription = templateItem.getDescription();
            return PAGE_VALUE_INVALID;
        }
        if (!templateItem.validateValue(value)) {
            log(LOG_ERROR) << "Type specific validation failed" << std::endl;
            invalidDescription = templateItem.getDescription();
            return PAGE_VALUE_INVALID;
        }
        std::string pattern;
        if (templateItem.getSetting(pattern, "validateregex") &&
            !DRegexTools::match(value, pattern, nullptr)) {
            log(LOG_ERROR) << "Custom validation failed" << std::endl;
            invalidDescription = templateItem.getDescription();
            return PAGE_VALUE_INVALID;
        }
    }
    for (const DMetadataItemGroup& group : groups)
        out.addGroup(group);
    return PAGE_VALUES_VALID;
}

bool DEditMetadataWindowBase::hasEmptyValueFrom(unsigned firstPage) const {
    // A firstPage at or past the last page gives false. Starting at 1 skips the edit-all page.
    for (std::size_t page = firstPage; page < forms.size(); ++page) {
        for (const DEditMetadataWindowGuiItem& item : forms[page].items) {
            if (item.getValue().empty())
                return true;
        }
    }
    return false;
}

bool DEditMetadataWindowBase::isPairedOnAllPages(std::size_t position) const {
    // Expects at least one page and position within page 0's items. With a single page, every
    // position counts as paired.
    const std::string& key = forms[0].items[position].key;
    for (std::size_t j = 1; j < forms.size(); ++j) {
        const std::vector<DEditMetadataWindowGuiItem>& items = forms[j].items;
        if (position >= items.size() || items[position].key != key)
            return false;
    }
    return true;
}

void DEditMetadataWindowBase::editAllFormValueEdited(bool initial) {
    DLogScope log("DEditMetadataWindowBase::editAllFormValueEdited");
    // Works only while page 0 is showing.
    if (formIndex != 0 || forms.empty())
        return;
    std::vector<DEditMetadataWindowGuiItem>& editAll = forms[0].items;

    if (initial) {
        // setValue below fires the edit signals, and this flag makes those calls return at the
        // propagating check instead of pushing values back.
        propagating = true;
        for (std::size_t i = 0; i < editAll.size(); ++i) {
            DEditMetadataWindowGuiItem& item = editAll[i];
            // Pages built from differently shaped templates share only some positions; the rest
            // of page 0 is left as it was built.
            if (!isPairedOnAllPages(i))
                continue;
            bool agree = true;
            // Compares neighbouring pages from page 1 on. For values a, a, b on pages 1 to 3,
            // agree is false, so page 0's input is cleared and given the disabled look.
            for (std::size_t j = 2; j < forms.size(); ++j) {
                if (forms[j - 1].items[i].getValue() != forms[j].items[i].getValue())
                    agree = false;
            }
            // Read-only inputs keep their own look.
            if (!item.isReadOnly())
                item.setEnabledLook(agree);
            if (agree) {
                // With page 0 alone, agree stays true but there is nothing to copy, so the built
                // value stays.
                if (forms.size() > 1)
                    item.setValue(forms[1].items[i].getValue());
            } else {
                item.clear();
            }
            // The baseline that later edits are compared against.
            item.originalValue = item.getValue();
        }
        propagating = false;
        return;
    }

    if (propagating)
        return;
    // Every shown, editable input of page 0 whose text differs from its baseline is copied to the
    // same position of every page, but only where the key is paired on all pages.
    for (std::size_t i = 0; i < editAll.size(); ++i) {
        DEditMetadataWindowGuiItem& item = editAll[i];
        if (!item.isShown() || item.isReadOnly())
            continue;
        const std::string value = item.getValue();
        if (value == item.originalValue)
            continue;
        if (isPairedOnAllPages(i)) {
            for (std::size_t j = 1; j < forms.size(); ++j)
                forms[j].items[i].setValue(value);
        }
        item.originalValue = value;
        // The paired pages now hold one value, so a greyed look from disagreement is lifted.
        item.setEnabledLook(true);
    }
}

// One overload for each editor signal type. The value passed is ignored, because every input of
// page 0 is read again.
void DEditMetadataWindowBase::formValueEdited(const QString& value) {
    (void)value;
    editAllFormValueEdited(false);
}

void DEditMetadataWindowBase::formValueEdited(int value) {
    (void)value;
    editAllFormValueEdited(false);
}

void DEditMetadataWindowBase::formValueEdited(const QDateTime& value) {
    (void)value;
    editAllFormValueEdited(false);
}

bool DEditMetadataWindowBase::eventFilter(QObject* watched, QEvent* event) {
    DLogScope log("DEditMetadataWindowBase::eventFilter");
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        // Shift+Tab is taken in either form, Key_Backtab or Key_Tab with Shift held.
        const bool backward = keyEvent->key() == Qt::Key_Backtab ||
                              (keyEvent->key() == Qt::Key_Tab && (keyEvent->modifiers() & Qt::ShiftModifier));
        const bool forward = keyEvent->key() == Qt::Key_Tab && !backward;
        if (forward || backward) {
            auto* current = static_cast<QWidget*>(watched);
            int tabIndex = 0;
            unsigned pageIndex = 0;
            // next and previous also return, through tabIndex and pageIndex, where the target
            // sits.
            QWidget* target = forward ? focusOrder.next(tabIndex, pageIndex, current)
                                      : focusOrder.previous(tabIndex, pageIndex, current);
            if (target != nullptr) {
                // Set before showForm, which reads it.
                formIndex = pageIndex;
                showForm();
                if (pageIndex < forms.size() && forms[pageIndex].tabs != nullptr &&
                    forms[pageIndex].tabs->currentIndex() != tabIndex)
                    forms[pageIndex].tabs->setCurrentIndex(tabIndex);
                target->setFocus(Qt::OtherFocusReason);
                // The nearest enclosing scroll area, made by fitToScreen for tall pages, is
                // scrolled to bring the target into view.
                for (QWidget* above = target->parentWidget(); above != nullptr;
                     above = above->parentWidget()) {
                    if (auto* area = qobject_cast<QScrollArea*>(above)) {
                        area->ensureWidgetVisible(target);
                        break;
                    }
                }
                // Consuming the key stops Qt's own focus chain from moving the focus a second
                // time.
                return true;
            }
        }
    }
    // With no target, the key goes on to the default handling.
    return QDialog::eventFilter(watched, event);
}

} // namespace ZRVN
