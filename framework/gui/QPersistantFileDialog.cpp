/*
 * Wraps Qt's static file dialogs so each call starts at the location stored under its id and
 * stores the new choice afterwards. Every public method builds a settings key from the id, reads
 * the start location from QSettings with the caller's dir as fallback, runs the dialog through
 * runDialog and, only on a non-empty choice, writes its absolute path back. runDialog hands the
 * request to the installed hook when one is set, which lets tests answer without a window.
 */
#include "framework/gui/QPersistantFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <utility>

namespace {

QPersistantFileDialog::DialogHook& dialogHook() {
    // Function-local static, built on first use and shared by every call in the process.
    static QPersistantFileDialog::DialogHook hook;
    return hook;
}

QString storedLocation(const QString& key, const QString& dir) {
    const QSettings settings;
    // dir is returned while nothing has been stored under key.
    return settings.value(key, dir).toString();
}

void storeLocation(const QString& key, const QString& chosen) {
    QSettings settings;
    // A relative choice is made absolute against the current working directory.
    settings.setValue(key, QDir(chosen).absolutePath());
}

QStringList runDialog(const QPersistantFileDialog::Request& request) {
    const QPersistantFileDialog::DialogHook& hook = dialogHook();
    // The hook takes precedence over Qt for every kind, and its list is returned as given.
    if (hook)
        return hook(request);

    QString single;
    switch (request.kind) {
    case QPersistantFileDialog::OpenFileNames:
        return QFileDialog::getOpenFileNames(request.parent, request.caption, request.startLocation,
                                             request.filter, request.selectedFilter, request.options);
    case QPersistantFileDialog::OpenFileName:
        single = QFileDialog::getOpenFileName(request.parent, request.caption, request.startLocation,
                                              request.filter, request.selectedFilter, request.options);
        break;
    case QPersistantFileDialog::SaveFileName:
        single = QFileDialog::getSaveFileName(request.parent, request.caption, request.startLocation,
                                              request.filter, request.selectedFilter, request.options);
        break;
    case QPersistantFileDialog::ExistingDirectory:
        single = QFileDialog::getExistingDirectory(request.parent, request.caption, request.startLocation,
                                                   request.options);
        break;
    }
    // A canceled single dialog returns an empty string, which becomes an empty list so all kinds
    // report a cancel the same way.
    return single.isEmpty() ? QStringList() : QStringList(single);
}

QString runSingleDialog(const QPersistantFileDialog::Request& request) {
    const QStringList chosen = runDialog(request);
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

QPersistantFileDialog::DialogHook QPersistantFileDialog::setDialogHook(DialogHook hook) {
    // The old hook is taken out before the new one goes in, so the caller gets back exactly what
    // was installed.
    DialogHook previous = std::move(dialogHook());
    dialogHook() = std::move(hook);
    return previous;
}

QString QPersistantFileDialog::settingsKey(const QString& id) {
    // The same prefix serves every kind, so an open, save and directory dialog given the same id
    // share one location.
    return QStringLiteral("persistant_file_dialog/get_open_file_name/%1").arg(id);
}

QStringList QPersistantFileDialog::getOpenFileNames(const QString& id, QWidget* parent,
                                                    const QString& caption, const QString& dir,
                                                    const QString& filter, QString* selectedFilter,
                                                    QFileDialog::Options options, bool multi) {
    const QString key = settingsKey(id);
    const Request request{multi ? OpenFileNames : OpenFileName,
                          parent,
                          caption,
                          storedLocation(key, dir),
                          filter,
                          selectedFilter,
                          options};
    QStringList chosen = runDialog(request);
    // A hook may return several paths for a single-choice call; only the first is kept.
    if (!multi && chosen.size() > 1)
        chosen = QStringList(chosen.first());
    // The first file itself, not its folder: the next dialog opens there with it preselected.
    if (!chosen.isEmpty() && !chosen.first().isEmpty())
        storeLocation(key, chosen.first());
    return chosen;
}

QString QPersistantFileDialog::getOpenFileName(const QString& id, QWidget* parent, const QString& caption,
                                               const QString& dir, const QString& filter,
                                               QString* selectedFilter, QFileDialog::Options options) {
    const QStringList chosen =
        getOpenFileNames(id, parent, caption, dir, filter, selectedFilter, options, false);
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString QPersistantFileDialog::getSaveFileName(const QString& id, QWidget* parent, const QString& caption,
                                               const QString& dir, const QString& filter,
                                               QString* selectedFilter, QFileDialog::Options options,
                                               bool keepName) {
    const QString key = settingsKey(id);
    QString start = storedLocation(key, dir);
    // The remembered folder with the name the caller proposes.
    if (keepName)
        start = QFileInfo(start).path() + QLatin1Char('/') + QFileInfo(dir).fileName();
    const QString chosen =
        runSingleDialog({SaveFileName, parent, caption, start, filter, selectedFilter, options});
    if (!chosen.isEmpty())
        storeLocation(key, chosen);
    return chosen;
}

QString QPersistantFileDialog::getExistingDirectory(const QString& id, QWidget* parent,
                                                    const QString& caption, const QString& dir) {
    const QString key = settingsKey(id);
    const QString chosen =
        runSingleDialog({ExistingDirectory, parent, caption, storedLocation(key, dir), QString(), nullptr,
                         QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog});
    if (!chosen.isEmpty())
        storeLocation(key, chosen);
    return chosen;
}
