#include "app/gui/DDaxoIngestProgressDialog.h"

#include <QLabel>

namespace ZRVN {

DDaxoIngestProgressDialog::DDaxoIngestProgressDialog(const QString& labelText,
                                                     const QString& cancelButtonText, int minimum,
                                                     int maximum, QWidget* parent)
    : QProgressDialog(labelText, cancelButtonText, minimum, maximum, parent) {
    QLabel* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    setLabel(label);
    setLabelText(labelText);
}

DDaxoIngestProgressDialog::~DDaxoIngestProgressDialog() = default;

void DDaxoIngestProgressDialog::setVisible(bool visible) {
    if (visible)
        QDialog::setVisible(true);
}

} // namespace ZRVN
