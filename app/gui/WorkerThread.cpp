/*
 * Runs the script thread. run picks, by job, how DSystemTools runs the command, and stores whether
 * it ran, its output and any start reason for reading once the thread has finished. Progress
 * passes from the commit callbacks to the GUI thread through a mutex-guarded value and flag, so
 * each update is fetched once. Cancel is an atomic flag set from the GUI thread and polled by the
 * static callbacks, which get this object back through their user pointer.
 */
#include "app/gui/WorkerThread.h"

#include "app/core/DCommitOutputLine.h"
#include "app/gui/DDaxoIngestMainWindow.h"
#include "framework/DLogScope.h"
#include "framework/DSystemTools.h"

#include <QMutexLocker>

namespace ZRVN {

namespace {

// As much of the clean-up script's output as its log line shows.
const std::size_t CLEANUP_OUTPUT_KEPT = 1024 * 1024;

} // namespace

WorkerThread::WorkerThread(DDaxoIngestMainWindow* mainWindowIn, const std::string& commandIn, Job jobIn)
    : QThread(nullptr), mainWindow(mainWindowIn), progressUpdated(false), progressValue(0),
      command(commandIn), job(jobIn), cancelRequested(false), ran(false) {}

WorkerThread::~WorkerThread() = default;

// Value and text are read together under the lock, so they belong to the same update. Clearing the
// flag makes later calls return false until setProgress stores something new.
bool WorkerThread::getProgress(int& value, std::string& text) {
    QMutexLocker lock(&mutex);
    if (!progressUpdated)
        return false;
    value = progressValue;
    text = progressText;
    progressUpdated = false;
    return true;
}

void WorkerThread::setProgress(int value, const std::string& text) {
    QMutexLocker lock(&mutex);
    progressValue = value;
    progressText = text;
    progressUpdated = true;
}

bool WorkerThread::cleanupCanceled(void* user) {
    WorkerThread* worker = static_cast<WorkerThread*>(user);
    if (!worker->isCancelRequested())
        return false;
    // The main window is told the clean-up stopped before true is returned to end it.
    worker->mainWindow->noteCleanupStopped();
    return true;
}

bool WorkerThread::templateCanceled(void* user) {
    return static_cast<WorkerThread*>(user)->isCancelRequested();
}

void WorkerThread::run() {
    DLogScope log("WorkerThread::run");
    if (job == TEMPLATE_SCRIPT) {
        DShellOptions options;
        options.cancelWhileSilent = true;
        options.endWithProgram = true;
        ran = DSystemTools::doShellCommand(output, command, &WorkerThread::templateCanceled, this, options,
                                           startReason);
        return;
    }
    if (job == CLEANUP_SCRIPT) {
        ran = DSystemTools::doShellCommand(output, command, &WorkerThread::cleanupCanceled, this,
                                           CLEANUP_OUTPUT_KEPT, startReason);
        return;
    }

    log(LOG_INFO) << "Executing command: " << command << std::endl;
    // A Cancel reaches the script even while it is silent, and no line may grow without bound.
    DShellOptions options;
    options.cancelWhileSilent = true;
    options.maxLineLength = DCommitOutputLine::MAX_LINE_LENGTH;
    std::string tooLong;
    ran = DSystemTools::doShellCommand(&DDaxoIngestMainWindow::updateProgress,
                                       &DDaxoIngestMainWindow::cancelExecution, command, this, options,
                                       tooLong, startReason);
    // When doShellCommand fills tooLong, DCommitOutputLine decides from it and the current commit
    // status what to log and whether to set a new status.
    if (!tooLong.empty()) {
        const DCommitOutputLine::Decision decision =
            DCommitOutputLine::decideTooLong(tooLong, mainWindow->getCommitStatus());
        log(decision.logLevel) << decision.logText << std::endl;
        if (decision.statusSet)
            mainWindow->setCommitStatus(decision.status);
    }
    if (!ran)
        log(LOG_ERROR) << "Failed to execute command: " << command << std::endl;
}

} // namespace ZRVN
