#include "app/gui/DDaxoIngestMainWindow.h"

#include "app/core/DIngestSettings.h"
#include "app/core/DTransactionFolder.h"
#include "app/core/DTransactionReport.h"
#include "app/gui/DMessageBox.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/DQtString.h"
#include "framework/platform/DPrivateDir.h"
#include "framework/platform/PlatformFs.h"

#include <QIcon>
#include <QPixmap>
#include <QSizePolicy>

#include <string>
#include <utility>

// Resources of a static library must be registered by hand, and only from the global namespace.
static void initDaxoIngestResources() {
    Q_INIT_RESOURCE(daxo_ingest);
}

namespace ZRVN {

namespace {

// Reading a FIFO or a device as a picture may never end, and the start with it.
bool isRegularFile(const std::string& path) {
    return platform::pathKind(path, true) == platform::PathKind::File;
}

// Its lines are those of the constructor.
void applyLogo(QLabel* label, const std::string& path, const char* which, DLogScope& log) {
    if (path.empty())
        return;
    QPixmap picture;
    if (!isRegularFile(path) || !picture.load(DQtString::fromUtf8(path))) {
        log(LOG_ERROR) << "Failed to load " << which << " logo: " << path << std::endl;
        return;
    }
    label->setPixmap(picture);
    label->setFixedSize(picture.width(), picture.height());
}

// text, and when there is a reason, the line that format makes of the folder and the reason.
QString withReasonLine(const QString& text, const QString& format, const DPath& folder,
                       const std::string& reason) {
    if (reason.empty())
        return text;
    return text + QLatin1Char('\n') +
           format.arg(DQtString::fromUtf8(folder.toString()), DQtString::fromUtf8(reason));
}
} // namespace

DDaxoIngestMainWindow::DDaxoIngestMainWindow(DIngestSettings* settingsIn)
    : QMainWindow(nullptr), settings(settingsIn), transactionCounter(0),
      tempDir(settingsIn->getTempFilesDirectory(), ""), userDataDir(settingsIn->getUserDataDirectory(), ""),
      reportsDir(settingsIn->getReportsDirectory(), ""), progressDialog(nullptr),
      commitStatus(COMMIT_STATUS_NONE), commitCanceledFlag(false), cleanupScriptStopped(false),
      counterExhausted(false), reportsFolderRefused(false), contextError(false), foldersRefused(false),
      treeItemIndexesValid(false), treeIndexValid(false) {
    DLogScope log("DDaxoIngestMainWindow::DDaxoIngestMainWindow");
    initDaxoIngestResources();

    ui.setupUi(this);

    if (!tempDirStandsApart() || !lockFolders()) {
        // Emptying the temporary directory would delete the operator's work, or another running
        // program works in these folders: neither emptied nor written, and the window is not used.
        foldersRefused = true;
        contextError = true;
        close();
    } else {
        FolderReasons reasons;
        if (!cleanup(-1, reasons)) {
            DMessageBox::critical(
                this, QMessageBox::tr("Failed to delete files"),
                withFolderReasons(QMessageBox::tr("Failed to delete temporary files"), reasons));
            log(LOG_ERROR) << "Failed to delete temporary files" << std::endl;
        }
        if (!reasons.reports.empty())
            showReportsFolderBox(QMessageBox::tr("Failed to create reports folder"), reasons.reports);
        if (!reasons.data.empty()) {
            // Without its folder the list can be neither read nor kept, as the box said: the window
            // is not used, and the end of the run has nothing to empty.
            foldersRefused = true;
            contextError = true;
            close();
        }
    }

    if (!foldersRefused && !loadContext()) {
        // From here on nothing may write over the file that could not be read; the launch handler
        // neither shows this window nor runs the event loop.
        contextError = true;
        DMessageBox::critical(this, QMessageBox::tr("Failed to load context"),
                              QMessageBox::tr("Failed to load context"));
        log(LOG_ERROR) << "Failed to load context" << std::endl;
        close();
    }

    applyLogo(ui.primaryLogo, settings->getPrimaryLogo(), "primary", log);
    applyLogo(ui.secondaryLogo, settings->getSecondaryLogo(), "secondary", log);
    applyLogo(ui.rightLogo, settings->getRightLogo(), "right", log);

    const std::string title = settings->getMainWindowTitle();
    setWindowTitle(title.empty() ? QStringLiteral("Daxo Ingest") : DQtString::fromUtf8(title));

    const std::string commitText = settings->getCommitButtonText();
    if (!commitText.empty()) {
        ui.commitButton->setText(DQtString::fromUtf8(commitText));
        const QSize hint = ui.commitButton->sizeHint();
        ui.commitButton->setFixedSize(hint.width() + 10, hint.height() + 10);
    } else {
        const QPixmap picture(QStringLiteral(":/images/gui/resources/commit_button.png"));
        ui.commitButton->setIcon(QIcon(picture));
        ui.commitButton->setIconSize(picture.size());
        ui.commitButton->setFixedSize(picture.size());
        ui.commitButton->setText(QString());
    }

    const std::string iconPath = settings->getMainWindowIcon();
    if (!iconPath.empty() && isRegularFile(iconPath))
        setWindowIcon(QIcon(DQtString::fromUtf8(iconPath)));

    ui.treeWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui.informationView->setReadOnly(true);

    QSizePolicy placeHolderPolicy = ui.placeHolderButton->sizePolicy();
    placeHolderPolicy.setRetainSizeWhenHidden(true);
    ui.placeHolderButton->setSizePolicy(placeHolderPolicy);
    ui.placeHolderButton->hide();

    ui.editMetadataButton->setVisible(settings->getEnableFileMetadataEdit());
    ui.addFilesButton->setVisible(settings->getShowAddFilesButton());

    setAcceptDrops(true);

    connect(ui.addFilesButton, &QPushButton::clicked, this, &DDaxoIngestMainWindow::selectFilesButtonPressed);
    connect(ui.deleteFilesButton, &QPushButton::clicked, this,
            &DDaxoIngestMainWindow::deleteFilesButtonPressed);
    connect(ui.editMetadataButton, &QPushButton::clicked, this,
            &DDaxoIngestMainWindow::editMetadataButtonPressed);
    connect(ui.commitButton, &QPushButton::clicked, this, &DDaxoIngestMainWindow::commitButtonPressed);
    void (DDaxoIngestMainWindow::*itemSlot)(QTreeWidgetItem*, int) =
        &DDaxoIngestMainWindow::activatedTreeItem;
    void (DDaxoIngestMainWindow::*selectionSlot)() = &DDaxoIngestMainWindow::activatedTreeItem;
    connect(ui.treeWidget, &QTreeWidget::itemActivated, this, itemSlot);
    connect(ui.treeWidget, &QTreeWidget::itemClicked, this, itemSlot);
    connect(ui.treeWidget, &QTreeWidget::itemSelectionChanged, this, selectionSlot);
    if (settings->getEnableFileMetadataEdit())
        connect(ui.treeWidget, &QTreeWidget::itemDoubleClicked, this,
                &DDaxoIngestMainWindow::editMetadataButtonPressed);

    updateGui();
}

DDaxoIngestMainWindow::~DDaxoIngestMainWindow() {
    DLogScope log("DDaxoIngestMainWindow::~DDaxoIngestMainWindow");
    FolderReasons reasons;
    if (!foldersRefused && !cleanup(-1, reasons)) {
        DMessageBox::critical(this, QStringLiteral("Failed to delete files"),
                              withFolderReasons(QStringLiteral("Failed to delete temporary files"), reasons));
        log(LOG_ERROR) << "Failed to delete temporary files" << std::endl;
    }
    if (!reasons.reports.empty())
        showReportsFolderBox(QMessageBox::tr("Failed to create reports folder"), reasons.reports);
    // The tree deletes the items it holds; those that never made it into the tree are ours.
    disposeOrphanItems();
}

bool DDaxoIngestMainWindow::tempDirStandsApart() {
    DLogScope log("DDaxoIngestMainWindow::tempDirStandsApart");
    // Lying inside the working folder harms nothing there: only what the program made goes.
    const std::string workingFolder = platform::resolvedPath(".") + DPath::separator();
    const std::pair<DPath, bool> folders[] = {
        {DPath(workingFolder), true}, {userDataDir, false}, {reportsDir, false}};
    for (const auto& folder : folders) {
        if (!DTransactionFolder::overlaps(tempDir, folder.first, folder.second))
            continue;
        const std::string temp = tempDir.toString();
        const std::string other = folder.first.toString();
        log(LOG_ERROR) << "Temporary directory overlaps another folder: " << temp << " and " << other
                       << std::endl;
        DMessageBox::critical(this, QMessageBox::tr("Unsafe temporary directory"),
                              QMessageBox::tr("The temporary directory %1 overlaps the folder %2")
                                  .arg(DQtString::fromUtf8(temp), DQtString::fromUtf8(other)));
        return false;
    }
    return true;
}

bool DDaxoIngestMainWindow::lockFolders() {
    DLogScope log("DDaxoIngestMainWindow::lockFolders");
    // A folder must exist to be locked; making a missing one empties or writes nothing. When that
    // fails, or the temporary directory is not ours to use, the clean-up that follows reports it.
    std::string reason;
    const bool tempDirUsable = DPrivateDir::ensure(tempDir.toString(), reason);
    if (!userDataDir.dirExists())
        userDataDir.makeDir(true, true);

    const std::pair<DFolderLock*, DPath> folders[] = {{&tempDirLock, tempDir},
                                                      {&userDataDirLock, userDataDir}};
    for (const auto& folder : folders) {
        const std::string path = folder.second.toString();
        if (!folder.second.dirExists() || tempDirLock.holds(path) ||
            (folder.first == &tempDirLock && !tempDirUsable))
            continue;
        const DFolderLock::Result result = folder.first->lock(path, reason);
        if (result == DFolderLock::Locked) {
            // Held, though not through both lock files: the reason says which and why.
            if (!reason.empty()) {
                log(LOG_WARNING) << "Folder lock incomplete: " << path << std::endl;
                log(LOG_WARNING) << "Reason: " << reason << std::endl;
            }
            continue;
        }
        const QString shown = DQtString::fromUtf8(path);
        if (result == DFolderLock::InUse) {
            log(LOG_ERROR) << "Folder is in use by another instance: " << path << std::endl;
            DMessageBox::critical(
                this, QMessageBox::tr("Folder in use"),
                QMessageBox::tr("The folder %1 is used by another running program").arg(shown));
            return false;
        }
        // Nothing would keep a second program out of these folders.
        log(LOG_ERROR) << "Failed to lock folder: " << path << std::endl;
        log(LOG_ERROR) << "Reason: " << reason << std::endl;
        DMessageBox::critical(
            this, QMessageBox::tr("Failed to lock folder"),
            QMessageBox::tr("The folder %1 cannot be locked against a second program").arg(shown));
        return false;
    }
    return true;
}

void DDaxoIngestMainWindow::showReportsFolderBox(const QString& title, const std::string& reason) {
    const std::string folder = reportsDir.toString();
    DMessageBox::critical(this, title,
                          QMessageBox::tr("The reports folder %1 cannot be used: %2")
                              .arg(DQtString::fromUtf8(folder), DQtString::fromUtf8(reason)));
}

QString DDaxoIngestMainWindow::withTempDirReason(const QString& text, const std::string& reason) const {
    return withReasonLine(text, QMessageBox::tr("The temporary directory %1 cannot be used: %2"), tempDir,
                          reason);
}

QString DDaxoIngestMainWindow::withFolderReasons(const QString& text, const FolderReasons& reasons) const {
    return withReasonLine(withTempDirReason(text, reasons.temp),
                          QMessageBox::tr("The data folder %1 cannot be used: %2"), userDataDir,
                          reasons.data);
}

QString DDaxoIngestMainWindow::withStartReason(const QString& text, const std::string& reason) const {
    if (reason.empty())
        return text;
    const QString line = QMessageBox::tr("Failed to start: %1 (%2)")
                             .arg(DQtString::fromUtf8(getPhpExecutable()), DQtString::fromUtf8(reason));
    return text.isEmpty() ? line : text + QLatin1Char('\n') + line;
}

bool DDaxoIngestMainWindow::cleanup(int transaction) {
    FolderReasons reasons;
    return cleanup(transaction, reasons) && reasons.reports.empty();
}

bool DDaxoIngestMainWindow::cleanup(int transaction, FolderReasons& reasons) {
    DLogScope log("DDaxoIngestMainWindow::cleanup");
    reasons = FolderReasons();

    // Everything below works from the opened, checked folder down, so a name that someone swaps
    // for a link meanwhile is never followed.
    std::string reason;
    DPrivateDir folder;
    if (!DPrivateDir::ensure(tempDir.toString(), reason) || !folder.open(tempDir.toString(), reason)) {
        log(LOG_ERROR) << "Failed to create temp directory: " << tempDir.toString() << std::endl;
        log(LOG_ERROR) << "Reason: " << reason << std::endl;
        reasons.temp = reason;
    }
    // Made for the program alone; a folder that is there keeps its mode. Its reason is told whatever
    // became of the temporary directory: without it the list is neither read nor kept.
    int error = 0;
    if (!userDataDir.dirExists() && !userDataDir.makeDir(true, true, error)) {
        reasons.data = DTransactionReport::folderReason(userDataDir, error);
        log(LOG_ERROR) << "Failed to create data directory: " << userDataDir.toString() << std::endl;
        log(LOG_ERROR) << "Reason: " << reasons.data << std::endl;
    }
    if (!reasons.temp.empty() || !reasons.data.empty())
        return false;
    // The temporary files are no business of the reports folder: they are dealt with all the same.
    DTransactionReport::prepareFolder(reportsDir, reasons.reports, log);

    if (!settings->getDeleteTempFiles()) {
        log(LOG_INFO) << "Cleaning of temp files is disabled" << std::endl;
        return true;
    }

    if (transaction >= 0) {
        DPath transactionFolder;
        std::string name;
        if (!DTransactionFolder::path(transactionFolder, name, tempDir, transaction, log))
            return false;
        if (!folder.remove(name, reason)) {
            log(LOG_ERROR) << "Failed to delete transaction temp dir: " << transactionFolder.toString()
                           << std::endl;
            log(LOG_ERROR) << "Reason: " << reason << std::endl;
            reasons.temp = name + ": " + reason;
            return false;
        }
        return true;
    }

    std::vector<platform::DirEntry> entries;
    bool ok = folder.list(entries, reason);
    for (const platform::DirEntry& entry : entries) {
        if (!ok)
            break;
        if (entry.name == DFolderLock::fileName())
            continue;
        if (!DTransactionFolder::isOwnName(entry.name)) {
            log(LOG_WARNING) << "Not made by this program, left in place: " << tempDir.toString()
                             << entry.name << std::endl;
            continue;
        }
        ok = folder.remove(entry.name, reason);
        if (!ok)
            reason = entry.name + ": " + reason;
    }
    if (!ok) {
        log(LOG_ERROR) << "Failed to clean temp dir: " << tempDir.toString() << std::endl;
        log(LOG_ERROR) << "Reason: " << reason << std::endl;
        reasons.temp = reason;
        return false;
    }
    return true;
}

} // namespace ZRVN
