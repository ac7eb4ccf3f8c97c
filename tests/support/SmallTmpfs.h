#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A small tmpfs mounted in a fresh folder under the test's TMPDIR, so that a write can meet a really
// full disk; unmounted on destruction. Mounting needs root (CI runs as root); where it is not
// possible, mounted() is false and whyNot() says why, as a skipping test
// tells it.
class SmallTmpfs {
public:
    explicit SmallTmpfs(qint64 bytes);
    // Mounted on the given folder, hiding what it held until unmounted. With inodes above 0 it holds
    // at most that many files and folders, its own root among them.
    SmallTmpfs(qint64 bytes, const QString& folder, int inodes = 0);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return isMounted; }
    QString whyNot() const { return reason; }

    QString path() const { return mountPoint; }
    QString path(const QString& relative) const { return mountPoint + QLatin1Char('/') + relative; }
    // The file fill() writes.
    static QString fillerName() { return QStringLiteral("filler"); }

    // Takes every free byte with one file, so that the next block anyone asks for is refused.
    bool fill();
    // Gives the space taken by fill() back.
    bool release();
    // Mounted again read-only: nothing can be made there, not even by root.
    bool makeReadOnly();

private:
    void mount(qint64 bytes, int inodes);

    std::unique_ptr<QTemporaryDir> ownFolder;
    QString mountPoint;
    bool isMounted = false;
    QString reason;
};

// Declares name, a mounted SmallTmpfs of the given size, or skips the test saying why it cannot.
#define SMALL_TMPFS_OR_SKIP(name, bytes)                                                                     \
    SmallTmpfs name(bytes);                                                                                  \
    if (!name.mounted())                                                                                     \
    QSKIP(qPrintable(name.whyNot()))

// The same, mounted on folder, which is made first when missing.
#define SMALL_TMPFS_AT_OR_SKIP(name, bytes, folder)                                                          \
    QVERIFY(QDir().mkpath(folder));                                                                          \
    SmallTmpfs name(bytes, folder);                                                                          \
    if (!name.mounted())                                                                                     \
    QSKIP(qPrintable(name.whyNot()))
