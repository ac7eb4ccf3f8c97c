#pragma once

#include <QMutex>
#include <QThread>

#include <atomic>
#include <string>

namespace ZRVN {

class DDaxoIngestMainWindow;

// Runs a script off the GUI thread, so that the window stays alive and Cancel works. For the commit
// script, its output reaches the main window's line and cancel callbacks on this thread; the progress
// they accept waits here, under the mutex, until the GUI thread fetches it. The clean-up script's
// output is only collected, for the log; a template script's is collected whole, as the form's
// template, and the script ends with the program (it needs no main window).
class WorkerThread : public QThread {
    Q_OBJECT

public:
    enum Job { COMMIT_SCRIPT, CLEANUP_SCRIPT, TEMPLATE_SCRIPT };

    WorkerThread(DDaxoIngestMainWindow* mainWindow, const std::string& command, Job job = COMMIT_SCRIPT);
    ~WorkerThread() override;

    // New progress since the last call: copies it, marks it shown and returns true.
    bool getProgress(int& value, std::string& text);
    // Stores the progress of an accepted "PROGRESS" line for the GUI thread.
    void setProgress(int value, const std::string& text);

    // The clean-up and template scripts are stopped by a Cancel of their own, made while they run.
    void requestCancel() { cancelRequested.store(true); }
    bool isCancelRequested() const { return cancelRequested.load(); }
    // After the thread has finished: whether the clean-up or template script ran to its end, and
    // its output (of the clean-up script, the end).
    bool hasRun() const { return ran; }
    const std::string& getOutput() const { return output; }
    // After the thread has finished: the system's reason when the script could not be started,
    // empty otherwise.
    const std::string& getStartReason() const { return startReason; }

    DDaxoIngestMainWindow* getMainWindow() const { return mainWindow; }
    const std::string& getCommand() const { return command; }

protected:
    void run() override;

private:
    static bool cleanupCanceled(void* user);
    static bool templateCanceled(void* user);

    DDaxoIngestMainWindow* mainWindow;
    QMutex mutex;
    bool progressUpdated;
    std::string progressText;
    int progressValue;
    std::string command;
    Job job;
    std::atomic<bool> cancelRequested;
    bool ran;
    std::string output;
    std::string startReason;
};

} // namespace ZRVN
