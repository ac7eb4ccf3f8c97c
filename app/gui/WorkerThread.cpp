#include "app/gui/WorkerThread.h"

#include "app/gui/DDaxoIngestMainWindow.h"
#include "framework/DLogScope.h"
#include "framework/DSystemTools.h"

#include <QMutexLocker>

namespace ZRVN {

WorkerThread::WorkerThread(DDaxoIngestMainWindow* mainWindowIn, const std::string& commandIn)
    : QThread(nullptr), mainWindow(mainWindowIn), progressUpdated(false), progressValue(0),
      command(commandIn) {}

WorkerThread::~WorkerThread() = default;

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

void WorkerThread::run() {
    DLogScope log("WorkerThread::run");
    log(LOG_INFO) << "Executing command: " << command << std::endl;
    if (!DSystemTools::doShellCommand(&DDaxoIngestMainWindow::updateProgress,
                                      &DDaxoIngestMainWindow::cancelExecution, command, this))
        log(LOG_ERROR) << "Failed to execute command: " << command << std::endl;
}

} // namespace ZRVN
