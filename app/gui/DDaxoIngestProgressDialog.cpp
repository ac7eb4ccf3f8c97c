#include "app/gui/DDaxoIngestProgressDialog.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace ZRVN {

namespace {

// The dialog takes its label's size hint as its own width and never shrinks back while it is shown,
// so a long progress text would widen it for good, past the screen. This label asks for at most half
// the screen's width and draws its text cut short with an ellipsis; text() stays the full text.
class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(QWidget* parent) : QLabel(parent) {}

    QSize sizeHint() const override { return bounded(QLabel::sizeHint()); }
    QSize minimumSizeHint() const override { return bounded(QLabel::minimumSizeHint()); }

protected:
    void paintEvent(QPaintEvent* event) override {
        (void)event;
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                              palette(), isEnabled(), shown, foregroundRole());
    }

private:
    QSize bounded(QSize size) const {
        if (const QScreen* shownOn = screen())
            size.setWidth(std::min(size.width(), shownOn->availableGeometry().width() / 2));
        return size;
    }
};

} // namespace

DDaxoIngestProgressDialog::DDaxoIngestProgressDialog(const QString& labelText,
                                                     const QString& cancelButtonText, int minimum,
                                                     int maximum, QWidget* parent)
    : QProgressDialog(labelText, cancelButtonText, minimum, maximum, parent) {
    QLabel* label = new ElidingLabel(this);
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
