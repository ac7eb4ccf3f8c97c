#pragma once

#include <QMutex>
#include <QThread>

#include <string>

namespace ZRVN {

class DDaxoIngestMainWindow;

// Runs the commit script of one transaction off the GUI thread. The script's output reaches the
// main window's line and cancel callbacks on this thread; the progress they accept waits here,
// under the mutex, until the GUI thread fetches it.
class WorkerThread : public QThread {
    Q_OBJECT

public:
    WorkerThread(DDaxoIngestMainWindow* mainWindow, const std::string& command);
    ~WorkerThread() override;

    // New progress since the last call: copies it, marks it shown and returns true.
    bool getProgress(int& value, std::string& text);
    // Stores the progress of an accepted "PROGRESS" line for the GUI thread.
    void setProgress(int value, const std::string& text);

    DDaxoIngestMainWindow* getMainWindow() const { return mainWindow; }
    const std::string& getCommand() const { return command; }

protected:
    void run() override;

private:
    DDaxoIngestMainWindow* mainWindow;
    QMutex mutex;
    bool progressUpdated;
    std::string progressText;
    int progressValue;
    std::string command;
};

} // namespace ZRVN
