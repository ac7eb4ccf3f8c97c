/*
 * Installs a dialog hook for the object's lifetime that records each request and returns queued
 * answers front first, restoring the replaced hook afterwards.
 */
#include "support/FileDialogAnswers.h"

FileDialogAnswers::FileDialogAnswers() {
    // The lambda captures this, so the destructor must put back the previous hook before the
    // object goes.
    previous = QPersistantFileDialog::setDialogHook([this](const QPersistantFileDialog::Request& request) {
        requests.push_back(request);
        if (answers.empty())
            return QStringList();
        const QStringList answer = answers.front();
        answers.pop_front();
        return answer;
    });
}

FileDialogAnswers::~FileDialogAnswers() {
    QPersistantFileDialog::setDialogHook(previous);
}
