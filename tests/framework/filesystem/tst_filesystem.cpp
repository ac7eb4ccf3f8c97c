/*
 * Tests the DFileSystemTools helpers (existence and readability checks, whole-file and line reads,
 * byte comparison, copying, disk space) and the folder lock DFolderLock. init gives each test a
 * fresh QTemporaryDir, with root set to its path plus a slash, and cleanup deletes it so no files
 * carry over. The lock tests check that only one DFolderLock at a time holds a folder, whatever
 * name reaches it. They also check that things another user plants at the lock file's name, as
 * well as links and hard links, neither block the lock nor get changed by it. Steps that must run
 * as another user go through OtherUser, and the test skips when that is not possible.
 */
#include "framework/DFileSystemTools.h"
#include "framework/DLogLevel.h"
#include "framework/platform/DFolderLock.h"

#include "support/EnvironmentValue.h"
#include "support/LogCapture.h"
#include "support/OtherUser.h"
#include "support/StdStringToString.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Registers std::string and its vector so they can be QTest data columns.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

using namespace std::string_literals;
using Strings = std::vector<std::string>;

using TestFiles::readFile;
using TestFiles::writeFile;

class TestFileSystem : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void existingAndReadable();
    void readFileIntoString_data();
    void readFileIntoString();
    void readFileIntoStringFailures();
    void readFileIntoLines_data();
    void readFileIntoLines();
    void readLinesAppends();
    void compareFiles_data();
    void compareFiles();
    void compareMissingFileLogs();
    void copyFile();
    void copyFileFailuresKeepTarget();
    void diskFreeSpace();
    void folderLock();
    void plantedLockFile_data();
    void plantedLockFile();
    void lockFileSafety_data();
    void lockFileSafety();
    void withoutRuntimeFolder_data();
    void withoutRuntimeFolder();

private:
    // Owned here: created in init and deleted in cleanup, so each test function and row gets its
    // own folder.
    QTemporaryDir* tmp = nullptr;
    std::string root;
};

void TestFileSystem::init() {
    tmp = new QTemporaryDir();
    QVERIFY(tmp->isValid());
    // The trailing slash lets names be appended directly, as in root + "a.txt".
    root = tmp->path().toStdString() + "/";
}

void TestFileSystem::cleanup() {
    delete tmp;
    tmp = nullptr;
}

void TestFileSystem::existingAndReadable() {
    writeFile(root + "a.txt", "a");
    QVERIFY(DFileSystemTools::isExistingPath(root + "a.txt"));
    QVERIFY(DFileSystemTools::isExistingPath(root));
    QVERIFY(!DFileSystemTools::isExistingPath(root + "missing"));
    // An empty path counts as neither existing nor readable, while a folder counts as both.
    QVERIFY(!DFileSystemTools::isExistingPath(std::string()));
    QVERIFY(DFileSystemTools::isReadablePath(root + "a.txt"));
    QVERIFY(DFileSystemTools::isReadablePath(root));
    QVERIFY(!DFileSystemTools::isReadablePath(root + "missing"));
    QVERIFY(!DFileSystemTools::isReadablePath(std::string()));
    QVERIFY(DFileSystemTools::init());
}

void TestFileSystem::readFileIntoString_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::newRow("empty") << ""s;
    QTest::newRow("text") << "a\nb\n"s;
    QTest::newRow("no final line feed") << "a\nb"s;
    // The std::string literal keeps its full length, so the embedded NUL and the 0xff byte are
    // part of the data.
    QTest::newRow("binary") << "a\r\n\0\xff"s;
    QTest::newRow("larger than one read") << std::string(200000, 'z');
}

void TestFileSystem::readFileIntoString() {
    QFETCH(std::string, bytes);
    writeFile(root + "f", bytes);
    // Starting from "old" shows the content is replaced, not appended to. The empty row shows it
    // is cleared.
    std::string content = "old";
    // A whole read ends at the end of the file, which is success.
    QVERIFY(DFileSystemTools::readFileIntoString(content, root + "f"));
    QCOMPARE(content, bytes);
}

void TestFileSystem::readFileIntoStringFailures() {
    std::string content = "old";
    QVERIFY(!DFileSystemTools::readFileIntoString(content, root + "missing"));
    // On a failed open, the previous content is left as it was.
    QCOMPARE(content, "old"s);
    // A folder opens but cannot be read.
    QVERIFY(!DFileSystemTools::readFileIntoString(content, root));
}

