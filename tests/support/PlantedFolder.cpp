/*
 * Puts an obstacle of one of three kinds at root/relative. keptFile names the file each kind must
 * leave untouched, and linkTarget names the folder a link points to. For "other user", the folder
 * and its file are made by OtherUser::run as user Id, so that kind needs root.
 */
#include "support/PlantedFolder.h"

#include "support/OtherUser.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PlantedFolder {

QString linkTarget(const QString& root) {
    return root + QStringLiteral("/elsewhere");
}

QString keptFile(const QString& kind, const QString& root, const QString& relative) {
    // For "file", and any other kind, the kept file is the planted path itself.
    if (kind == QLatin1String("link"))
        return linkTarget(root) + QStringLiteral("/precious.txt");
    if (kind == QLatin1String("other user"))
        return root + QLatin1Char('/') + relative + QStringLiteral("/theirs.txt");
    return root + QLatin1Char('/') + relative;
}

Result plant(const QString& kind, const QString& root, const QString& relative) {
    const QString path = root + QLatin1Char('/') + relative;
    const QString parent = QFileInfo(path).path();
    // The parent is made for every kind.
    if (!QDir().mkpath(parent))
        return Failed;
    if (kind == QLatin1String("link")) {
        // The kept file under the link's target is written before the link to that target is
        // placed at path.
        if (!TestFiles::writeFile(keptFile(kind, root, relative), "keep"))
            return Failed;
        return QFile::link(linkTarget(root), path) ? Planted : Failed;
    }
    if (kind == QLatin1String("file"))
        return TestFiles::writeFile(path, "a file where the folder belongs") ? Planted : Failed;

    // root 0755 lets the child pass through; the parent's 01777 lets it create its folder there,
    // as in /tmp.
    if (::chmod(QFile::encodeName(root).constData(), 0755) != 0 ||
        ::chmod(QFile::encodeName(parent).constData(), 01777) != 0)
        return Failed;
    const std::string name = relative.toStdString();
    // The child starts in root, so the relative name resolves below it.
    const OtherUser::Result made = OtherUser::run(root.toStdString(), [&name]() {
        if (::mkdir(name.c_str(), 0777) != 0 || ::chmod(name.c_str(), 0777) != 0)
            return false;
        // O_EXCL makes an already present theirs.txt a failure.
        const int fd = ::open((name + "/theirs.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd >= 0 && ::write(fd, "theirs", 6) == 6 && ::close(fd) == 0;
    });
    // ran is also false when the child could not start, which is reported here as NeedsRoot as
    // well.
    if (!made.ran)
        return NeedsRoot;
    return made.value ? Planted : Failed;
}

} // namespace PlantedFolder
