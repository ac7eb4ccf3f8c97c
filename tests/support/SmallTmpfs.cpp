#include "support/SmallTmpfs.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
const char* const FILLER = "filler";
}

SmallTmpfs::SmallTmpfs(qint64 bytes) : dir(QDir::tempPath() + QStringLiteral("/tmpfs-XXXXXX")) {
    if (!dir.isValid()) {
        reason = QStringLiteral("No small tmpfs for a full disk: no folder to mount on");
        return;
    }
    const QByteArray target = QFile::encodeName(dir.path());
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        const int error = errno;
        reason = QStringLiteral("No small tmpfs for a full disk: mount: ") +
                 QString::fromLocal8Bit(std::strerror(error)) +
                 (::geteuid() != 0 ? QStringLiteral(" (not root)") : QString());
        return;
    }
    isMounted = true;
}

SmallTmpfs::~SmallTmpfs() {
    if (isMounted)
        ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
}

bool SmallTmpfs::fill() {
    const QByteArray name = QFile::encodeName(path(QLatin1String(FILLER)));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Large pieces first, then smaller ones down to a byte, until nothing more fits.
    static const char zeros[4096] = {};
    bool full = false;
    for (std::size_t size = sizeof zeros; size > 0; size /= 2) {
        for (;;) {
            const ssize_t written = ::write(fd, zeros, size);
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
    return full;
}

bool SmallTmpfs::release() {
    return QFile::remove(path(QLatin1String(FILLER)));
}