// A final line feed adds no empty last line, a carriage return stays in its line, and an empty
// file gives no lines at all.
void TestFileSystem::readFileIntoLines_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<Strings>("lines");
    QTest::newRow("two lines") << "a\nb"s << Strings{"a", "b"};
    QTest::newRow("final line feed") << "a\nb\n"s << Strings{"a", "b"};
    QTest::newRow("empty lines kept") << "\n\na\n"s << Strings{"", "", "a"};
    QTest::newRow("carriage return stays") << "a\r\nb"s << Strings{"a\r", "b"};
    QTest::newRow("empty file") << ""s << Strings{};
}

void TestFileSystem::readFileIntoLines() {
    QFETCH(std::string, bytes);
    QFETCH(Strings, lines);
    writeFile(root + "f", bytes);
    // Starting with "stale" shows the vector is replaced on success.
    Strings got{"stale"};
    QVERIFY(DFileSystemTools::readFileIntoLines(got, root + "f"));
    QVERIFY(got == lines);

    QVERIFY(!DFileSystemTools::readFileIntoLines(got, root + "missing"));
    // Unlike readFileIntoString, a failed read leaves the vector empty.
    QVERIFY(got.empty());
}

void TestFileSystem::readLinesAppends() {
    std::istringstream in("x\ny\n");
    Strings lines{"first"};
    QVERIFY(DFileSystemTools::readLines(lines, in));
    // readLines appends to what the vector already holds.
    QVERIFY(lines == Strings({"first", "x", "y"}));
}

void TestFileSystem::compareFiles_data() {
    QTest::addColumn<std::string>("first");
    QTest::addColumn<std::string>("second");
    QTest::addColumn<bool>("same");
    // The two 200000-byte rows differ at most in their last byte, "q" against "r", so a mismatch
    // lies at the very end.
    const std::string big(200000, 'q');
    QTest::newRow("both empty") << ""s
                                << ""s << true;
    QTest::newRow("equal") << "abc"s
                           << "abc"s << true;
    QTest::newRow("prefix of a longer file") << "abc"s
                                             << "abcd"s << false;
    QTest::newRow("same size, other bytes") << "abc"s
                                            << "abd"s << false;
    QTest::newRow("equal across chunks") << big << big << true;
    QTest::newRow("differs in the last chunk") << big << big.substr(0, big.size() - 1) + "r" << false;
}

void TestFileSystem::compareFiles() {
    QFETCH(std::string, first);
    QFETCH(std::string, second);
    QFETCH(bool, same);
    writeFile(root + "1", first);
    writeFile(root + "2", second);
    QCOMPARE(DFileSystemTools::compareFiles(root + "1", root + "2"), same);
    // Comparing both ways covers both the shorter file first and the shorter file second.
    QCOMPARE(DFileSystemTools::compareFiles(root + "2", root + "1"), same);
}

void TestFileSystem::compareMissingFileLogs() {
    writeFile(root + "1", "abc");
    LogCapture log;
    QVERIFY(!DFileSystemTools::compareFiles(root + "1", root + "missing"));
    QVERIFY(!DFileSystemTools::compareFiles(root + "missing", root + "1"));
    // Each failed call logs one error, whichever side is missing.
    QCOMPARE(log.messages(LOG_ERROR), Strings({"Failed to open files", "Failed to open files"}));
}

void TestFileSystem::copyFile() {
    // Over 3 MB with CR LF and NUL inside, copied over an existing "old" target. Both target and
    // source must match byte for byte afterwards.
    const std::string bytes = "a\r\n\0b"s + std::string(3000000, 'c');
    writeFile(root + "from", bytes);
    writeFile(root + "to", "old");
    QVERIFY(DFileSystemTools::copyFile(root + "from", root + "to"));
    QCOMPARE(readFile(root + "to"), bytes);
    QCOMPARE(readFile(root + "from"), bytes);
    // Quotes and blanks are plain characters of a name: nothing interprets them.
    const std::string odd = root + "a \"quoted\" & name;";
    QVERIFY(DFileSystemTools::copyFile(root + "from", odd));
    QVERIFY(DFileSystemTools::compareFiles(root + "from", odd));
    writeFile(root + "empty", "");
    QVERIFY(DFileSystemTools::copyFile(root + "empty", root + "empty2"));
    // An empty source gives a target of zero bytes.
    QCOMPARE(QFileInfo(QString::fromStdString(root + "empty2")).size(), 0);
}

