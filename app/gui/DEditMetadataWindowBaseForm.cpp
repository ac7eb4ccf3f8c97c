// The form builder of the metadata dialogs: one page of tabs and labelled input rows from a template.
#include "app/gui/DEditMetadataWindowBase.h"

#include "framework/DQtString.h"
#include "model/DMetadataTemplateItem.h"
#include "model/DMetadataTemplateItemType.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextDocument>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace ZRVN {

namespace {

// Qt's line edit cuts its text at 32,767 characters by default; metadata values may be longer.
QLineEdit* newLineEdit(QWidget* parent, const std::string& value, int width) {
    auto* edit = new QLineEdit(parent);
    // The length limit is raised before setText, since setText would cut the text to the current
    // limit.
    edit->setMaxLength(INT_MAX);
    edit->setText(DQtString::fromUtf8(value));
    edit->setFixedWidth(width);
    return edit;
}

// A tool tip showing the template's text as written: Qt would take a text that looks like markup
// for markup.
QString plainToolTip(const QString& text) {
    // Text that Qt would not take for markup is returned as is. Otherwise it is escaped into
    // markup that displays the same characters.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

// Hidden pages and tabs do not pass new sizes of their widgets up by themselves.
void refreshLayout(QWidget* widget) {
    // invalidate and activate recompute the layout now instead of at the next layout event.
    // updateGeometry then tells the parent that the widget's size hint changed.
    if (QLayout* layout = widget->layout()) {
        layout->invalidate();
        layout->activate();
    }
    widget->updateGeometry();
}

// An input narrowed to fit the screen still shows a few characters.
const int narrowestInput = 40;

// found says only whether the setting exists. The text is parsed as a base-10 integer: "2030"
// gives 2030, while a text that does not parse gives 0 with found still true.
int settingNumber(const DMetadataTemplateItem& item, const char* name, bool& found) {
    std::string text;
    found = item.getSetting(text, name);
    return found ? DQtString::fromUtf8(text).toInt(nullptr, 10) : 0;
}

// Each setting that exists replaces one field of the date, year first, then month, then day,
// keeping the other fields. A missing setting leaves that field of the edit's own bound. With only
// a year setting of 2030, a bound on the last day of December moves to the last day of December
// 2030.
void applyDateSetting(const DMetadataTemplateItem& item, QDate& date, const char* yearName,
                      const char* monthName, const char* dayName) {
    bool found = false;
    int value = settingNumber(item, yearName, found);
    if (found)
        date.setDate(value, date.month(), date.day());
    value = settingNumber(item, monthName, found);
    if (found)
        date.setDate(date.year(), value, date.day());
    value = settingNumber(item, dayName, found);
    if (found)
        date.setDate(date.year(), date.month(), value);
}

// Each existing setting replaces one field of the time, as applyDateSetting does for dates. Every
// step sets the milliseconds to 0.
void applyTimeSetting(const DMetadataTemplateItem& item, QTime& time, const char* hourName,
                      const char* minuteName, const char* secondName) {
    bool found = false;
    int value = settingNumber(item, hourName, found);
    if (found)
        time.setHMS(value, time.minute(), time.second(), 0);
    value = settingNumber(item, minuteName, found);
    if (found)
        time.setHMS(time.hour(), value, time.second(), 0);
    value = settingNumber(item, secondName, found);
    if (found)
        time.setHMS(time.hour(), time.minute(), value, 0);
}

} // namespace

// Adds the button row to the bottom of the page and hands back both buttons through save and
// cancel. The caller connects the returned box's accepted and rejected signals.
QDialogButtonBox* DEditMetadataWindowBase::addSaveCancelRow(QVBoxLayout* pageLayout, QPushButton*& save,
                                                            QPushButton*& cancel) {
    // An empty row with a minimum height of 20 pixels gives a gap above the buttons.
    auto* strut = new QHBoxLayout();
    strut->addStrut(20);
    pageLayout->addLayout(strut);

    auto* buttons = new QDialogButtonBox(Qt::Horizontal);
    save = buttons->addButton(QDialogButtonBox::tr("Save"), QDialogButtonBox::AcceptRole);
    cancel = buttons->addButton(QDialogButtonBox::tr("Cancel"), QDialogButtonBox::RejectRole);
    pageLayout->addWidget(buttons);
    // Events for both buttons pass through this dialog's eventFilter first.
    save->installEventFilter(this);
    cancel->installEventFilter(this);
    return buttons;
}

// Builds one page: a tab per template group, each tab holding one row per item. The template's
// groups are also kept in templateGroups, which later code reads for the page built last, and in
// formTemplateGroups at this page's index. The caller must have pushed this page's entry onto
// forms, since the tab widget and every row are stored in forms.back(). On failure the error is
// set and false is returned, and the widgets made so far stay with the dialog.
bool DEditMetadataWindowBase::createForm(DMetadataTemplate& metadataTemplate,
                                         const DMetadataItemGroupList& values, QVBoxLayout* pageLayout,
                                         unsigned pageIndex) {
    templateGroups = metadataTemplate.getFileMetadata();
    // The list grows to hold the page's index: with one entry and pageIndex 2 it becomes three
    // entries long, with entry 1 default-made.
    if (formTemplateGroups.size() <= pageIndex)
        formTemplateGroups.resize(pageIndex + 1);
    formTemplateGroups[pageIndex] = templateGroups;

    std::vector<QLabel*> labels;
    // Starting at -1, any label's width replaces it. If no group has an item it stays -1, and the
    // label loop below has nothing to do.
    int labelWidth = -1;
    auto* tabs = new QTabWidget(this);
    tabs->setUsesScrollButtons(true);
    for (unsigned g = 0; g < templateGroups.size(); ++g) {
        DMetadataTemplateItemGroup group;
        if (!templateGroups.getGroup(group, g)) {
            setError("Metadata template error (get group error)");
            return false;
        }
        if (!createGroupLayoutItem(group, values, labels, tabs, labelWidth, pageIndex, static_cast<int>(g))) {
            setError("Create group layout item error");
            return false;
        }
    }
    pageLayout->addWidget(tabs);
    forms.back().tabs = tabs;
    // Every label on the page, across all tabs, gets the widest label's minimum width. This lines
    // up the input cells, and narrowPage later reads the width back from the first label.
    for (QLabel* label : labels)
        label->setFixedSize(labelWidth, label->heightForWidth(labelWidth));
    return true;
}

// One flat group box per template group becomes a tab page, with its rows stacked top to bottom.
// rowShown carries across the group's items so that spacers go only between visible rows.
bool DEditMetadataWindowBase::createGroupLayoutItem(const DMetadataTemplateItemGroup& group,
                                                    const DMetadataItemGroupList& values,
                                                    std::vector<QLabel*>& labels, QTabWidget* tabs,
                                                    int& labelWidth, unsigned pageIndex, int groupIndex) {
    auto* groupLayout = new QVBoxLayout();
    // Owned by the dialog from the start, and its layout installed at once, so that every row placed
    // in it belongs to the dialog even when a later row fails.
    auto* box = new QGroupBox(QString(), this);
    box->setFlat(true);
    box->setStyleSheet(QStringLiteral("QGroupBox{padding-top:15px; margin-top:-15px}"));
    box->setLayout(groupLayout);

    bool rowShown = false;
    for (unsigned i = 0; i < group.size(); ++i) {
        if (!createGuiItem(group, values, labels, labelWidth, groupLayout, pageIndex, groupIndex, i,
                           rowShown)) {
            setError("Create gui item error");
            return false;
        }
    }
    // The spacer and stretch take the tab's spare height, keeping the rows at the top.
    groupLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    groupLayout->addStretch(1);
    box->resize(box->sizeHint());

    // The template's text as written: an ampersand is no mnemonic, a tag no markup.
    const QString description = DQtString::fromUtf8(group.getDescription());
    QString tabText = description;
    // A description "R&D" becomes "R&&D", which the tab shows as "R&D" with no shortcut key.
    tabText.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const int tab = tabs->addTab(box, tabText);
    tabs->setTabToolTip(tab, plainToolTip(description));
    return true;
}

// Builds one row from item itemIndex of the group and records it in the page's item list in
// template order. Hidden rows are recorded too, so the list runs parallel to the template, not to
// what is shown.
bool DEditMetadataWindowBase::createGuiItem(const DMetadataTemplateItemGroup& group,
                                            const DMetadataItemGroupList& values,
                                            std::vector<QLabel*>& labels, int& labelWidth,
                                            QVBoxLayout* groupLayout, unsigned pageIndex, int groupIndex,
                                            unsigned itemIndex, bool& rowShown) {
    DEditMetadataWindowGuiItem guiItem;
    guiItem.groupIndex = groupIndex;
    guiItem.groupName = group.getName();

    DMetadataTemplateItem item;
    if (!group.getItem(item, itemIndex)) {
        setError("Metadata template error (get item error)");
        return false;
    }
    guiItem.key = item.getName();
    // A value that cannot be found comes back empty with the error set, and the row is still built
    // with an empty value.
    const std::string value = getItemValue(values, item, groupIndex, itemIndex);

    auto* row = new QHBoxLayout();
    QLabel* label = getLabelElement(row, item, labels, labelWidth);
    if (label == nullptr) {
        groupLayout->addLayout(row);
        setError("Get label element error");
        return false;
    }
    QWidget* input = getInputFieldElement(row, item, value, pageIndex);
    if (input == nullptr) {
        // Placed anyway so that the label belongs to the dialog; the page is not used after this.
        groupLayout->addLayout(row);
        setError("Get input field element error");
        return false;
    }
    guiItem.input = input;

    // A read-only row is also disabled. Writable rows get the enabled look, which gives them a
    // style sheet with a white background.
    guiItem.setReadOnly(item.getReadonly());
    if (!guiItem.isReadOnly())
        guiItem.setEnabledLook(true);

    if (item.getVisible()) {
        // A 5-pixel gap goes before every visible row except the first in the group.
        if (rowShown)
            groupLayout->addItem(new QSpacerItem(1, 5, QSizePolicy::Expanding, QSizePolicy::Fixed));
        rowShown = true;
        guiItem.setShown(true);
        groupLayout->addLayout(row);
        // Only visible, writable inputs join the focus order, with their tab and page.
        if (!item.getReadonly())
            focusOrder.append(input, groupIndex, pageIndex);
    } else {
        guiItem.setShown(false);
        // The row is not placed: its widgets are handed to the dialog and the empty layouts freed.
        label->setParent(this);
        label->hide();
        input->hide();
        delete row;
    }

    if (item.getFontsize() > 0)
        guiItem.setFontSize(item.getFontsize());

    // The page's item list keeps the row's widget pointers, and the widgets themselves belong to
    // the dialog.
    forms.back().items.push_back(guiItem);
    return true;
}

// Values are matched to the template by position, group index and item index, not by name. An
// empty value list means the file has no metadata yet, so the template's default is used. A
// negative group index or a missing entry sets the error and gives an empty string.
std::string DEditMetadataWindowBase::getItemValue(const DMetadataItemGroupList& values,
                                                  const DMetadataTemplateItem& item, int groupIndex,
                                                  unsigned itemIndex) {
    if (values.size() == 0)
        return item.getDefault();
    DMetadataItemGroup group;
    DMetadataItem value;
    if (groupIndex < 0 || !values.getGroup(group, static_cast<unsigned>(groupIndex)) ||
        !group.getItem(value, itemIndex)) {
        setError("Metadata template error");
        return std::string();
    }
    return value.getValue();
}

// Adds the label's cell to the row and raises labelWidth to the label's minimum width if it is
// wider. Plain text and no wrapping mean the minimum width covers the whole description and any
// tags in it show as text.
QLabel* DEditMetadataWindowBase::getLabelElement(QHBoxLayout* row, const DMetadataTemplateItem& item,
                                                 std::vector<QLabel*>& labels, int& labelWidth) {
    auto* labelLayout = new QHBoxLayout();
    auto* label = new QLabel(DQtString::fromUtf8(item.getDescription()));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    if (item.getLabelFontsize() > 0)
        label->setStyleSheet(QStringLiteral("font: %1px;").arg(item.getLabelFontsize()));
    if (label->minimumSizeHint().width() > labelWidth)
        labelWidth = label->minimumSizeHint().width();
    labels.push_back(label);
    // At the start of its cell: centred, labels and inputs of different widths would not line up.
    labelLayout->addWidget(label, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addLayout(labelLayout);
    return label;
}

// Makes the input for the item's type and adds it to the row. Only page 0, the edit-all page,
// connects its inputs to formValueEdited. An unknown type, or a dropdown whose options cannot be
// read, gives null with the error set.
QWidget* DEditMetadataWindowBase::getInputFieldElement(QHBoxLayout* row, const DMetadataTemplateItem& item,
                                                       const std::string& value, unsigned pageIndex) {
    QWidget* input = nullptr;
    switch (item.getType()) {
    case ITEM_TYPE_STRING: {
        auto* edit = newLineEdit(this, value, inputWidth(item));
        // The text is set before the connection, so filling in the value does not count as an
        // edit.
        if (pageIndex == 0)
            connect(edit, &QLineEdit::textChanged, this,
                    qOverload<const QString&>(&DEditMetadataWindowBase::formValueEdited));
        input = edit;
        break;
    }
    case ITEM_TYPE_DROPDOWN:
        createComboBox(item, input, value, pageIndex);
        break;
    case ITEM_TYPE_DATETIME:
        createDateTimeEdit(item, input, value, pageIndex);
        break;
    default:
        setError("Illegal item type");
        return nullptr;
    }
    if (input == nullptr)
        return nullptr;
    auto* inputLayout = new QHBoxLayout();
    inputLayout->addWidget(input, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The input's cell takes the row's spare width, so the label's cell keeps the labels' width.
    row->addLayout(inputLayout, 1);
    return input;
}

// Option names are shown and option values are kept as the entries' data, paired by index, so
// optionValues must be at least as long as names. The first option whose value equals value is
// selected. With no match, the first option stays selected, as a combo box selects its first entry
// when that entry is added. With no options there is no selection and the row reads as empty.
void DEditMetadataWindowBase::createComboBox(const DMetadataTemplateItem& item, QWidget*& out,
                                             const std::string& value, unsigned pageIndex) {
    std::vector<std::string> names;
    std::vector<std::string> optionValues;
    if (!item.getOptions(names, optionValues)) {
        setError("Failed to get options for dropdown box");
        return;
    }
    auto* box = new QComboBox(this);
    box->setFixedWidth(inputWidth(item));
    int match = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        box->insertItem(box->count(), DQtString::fromUtf8(names[i]), DQtString::fromUtf8(optionValues[i]));
        if (match < 0 && optionValues[i] == value)
            match = static_cast<int>(i);
    }
    if (match >= 0)
        box->setCurrentIndex(match);
    box->setEditable(false);
    // The menu-like list that the style gives a combo box draws its current entry in the box's own
    // style sheet colours, white on white; a plain item list keeps the usual highlight.
    box->setItemDelegate(new QStyledItemDelegate(box));
    out = box;
    // The connection comes after the initial selection, so setting it does not count as an edit.
    if (pageIndex == 0)
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this,
                qOverload<int>(&DEditMetadataWindowBase::formValueEdited));
}

// Sets the optional display format, then the bounds, then the value. The value is parsed with the
// display format, so it must be written in that format; getValue writes it back in the same
// format. Settings such as "maxdatehour" set to "17" change one field of the edit's own default
// bound.
void DEditMetadataWindowBase::createDateTimeEdit(const DMetadataTemplateItem& item, QWidget*& out,
                                                 const std::string& value, unsigned pageIndex) {
    auto* edit = new QDateTimeEdit(this);
    edit->setFixedWidth(inputWidth(item));
    std::string format;
    if (item.getSetting(format, "format"))
        edit->setDisplayFormat(DQtString::fromUtf8(format));

    QDate maxDate = edit->maximumDate();
    QTime maxTime = edit->maximumTime();
    QDate minDate = edit->minimumDate();
    QTime minTime = edit->minimumTime();
    applyDateSetting(item, maxDate, "maxdateyear", "maxdatemonth", "maxdateday");
    applyTimeSetting(item, maxTime, "maxdatehour", "maxdateminute", "maxdatesecond");
    applyDateSetting(item, minDate, "mindateyear", "mindatemonth", "mindateday");
    applyTimeSetting(item, minTime, "mindatehour", "mindateminute", "mindatesecond");
    edit->setMaximumDateTime(QDateTime(maxDate, maxTime));
    edit->setMinimumDateTime(QDateTime(minDate, minTime));

    bool calendar = false;
    if (item.getBoolSetting(calendar, "enablecalendar"))
        edit->setCalendarPopup(calendar);
    // An empty value keeps the edit's starting date and time.
    if (!value.empty())
        edit->setDateTime(QDateTime::fromString(DQtString::fromUtf8(value), edit->displayFormat()));
    out = edit;
    if (pageIndex == 0)
        connect(edit, &QDateTimeEdit::dateTimeChanged, this,
                qOverload<const QDateTime&>(&DEditMetadataWindowBase::formValueEdited));
}

void DEditMetadataWindowBase::createLineEdit(const DMetadataTemplateItem& item, QWidget*& out,
                                             const std::string& value, unsigned pageIndex) {
    auto* edit = newLineEdit(this, value, inputWidth(item));
    out = edit;
    if (pageIndex == 0)
        connect(edit, &QLineEdit::textChanged, this,
                qOverload<const QString&>(&DEditMetadataWindowBase::formValueEdited));
}

// Gives the template's width, capped at the screen width: a width of 5000 on a 1920-pixel screen
// gives 1920. If the screen width is not positive, the template's width is used unchanged.
int DEditMetadataWindowBase::inputWidth(const DMetadataTemplateItem& item) const {
    // No wider than the screen: a widget of millions of pixels cannot even be painted.
    const int screenWidth = screenArea().width();
    return screenWidth > 0 ? std::min(item.getWidth(), screenWidth) : item.getWidth();
}

// Tries to make page page narrower by excess pixels, shrinking labels first and then inputs. It
// returns true only if some width changed, and then lays out the tabs and the page again.
bool DEditMetadataWindowBase::narrowPage(std::size_t page, int excess, int widthLimit) {
    QTabWidget* tabs = forms[page].tabs;
    if (tabs == nullptr)
        return false;
    bool narrowed = false;

    // The labels first, down to a third of the screen: one long description sets the label width of
    // every tab. A label cut short keeps its whole text in its tool tip.
    const QList<QLabel*> labels = tabs->findChildren<QLabel*>();
    // All labels share the width set in createForm, so the first one stands for all.
    const int labelWidth = labels.isEmpty() ? 0 : labels.first()->minimumWidth();
    const int labelLimit = widthLimit / 3;
    if (labelWidth > labelLimit) {
        // With a width limit of 1200 the label limit is 400. Labels 700 wide with excess 200
        // become 500 wide, and excess drops to 0. With excess 500 they stop at 400, and the
        // remaining 200 falls to the inputs.
        const int width = std::max(labelLimit, labelWidth - excess);
        for (QLabel* label : labels) {
            // Polishing first applies the style sheet font before the text is measured.
            label->ensurePolished();
            if (label->minimumSizeHint().width() > width) {
                const QString text = label->text();
                label->setToolTip(plainToolTip(text));
                label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
            }
            label->setFixedWidth(width);
        }
        excess -= labelWidth - width;
        narrowed = true;
    }

    // Then the widest inputs, by what is still missing.
    if (excess > 0) {
        // The target comes from the widest visible input: at 900 wide with excess 200, every input
        // wider than 700 is set to 700, hidden ones included. No input goes below narrowestInput.
        int widest = 0;
        for (const DEditMetadataWindowGuiItem& item : forms[page].items) {
            if (item.isShown())
                widest = std::max(widest, item.input->minimumWidth());
        }
        const int width = std::max(narrowestInput, widest - excess);
        for (const DEditMetadataWindowGuiItem& item : forms[page].items) {
            if (item.input->minimumWidth() > width) {
                item.input->setFixedWidth(width);
                narrowed = true;
            }
        }
    }
    if (!narrowed)
        return false;
    // Tabs not on screen are laid out explicitly, since they do not pass size changes up on their
    // own.
    for (int t = 0; t < tabs->count(); ++t) {
        refreshLayout(tabs->widget(t));
        tabs->widget(t)->adjustSize();
    }
    refreshLayout(tabs);
    // The stacked page at the same index as the form holds this page's tabs.
    refreshLayout(pages->widget(static_cast<int>(page)));
    return true;
}

} // namespace ZRVN
