#pragma once

#include <QMessageBox>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

// Every message box of the main window goes through here. Texts are shown as plain text, so a
// file name such as "<b>x</b>.txt" appears as it is. Tests switch the boxes off, queue answers and
// read back what would have been shown.
class DMessageBox {
public:
    enum Kind { Critical, Warning, Information, Question };

    struct Record {
        Kind kind;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    static QMessageBox::StandardButton
    critical(QWidget* parent, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    warning(QWidget* parent, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    information(QWidget* parent, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    question(QWidget* parent, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok | QMessageBox::Cancel,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Test hook. While on, no box is shown: each call is recorded and answered with the next queued
    // answer, or else with the first of its buttons (Ok before Cancel).
    static void setTestMode(bool on);
    static bool isTestMode();
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static std::vector<Record> takeRecords();
    static const std::vector<Record>& records();
    // Called for every recorded box (after recording), e.g. to look at the window's state meanwhile.
    static void setObserver(std::function<void(const Record&)> observer);

private:
    static QMessageBox::StandardButton show(Kind kind, QWidget* parent, const QString& title,
                                            const QString& text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);
};