void TestFileSystem::copyFileFailuresKeepTarget() {
    writeFile(root + "to", "precious");
    QVERIFY(!DFileSystemTools::copyFile(root + "missing", root + "to"));
    QCOMPARE(readFile(root + "to"), "precious"s);
    // A folder as the source also fails, and the target keeps its content.
    QVERIFY(!DFileSystemTools::copyFile(root, root + "to"));
    QCOMPARE(readFile(root + "to"), "precious"s);
    writeFile(root + "from", "abc");
    QVERIFY(!DFileSystemTools::copyFile(root + "from", root + "missing/to"));
    // No temporary file is left behind.
    QCOMPARE(QDir(QString::fromStdString(root)).entryList(QDir::Files).size(), 2);
}

void TestFileSystem::diskFreeSpace() {
    unsigned long long freeBytes = 0;
    unsigned long long total = 0;
    QVERIFY(DFileSystemTools::getDiskFreeSpace(freeBytes, total, root));
    QVERIFY(total > 0);
    QVERIFY(freeBytes <= total);

    // Sentinel values show that a failed call leaves both outputs untouched.
    freeBytes = 7;
    total = 8;
    QVERIFY(!DFileSystemTools::getDiskFreeSpace(freeBytes, total, root + "missing/"));
    QCOMPARE(freeBytes, 7ull);
    QCOMPARE(total, 8ull);
}

// One holder per folder, whatever name it is reached by; free again once released.
void TestFileSystem::folderLock() {
    const std::string folder = root + "data";
    QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
    // "alias" is a symbolic link to "data", which gives the same folder a second name.
    QVERIFY(QFile::link(QString::fromStdString(folder), QString::fromStdString(root + "alias")));
    std::string reason;
    DFolderLock first;
    QCOMPARE(first.lock(folder, reason), DFolderLock::Locked);
    // holds matches the folder through the alias, even with a trailing slash, but not through its
    // parent folder.
    QVERIFY(first.holds(root + "alias/"));
    QVERIFY(!first.holds(root));

    DFolderLock second;
    QCOMPARE(second.lock(root + "alias", reason), DFolderLock::InUse);
    first.release();
    QCOMPARE(second.lock(root + "alias", reason), DFolderLock::Locked);

    // first was released above, so this fails only because the folder is missing. The result is
    // Failed with a non-empty reason, and nothing is held afterwards.
    QCOMPARE(first.lock(root + "missing", reason), DFolderLock::Failed);
    QVERIFY(!reason.empty());
    QVERIFY(!first.holds(root + "missing"));
}

namespace {
// Uses lstat, so a link reports its own mode. The result keeps the permission, setuid, setgid and
// sticky bits, and is 0 when lstat fails.
mode_t modeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Another user makes kind at the lock file's name in the shared folder "data" below base.
bool plant(const std::string& base, const std::string& kind) {
    // Planting counts only when the other-user step ran and the lambda returned true.
    const OtherUser::Result planted = OtherUser::run(base, [kind]() {
        const std::string name = std::string("data/") + DFolderLock::fileName();
        if (kind == "fifo")
            return ::mkfifo(name.c_str(), 0666) == 0;
        if (kind == "link")
            return ::symlink("missing", name.c_str()) == 0;
        // O_EXCL makes creation fail instead of reusing an existing name.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // "open file" is made 0666 so the test's own user can open and flock it below. Every other
        // kind is 0644.
        return fd >= 0 && ::fchmod(fd, kind == "open file" ? 0666 : 0644) == 0 && ::close(fd) == 0;
    });
    return planted.ran && planted.value;
}

} // namespace

// Whatever another user plants at the lock file's name in a folder open to all, the folder is
// still held against a second program of the user, and nobody else can take it.
void TestFileSystem::plantedLockFile_data() {
    // heldByOther is true only for the "open file" row, the one planted at mode 0666 that this
    // user can open and flock.
    QTest::addColumn<std::string>("kind");
    QTest::addColumn<bool>("heldByOther");
    QTest::newRow("file") << "file"s << false;
    QTest::newRow("file open to all, locked by its owner") << "open file"s << true;
    QTest::newRow("fifo") << "fifo"s << false;
    QTest::newRow("link") << "link"s << false;
}

