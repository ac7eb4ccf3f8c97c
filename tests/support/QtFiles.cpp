/*
 * Whole-file byte helpers over QFile: writeFile makes the parent folder and truncates the file,
 * readFile returns the bytes or an empty array.
 */
#include "QtFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace QtFiles {

bool writeFile(const QString& path, const QByteArray& content) {
    const QString folder = QFileInfo(path).path();
    // mkpath's result is ignored; a missing folder shows up as the open failing.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write returns false.
    return file.write(content) == content.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace QtFiles
