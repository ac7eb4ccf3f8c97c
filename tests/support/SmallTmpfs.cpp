/*
 * Mounts a tmpfs of a given size, on a fresh temporary folder or on a given one, and records why
 * when the mount fails. The destructor detaches the mount. fill() takes every free byte with one
 * filler file, release() deletes that file, and makeReadOnly() remounts read-only, but only after
 * a successful mount.
 */
#include "support/SmallTmpfs.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

SmallTmpfs::SmallTmpfs(qint64 bytes)
    : ownFolder(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/tmpfs-XXXXXX"))) {
    // Without a folder no mount is tried, so isMounted stays false and reason tells why.
    if (!ownFolder->isValid()) {
        reason = QStringLiteral("No small tmpfs for a full disk: no folder to mount on");
        return;
    }
    mountPoint = ownFolder->path();
    mount(bytes, 0);
}

SmallTmpfs::SmallTmpfs(qint64 bytes, const QString& folder, int inodes) : mountPoint(folder) {
    mount(bytes, inodes);
}

void SmallTmpfs::mount(qint64 bytes, int inodes) {
    const QByteArray target = QFile::encodeName(mountPoint);
    // For example, bytes 1048576 and inodes 16 give "size=1048576,mode=0700,nr_inodes=16"; inodes
    // 0 leaves the inode limit out.
    QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (inodes > 0)
        options += ",nr_inodes=" + QByteArray::number(inodes);
    if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        reason = QStringLiteral("No small tmpfs for a full disk: mount: ") +
                 QString::fromLocal8Bit(std::strerror(errno)) +
                 (::geteuid() != 0 ? QStringLiteral(" (not root)") : QString());
        return;
    }
    isMounted = true;
}

SmallTmpfs::~SmallTmpfs() {
    // The temporary folder is only removed after this body ends, so it is already unmounted by
    // then. MNT_DETACH unmounts even while files there are still open.
    if (isMounted)
        ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
}

bool SmallTmpfs::fill() {
    const QByteArray name = QFile::encodeName(path(fillerName()));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Large pieces first, then smaller ones down to a byte, until nothing more fits.
    static const char zeros[4096] = {};
    bool full = false;
    // Sizes go 4096, 2048 and so on down to 1. Each is written until ENOSPC, so even the last odd
    // bytes get used.
    for (std::size_t size = sizeof zeros; size > 0; size /= 2) {
        for (;;) {
            const ssize_t written = ::write(fd, zeros, size);
            // A write that succeeds, even partly, or is interrupted just tries again at the same
            // size.
            if (written >= 0 || errno == EINTR)
                continue;
            if (errno != ENOSPC) {
                ::close(fd);
                return false;
            }
            full = true;
            break;
        }
    }
    ::close(fd);
    // Reaching this point means every size met ENOSPC.
    return full;
}

bool SmallTmpfs::release() {
    return QFile::remove(path(fillerName()));
}

bool SmallTmpfs::makeReadOnly() {
    // The remount keeps nosuid and nodev along with read-only.
    return isMounted && ::mount(nullptr, QFile::encodeName(mountPoint).constData(), nullptr,
                                MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}