void TestFileSystem::plantedLockFile() {
    QFETCH(std::string, kind);
    QFETCH(bool, heldByOther);
    const std::string base = tmp->path().toStdString();
    const std::string folder = root + "data";
    // base at 0755 lets the other user reach "data". "data" at 01777 is writable by all with the
    // sticky bit, like a shared temporary folder. chmod is used because mkdir's mode is masked by
    // the umask.
    QVERIFY(::chmod(base.c_str(), 0755) == 0);
    QVERIFY(::mkdir(folder.c_str(), 0755) == 0 && ::chmod(folder.c_str(), 01777) == 0);
    if (!plant(base, kind))
        QSKIP("needs root to act as another user");
    const std::string planted = folder + "/" + DFolderLock::fileName();
    // Who holds a file does not matter to the lock, only whose it is.
    const int other = heldByOther ? ::open(planted.c_str(), O_RDWR | O_NONBLOCK) : -1;
    QVERIFY(!heldByOther || (other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) == 0));

    std::string reason;
    DFolderLock first;
    // The lock is taken even with a foreign file or link at the lock file's name, and even while
    // that file is flocked.
    QCOMPARE(first.lock(folder, reason), DFolderLock::Locked);
    // Taken, though not through the planted file: the reason says which file was not used.
    QVERIFY2(reason.find(planted) != std::string::npos, reason.c_str());
    DFolderLock second;
    // A second lock on the same folder sees it as in use, even though the planted file was not
    // used.
    QCOMPARE(second.lock(folder, reason), DFolderLock::InUse);
    first.release();
    QCOMPARE(second.lock(folder, reason), DFolderLock::Locked);
    if (other >= 0)
        ::close(other);
}

// The lock files, in the folder and in the user's own place, are the user's alone and are never
// reached through a link.
void TestFileSystem::lockFileSafety_data() {
    QTest::addColumn<bool>("inFolder");
    QTest::addColumn<std::string>("before");
    // Each case runs twice: once with the lock file inside the folder, and once with the private
    // file that privateFile names for the folder.
    for (const bool inFolder : {true, false}) {
        const char* where = inFolder ? "in the folder, " : "private, ";
        QTest::addRow("%snew", where) << inFolder << "none"s;
        QTest::addRow("%sexisting, open to all", where) << inFolder << "open"s;
        QTest::addRow("%slink to a missing name", where) << inFolder << "dangling"s;
        QTest::addRow("%slink to a file", where) << inFolder << "link"s;
        QTest::addRow("%shard link to a file", where) << inFolder << "hard link"s;
    }
}

