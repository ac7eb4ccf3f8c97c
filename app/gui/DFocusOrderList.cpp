/*
 * Keeps three parallel vectors with one entry per append, and works by position. next and previous
 * find current by a linear search from the front, step one place with wrap-around, and copy that
 * entry's tab and form index out.
 */
#include "app/gui/DFocusOrderList.h"

DFocusOrderList::DFocusOrderList() = default;

void DFocusOrderList::append(QWidget* widget, int tabIndex, unsigned formIndex) {
    widgets.push_back(widget);
    tabIndices.push_back(tabIndex);
    formIndices.push_back(formIndex);
}

bool DFocusOrderList::find(std::size_t& index, QWidget* current) const {
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        if (widgets[i] == current) {
            index = i;
            return true;
        }
    }
    return false;
}

QWidget* DFocusOrderList::next(int& tabIndex, unsigned& formIndex, QWidget* current) const {
    std::size_t index = 0;
    if (!find(index, current))
        return nullptr;
    // Past the last entry wraps to 0: with three entries, index 2 becomes 0.
    index = index + 1 == widgets.size() ? 0 : index + 1;
    tabIndex = tabIndices[index];
    formIndex = formIndices[index];
    return widgets[index];
}

QWidget* DFocusOrderList::previous(int& tabIndex, unsigned& formIndex, QWidget* current) const {
    std::size_t index = 0;
    if (!find(index, current))
        return nullptr;
    index = index == 0 ? widgets.size() - 1 : index - 1;
    tabIndex = tabIndices[index];
    formIndex = formIndices[index];
    return widgets[index];
}

// An index out of range gives null rather than failing.
QWidget* DFocusOrderList::at(unsigned index) const {
    return index < widgets.size() ? widgets[index] : nullptr;
}
