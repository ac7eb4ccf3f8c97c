#pragma once

#include "framework/gui/QPersistantFileDialog.h"

#include <QStringList>

#include <deque>
#include <vector>

// Answers the persistent file dialogs for as long as it lives, instead of opening them: each dialog
// gets the next prepared choice (an empty list, a cancel, once they run out) and is recorded with
// what it was given. Puts back the hook it found.
//
//   FileDialogAnswers dialogs;
//   dialogs.answers.push_back({dir + "/a.txt", dir + "/b.txt"});
//   window.selectFilesButtonPressed();
//   QCOMPARE(dialogs.requests.at(0).startLocation, QStringLiteral("."));
class FileDialogAnswers {
public:
    FileDialogAnswers();
    ~FileDialogAnswers();
    FileDialogAnswers(const FileDialogAnswers&) = delete;
    FileDialogAnswers& operator=(const FileDialogAnswers&) = delete;

    std::deque<QStringList> answers;
    std::vector<QPersistantFileDialog::Request> requests;

private:
    QPersistantFileDialog::DialogHook previous;
};