void TestFileSystem::lockFileSafety() {
    QFETCH(bool, inFolder);
    QFETCH(std::string, before);
    const std::string folder = root + "data";
    // 0700 keeps the folder the test user's own.
    QVERIFY(::mkdir(folder.c_str(), 0700) == 0);
    std::string file = folder + "/" + DFolderLock::fileName();
    std::string reason;
    if (!inFolder) {
        // privateFile fills file with the private lock path and reports failure through reason.
        QVERIFY2(DFolderLock::privateFile(folder, file, reason), reason.c_str());
        // Left by an earlier folder that had the same inode.
        ::unlink(file.c_str());
    }
    const std::string target = root + "target";
    // With umask 022, a newly made file would default to 0644, so the 0600 check below shows the
    // lock sets the mode itself.
    const mode_t mask = ::umask(022);
    if (before == "open") {
        writeFile(file);
        QVERIFY(::chmod(file.c_str(), 0666) == 0);
    } else if (before == "link" || before == "hard link") {
        writeFile(target);
        QVERIFY(::chmod(target.c_str(), 0644) == 0);
    }
    if (before == "link" || before == "dangling")
        QVERIFY(::symlink(target.c_str(), file.c_str()) == 0);
    if (before == "hard link")
        QVERIFY(::link(target.c_str(), file.c_str()) == 0);

    DFolderLock lock;
    const DFolderLock::Result result = lock.lock(folder, reason);
    ::umask(mask);
    // Whether it is new or an existing file open to all, the lock file ends up at mode 0600.
    if (before == "none" || before == "open") {
        QCOMPARE(result, DFolderLock::Locked);
        QCOMPARE(modeOf(file), static_cast<mode_t>(0600));
        return;
    }
    // The link stays a link; what it leads to is neither made, changed nor locked. A file with a
    // second name is another file of the user's as well.
    QCOMPARE(result, DFolderLock::Locked);
    // reason names the lock file that was not used.
    QVERIFY2(reason.find(file) != std::string::npos, reason.c_str());
    QVERIFY(before == "hard link" || QFileInfo(QString::fromStdString(file)).isSymLink());
    if (before == "dangling") {
        // A dangling link is not followed to create its target.
        QVERIFY(!QFileInfo::exists(QString::fromStdString(target)));
        return;
    }
    // The link's target keeps mode 0644. flock succeeds on a separate open of the target, which
    // could not happen if the lock held an flock on it, since flock locks belong to each open file
    // description.
    QCOMPARE(modeOf(target), static_cast<mode_t>(0644));
    const int fd = ::open(target.c_str(), O_RDONLY);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

// Without a runtime folder of the user's own, the user's locks go to a private folder in the
// temporary folder; only when that cannot be had either does a planted file leave nothing to lock.
void TestFileSystem::withoutRuntimeFolder_data() {
    QTest::addColumn<std::string>("runtime");
    QTest::addColumn<bool>("openTemp");
    QTest::addColumn<int>("result");
    // The runtime folder is unset, relative, open to others, or reached through a link. In every
    // such case the private folder in TMPDIR is used. The last row makes TMPDIR 0777 without the
    // sticky bit, and only then does locking fail.
    QTest::newRow("unset") << ""s << false << int(DFolderLock::Locked);
    QTest::newRow("relative") << "runtime"s << false << int(DFolderLock::Locked);
    QTest::newRow("open to others") << "open"s << false << int(DFolderLock::Locked);
    // Whoever made the link chose where the locks would go.
    QTest::newRow("a link to a folder of the user's") << "link"s << false << int(DFolderLock::Locked);
    QTest::newRow("that link, named with a trailing slash") << "link/"s << false << int(DFolderLock::Locked);
    QTest::newRow("unset, temporary folder open to all") << ""s << true << int(DFolderLock::Failed);
}

void TestFileSystem::withoutRuntimeFolder() {
    QFETCH(std::string, runtime);
    QFETCH(bool, openTemp);
    QFETCH(int, result);
    const std::string base = tmp->path().toStdString();
    const std::string folder = root + "data";
    QVERIFY(::chmod(base.c_str(), 0755) == 0);
    QVERIFY(::mkdir(folder.c_str(), 0755) == 0 && ::chmod(folder.c_str(), 01777) == 0);
    // A fifo planted at the lock file's name keeps the in-folder file unused, so the result
    // depends on where the private file can go.
    if (!plant(base, "fifo"))
        QSKIP("needs root to act as another user");
    if (runtime == "open") {
        runtime = root + "open";
        // mkdir's mode is masked by the umask, so chmod sets 0777 afterwards.
        QVERIFY(::mkdir(runtime.c_str(), 0700) == 0 && ::chmod(runtime.c_str(), 0777) == 0);
    }
    const std::string linked = root + "linked";
    // Covers both "link" and "link/". Each becomes an absolute path to a link pointing at the
    // user's 0700 "linked" folder.
    if (runtime.compare(0, 4, "link") == 0) {
        QVERIFY(::mkdir(linked.c_str(), 0700) == 0 &&
                ::symlink(linked.c_str(), (root + "link").c_str()) == 0);
        runtime = root + runtime;
    }
    const std::string temp = root + "tmp";
    // 01777 makes an ordinary shared temporary folder. 0777 without the sticky bit makes one open
    // to all.
    QVERIFY(::mkdir(temp.c_str(), 0700) == 0 && ::chmod(temp.c_str(), openTemp ? 0777 : 01777) == 0);
    // These objects set XDG_RUNTIME_DIR and TMPDIR for the lock calls below.
    const EnvironmentValue runtimeValue("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    const EnvironmentValue tempValue("TMPDIR", QByteArray::fromStdString(temp));

    std::string reason;
    DFolderLock first;
    QCOMPARE(int(first.lock(folder, reason)), result);
    // Even when the lock is taken, reason names the planted file that was passed over.
    QVERIFY2(reason.find(folder + "/" + DFolderLock::fileName()) != std::string::npos, reason.c_str());
    if (result == DFolderLock::Failed)
        return;
    std::string file;
    QVERIFY(DFolderLock::privateFile(folder, file, reason));
    // The private file lies directly under TMPDIR's folder, so none of the runtime choices was
    // used.
    QCOMPARE(file.compare(0, temp.size() + 1, temp + "/"), 0);
    // The folder holding the private file is mode 0700.
    QCOMPARE(modeOf(QFileInfo(QString::fromStdString(file)).path().toStdString()), static_cast<mode_t>(0700));
    DFolderLock second;
    QCOMPARE(second.lock(folder, reason), DFolderLock::InUse);
    // Nothing is written through the link: "linked" is either absent or empty.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(linked)) ||
            QDir(QString::fromStdString(linked)).isEmpty());
}

// The tests need no widgets, so no QApplication is created.
QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
