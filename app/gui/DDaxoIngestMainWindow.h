#pragma once

#include "app/core/DCommitStatus.h"
#include "app/core/DTransactionReport.h"
#include "framework/DPath.h"
#include "framework/platform/DFolderLock.h"
#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"
#include "model/DIngestFileTree.h"
#include "model/DMetadataItemGroupList.h"

#include "ui_DaxoIngestMainWindow.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

class DIngestSettings;
class DLogScope;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QTreeWidget;
class QTreeWidgetItem;

namespace ZRVN {

class DDaxoIngestProgressDialog;
class DEditMetadataWindowBase;
class DEditMetadataWindowPackage;

class DDaxoIngestMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit DDaxoIngestMainWindow(DIngestSettings* settings);
    ~DDaxoIngestMainWindow() override;

    // True when the context file could not be loaded, or a folder of ours is in use by another
    // running program: the window must not be used for work and nothing may write over the file.
    bool hasContextError() const { return contextError; }

    // Context file.
    bool saveContext();
    bool loadContext();
    DPath contextFilePath() const;

    // File tree and information view.
    bool populateTree(bool restoreExpanded);
    bool populateTreeAddNode(QTreeWidget* tree, DIngestFile file, QTreeWidgetItem* parent);
    std::vector<int> expandedIds();
    std::vector<int> selectedIds(bool recursive, int startId = -1);
    bool hasDuplicates(const std::vector<int>& ids);
    void removeDuplicates(std::vector<int>& ids);
    void updateGui();
    bool updateInformationViewMetadata(int id);

    // Adding and removing.
    bool addFiles(const QStringList& paths);
    bool deleteFile(QString& error, int id);
    bool deleteFile(QString& error, const std::vector<int>& ids);

    // Metadata editing.
    bool editMetadata(QString& error, std::vector<int> ids);
    bool createEditMetadataDialog(QString& error, DEditMetadataWindowPackage* dialog,
                                  DMetadataItemGroupList* packageMetadata);

    // Transactions.
    bool commit(bool* canceled, QString& error, std::vector<int> ids, bool withPackage);
    bool createTempDir(DPath& folder, int transaction);
    bool cleanup(int transaction);
    void setCommitStatus(int status);
    void setCommitMessage(const std::string& message);
    void setCommitCanceled(bool canceled);
    std::string getPhpExecutable() const;
    static bool updateProgress(const std::string& line, void* user);
    static bool cancelExecution(void* user);
    // A Cancel stopped a clean-up script of the current run (called on the worker thread).
    void noteCleanupStopped() { cleanupScriptStopped.store(true); }
    bool writeTransactionReport(int transaction, const std::vector<int>& ids, bool ok, bool canceled);

    // Read access for the dialogs, the worker and the tests.
    DIngestSettings* getSettings() const { return settings; }
    const DIngestFileList& getFileList() const { return fileList; }
    void setFileList(const DIngestFileList& list) { fileList = list; }
    const DMetadataItemGroupList& getPackageMetadata() const { return packageMetadata; }
    void setPackageMetadata(const DMetadataItemGroupList& metadata) { packageMetadata = metadata; }
    int getTransactionCounter() const { return transactionCounter; }
    void setTransactionCounter(int counter) { transactionCounter = counter; }
    const DPath& getTempDir() const { return tempDir; }
    const DPath& getUserDataDir() const { return userDataDir; }
    const DPath& getReportsDir() const { return reportsDir; }
    DDaxoIngestProgressDialog* getProgressDialog() const { return progressDialog; }
    // Only for driving the output callbacks without a commit run; the caller keeps the dialog.
    void setProgressDialog(DDaxoIngestProgressDialog* dialog) { progressDialog = dialog; }
    int getCommitStatus() const { return commitStatus; }
    const std::string& getCommitMessage() const { return commitMessage; }
    bool isCommitCanceled() const { return commitCanceledFlag.load(); }
    const std::vector<QTreeWidgetItem*>& getTreeItems() const { return treeItems; }
    const std::vector<int>& getTreeItemIds() const { return treeItemIds; }

protected:
    // A save that failed is made again before the window goes.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void selectFilesButtonPressed();
    void editMetadataButtonPressed();
    void deleteFilesButtonPressed();
    void commitButtonPressed();
    void activatedTreeItem(QTreeWidgetItem* item, int column);
    void activatedTreeItem();
    void commitCanceled();

private:
    struct TreeEntry {
        int id;
        int type;
        std::string path; // full path, only kept for folders
        QString text;     // label of a file
    };

