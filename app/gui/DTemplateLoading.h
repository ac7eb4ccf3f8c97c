#pragma once

#include <QElapsedTimer>
#include <QPointer>

#include <string>

class QDialog;
class QWidget;

namespace ZRVN {

class WorkerThread;

// The loading of one metadata form's templates. Each template script runs off the GUI thread, so the
// window is drawn while it runs; after half a second a small dialog with a Cancel button shows and
// stays until the loading ends. Cancel (or Escape, or closing that dialog) ends the running script's
// process group at once, and no later script of the loading starts; so does the end of the program.
class DTemplateLoading {
public:
    enum Result {
        RAN,         // the script ran to its end; its output is handed back
        NOT_STARTED, // it could not be started, or printed more than a template can be
        CANCELED     // the operator or the end of the program stopped the loading
    };

    // parent: the window over which the loading dialog shows; null for none.
    explicit DTemplateLoading(QWidget* parent);
    ~DTemplateLoading();
    DTemplateLoading(const DTemplateLoading&) = delete;
    DTemplateLoading& operator=(const DTemplateLoading&) = delete;

    // Runs command and waits for it while the events are handled; output receives all it printed,
    // startReason the system's reason when it could not be started.
    Result run(std::string& output, const std::string& command, std::string& startReason);
    bool isCanceled() const { return canceled; }

    // How long the loading runs before its dialog shows.
    static const int DIALOG_AFTER_MS = 500;

private:
    void showDialog();
    void cancel();

    QWidget* parent;
    QElapsedTimer clock; // from the first script of the loading
    QPointer<QDialog> dialog;
    WorkerThread* current;
    bool canceled;
    bool arrowCursor; // set over the form's busy cursor while the dialog shows
};

} // namespace ZRVN
