/*
 * Sends all four box kinds through one show function. It either runs a real modal QMessageBox or,
 * in test mode, records the call and answers from a queue. The test state (flag, answer queue,
 * records, observer) is file-wide and shared by every call; the containers are function-local
 * statics built on first use. setTestMode resets that state, so answers or records left by one
 * test do not reach the next.
 */
#include "app/gui/DMessageBox.h"

#include <QAbstractButton>

namespace {
bool testMode = false;
std::deque<QMessageBox::StandardButton>& answers() {
    static std::deque<QMessageBox::StandardButton> queue;
    return queue;
}
std::vector<DMessageBox::Record>& recorded() {
    static std::vector<DMessageBox::Record> list;
    return list;
}
std::function<void(const DMessageBox::Record&)>& observerFunction() {
    static std::function<void(const DMessageBox::Record&)> f;
    return f;
}

// Scans from FirstButton upwards by doubling and returns the lowest set bit. Ok's bit is below
// Cancel's, so Ok | Cancel gives Ok. No set bit in range gives NoButton.
QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons) {
    for (unsigned int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons & bit)
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::NoButton;
}
} // namespace

QMessageBox::StandardButton DMessageBox::critical(QWidget* parent, const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton) {
    return show(Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton DMessageBox::warning(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) {
    return show(Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton DMessageBox::information(QWidget* parent, const QString& title,
                                                     const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
    return show(Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton DMessageBox::question(QWidget* parent, const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton) {
    return show(Question, parent, title, text, buttons, defaultButton);
}

// Switching on or off both drop the queued answers, the records and the observer.
void DMessageBox::setTestMode(bool on) {
    testMode = on;
    answers().clear();
    recorded().clear();
    observerFunction() = nullptr;
}

bool DMessageBox::isTestMode() {
    return testMode;
}

void DMessageBox::setNextAnswer(QMessageBox::StandardButton answer) {
    answers().push_back(answer);
}

// Swapping with an empty vector hands back every record and empties the store in one step, so a
// second call returns only boxes shown since.
std::vector<DMessageBox::Record> DMessageBox::takeRecords() {
    std::vector<Record> out;
    out.swap(recorded());
    return out;
}

const std::vector<DMessageBox::Record>& DMessageBox::records() {
    return recorded();
}

void DMessageBox::setObserver(std::function<void(const Record&)> observer) {
    observerFunction() = std::move(observer);
}

QMessageBox::StandardButton DMessageBox::show(Kind kind, QWidget* parent, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
    if (testMode) {
        Record record{kind, title, text, buttons};
        recorded().push_back(record);
        if (observerFunction())
            observerFunction()(record);
        // Answers are taken first in, first out; defaultButton plays no part in test mode.
        if (!answers().empty()) {
            const QMessageBox::StandardButton answer = answers().front();
            answers().pop_front();
            return answer;
        }
        return firstButton(buttons);
    }

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
    case Critical:
        icon = QMessageBox::Critical;
        break;
    case Warning:
        icon = QMessageBox::Warning;
        break;
    case Information:
        icon = QMessageBox::Information;
        break;
    case Question:
        icon = QMessageBox::Question;
        break;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // NoButton leaves the choice of default to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    box.exec();
    // If no button was clicked, clickedButton is null and the result is NoButton.
    return box.standardButton(box.clickedButton());
}
