#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Qt's static file dialogs that open where the operator's last choice in the same dialog (by id) was.
// The location is kept in the default QSettings store, so it lasts across runs.
class QPersistantFileDialog {
public:
    enum Kind { OpenFileNames, OpenFileName, SaveFileName, ExistingDirectory };

    // What would be handed to Qt's dialog.
    struct Request {
        Kind kind;
        QWidget* parent;
        QString caption;
        QString startLocation;
        QString filter;
        QString* selectedFilter;
        QFileDialog::Options options;
    };

    // When set, called instead of Qt's dialog; it returns the chosen paths (empty for a cancel; only
    // the first counts for the single-choice kinds). Tests answer the dialogs with it.
    using DialogHook = std::function<QStringList(const Request&)>;
    // Returns the hook that was set before; an empty function puts the real dialogs back.
    static DialogHook setDialogHook(DialogHook hook);

    static QString settingsKey(const QString& id);

    static QStringList getOpenFileNames(const QString& id, QWidget* parent = nullptr,
                                        const QString& caption = QString(), const QString& dir = QString(),
                                        const QString& filter = QString(), QString* selectedFilter = nullptr,
                                        QFileDialog::Options options = QFileDialog::Options(),
                                        bool multi = true);
    static QString getOpenFileName(const QString& id, QWidget* parent = nullptr,
                                   const QString& caption = QString(), const QString& dir = QString(),
                                   const QString& filter = QString(), QString* selectedFilter = nullptr,
                                   QFileDialog::Options options = QFileDialog::Options());
    static QString getSaveFileName(const QString& id, QWidget* parent = nullptr,
                                   const QString& caption = QString(), const QString& dir = QString(),
                                   const QString& filter = QString(), QString* selectedFilter = nullptr,
                                   QFileDialog::Options options = QFileDialog::Options(),
                                   bool keepName = false);
    static QString getExistingDirectory(const QString& id, QWidget* parent = nullptr,
                                        const QString& caption = QString(), const QString& dir = QString());

private:
    QPersistantFileDialog() = delete;
};
