// The context file "context.xml": file list, package metadata and transaction counter across runs.
#include "app/gui/DDaxoIngestMainWindow.h"

#include "app/core/DAtomicFileWriter.h"
#include "framework/DFileSystemTools.h"
#include "framework/DLogScope.h"
#include "model/DXmlTools.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>

#include <locale>
#include <sstream>

namespace ZRVN {

namespace {

const char* const CONTEXT_VERSION = "1.0.3";
const char* const CONTEXT_FILE_NAME = "context.xml";

// Direct children of parent with the given tag; sections are read at their places only, so metadata
// keys that happen to share a section's name cannot be taken for one.
std::vector<QDomElement> childElements(const QDomElement& parent, const QString& tag) {
    std::vector<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
        out.push_back(e);
    return out;
}

// Keeps a version text usable inside a file name.
std::string fileNameSafe(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        out += plain ? c : '_';
    }
    if (out.empty() || out == "." || out == "..")
        out = "unknown";
    return out;
}

// What was loaded must save again: a text the writer refuses (a control character, a key that is
// no XML name) would make every later save fail.
template <typename T> bool writesBack(const T& value) {
    std::ostringstream out;
    return value.write(out, false);
}
} // namespace

DPath DDaxoIngestMainWindow::contextFilePath() const {
    return DPath(userDataDir.toString(), CONTEXT_FILE_NAME);
}

bool DDaxoIngestMainWindow::saveContext() {
    DLogScope log("DDaxoIngestMainWindow::saveContext");
    const std::string path = contextFilePath().toString();
    if (contextError) {
        log(LOG_ERROR) << "Context was not loaded, not writing over " << path << std::endl;
        return false;
    }

    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><context><version>"
        << CONTEXT_VERSION << "</version><transaction>" << transactionCounter << "</transaction>";
    if (!fileList.write(out, false)) {
        log(LOG_ERROR) << "Failed to write file list" << std::endl;
        return false;
    }
    out << "<package-metadata>";
    if (!packageMetadata.write(out, false)) {
        log(LOG_ERROR) << "Failed to write package metadata" << std::endl;
        return false;
    }
    out << "</package-metadata>"
        << "</context>"
        << "\n";
    if (!out) {
        log(LOG_ERROR) << "Failed to write context to " << path << std::endl;
        return false;
    }

    std::string reason;
    if (!DAtomicFileWriter::write(path, out.str(), reason)) {
        log(LOG_ERROR) << "Failed to write context to " << path << std::endl;
        log(LOG_ERROR) << "Reason: " << reason << std::endl;
        return false;
    }
    return true;
}

bool DDaxoIngestMainWindow::loadContext() {
    DLogScope log("DDaxoIngestMainWindow::loadContext");
    const std::string path = contextFilePath().toString();

    if (!DFileSystemTools::isExistingPath(path)) {
        if (!saveContext()) {
            log(LOG_ERROR) << "Failed to create default context: " << path << std::endl;
            return false;
        }
    }

    QFile file(QString::fromLocal8Bit(path.data(), static_cast<int>(path.size())));
    if (!file.open(QIODevice::ReadOnly)) {
        log(LOG_ERROR) << "Failed to open: " << path << std::endl;
        return false;
    }
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!DXmlTools::setContent(document, file.readAll(), &message, &line, &column)) {
        log(LOG_ERROR) << "Failed to set document content. "
                       << "File=" << path << " Error='" << message.toStdString() << "' at line=" << line
                       << " column=" << column << std::endl;
        return false;
    }
    file.close();

    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("context")) {
        log(LOG_ERROR) << "context is not root element but: " << root.tagName().toStdString() << std::endl;
        return false;
    }

    const std::vector<QDomElement> versions = childElements(root, QStringLiteral("version"));
    if (versions.empty()) {
        log(LOG_INFO) << "Version is missing" << std::endl;
        // Not read, so the next save writes over it: keep what it holds.
        return copyContextAside("unknown");
    }
    const std::string version = versions.front().text().toStdString();
    log(LOG_INFO) << "Version is " << version << std::endl;

    if (version == CONTEXT_VERSION)
        return readContextDocument(root, path);

    // Another version: keep its content aside, then start over from the current state.
    if (!copyContextAside(version))
        return false;
    if (!saveContext()) {
        log(LOG_ERROR) << "Failed to create default context: " << path << std::endl;
        return false;
    }
    if (!loadContext()) {
        log(LOG_ERROR) << "Failed to load context: " << path << std::endl;
        return false;
    }
    return true;
}

