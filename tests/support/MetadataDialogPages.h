#pragma once

// Header-only (the testsupport library does not link the application).

#include "app/gui/DEditMetadataWindowBase.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStackedWidget>

// The button of a metadata dialog's page whose text is label; null when the page has none.
inline QPushButton* pageButton(const ZRVN::DEditMetadataWindowBase& dialog, int page, const QString& label) {
    auto* box = dialog.getPages()->widget(page)->findChild<QDialogButtonBox*>();
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == label)
            return static_cast<QPushButton*>(button);
    }
    return nullptr;
}
