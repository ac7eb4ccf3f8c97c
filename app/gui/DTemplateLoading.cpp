#include "app/gui/DTemplateLoading.h"

#include "app/gui/WorkerThread.h"
#include "framework/DLogScope.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace ZRVN {

DTemplateLoading::DTemplateLoading(QWidget* parentIn)
    : parent(parentIn), current(nullptr), canceled(false), arrowCursor(false) {}

DTemplateLoading::~DTemplateLoading() {
    delete dialog;
    if (arrowCursor)
        QApplication::restoreOverrideCursor();
}

DTemplateLoading::Result DTemplateLoading::run(std::string& output, const std::string& command,
                                               std::string& startReason) {
    DLogScope log("DTemplateLoading::run");
    output.clear();
    startReason.clear();
    if (canceled)
        return CANCELED;
    if (!clock.isValid())
        clock.start();

    WorkerThread worker(nullptr, command, WorkerThread::TEMPLATE_SCRIPT);
    QEventLoop loop;
    // Whether the loop was ended here; otherwise the program is ending.
    bool woken = false;
    bool finished = false;
    QObject::connect(&worker, &QThread::finished, &loop, [&]() {
        finished = true;
        woken = true;
        loop.quit();
    });
    QTimer dialogDue;
    dialogDue.setSingleShot(true);
    QObject::connect(&dialogDue, &QTimer::timeout, &loop, [&]() {
        woken = true;
        loop.quit();
    });
    // The last window closed ends the program now: the quit that Qt posts for it would be dropped by
    // the next event loop that starts before this one has ended.
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &loop, []() {
        if (QGuiApplication::quitOnLastWindowClosed())
            QCoreApplication::quit();
    });

    current = &worker;
    worker.start();
    while (!finished) {
        if (dialog == nullptr) {
            const qint64 left = DIALOG_AFTER_MS - clock.elapsed();
            if (left <= 0)
                showDialog();
            else
                dialogDue.start(static_cast<int>(left));
        }
        // Only the loading dialog takes the operator's input; without it, input waits for the loading
        // to end, so that nothing else of the window runs meanwhile.
        const bool dialogShown = dialog != nullptr && dialog->isVisible();
        woken = false;
        loop.exec(dialogShown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (!woken) {
            log(LOG_INFO) << "The program ends while a template script runs" << std::endl;
            cancel();
            break;
        }
    }
    worker.wait();
    current = nullptr;

    if (canceled)
        return CANCELED;
    if (!worker.hasRun()) {
        startReason = worker.getStartReason();
        return NOT_STARTED;
    }
    output = worker.getOutput();
    return RAN;
}

void DTemplateLoading::showDialog() {
    dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("TemplateLoadingDialog"));
    dialog->setWindowTitle(QDialog::tr("Metadata form"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QDialog::tr("Loading the metadata form")));
    auto* busy = new QProgressBar();
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    layout->addWidget(busy);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // Escape and closing the dialog reject it too.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::rejected, dialog, [this]() { cancel(); });
    // The form's busy cursor would hide that the Cancel button can be pressed.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    arrowCursor = true;
    dialog->show();
}

void DTemplateLoading::cancel() {
    canceled = true;
    if (current != nullptr)
        current->requestCancel();
}

} // namespace ZRVN
