// Adding files and folders (file dialog, drops) and removing entries.
#include "app/gui/DDaxoIngestMainWindow.h"

#include "app/core/DIngestSettings.h"
#include "app/gui/DMessageBox.h"
#include "framework/DLogScope.h"
#include "framework/DRegexTools.h"
#include "framework/gui/QPersistantFileDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <boost/regex.hpp>

#include <unordered_map>
#include <unordered_set>

namespace ZRVN {

namespace {

bool removalFailsForTest = false;

// The name an entry is checked under: the file name, or a folder's own name.
std::string nameToCheck(const std::string& fullPath) {
    const DPath path(fullPath);
    const std::string fileName = path.getFileName();
    if (!fileName.empty())
        return fileName;
    const std::vector<std::string> components = path.getComponents();
    if (components.size() < 2)
        return std::string();
    return components[components.size() - 2];
}

// Every folder path that contains path, from the nearest outwards ("/a/b/c.txt" gives "/a/b/", "/a/", "/").
template <typename F> bool anyEnclosingFolder(const std::string& path, F test) {
    std::string::size_type end = path.size();
    if (end > 0 && path[end - 1] == '/')
        --end; // a folder path does not enclose itself
    while (end > 0) {
        const std::string::size_type slash = path.rfind('/', end - 1);
        if (slash == std::string::npos)
            return false;
        if (test(path.substr(0, slash + 1)))
            return true;
        end = slash;
    }
    return false;
}

// Qt hands over a name that is not UTF-8 with U+FFFD in place of its bytes, which then names
// nothing on disk. A name that really holds U+FFFD exists as written.
bool isSupportedName(const QString& path) {
    if (!path.contains(QChar::ReplacementCharacter))
        return true;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString shortName(const std::string& fullPath) {
    const bool folder = !fullPath.empty() && fullPath.back() == '/';
    DIngestFile file(fullPath, folder ? FILE_TYPE_DIRECTORY : FILE_TYPE_FILE, DIngestFile::NO_ID,
                     DIngestFile::NO_PARENT);
    return QString::fromStdString(file.getFileName(false));
}
} // namespace

// Its lines are those of addFiles.
bool DDaxoIngestMainWindow::checkNewPaths(const QStringList& paths, DLogScope& log) {
    const auto refuse = [&](const std::string& path, const QString& name) {
        log(LOG_ERROR) << "Same file was added twice: " << path << std::endl;
        DMessageBox::critical(this, QStringLiteral("Add files error"),
                              QMessageBox::tr("The file was already added: ") + name);
        return false;
    };

    std::unordered_map<std::string, unsigned int> entries; // full path -> list index
    const unsigned int count = fileList.size();
    entries.reserve(count);
    std::vector<std::string> entryPaths(count);
    for (unsigned int i = 0; i < count; ++i) {
        DIngestFile file;
        if (!fileList.getFileByIndex(file, i)) {
            log(LOG_ERROR) << "Failed to get file from list" << std::endl;
            DMessageBox::critical(this, QStringLiteral("Add files error"),
                                  QMessageBox::tr("Failed to get file from list"));
            return false;
        }
        entryPaths[i] = file.getFileName(true);
        entries.emplace(entryPaths[i], i);
    }
    const auto entryName = [&](unsigned int index) {
        DIngestFile file;
        fileList.getFileByIndex(file, index);
        return QString::fromStdString(file.getFileName(false));
    };

    std::vector<std::string> added;
    std::unordered_set<std::string> addedFolders;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        added.push_back(path.toStdString());
        if (path.endsWith(QLatin1Char('/')))
            addedFolders.insert(added.back());
    }

