#pragma once

#include "model/DMetadataTemplateItemType.h"

#include <string>
#include <vector>

class QDomElement;

// One field of a metadata form: the key its value is stored under, label, default, input type, the
// type-specific settings (the "data" element kept as XML text) and its look.
class DMetadataTemplateItem {
public:
    DMetadataTemplateItem();
    DMetadataTemplateItem(const std::string& name, const std::string& description,
                          const std::string& defaultValue, const std::string& data, int type, bool readonly,
                          bool visible, int fontsize, int labelfontsize, int width);

    std::string getName() const;
    void setName(const std::string& name);
    std::string getDescription() const;
    void setDescription(const std::string& description);
    std::string getDefault() const;
    void setDefault(const std::string& defaultValue);
    std::string getData() const;
    void setData(const std::string& data);
    int getType() const;
    void setType(int type);
    bool getReadonly() const;
    void setReadonly(bool readonly);
    bool getVisible() const;
    void setVisible(bool visible);
    int getWidth() const;
    void setWidth(int width);
    int getFontsize() const;
    void setFontsize(int fontsize);
    int getLabelFontsize() const;
    void setLabelFontsize(int labelfontsize);

    // "STRING", "DROPDOWN", "DATETIME" give their types, anything else ITEM_TYPE_UNDEFINED.
    static int typeFromString(const std::string& text);
    bool validateValue(const std::string& value) const;

    // formItem: the item of a form, whose value is stored under its name.
    bool Read(const QDomElement& element, bool formItem = false);

    // Queries over the "data" text, parsed again on every call.
    bool getOptions(std::vector<std::string>& names, std::vector<std::string>& values) const;
    bool getSetting(std::string& value, const std::string& settingName) const;
    bool getBoolSetting(bool& value, const std::string& settingName) const;

private:
    std::string name;
    std::string description;
    std::string defaultValue;
    std::string data;
    int type;
    bool readonly;
    bool visible;
    int width;
    int fontsize;
    int labelfontsize;
};
