// The commit run: transactions of the selected entries, each handed to the commit script in a worker
// thread, its output read as a small protocol, a clean-up script after a failure, and a report.
#include "app/gui/DDaxoIngestMainWindow.h"

#include "app/core/DCommitOutputLine.h"
#include "app/core/DCommitScriptContext.h"
#include "app/core/DIngestSettings.h"
#include "app/core/DPhpUtils.h"
#include "app/core/DTransactionBatches.h"
#include "app/core/DTransactionFolder.h"
#include "app/core/DTransactionReport.h"
#include "app/gui/DDaxoIngestProgressDialog.h"
#include "app/gui/DEditMetadataWindowPackage.h"
#include "app/gui/DMessageBox.h"
#include "app/gui/WorkerThread.h"
#include "framework/DLogScope.h"
#include "framework/DQtString.h"
#include "framework/DScriptContext.h"
#include "framework/DStringTools.h"
#include "framework/DSystemTools.h"
#include "framework/platform/DPrivateDir.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace ZRVN {

namespace {

const char* const COMMIT_SCRIPT = "commit-transaction.php";
const char* const CLEANUP_SCRIPT = "cleanup-transaction.php";

// Every label change goes through here, so the log shows the order in which the operator saw them.
void setDialogLabel(DDaxoIngestProgressDialog* dialog, const QString& text) {
    DLogScope log("setDialogLabel");
    if (dialog == nullptr)
        return;
    log(LOG_DEBUG) << "Progress label: " << text.toStdString() << std::endl;
    dialog->setLabelText(text);
}

// Waits for the worker while the window stays alive: progress reaches the dialog and Cancel works.
void runWorker(WorkerThread& worker, DDaxoIngestProgressDialog* const& dialog) {
    worker.start(QThread::InheritPriority);
    while (!worker.wait(50)) {
        int value = 0;
        std::string text;
        if (worker.getProgress(value, text) && dialog != nullptr) {
            setDialogLabel(dialog, DQtString::fromUtf8(text));
            dialog->setValue(value);
        }
        QCoreApplication::processEvents();
    }
}

} // namespace

