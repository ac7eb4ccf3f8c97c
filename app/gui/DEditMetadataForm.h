#pragma once

#include "app/gui/DEditMetadataWindowGuiItem.h"

#include <vector>

class QLabel;
class QTabWidget;

// One page of a metadata dialog: its inputs in template order and its widgets (owned by the dialog).
class DEditMetadataForm {
public:
    DEditMetadataForm();

    std::vector<DEditMetadataWindowGuiItem> items;
    QLabel* pageLabel;
    QTabWidget* tabs;
};