    std::unordered_set<std::string> seen;
    for (const std::string& path : added) {
        const auto existing = entries.find(path);
        if (existing != entries.end())
            return refuse(path, entryName(existing->second));
        // The same path twice in one call, or a path inside a folder of the same call.
        if (!seen.insert(path).second)
            return refuse(path, shortName(path));
        if (anyEnclosingFolder(path,
                               [&](const std::string& folder) { return addedFolders.count(folder) > 0; }))
            return refuse(path, shortName(path));
    }
    // Entries already in the list that an added folder would bring in a second time.
    if (!addedFolders.empty()) {
        for (unsigned int i = 0; i < count; ++i) {
            if (anyEnclosingFolder(entryPaths[i],
                                   [&](const std::string& folder) { return addedFolders.count(folder) > 0; }))
                return refuse(entryPaths[i], entryName(i));
        }
    }
    return true;
}

bool DDaxoIngestMainWindow::addFiles(const QStringList& pathsIn) {
    DLogScope log("DDaxoIngestMainWindow::addFiles");
    QStringList paths = pathsIn;

    if (paths.isEmpty()) {
        log(LOG_INFO) << "There are no files to add" << std::endl;
        return false;
    }

    for (const QString& path : paths) {
        if (!isSupportedName(path)) {
            log(LOG_ERROR) << "Unsupported characters in file name: " << path.toStdString() << std::endl;
            DMessageBox::critical(this, QStringLiteral("Add files error"),
                                  QMessageBox::tr("Unsupported characters in file name: ") + path);
            return false;
        }
    }

    for (QString& path : paths) {
        if (!path.isEmpty() && QFileInfo(path).isDir() && !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path = QDir::toNativeSeparators(path);
    }

    if (!checkNewPaths(paths, log))
        return false;

    const DIngestFileList backup = fileList;
    const unsigned int firstNew = fileList.size();
    std::vector<int> addedIds;

    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        if (!fileList.addFileFromDisk(addedIds, path.toStdString(), DIngestFile::TOP_LEVEL)) {
            // The rest of the call would work on a list that no longer holds these ids.
            fileList = backup;
            updateGui();
            log(LOG_ERROR) << "File is invalid: " << path.toStdString() << std::endl;
            DMessageBox::critical(this, QStringLiteral("Add files error"),
                                  QMessageBox::tr("Failed to add file: ") + path);
            return false;
        }
    }

    const std::string pattern = settings->getValidateFilenameRegex();
    const boost::regex regex(pattern, boost::regex::perl | boost::regex::no_except);
    const bool patternValid = regex.status() == 0;

    // New entries are appended in the order their ids were handed out.
    for (std::size_t k = 0; k < addedIds.size(); ++k) {
        DIngestFile file;
        if (!fileList.getFileByIndex(file, firstNew + static_cast<unsigned int>(k)) ||
            file.getId() != addedIds[k]) {
            fileList = backup;
            log(LOG_ERROR) << "File with id " << addedIds[k] << " could not be fetched from list"
                           << std::endl;
            DMessageBox::critical(this, QStringLiteral("Add files error"),
                                  QMessageBox::tr("Failed to fetch file from list"));
            return false;
        }
        const std::string fullPath = file.getFileName(true);
        const std::string name = nameToCheck(fullPath);
        if (name.empty() || !patternValid || !DRegexTools::match(name, regex, nullptr)) {
            fileList = backup;
            log(LOG_ERROR) << "File '" << name << "' does not match regex: '" << pattern << "'" << std::endl;
            DMessageBox::critical(
                this, QStringLiteral("Add files error"),
                QStringLiteral("File '%1' contains invalid characters").arg(QString::fromStdString(name)));
            return false;
        }
        // The scripts' context file carries paths unescaped inside CDATA: "]]>" would end it early.
        if (fullPath.find("]]>") != std::string::npos) {
            fileList = backup;
            const std::string shown = name.find("]]>") != std::string::npos ? name : fullPath;
            log(LOG_ERROR) << "File '" << fullPath << "' contains ']]>'" << std::endl;
            DMessageBox::critical(
                this, QStringLiteral("Add files error"),
                QStringLiteral("File '%1' contains invalid characters").arg(QString::fromStdString(shown)));
            return false;
        }
    }

    saveContextOrReport(log);

    updateGui();

    bool result = true;
    if (settings->getAutoOpenMetadataEdit()) {
        QString error;
        if (!editMetadata(error, addedIds)) {
            log(LOG_ERROR) << "Failed to edit metadata" << std::endl;
            DMessageBox::critical(this, QMessageBox::tr("Edit metadata failed"), error);
            result = false;
        }
    }

    updateGui();
    if (result)
        log(LOG_INFO) << "Files were added successfully" << std::endl;
    return result;
}

void DDaxoIngestMainWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void DDaxoIngestMainWindow::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void DDaxoIngestMainWindow::dropEvent(QDropEvent* e) {
    QStringList paths;
    const QList<QUrl> urls = e->mimeData()->urls();
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile());
    addFiles(paths);
}

void DDaxoIngestMainWindow::selectFilesButtonPressed() {
    const QStringList paths = QPersistantFileDialog::getOpenFileNames(
        QStringLiteral("selectFilesButtonPressed"), this,
        QCoreApplication::translate("QPersistantFileDialog::", "Select files to upload"), QStringLiteral("."),
        QStringLiteral("*"), nullptr, QFileDialog::DontUseNativeDialog, true);
    addFiles(paths);
}

void DDaxoIngestMainWindow::setRemovalFailsForTest(bool fail) {
    removalFailsForTest = fail;
}

bool DDaxoIngestMainWindow::deleteFile(QString& error, int id) {
    return deleteFile(error, std::vector<int>{id});
}

// All ids in one pass over the list, logged as one deletion after another.
bool DDaxoIngestMainWindow::deleteFile(QString& error, const std::vector<int>& ids) {
    DLogScope log("DDaxoIngestMainWindow::deleteFile");
    if (removalFailsForTest || !fileList.removeFilesById(ids)) {
        log(LOG_ERROR) << "Failed to delete file" << std::endl;
        error = QMessageBox::tr("Failed to delete file");
        return false;
    }
    for (int id : ids)
        log(LOG_INFO) << "Deleted file with id: " << id << std::endl;
    return true;
}

void DDaxoIngestMainWindow::deleteFilesButtonPressed() {
    DLogScope log("DDaxoIngestMainWindow::deleteFilesButtonPressed");
    if (DMessageBox::question(this, QMessageBox::tr("Delete files"), QMessageBox::tr("Delete the files?"),
                              QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;

    const std::vector<int> ids = selectedIds(false);
    QString error;
    if (!deleteFile(error, ids)) {
        log(LOG_ERROR) << "Failed to delete files" << std::endl;
        DMessageBox::critical(this, QMessageBox::tr("Delete files failed"), error);
    } else if (!ids.empty()) {
        // One save for the whole selection.
        saveContextOrReport(log);
    }
    updateGui();
}

} // namespace ZRVN
