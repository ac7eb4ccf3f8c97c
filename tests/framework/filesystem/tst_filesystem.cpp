#include "framework/DFileSystemTools.h"
#include "framework/DLogLevel.h"
#include "framework/platform/DFolderLock.h"

#include "support/LogCapture.h"
#include "support/StdStringToString.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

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

private:
    QTemporaryDir* tmp = nullptr;
    std::string root;
};

void TestFileSystem::init() {
    tmp = new QTemporaryDir();
    QVERIFY(tmp->isValid());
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
    QTest::newRow("binary") << "a\r\n\0\xff"s;
    QTest::newRow("larger than one read") << std::string(200000, 'z');
}

void TestFileSystem::readFileIntoString() {
    QFETCH(std::string, bytes);
    writeFile(root + "f", bytes);
    std::string content = "old";
    // A whole read ends at the end of the file, which is success.
    QVERIFY(DFileSystemTools::readFileIntoString(content, root + "f"));
    QCOMPARE(content, bytes);
}

void TestFileSystem::readFileIntoStringFailures() {
    std::string content = "old";
    QVERIFY(!DFileSystemTools::readFileIntoString(content, root + "missing"));
    QCOMPARE(content, "old"s);
    // A folder opens but cannot be read.
    QVERIFY(!DFileSystemTools::readFileIntoString(content, root));
}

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
    Strings got{"stale"};
    QVERIFY(DFileSystemTools::readFileIntoLines(got, root + "f"));
    QVERIFY(got == lines);

    QVERIFY(!DFileSystemTools::readFileIntoLines(got, root + "missing"));
    QVERIFY(got.empty());
}

void TestFileSystem::readLinesAppends() {
    std::istringstream in("x\ny\n");
    Strings lines{"first"};
    QVERIFY(DFileSystemTools::readLines(lines, in));
    QVERIFY(lines == Strings({"first", "x", "y"}));
}

void TestFileSystem::compareFiles_data() {
    QTest::addColumn<std::string>("first");
    QTest::addColumn<std::string>("second");
    QTest::addColumn<bool>("same");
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
    QCOMPARE(DFileSystemTools::compareFiles(root + "2", root + "1"), same);
}

void TestFileSystem::compareMissingFileLogs() {
    writeFile(root + "1", "abc");
    LogCapture log;
    QVERIFY(!DFileSystemTools::compareFiles(root + "1", root + "missing"));
    QVERIFY(!DFileSystemTools::compareFiles(root + "missing", root + "1"));
    QCOMPARE(log.messages(LOG_ERROR), Strings({"Failed to open files", "Failed to open files"}));
}

void TestFileSystem::copyFile() {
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
    QCOMPARE(QFileInfo(QString::fromStdString(root + "empty2")).size(), 0);
}

void TestFileSystem::copyFileFailuresKeepTarget() {
    writeFile(root + "to", "precious");
    QVERIFY(!DFileSystemTools::copyFile(root + "missing", root + "to"));
    QCOMPARE(readFile(root + "to"), "precious"s);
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
    QVERIFY(QFile::link(QString::fromStdString(folder), QString::fromStdString(root + "alias")));
    std::string reason;
    DFolderLock first;
    QCOMPARE(first.lock(folder, reason), DFolderLock::Locked);
    QVERIFY(first.holds(root + "alias/"));
    QVERIFY(!first.holds(root));

    DFolderLock second;
    QCOMPARE(second.lock(root + "alias", reason), DFolderLock::InUse);
    first.release();
    QCOMPARE(second.lock(root + "alias", reason), DFolderLock::Locked);

    QCOMPARE(first.lock(root + "missing", reason), DFolderLock::Failed);
    QVERIFY(!reason.empty());
    QVERIFY(!first.holds(root + "missing"));
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
