#include "app/core/DFileAddition.h"

#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/DQtString.h"
#include "framework/DRegexTools.h"
#include "framework/platform/PlatformFs.h"
#include "model/DIngestFileList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <boost/regex.hpp>

#include <algorithm>
#include <unordered_map>

namespace {

QString boxText(const char* text) {
    return QCoreApplication::translate("QMessageBox", text);
}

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

// Qt hands over a name that is not UTF-8 with U+FFFD in place of its bytes, which then names
// nothing on disk. A name that really holds U+FFFD exists as written.
bool isSupportedName(const QString& path) {
    if (!path.contains(QChar::ReplacementCharacter))
        return true;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

std::string identityKey(const platform::FileIdentity& identity) {
    return std::to_string(identity.device) + ':' + std::to_string(identity.inode);
}

// A path that names nothing (yet) is known by its text without "//", "." and "..".
std::string pathKey(const std::string& fullPath) {
    const QString text = DQtString::fromUtf8(fullPath);
    QString clean = QDir::cleanPath(text);
    if (text.endsWith(QLatin1Char('/')) && !clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return "path " + clean.toStdString();
}

// Which file an entry stands for: its device and inode, or the text of a path that names nothing.
std::string identityKey(const std::string& fullPath, platform::PathKind& kind) {
    platform::FileIdentity identity;
    if (platform::fileIdentity(fullPath, kind, identity))
        return identityKey(identity);
    return pathKey(fullPath);
}

// What the walk saw, where it looked: the path may lead elsewhere by now.
std::string identityKey(const std::string& fullPath, const DIngestFileList::FolderLinks::Seen& seen,
                        platform::PathKind& kind) {
    if (!seen.looked)
        return identityKey(fullPath, kind);
    kind = seen.kind;
    return kind == platform::PathKind::Missing ? pathKey(fullPath) : identityKey(seen.identity);
}

// A folder of the list holds the path on disk: a folder's content counts as listed with it.
bool insideTakenFolder(const std::string& fullPath,
                       const std::unordered_map<std::string, unsigned int>& taken) {
    QString own = DQtString::fromUtf8(fullPath);
    if (own.endsWith(QLatin1Char('/')))
        own.chop(1);
    const QFileInfo info(own);
    QString folder =
        info.exists() ? info.canonicalPath() : QFileInfo(info.absolutePath()).canonicalFilePath();
    platform::PathKind kind = platform::PathKind::Missing;
    while (!folder.isEmpty()) {
        if (taken.count(identityKey((folder + QLatin1Char('/')).toStdString(), kind)) > 0)
            return true;
        if (folder == QLatin1String("/"))
            break;
        const int slash = folder.lastIndexOf(QLatin1Char('/'));
        folder = slash > 0 ? folder.left(slash) : QStringLiteral("/");
    }
    return false;
}
} // namespace

DFileAddition::DFileAddition(DIngestFileList& listIn, const std::string& namePattern, DLogScope& logIn)
    : list(listIn), pattern(namePattern), log(logIn), diskFailure(false) {}

bool DFileAddition::refuse(const std::string& logLine, const QString& text) {
    log(LOG_ERROR) << logLine << std::endl;
    error = text;
    return false;
}

bool DFileAddition::checkNames(const QStringList& paths) {
    for (const QString& path : paths) {
        if (!isSupportedName(path))
            return refuse("Unsupported characters in file name: " + path.toStdString(),
                          boxText("Unsupported characters in file name: ") + path);
    }
    return true;
}

bool DFileAddition::add(const QStringList& pathsIn) {
    added.clear();
    error.clear();
    diskFailure = false;
    if (!checkNames(pathsIn))
        return false;

    // A folder entry ends with the separator.
    QStringList paths = pathsIn;
    for (QString& path : paths) {
        if (!path.isEmpty() && QFileInfo(path).isDir() && !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path = QDir::toNativeSeparators(path);
    }

    const DIngestFileList backup = list;
    const unsigned int firstNew = list.size();
    std::unordered_map<int, std::vector<platform::FileIdentity>> followed;
    std::vector<DIngestFileList::FolderLinks::Seen> seen;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        DIngestFileList::FolderLinks links;
        const bool ok = list.addFileFromDisk(added, path.toStdString(), DIngestFile::TOP_LEVEL, links);
        for (std::size_t k = 0; k < links.followedIds.size() && k < links.followedChains.size(); ++k)
            followed[links.followedIds[k]] = std::move(links.followedChains[k]);
        seen.insert(seen.end(), links.seen.begin(), links.seen.end());
        if (!ok) {
            list = backup;
            diskFailure = true;
            const QString link = DQtString::fromUtf8(links.refusedLink);
            QString text = boxText("Failed to add file: ") + path;
            if (!link.isEmpty())
                text = links.loop ? boxText("The folder link %1 leads into a loop").arg(link)
                                  : boxText("The folder link %1 leads to a folder already added").arg(link);
            return refuse("File is invalid: " + path.toStdString(), text);
        }
    }
    if (!checkFiles(firstNew, followed, seen) || !checkPattern(firstNew)) {
        list = backup;
        return false;
    }
    return true;
}

// Compared by what is on disk, not by the text: "a//b", "a/./b", "x/../a/b", a linked folder and a
// second hard link all name one file, which a bundle of one would deliver twice.
bool DFileAddition::checkFiles(unsigned int firstNew,
                               const std::unordered_map<int, std::vector<platform::FileIdentity>>& followed,
                               const std::vector<DIngestFileList::FolderLinks::Seen>& seen) {
    std::unordered_map<std::string, unsigned int> taken; // identity -> list index
    taken.reserve(firstNew + added.size());
    platform::PathKind kind = platform::PathKind::Missing;
    for (unsigned int i = 0; i < firstNew; ++i) {
        DIngestFile file;
        if (!list.getFileByIndex(file, i))
            return refuse("Failed to get file from list", boxText("Failed to get file from list"));
        taken.emplace(identityKey(file.getFileName(true), kind), i);
    }
    for (std::size_t k = 0; k < added.size(); ++k) {
        // New entries are appended in the order their ids were handed out.
        const unsigned int index = firstNew + static_cast<unsigned int>(k);
        DIngestFile file;
        if (!list.getFileByIndex(file, index) || file.getId() != added[k])
            return refuse("File with id " + std::to_string(added[k]) + " could not be fetched from list",
                          boxText("Failed to fetch file from list"));
        const std::string fullPath = file.getFileName(true);
        const std::string key =
            k < seen.size() ? identityKey(fullPath, seen[k], kind) : identityKey(fullPath, kind);
        // A script reading a FIFO, device or socket would wait on it for ever.
        if (kind == platform::PathKind::Other)
            return refuse("Unsupported file type: " + fullPath,
                          boxText("Unsupported file type: ") + DQtString::fromUtf8(fullPath));
        const auto first = taken.emplace(key, index);
        if (!first.second) {
            DIngestFile holder;
            list.getFileByIndex(holder, first.first->second);
            return refuse("Same file was added twice: " + fullPath,
                          boxText("The file was already added: ") +
                              DQtString::fromUtf8(holder.getFileName(false)));
        }
        // Below a top-level entry only a folder reached through a link can lie in another folder,
        // one of those the walk passed on its way up from where the link led.
        const auto link = followed.find(file.getId());
        const bool inside =
            link != followed.end()
                ? std::any_of(link->second.begin() + (link->second.empty() ? 0 : 1), link->second.end(),
                              [&taken](const platform::FileIdentity& folder) {
                                  return taken.count(identityKey(folder)) > 0;
                              })
                : file.getParentId() == DIngestFile::TOP_LEVEL && insideTakenFolder(fullPath, taken);
        if (inside)
            return refuse("Same file was added twice: " + fullPath,
                          boxText("The file was already added: ") +
                              DQtString::fromUtf8(file.getFileName(false)));
    }
    return true;
}

// Every name that enters the list, those inside an added folder and the folder's own included.
bool DFileAddition::checkPattern(unsigned int firstNew) {
    const boost::regex regex(pattern, boost::regex::perl | boost::regex::no_except);
    const bool patternValid = regex.status() == 0;
    const auto invalid = [&](const std::string& shown) {
        return QStringLiteral("File '%1' contains invalid characters").arg(DQtString::fromUtf8(shown));
    };
    for (std::size_t k = 0; k < added.size(); ++k) {
        DIngestFile file;
        list.getFileByIndex(file, firstNew + static_cast<unsigned int>(k));
        const std::string fullPath = file.getFileName(true);
        const std::string name = nameToCheck(fullPath);
        if (name.empty() || !patternValid || !DRegexTools::match(name, regex, nullptr))
            return refuse("File '" + name + "' does not match regex: '" + pattern + "'", invalid(name));
        // The scripts' context file carries paths unescaped inside CDATA: "]]>" would end it early.
        if (fullPath.find("]]>") != std::string::npos)
            return refuse("File '" + fullPath + "' contains ']]>'",
                          invalid(name.find("]]>") != std::string::npos ? name : fullPath));
    }
    return true;
}
