#pragma once

#include <QProgressDialog>

class QWidget;

namespace ZRVN {

// The commit's progress dialog. It cannot be hidden (not by its cancel button, a close request or
// hide()), so it stays on screen through "Cancelling commit" and "Cleaning up" until it is deleted.
// Its label shows plain text: the commit script's words are never taken for markup. A text too
// long for the screen is shown cut short, so the dialog and its cancel button stay on the screen.
class DDaxoIngestProgressDialog : public QProgressDialog {
    Q_OBJECT

public:
    DDaxoIngestProgressDialog(const QString& labelText, const QString& cancelButtonText, int minimum,
                              int maximum, QWidget* parent);
    ~DDaxoIngestProgressDialog() override;

public slots:
    void setVisible(bool visible) override;
};

} // namespace ZRVN
