#pragma once

#include <vector>

class QWidget;

// The keyboard order across all pages and tabs of a metadata dialog: for each widget, the tab and the
// page it lies on. Entries are only appended; a widget listed twice is found by its first entry.
class DFocusOrderList {
public:
    DFocusOrderList();

    void append(QWidget* widget, int tabIndex, unsigned formIndex);
    // The entry after (before) the first entry of current, wrapping round; null when current has none.
    QWidget* next(int& tabIndex, unsigned& formIndex, QWidget* current) const;
    QWidget* previous(int& tabIndex, unsigned& formIndex, QWidget* current) const;
    QWidget* at(unsigned index) const;

    std::vector<QWidget*> widgets;
    std::vector<int> tabIndices;
    std::vector<unsigned> formIndices;

private:
    bool find(std::size_t& index, QWidget* current) const;
};