void DDaxoIngestMainWindow::commitButtonPressed() {
    DLogScope log("DDaxoIngestMainWindow::commitButtonPressed");
    const bool single = settings->getCommitSinglePackage();
    const int bundleSetting = settings->getMaxBundleSize();

    const std::vector<int> ids = selectedIds(true);
    if (hasDuplicates(ids)) {
        log(LOG_INFO) << "Selected files contain duplicates" << std::endl;
        DMessageBox::information(this, QMessageBox::tr("Commit error"),
                                 QMessageBox::tr("Some files are selected more than once"));
        return;
    }

    bool withPackage = false;
    if (!DPhpUtils::findExistingFile("metadata-description-package.php").empty() &&
        settings->getAutoOpenPackageMetadataEdit()) {
        // Owned here and deleted once, whatever createEditMetadataDialog finds.
        std::unique_ptr<DEditMetadataWindowPackage> dialog(
            new DEditMetadataWindowPackage(this, &packageMetadata, getPhpExecutable(), tempDir, settings));
        QString error;
        const bool edited = createEditMetadataDialog(error, dialog.get(), &packageMetadata);
        dialog.reset();
        if (!edited) {
            log(LOG_INFO) << "Error creating edit metadata dialog" << std::endl;
            DMessageBox::information(this, QMessageBox::tr("Edit package metadata dialog"),
                                     QMessageBox::tr("%1").arg(error));
            return;
        }
        withPackage = true;
    }

    // One request for the whole run: it holds from the press until the run has ended.
    setCommitCanceled(false);
    cleanupScriptStopped.store(false);
    counterExhausted = false;
    reportsFolderRefused = false;
    interpreterRefused = false;
    commitRunning = true;
    contextFailureTold = false;
    progressDialog = new DDaxoIngestProgressDialog(QProgressDialog::tr("Sending files to server"),
                                                   QProgressDialog::tr("Cancel"), 0, 100, this);
    progressDialog->setWindowTitle(QProgressDialog::tr("Sending file to server"));
    progressDialog->setWindowModality(Qt::WindowModal);
    setDialogLabel(progressDialog, QProgressDialog::tr("Starting commit"));
    progressDialog->resize(300, 100);
    progressDialog->setAutoClose(false);
    progressDialog->setAutoReset(false);
    connect(progressDialog, &QProgressDialog::canceled, this, &DDaxoIngestMainWindow::commitCanceled);
    progressDialog->show();
    QCoreApplication::processEvents();

    DTransactionBatches batches(ids, fileList, single, bundleSetting, log);
    // Whether a Cancel changed what the run did: it kept a transaction from starting, a transaction
    // ended as canceled, or it stopped a clean-up. A Cancel that came when every script had ended on
    // its own, or that only stopped a script after its "SUCCESS", changed nothing, and the run is
    // summed up as if none had been made.
    bool skipped = false;
    bool canceledAny = false;
    for (std::size_t index = 0; index < batches.size(); ++index) {
        // A Cancel made before the first transaction or between two ends the run here.
        if (commitCanceledFlag.load()) {
            skipped = true;
            break;
        }
        const std::vector<int>& batch = batches.batch(index);
        progressDialog->setWindowTitle(QProgressDialog::tr("Sending file %1 of %2")
                                           .arg(static_cast<qulonglong>(index + 1))
                                           .arg(static_cast<qulonglong>(batches.size())));

        bool canceled = false;
        QString error;
        const int counterBefore = transactionCounter;
        const bool ok = commit(&canceled, error, batch, withPackage);
        // The number this transaction took: the counter may have moved past reports first.
        const int transaction = transactionCounter - 1;

        // A commit that took no number (the counter is exhausted) has no report of its own;
        // the previous number's report is another transaction's. A reports folder that its own
        // box named needs no second box for the report.
        if (transactionCounter != counterBefore &&
            !writeTransactionReport(transaction, batch, ok, canceled)) {
            log(LOG_ERROR) << "Failed to write report for transaction " << transaction << std::endl;
            if (!reportsFolderRefused)
                DMessageBox::critical(this, QMessageBox::tr("Error"),
                                      QMessageBox::tr("Failed to write report"));
        }

        if (ok) {
            setDialogLabel(progressDialog, QProgressDialog::tr("Finished successfully"));
            if (!fileList.removeFilesById(batches.commitBatch(index, fileList))) {
                DMessageBox::critical(this, QMessageBox::tr("Error"),
                                      QMessageBox::tr("Failed to update list"));
                log(LOG_ERROR) << "Failed to remove file from list" << std::endl;
            }
            if (!settings->getAutofillLastInputPackageMetadata())
                packageMetadata = DMetadataItemGroupList();
            saveContextOrReport(log);
            updateGui();
        }
        if (canceled) {
            canceledAny = true;
            break;
        }
        // Its box was shown once; the summary says what the run committed before.
        if (counterExhausted || reportsFolderRefused)
            break;
    }

    // A delivered folder selected with nothing left below it is not sent; it has no reason to stay.
    if (!fileList.removeEmptyDeliveredFolders().empty()) {
        saveContextOrReport(log);
        updateGui();
    }

    // A claim whose report was never written is not held beyond the run.
    reportClaim.release();

    if (skipped || canceledAny || cleanupScriptStopped.load()) {
        log(LOG_INFO) << "Commit was canceled" << std::endl;
        DMessageBox::information(this, QMessageBox::tr("Cancel"), QMessageBox::tr("Commit was canceled"));
    } else if (batches.size() == 0 && !ids.empty()) {
        log(LOG_INFO) << "Nothing was sent, the selected entries were delivered before" << std::endl;
        DMessageBox::information(
            this, QMessageBox::tr("Commit"),
            QMessageBox::tr("Nothing was sent: the selected entries were delivered before"));
    } else if (batches.size() != 0) {
        switch (batches.summary()) {
        case DTransactionBatches::ALL_COMMITTED:
            DMessageBox::information(this, QMessageBox::tr("Commit successful"),
                                     QMessageBox::tr("All files were committed successfully"));
            break;
        case DTransactionBatches::NONE_COMMITTED:
            DMessageBox::information(this, QMessageBox::tr("Commit failed"),
                                     QMessageBox::tr("Files were not committed"));
            break;
        case DTransactionBatches::SOME_COMMITTED:
            DMessageBox::information(this, QMessageBox::tr("Commit completed"),
                                     QMessageBox::tr("%1 out of %2 files were committed successfully")
                                         .arg(static_cast<qulonglong>(batches.committedCount()))
                                         .arg(static_cast<qulonglong>(batches.idCount())));
            break;
        }
    }

    delete progressDialog;
    progressDialog = nullptr;
    commitRunning = false;
    updateGui();
}