bool DDaxoIngestMainWindow::readContextDocument(const QDomElement& root, const std::string& path) {
    DLogScope log("DDaxoIngestMainWindow::loadContext");
    (void)path;

    const std::vector<QDomElement> files = childElements(root, QStringLiteral("files"));
    if (files.empty()) {
        log(LOG_INFO) << "No files tag found" << std::endl;
        return false;
    }
    if (files.size() > 1) {
        log(LOG_ERROR) << "more than one files tag found" << std::endl;
        return false;
    }
    DIngestFileList list;
    if (!list.Read(files.front())) {
        log(LOG_ERROR) << "failed to read files section" << std::endl;
        return false;
    }
    if (!checkLoadedList(list) || !writesBack(list)) {
        log(LOG_ERROR) << "failed to read files section" << std::endl;
        return false;
    }
    fileList = list;

    const std::vector<QDomElement> package = childElements(root, QStringLiteral("package-metadata"));
    if (package.empty()) {
        log(LOG_INFO) << "No package-metadata tag found" << std::endl;
        return false;
    }
    if (package.size() > 1) {
        log(LOG_ERROR) << "more than one package-metadata tag found" << std::endl;
        return false;
    }
    const std::vector<QDomElement> metadata = childElements(package.front(), QStringLiteral("metadata"));
    if (metadata.empty()) {
        log(LOG_INFO) << "No metadata tag found" << std::endl;
        return false;
    }
    if (metadata.size() > 1) {
        log(LOG_ERROR) << "more than one metadata tag found" << std::endl;
        return false;
    }
    DMetadataItemGroupList groups;
    if (!groups.Read(metadata.front()) || !writesBack(groups)) {
        log(LOG_ERROR) << "failed to read metadata section" << std::endl;
        return false;
    }
    packageMetadata = groups;

    const std::vector<QDomElement> transaction = childElements(root, QStringLiteral("transaction"));
    if (transaction.empty()) {
        log(LOG_INFO) << "No transaction tag found" << std::endl;
        return false;
    }
    if (transaction.size() > 1) {
        log(LOG_ERROR) << "more than one transaction tag found" << std::endl;
        return false;
    }
    bool ok = false;
    int counter = transaction.front().text().toInt(&ok, 10);
    if (!ok)
        counter = 0;
    transactionCounter = counter;
    if (counter < 0) {
        log(LOG_ERROR) << "Invalid transaction number: " << counter << std::endl;
        return false;
    }
    return true;
}

bool DDaxoIngestMainWindow::copyContextAside(const std::string& oldVersion) {
    DLogScope log("DDaxoIngestMainWindow::loadContext");
    const std::string source = contextFilePath().toString();
    const std::string base = "context-" + fileNameSafe(oldVersion);
    std::string target = DPath(userDataDir.toString(), base + ".xml").toString();
    // Never overwrite an earlier copy.
    for (int n = 1; DFileSystemTools::isExistingPath(target); ++n)
        target = DPath(userDataDir.toString(), base + "-" + std::to_string(n) + ".xml").toString();
    if (!QFile::copy(QString::fromLocal8Bit(source.data(), static_cast<int>(source.size())),
                     QString::fromLocal8Bit(target.data(), static_cast<int>(target.size())))) {
        log(LOG_ERROR) << "Failed to copy context of version " << oldVersion << " to " << target << std::endl;
        return false;
    }
    log(LOG_INFO) << "Context of version " << oldVersion << " copied to " << target << std::endl;
    return true;
}

bool DDaxoIngestMainWindow::checkLoadedList(const DIngestFileList& list) {
    DLogScope log("DDaxoIngestMainWindow::checkLoadedList");
    const DIngestFileTree tree(list);
    const unsigned int count = list.size();
    std::vector<int> parents(count);
    std::vector<bool> isFolder(count);
    for (unsigned int i = 0; i < count; ++i) {
        DIngestFile file;
        if (!list.getFileByIndex(file, i)) {
            log(LOG_ERROR) << "Failed to get file from list" << std::endl;
            return false;
        }
        const int id = file.getId();
        parents[i] = file.getParentId();
        isFolder[i] = file.getType() == FILE_TYPE_DIRECTORY;
        if (id < 0) {
            log(LOG_ERROR) << "Invalid file id: " << id << std::endl;
            return false;
        }
        if (tree.indexOf(id) != static_cast<int>(i)) {
            log(LOG_ERROR) << "Duplicate file id: " << id << std::endl;
            return false;
        }
    }
    for (unsigned int i = 0; i < count; ++i) {
        if (!DIngestFile::namesParent(parents[i]))
            continue;
        const int parent = tree.indexOf(parents[i]);
        if (parent < 0 || !isFolder[static_cast<unsigned int>(parent)]) {
            log(LOG_ERROR) << "Invalid parent id " << parents[i] << " of file id " << tree.idAt(i)
                           << std::endl;
            return false;
        }
    }
    // Parent links must end at the top.
    int looped = 0;
    if (tree.findCycle(looped)) {
        log(LOG_ERROR) << "Parent links of file id " << looped << " form a cycle" << std::endl;
        return false;
    }
    return true;
}

} // namespace ZRVN
