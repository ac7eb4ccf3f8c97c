/*
 * Reads a metadata form template into the collection items and the groups of the file section. A
 * file path and a stream are first parsed into a document, and both end in read(document), which
 * does all the checks. Every read clears both sections first, so a failed read leaves only what
 * was read before the failure. The root must be "metadata-form". Each of the two sections may
 * appear at most once anywhere below the root, and either one may be missing.
 */
#include "model/DMetadataTemplate.h"

#include "framework/DLogScope.h"
#include "framework/DQtString.h"
#include "model/DXmlGate.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QString>

#include <iterator>

DMetadataTemplate::DMetadataTemplate() = default;

DMetadataTemplateItemList& DMetadataTemplate::getCollectionMetadata() {
    return collectionMetadata;
}

DMetadataTemplateItemGroupList& DMetadataTemplate::getFileMetadata() {
    return fileMetadata;
}

bool DMetadataTemplate::read(const std::string& fileName) {
    DLogScope log("DMetadataTemplate::read");
    collectionMetadata.clear();
    fileMetadata.clear();

    // The path is taken as UTF-8.
    QFile file(DQtString::fromUtf8(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        log(LOG_ERROR) << "Failed to open: " << fileName << std::endl;
        return false;
    }
    QDomDocument document(QStringLiteral("metadataform"));
    QString message;
    int line = 0;
    int column = 0;
    // setContent fills in the message, line and column of a parse error, and they are logged here.
    if (!DXmlGate::setContent(document, file.readAll(), &message, &line, &column)) {
        log(LOG_ERROR) << "Failed to set document content. "
                       << "File=" << fileName << " Error='" << message.toStdString() << "' at line=" << line
                       << " column=" << column << std::endl;
        return false;
    }
    // The file is closed here only on success; on the failure paths the QFile is closed when it is
    // destroyed.
    file.close();
    return read(document);
}

bool DMetadataTemplate::read(std::istream& in) {
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    QDomDocument document;
    // Qt keeps the part before a parse error: truncated or garbled script output must not pass
    // for a shorter template. A script prints UTF-8, whatever a header copied into it declares.
    QString text;
    // A document reset here has no root element, so read(document) fails at the root check with an
    // empty tag name.
    if (!DXmlGate::decodeUtf8(QByteArray(content.data(), static_cast<int>(content.size())), text) ||
        !DXmlGate::setContent(document, text))
        document = QDomDocument();
    return read(document);
}

bool DMetadataTemplate::read(const QDomDocument& document) {
    DLogScope log("DMetadataTemplate::read");
    collectionMetadata.clear();
    fileMetadata.clear();

    const QDomElement root = document.documentElement();
    // A null document gives an empty tag name, so an empty or unparsed document fails here.
    if (root.tagName() != QLatin1String("metadata-form")) {
        log(LOG_ERROR) << "metadata-form is not root element but: " << root.tagName().toStdString()
                       << std::endl;
        return false;
    }

    // elementsByTagName searches all descendants, so a section nested at any depth counts, and two
    // of them anywhere are refused.
    const QDomNodeList collections = root.elementsByTagName(QStringLiteral("collection-metadata"));
    if (collections.size() == 1) {
        if (!collectionMetadata.Read(collections.item(0).toElement())) {
            log(LOG_ERROR) << "failed to read collection-metadata section" << std::endl;
            return false;
        }
    } else if (collections.size() > 1) {
        log(LOG_ERROR) << "more than one collection-metadata tag found" << std::endl;
        return false;
    } else {
        log(LOG_INFO) << "No collection-metadata tag found" << std::endl;
    }

    const QDomNodeList files = root.elementsByTagName(QStringLiteral("file-metadata"));
    // A missing file section is a success and leaves fileMetadata empty.
    if (files.isEmpty()) {
        log(LOG_INFO) << "No file-metadata tag found" << std::endl;
        return true;
    }
    if (files.size() > 1) {
        log(LOG_ERROR) << "more than one file-metadata tag found" << std::endl;
        return false;
    }
    if (!fileMetadata.Read(files.item(0).toElement())) {
        log(LOG_ERROR) << "failed to read file-metadata section" << std::endl;
        return false;
    }
    return true;
}