void DDaxoIngestMainWindow::commitCanceled() {
    setCommitCanceled(true);
}

bool DDaxoIngestMainWindow::commit(bool* canceled, QString& error, std::vector<int> ids, bool withPackage) {
    DLogScope log("DDaxoIngestMainWindow::commit");
    const QString boxTitle = QMessageBox::tr("Failed to commit");

    if (ids.empty()) {
        error = QMessageBox::tr("No files are selected for commit");
        log(LOG_ERROR) << "ID list is empty" << std::endl;
        return false;
    }

    // The number is taken in the reports folder itself, so that stations sharing it never take one
    // number twice; the counter follows it past names that are there.
    bool exhausted = false;
    std::string reason;
    if (!DTransactionReport::claim(reportsDir, transactionCounter, reportClaim, exhausted, reason, log)) {
        error = QMessageBox::tr("Failed to setup transaction");
        counterExhausted = exhausted;
        if (exhausted)
            DMessageBox::critical(
                this, boxTitle,
                QMessageBox::tr(
                    "No transaction number is left: the transaction counter has reached its end"));
        else
            refuseReportsFolder(reason);
        return false;
    }
    const int transaction = reportClaim.number;

    std::string number;
    if (!DStringTools::toString(transaction, number, 10)) {
        error = QMessageBox::tr("Failed to setup transaction");
        log(LOG_ERROR) << "Failed to convert transaction to string" << std::endl;
        return false;
    }

    if (!saveContextOrReport(log, boxTitle))
        return false;

    log(LOG_INFO) << "Starting commit: transaction=" << number << std::endl;

    DPath folder;
    FolderReasons folderReasons;
    if (!createTempDir(folder, transaction, folderReasons)) {
        log(LOG_ERROR) << "Failed to create temp dir for transaction: " << number << std::endl;
        DMessageBox::critical(
            this, boxTitle,
            withFolderReasons(QMessageBox::tr("Failed to create directory for temporary files"),
                              folderReasons));
        return false;
    }

    const std::string script = DPhpUtils::findExistingFile(COMMIT_SCRIPT);
    if (script.empty()) {
        error = QMessageBox::tr("Failed to create package");
        log(LOG_ERROR) << "File does not exist: " << COMMIT_SCRIPT << std::endl;
        return false;
    }

    // The cancel request belongs to the whole run and is not reset here.
    setCommitMessage(std::string());
    setCommitStatus(COMMIT_STATUS_NONE);

    bool result = false;
    const DPath scriptPath(script);
    if (scriptPath.ext != "php") {
        error = QMessageBox::tr("Failed to create package");
        log(LOG_ERROR) << "Create package script has invalid extension: " << scriptPath.ext << std::endl;
    } else {
        DScriptContext context;
        if (!DCommitScriptContext::commitContext(context, error, fileList, ids, folder,
                                                 withPackage ? &packageMetadata : nullptr, log))
            return false;

        DPath contextFile;
        std::string contextReason;
        if (!DPhpUtils::CreateScriptContext(contextFile, context, tempDir, contextReason)) {
            log(LOG_ERROR) << "Failed to create context" << std::endl;
            DMessageBox::critical(
                this, boxTitle,
                withTempDirReason(QMessageBox::tr("Failed to create context"), contextReason));
            return false;
        }

        const std::string language = settings->getApplicationLanguage();
        std::string command;
        if (!DPhpUtils::getScriptCommandLine(command, getPhpExecutable(), script, language,
                                             contextFile.toString())) {
            error = QMessageBox::tr("Failed to create package");
            log(LOG_ERROR) << "Failed to build the command line of " << script << std::endl;
            if (!contextFile.deleteFile())
                log(LOG_ERROR) << "Failed to delete context: " << contextFile.toString() << std::endl;
            return false;
        }

        WorkerThread* worker = new WorkerThread(this, command);
        runWorker(*worker, progressDialog);
        const std::string startReason = worker->getStartReason();
        delete worker;
        // A "Cancelling commit" still queued lands now, before "Cleaning up" below replaces it.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);

        if (commitStatus == COMMIT_STATUS_SUCCEEDED) {
            log(LOG_INFO) << "File was committed successfully" << std::endl;
            result = true;
        } else if (commitCanceledFlag.load()) {
            log(LOG_INFO) << "Commit was canceled" << std::endl;
            *canceled = true;
        } else if (commitStatus == COMMIT_STATUS_FAILED) {
            error = QMessageBox::tr("Failed to create package");
            log(LOG_ERROR) << "Failed to execute command: " << command << std::endl;
            log(LOG_ERROR) << "Script error: " << commitMessage << std::endl;
        } else {
            error = QMessageBox::tr("Undefined error");
            log(LOG_ERROR) << "Undefined commit status: " << commitStatus << std::endl;
            log(LOG_ERROR) << "Script error: " << commitMessage << std::endl;
        }
        // Every later transaction of the run meets the same interpreter: told once.
        if (!result && !startReason.empty() && !interpreterRefused) {
            interpreterRefused = true;
            DMessageBox::critical(this, boxTitle, withStartReason(QString(), startReason));
        }

        setDialogLabel(progressDialog, QProgressDialog::tr("Cleaning up"));

        if (!result)
            runCleanupScript(log, folder);

        if (!contextFile.deleteFile())
            log(LOG_ERROR) << "Failed to delete context: " << contextFile.toString() << std::endl;
    }

    log(LOG_INFO) << "Finished committing transaction: " << number << std::endl;

    if (!cleanup(transaction, folderReasons)) {
        log(LOG_ERROR) << "Failed to clean temp dir for transaction: " << number << std::endl;
        DMessageBox::warning(
            this, boxTitle,
            withFolderReasons(QMessageBox::tr("Failed to delete temporary files"), folderReasons));
    }
    if (!folderReasons.reports.empty())
        refuseReportsFolder(folderReasons.reports);
    return result;
}