    // The temporary directory neither is, holds nor lies inside a folder of the operator's work;
    // otherwise a box and a log line name both.
    bool tempDirStandsApart();
    bool lockFolders();
    // saveContext, and on failure the box "Failed to update context" and its line in the caller's
    // scope; the title is "Error" unless given.
    bool saveContextOrReport(DLogScope& log);
    bool saveContextOrReport(DLogScope& log, const QString& title);
    // At the close: saves again while a save is pending; while it fails, the box lets the operator
    // try again or close all the same.
    void saveContextBeforeClose();
    // The close box's text: what was not saved, why, and what the next start will show.
    QString contextNotSavedText() const;
    // Why folders of ours could not be used, in the system's words; empty where nothing was wrong.
    struct FolderReasons {
        std::string temp;    // the temporary directory, or "name: reason" for an entry in it
        std::string data;    // the user-data folder
        std::string reports; // the reports folder
    };
    // cleanup; a reports folder that cannot be made stops nothing else and is told apart in
    // reasons.reports. False when the rest failed; reasons.temp or reasons.data then says why.
    bool cleanup(int transaction, FolderReasons& reasons);
    // createTempDir; reasons.temp or reasons.data says why it could not be made.
    bool createTempDir(DPath& folder, int transaction, FolderReasons& reasons);
    // text, and when there is a reason, a line that names the temporary directory and says why it
    // cannot be used, as the reports folder's box does.
    QString withTempDirReason(const QString& text, const std::string& reason) const;
    // text with such a line for the temporary directory and for the user-data folder, as far as
    // reasons give one.
    QString withFolderReasons(const QString& text, const FolderReasons& reasons) const;
    // The critical box that names the reports folder and why it cannot be used.
    void showReportsFolderBox(const QString& title, const std::string& reason);
    // text, and when a script could not be started, a line that names the interpreter and the
    // system's reason (the line alone for an empty text).
    QString withStartReason(const QString& text, const std::string& reason) const;
    // The box of a metadata dialog whose pages could not be built, and its log line.
    void reportLoadFailure(DLogScope& log, const DEditMetadataWindowBase& dialog);
    // The clean-up step of a transaction that did not succeed: finds the clean-up script, writes its
    // context, runs it off the GUI thread and warns when it could not run. Its lines are the caller's.
    void runCleanupScript(DLogScope& log, const DPath& folder);
    // In a commit run: the reports folder cannot be used. The first time, the box says so, and the
    // run ends after the current transaction.
    void refuseReportsFolder(const std::string& reason);
    bool indexTreeChildren();
    static TreeEntry treeEntryOf(const DIngestFile& file);
    void dropTreeIndex();
    // The label of an entry's item; false when it has none, which reportTreeItemText then reports.
    static bool treeItemText(const TreeEntry& entry, QString& text);
    void reportTreeItemText(const TreeEntry& entry, DLogScope& log);
    int treeItemIndex(QTreeWidgetItem* item) const;
    void disposeOrphanItems();

    Ui::DaxoIngestMainWindow ui;
    DIngestSettings* settings;
    DIngestFileList fileList;
    int transactionCounter;
    DPath tempDir;
    DPath userDataDir;
    DPath reportsDir;
    // The report name the last transaction took in the reports folder; only it is ever replaced.
    DTransactionReport::Claim reportClaim;
    DDaxoIngestProgressDialog* progressDialog;
    std::string commitMessage;
    int commitStatus;
    std::atomic<bool> commitCanceledFlag;
    std::atomic<bool> cleanupScriptStopped;
    // No transaction number is left: every later transaction of the run would fail the same way.
    bool counterExhausted;
    // The reports folder cannot be made or used: its box was shown, and no later transaction of
    // the run could have a report.
    bool reportsFolderRefused;
    // The commit script could not be started in this run: its box was shown.
    bool interpreterRefused = false;
    std::vector<QTreeWidgetItem*> treeItems;
    std::vector<int> treeItemIds;
    DMetadataItemGroupList packageMetadata;

    // Our own bookkeeping beside the fields above.
    bool contextError;
    // A save failed and none has succeeded since: the file holds less than the window shows.
    bool contextSavePending = false;
    // The system's reason for the last failed save; empty when the document could not be built.
    std::string contextSaveReason;
    // While a commit run lasts, a failed save is told once: whether it was told in this run.
    bool commitRunning = false;
    bool contextFailureTold = false;
    // Held for the window's life: a second program never empties or writes into our folders.
    DFolderLock tempDirLock;
    DFolderLock userDataDirLock;
    // The folders are not ours to use (they overlap, another program holds them, or the user-data
    // folder cannot be made).
    bool foldersRefused;
    mutable std::unordered_map<QTreeWidgetItem*, int>
        treeItemIndexes; // item -> index in treeItems, built lazily
    mutable bool treeItemIndexesValid;
    std::vector<TreeEntry> treeEntries; // by list index, during a rebuild
    DIngestFileTree treeIndex;          // of fileList, during a rebuild
    bool treeIndexValid;
};

} // namespace ZRVN
