/*
 * Wraps one input widget of a metadata row: a line edit, a combo box or a date-time edit. The kind
 * is recognised by its exact class name. Values pass as UTF-8 strings: a line edit's text, a combo
 * box's item data, or a date-time in the edit's own display format. Read-only state goes to the
 * widget itself, and the background and font size are rebuilt into the widget's style sheet
 * whenever one of them changes. Any other widget, or no widget, is left alone by the setters and
 * reads as an empty, read-only value.
 */
#include "app/gui/DEditMetadataWindowGuiItem.h"

#include "framework/DLogScope.h"
#include "framework/DQtString.h"

#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMetaObject>
#include <QString>

#include <cstring>

namespace {

// Compares exact class names, so a subclass of a known input matches none of the three kinds. A
// null input matches nothing.
bool hasClass(const QWidget* input, const QMetaObject& meta) {
    return input != nullptr && std::strcmp(input->metaObject()->className(), meta.className()) == 0;
}

} // namespace

DEditMetadataWindowGuiItem::DEditMetadataWindowGuiItem()
    : input(nullptr), shown(false), enabledLook(true), fontSize(-1), groupIndex(-1) {}

bool DEditMetadataWindowGuiItem::isLineEdit() const {
    return hasClass(input, QLineEdit::staticMetaObject);
}

bool DEditMetadataWindowGuiItem::isComboBox() const {
    return hasClass(input, QComboBox::staticMetaObject);
}

bool DEditMetadataWindowGuiItem::isDateTimeEdit() const {
    return hasClass(input, QDateTimeEdit::staticMetaObject);
}

std::string DEditMetadataWindowGuiItem::getValue() const {
    if (isLineEdit())
        return static_cast<QLineEdit*>(input)->text().toStdString();
    if (isComboBox()) {
        const auto* box = static_cast<QComboBox*>(input);
        // An empty combo box has index -1 and reads as an empty value.
        if (box->currentIndex() < 0)
            return std::string();
        return box->itemData(box->currentIndex(), Qt::UserRole).toString().toStdString();
    }
    if (isDateTimeEdit()) {
        const auto* edit = static_cast<QDateTimeEdit*>(input);
        // The display format is also what setValue and createDateTimeEdit parse with, so a value
        // read here reads back unchanged.
        return edit->dateTime().toString(edit->displayFormat()).toStdString();
    }
    return std::string();
}

// A combo box with no entry whose data equals the value keeps its current selection.
void DEditMetadataWindowGuiItem::setValue(const std::string& value) {
    if (isLineEdit()) {
        static_cast<QLineEdit*>(input)->setText(DQtString::fromUtf8(value));
    } else if (isComboBox()) {
        auto* box = static_cast<QComboBox*>(input);
        for (int i = 0; i < box->count(); ++i) {
            if (box->itemData(i, Qt::UserRole).toString().toStdString() == value) {
                box->setCurrentIndex(i);
                return;
            }
        }
    } else if (isDateTimeEdit()) {
        auto* edit = static_cast<QDateTimeEdit*>(input);
        edit->setDateTime(QDateTime::fromString(DQtString::fromUtf8(value), edit->displayFormat()));
    }
}

void DEditMetadataWindowGuiItem::clear() {
    if (isLineEdit())
        static_cast<QLineEdit*>(input)->setText(QString());
    else if (isComboBox())
        static_cast<QComboBox*>(input)->setCurrentIndex(0);
    else if (isDateTimeEdit())
        static_cast<QDateTimeEdit*>(input)->setDateTime(QDateTime());
}

// A combo box has no read-only mode, so disabled stands for read-only. An unknown or missing
// widget counts as read-only.
bool DEditMetadataWindowGuiItem::isReadOnly() const {
    if (isLineEdit())
        return static_cast<QLineEdit*>(input)->isReadOnly();
    if (isComboBox())
        return !input->isEnabled();
    if (isDateTimeEdit())
        return static_cast<QDateTimeEdit*>(input)->isReadOnly();
    return true;
}

// Line edits and date-time edits are also disabled, so a read-only row cannot take focus or input.
void DEditMetadataWindowGuiItem::setReadOnly(bool readOnly) {
    if (isLineEdit()) {
        static_cast<QLineEdit*>(input)->setReadOnly(readOnly);
        input->setEnabled(!readOnly);
    } else if (isComboBox()) {
        input->setEnabled(!readOnly);
    } else if (isDateTimeEdit()) {
        static_cast<QDateTimeEdit*>(input)->setReadOnly(readOnly);
        input->setEnabled(!readOnly);
    }
}

void DEditMetadataWindowGuiItem::setEnabledLook(bool look) {
    enabledLook = look;
    update();
}

void DEditMetadataWindowGuiItem::setFontSize(int size) {
    fontSize = size;
    update();
}

// Each call replaces the input's whole style sheet, built from enabledLook and fontSize. The
// selector names the input's own class, so the sheet does not reach the widget's children of other
// classes. For example, an enabled line edit with font size 14 gets "QLineEdit { background-color:
// white; font-size: 14px;}".
void DEditMetadataWindowGuiItem::update() {
    DLogScope log("DEditMetadataWindowGuiItem::update");
    QString sheet;
    if (isLineEdit())
        sheet = QStringLiteral("QLineEdit { ");
    else if (isComboBox())
        sheet = QStringLiteral("QComboBox { ");
    else if (isDateTimeEdit())
        sheet = QStringLiteral("QDateTimeEdit { ");
    else
        return;
    sheet += enabledLook ? QStringLiteral("background-color: white; ")
                         : QStringLiteral("background-color: #C8C8C8; ");
    if (fontSize > 0)
        sheet += QStringLiteral("font-size: %1px;").arg(fontSize);
    sheet += QStringLiteral("}");
    input->setStyleSheet(sheet);
}