void DDaxoIngestMainWindow::runCleanupScript(DLogScope& log, const DPath& folder) {
    const QString title = QMessageBox::tr("Cleanup error");
    const std::string script = DPhpUtils::findExistingFile(CLEANUP_SCRIPT);
    if (script.empty()) {
        log(LOG_ERROR) << "Failed to run script: " << CLEANUP_SCRIPT << std::endl;
        DMessageBox::warning(this, title, QMessageBox::tr("Failed server cleanup"));
        return;
    }

    DScriptContext context = DCommitScriptContext::cleanupContext(folder);
    DPath contextFile;
    std::string contextReason;
    // A clean-up that cannot be handed its context is one that could not run: the operator is told
    // why, and the transaction's own files still go afterwards.
    if (!DPhpUtils::CreateScriptContext(contextFile, context, tempDir, contextReason)) {
        log(LOG_ERROR) << "Failed to create context" << std::endl;
        DMessageBox::warning(this, title,
                             withTempDirReason(QMessageBox::tr("Failed server cleanup"), contextReason));
        return;
    }

    std::string command;
    std::string output;
    std::string startReason;
    bool ran = false;
    bool canceled = false;
    if (DPhpUtils::getScriptCommandLine(command, getPhpExecutable(), script,
                                        settings->getApplicationLanguage(), contextFile.toString())) {
        // Off the GUI thread too, so that a clean-up that never ends can be canceled. Only a Cancel
        // made while it runs stops it: the one that led here must not.
        WorkerThread cleaner(this, command, WorkerThread::CLEANUP_SCRIPT);
        QMetaObject::Connection cancel;
        if (progressDialog != nullptr)
            cancel = connect(progressDialog, &QProgressDialog::canceled, this,
                             [&cleaner]() { cleaner.requestCancel(); });
        runWorker(cleaner, progressDialog);
        disconnect(cancel);
        ran = cleaner.hasRun();
        canceled = cleaner.isCancelRequested();
        output = cleaner.getOutput();
        startReason = cleaner.getStartReason();
    }
    if (ran)
        return;
    log(LOG_ERROR) << "Failed to execute command: " << command << std::endl;
    log(LOG_ERROR) << "Script error message: " << output << std::endl;
    // The operator who stopped it needs no box about it.
    if (!canceled)
        DMessageBox::warning(this, title,
                             withStartReason(QMessageBox::tr("Failed server cleanup"), startReason));
}

void DDaxoIngestMainWindow::refuseReportsFolder(const std::string& reason) {
    if (reportsFolderRefused)
        return;
    reportsFolderRefused = true;
    showReportsFolderBox(QMessageBox::tr("Failed to commit"), reason);
}

