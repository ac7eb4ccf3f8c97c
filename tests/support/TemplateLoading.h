#pragma once

// Header-only: the loading dialog that a metadata form shows while its template scripts run, found and
// answered from a timer, since the form is built inside the call that the test makes.

#include "tests/support/ProcessState.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <utility>

// The loading dialog while it shows; null otherwise.
inline QDialog* shownLoadingDialog() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible() ||
        dialog->objectName() != QLatin1String("TemplateLoadingDialog"))
        return nullptr;
    return dialog;
}

// The operator's ways of cancelling it: "Cancel button", "Escape" or "window closed".
inline void cancelLoading(QDialog* dialog, const QString& how) {
    if (how == QLatin1String("Escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (how == QLatin1String("window closed")) {
        dialog->close();
    } else {
        auto* box = dialog->findChild<QDialogButtonBox*>();
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }
}

// Asks step every 10 ms while the event loop runs, until it says it is done; a loop that never runs
// while the script does leaves it not done.
class WhileScriptRuns {
public:
    explicit WhileScriptRuns(std::function<bool()> stepIn) : step(std::move(stepIn)) {
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            if (!done)
                done = step();
        });
        timer.start(10);
    }

    bool done = false;

private:
    std::function<bool()> step;
    QTimer timer;
};
