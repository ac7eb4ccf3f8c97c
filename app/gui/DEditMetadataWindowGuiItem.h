#pragma once

#include <string>

class QWidget;

// One input row of a metadata page: the key it edits, its widget (owned by the dialog) and its look.
// The value operations act on the widget's exact class only: a line edit, a combo box or a date-time
// edit; an input of any other class (even a derived one) has no kind and holds no value.
class DEditMetadataWindowGuiItem {
public:
    DEditMetadataWindowGuiItem();

    bool isLineEdit() const;
    bool isComboBox() const;
    bool isDateTimeEdit() const;

    std::string getValue() const;
    void setValue(const std::string& value);
    void clear();
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);
    void setEnabledLook(bool look);
    void setFontSize(int size);
    void update();
    void setShown(bool shownIn) { shown = shownIn; }
    bool isShown() const { return shown; }

    std::string key;
    std::string originalValue;
    QWidget* input;
    bool shown;
    bool enabledLook;
    int fontSize;
    int groupIndex;
    std::string groupName;
};