bool DDaxoIngestMainWindow::createTempDir(DPath& folder, int transaction) {
    FolderReasons reasons;
    return createTempDir(folder, transaction, reasons);
}

bool DDaxoIngestMainWindow::createTempDir(DPath& folder, int transaction, FolderReasons& reasons) {
    DLogScope log("DDaxoIngestMainWindow::createTempDir");
    reasons = FolderReasons();
    if (transaction < 0 || transaction > transactionCounter)
        return false;

    // The reports folder is not told here: it is the claim's and the transaction's clean-up's to report.
    if (!cleanup(transaction, reasons)) {
        log(LOG_ERROR) << "Failed to cleanup transaction " << transaction << std::endl;
        return false;
    }

    DPath path;
    std::string name;
    if (!DTransactionFolder::path(path, name, tempDir, transaction, log))
        return false;
    // Made from the checked folder down: a link planted under this name is never handed on.
    DPrivateDir temp;
    std::string& reason = reasons.temp;
    const bool opened = temp.open(tempDir.toString(), reason);
    if (!opened || !temp.makeFolder(name, reason)) {
        log(LOG_ERROR) << "Failed to create transaction dir: " << path.toString() << std::endl;
        log(LOG_ERROR) << "Reason: " << reason << std::endl;
        // What stands at the transaction folder's name is named, not the directory around it.
        if (opened)
            reason = name + ": " + reason;
        return false;
    }
    folder = path;
    return true;
}

void DDaxoIngestMainWindow::setCommitStatus(int status) {
    DLogScope log("DDaxoIngestMainWindow::setCommitStatus");
    commitStatus = status;
}

void DDaxoIngestMainWindow::setCommitMessage(const std::string& message) {
    DLogScope log("DDaxoIngestMainWindow::setCommitMessage");
    commitMessage = message;
}

void DDaxoIngestMainWindow::setCommitCanceled(bool canceled) {
    DLogScope log("DDaxoIngestMainWindow::setCommitCanceled");
    commitCanceledFlag.store(canceled);
}

std::string DDaxoIngestMainWindow::getPhpExecutable() const {
    return "php/php";
}

bool DDaxoIngestMainWindow::updateProgress(const std::string& line, void* user) {
    DLogScope log("DDaxoIngestMainWindow::updateProgress");
    WorkerThread* worker = static_cast<WorkerThread*>(user);
    DDaxoIngestMainWindow* window = worker->getMainWindow();
    if (window->progressDialog == nullptr)
        return false;
    log(LOG_DEBUG) << line << std::endl;

    const DCommitOutputLine::Decision decision = DCommitOutputLine::decide(line, window->commitStatus);
    if (decision.logLevel >= 0)
        log(decision.logLevel) << decision.logText << std::endl;
    if (decision.progressSet)
        worker->setProgress(decision.progressValue, decision.progressText);
    if (decision.messageSet)
        window->setCommitMessage(decision.message);
    if (decision.statusSet)
        window->setCommitStatus(decision.status);
    return decision.keepRunning;
}

bool DDaxoIngestMainWindow::cancelExecution(void* user) {
    DLogScope log("DDaxoIngestMainWindow::cancelExecution");
    WorkerThread* worker = static_cast<WorkerThread*>(user);
    DDaxoIngestMainWindow* window = worker->getMainWindow();
    // Also after "SUCCESS": the transaction stays committed, but the run need not wait for the
    // script. Whether the run counts as canceled is decided by the status, not by this stop.
    if (!window->commitCanceledFlag.load())
        return false;
    // Widgets belong to the GUI thread: the label is set there, when it next handles events. A call
    // that finds no dialog any more is dropped.
    QMetaObject::invokeMethod(
        window,
        [window]() { setDialogLabel(window->progressDialog, QProgressDialog::tr("Cancelling commit")); },
        Qt::QueuedConnection);
    return true;
}

bool DDaxoIngestMainWindow::writeTransactionReport(int transaction, const std::vector<int>& ids, bool ok,
                                                   bool canceled) {
    DLogScope log("DDaxoIngestMainWindow::writeTransactionReport");
    return DTransactionReport::write(reportsDir, transaction, fileList, ids, ok, canceled, reportClaim, log);
}

} // namespace ZRVN
