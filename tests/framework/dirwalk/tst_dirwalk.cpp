/*
 * Tests walking, listing, emptying, deleting and creating folders through DPath, and removing a
 * folder through an opened DPrivateDir, against a fresh tree under a temporary directory built for
 * each test. RecordingHandler collects what enumerateFiles hands over, so tests can check the set
 * of entries, their order, and where the walk stops. Most tests build files and links, call one
 * DPath operation, then check the return value, the files left on disk, and the messages
 * LogCapture caught. Tests that need a refused folder run the code as another user through
 * OtherUser::run and skip themselves when that child cannot be started.
 */
#include "framework/DFileHandler.h"
#include "framework/DLogLevel.h"
#include "framework/DPath.h"
#include "framework/platform/DPrivateDir.h"

#include "support/LogCapture.h"
#include "support/OtherUser.h"
#include "support/StdStringToString.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <sys/stat.h>

// Registering these types lets QTest::addColumn and QFETCH carry std::string and string vectors
// through the data-driven tests.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

using namespace std::string_literals;
using Strings = std::vector<std::string>;

namespace QTest {
// QCOMPARE prints Strings with this on failure, each element in brackets: {"a", "b"} prints as
// "[a][b]". QTest takes over the returned buffer and frees it, hence the qstrdup copy.
template <> inline char* toString(const Strings& value) {
    std::string joined;
    for (const std::string& v : value)
        joined += "[" + v + "]";
    return qstrdup(joined.c_str());
}
} // namespace QTest

namespace {

using TestFiles::readFile;
using TestFiles::writeFile;

// QFileInfo follows symbolic links, so a link to a file counts as a file here and a dangling link
// as neither a file nor a folder.
bool isFile(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).isFile();
}
bool isDir(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).isDir();
}
// Makes a symbolic link on this platform; the target need not exist, which is how the dangling
// links are made.
bool linkTo(const std::string& target, const std::string& link) {
    return QFile::link(QString::fromStdString(target), QString::fromStdString(link));
}

// Takes its argument by value, so the caller's vector keeps its order; comparing sorted copies
// checks the set of entries regardless of walk order.
Strings sorted(Strings v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Records what the walk hands over, folders relative to the walk's root.
class RecordingHandler : public ZRVN::DFileHandler {
public:
    // A negative stopAfter never stops the walk. With a positive N, handle returns false on the
    // Nth call: for 1, --left gives 0, and 0 > 0 is false at once.
    explicit RecordingHandler(std::string rootDir, int stopAfter = -1)
        : root(std::move(rootDir)), left(stopAfter) {}

    // Strips the root from the folder so entries read relative to it: folder "<root>s/t/" and name
    // "c.txt" record "s/t/c.txt", and a folder name gains a trailing "/". A folder not under the
    // root is kept whole.
    bool handle(const DPath& folder, const char* entryName, bool isDirectory) override {
        std::string where =
            folder.dir.substr(0, root.size()) == root ? folder.dir.substr(root.size()) : folder.dir;
        seen.push_back(where + entryName + (isDirectory ? "/" : ""));
        if (left < 0)
            return true;
        return --left > 0;
    }

    // Compared against the start of each folder handed over, so it must end with a separator just
    // as DPath folders do.
    std::string root;
    // Counts down once per handled entry; stays negative for an unlimited walk.
    int left;
    // Entries in the order the walk handed them over.
    Strings seen;
};

// The operator's folder ABOVE/outside, and a transaction folder with a folder in it in the walk's
// root, which the tests use as a temporary directory.
void makeFolders(const std::string& above, const std::string& root) {
    QDir().mkpath(QString::fromStdString(above + "outside/deep"));
    writeFile(above + "outside/keep.txt", "precious");
    writeFile(above + "outside/deep/keep.txt", "precious");
    // Two levels of folder with a file at the bottom, so removing transaction_1 must go down more
    // than one level.
    QDir().mkpath(QString::fromStdString(root + "transaction_1/sub"));
    writeFile(root + "transaction_1/sub/a.txt");
}

// Gives v.size() when the item is absent, so "indexOf(...) < size()" checks presence and an
// ordering check fails when its left-hand item is missing.
size_t indexOf(const Strings& v, const std::string& item) {
    return static_cast<size_t>(std::find(v.begin(), v.end(), item) - v.begin());
}

} // namespace

class TestDirWalk : public QObject {
    Q_OBJECT

private slots:
    // Qt runs init before each test function and cleanup after it, so every test starts from an
    // empty walk/ folder.
    void init();
    void cleanup();

    void postOrderWithDotFiles();
    void patternAppliesAtEveryLevel();
    void handlerFalseStopsEveryLevel();
    void missingFolderIsEmpty();
    void unreadableFolderFails_data();
    void unreadableFolderFails();
    void invalidValueOrPattern();
    void scanDir_data();
    void scanDir();
    void bothIncludeFlagsFalse();
    void linksAreNeverEntered();
    void linkInPlaceOfTheFolder();
    void cleanDirRemovesLinksNotTargets();
    void cleanDirKeepsFolderAndLogs();
    void namesAreBytes();
    void listingIsInNameOrder();
    void refusedFolderFails();
    void cleanStopsPartWay();
    void deepTree();
    void deleteDir();
    void deleteFile();
    void makeDir_data();
    void makeDir();
    void privateRemoveTakesLinksNotTargets_data();
    void privateRemoveTakesLinksNotTargets();
    void privateRemoveFolderSwappedBeforeOpen_data();
    void privateRemoveFolderSwappedBeforeOpen();

private:
    // Owned here and deleted in cleanup; deleting it removes the whole temporary tree, including
    // anything the tests left behind.
    QTemporaryDir* tmp = nullptr;
    // Sits one level below the temporary directory, leaving room beside it for "outside" folders
    // that links point to.
    std::string root; // with a trailing separator
};

void TestDirWalk::init() {
    tmp = new QTemporaryDir();
    QVERIFY(tmp->isValid());
    // The walk folder lies inside the temporary directory, so tests can put targets for links next
    // to it, outside the tree being walked.
    root = tmp->path().toStdString() + "/walk/";
    QVERIFY(QDir().mkpath(QString::fromStdString(root)));
}

void TestDirWalk::cleanup() {
    delete tmp;
    tmp = nullptr;
}

void TestDirWalk::postOrderWithDotFiles() {
    writeFile(root + "a.txt");
    writeFile(root + ".dot");
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "s/t")));
    writeFile(root + "s/b.txt");
    writeFile(root + "s/t/c.txt");
    writeFile(root + "s/t/.hidden");

    RecordingHandler h(root);
    // The third argument decides recursion: the call at the end of this test passes false and gets
    // only the top level.
    QVERIFY(DPath(root).enumerateFiles("*", h, true, true));
    // Names starting with a dot are included, as "*" is given.
    QCOMPARE(sorted(h.seen), sorted({"a.txt", ".dot", "s/", "s/b.txt", "s/t/", "s/t/c.txt", "s/t/.hidden"}));
    // A folder's contents come before the folder itself.
    QVERIFY(indexOf(h.seen, "s/t/c.txt") < indexOf(h.seen, "s/t/"));
    QVERIFY(indexOf(h.seen, "s/t/.hidden") < indexOf(h.seen, "s/t/"));
    QVERIFY(indexOf(h.seen, "s/t/") < indexOf(h.seen, "s/"));
    QVERIFY(indexOf(h.seen, "s/b.txt") < indexOf(h.seen, "s/"));

    RecordingHandler flat(root);
    // Without recursion the folder s is still handed over, but nothing inside it.
    QVERIFY(DPath(root).enumerateFiles("*", flat, false, true));
    QCOMPARE(sorted(flat.seen), sorted({"a.txt", ".dot", "s/"}));
}

void TestDirWalk::patternAppliesAtEveryLevel() {
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "s1")));
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "x1")));
    writeFile(root + "s1/s2.txt");
    writeFile(root + "s1/x.txt");
    writeFile(root + "x1/s3.txt");
    writeFile(root + "sa.txt");
    writeFile(root + "b.txt");

    RecordingHandler h(root);
    // The pattern is checked at every level: s1 matches and is entered, x1 does not match so its
    // s3.txt is never seen, and s1/x.txt and b.txt are left out.
    QVERIFY(DPath(root).enumerateFiles("s*", h, true, true));
    QCOMPARE(sorted(h.seen), sorted({"s1/", "s1/s2.txt", "sa.txt"}));
}

void TestDirWalk::handlerFalseStopsEveryLevel() {
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "s/t")));
    writeFile(root + "s/t/c.txt");
    writeFile(root + "s/t/d.txt");
    writeFile(root + "s/b.txt");
    writeFile(root + "a.txt");

    // Stops after the first entry; the walk must return false and no other level may hand over
    // anything more.
    RecordingHandler h(root, 1);
    QVERIFY(!DPath(root).enumerateFiles("*", h, true, true));
    QCOMPARE(h.seen.size(), size_t(1));
}

void TestDirWalk::missingFolderIsEmpty() {
    // Captures down to debug level, so the last check shows that not even a quiet error was logged
    // for the missing folder.
    LogCapture log(LOG_DEBUG);
    const DPath missing(root + "missing/");
    RecordingHandler h(root);
    QVERIFY(missing.enumerateFiles("*", h, true, true));
    QVERIFY(h.seen.empty());
    // The stale entry shows that scanDir clears its output even when there is nothing to list.
    Strings out{"stale"};
    QVERIFY(missing.scanDir("*", out, true, true, true, true, true));
    QVERIFY(out.empty());
    // Emptying a folder that is not there counts as success.
    QVERIFY(missing.cleanDir());
    QVERIFY(log.messages(LOG_ERROR).empty());
}

void TestDirWalk::unreadableFolderFails_data() {
    QTest::addColumn<std::string>("relative");
    // A file where a folder is expected, as the folder itself and as one of its parents.
    QTest::newRow("file as folder") << "f.txt/"s;
    QTest::newRow("file as parent") << "f.txt/sub/"s;
}

void TestDirWalk::unreadableFolderFails() {
    QFETCH(std::string, relative);
    // f.txt is a regular file, so both rows ask to read through something that is not a folder.
    writeFile(root + "f.txt");
    const DPath folder(root + relative);
    LogCapture log;

    RecordingHandler h(root);
    QVERIFY(!folder.enumerateFiles("*", h, true, true));
    // The message carries the system's text and number for the failure.
    QVERIFY(log.hasMessage(LOG_ERROR,
                           "Failed to read folder: '" + root + relative + "'. Reason: Not a directory (20)"));
    Strings out;
    QVERIFY(!folder.scanDir("*", out, true, false, true, true, false));

    log.clear();
    LogCapture info(LOG_INFO);
    QVERIFY(!folder.cleanDir());
    // cleanDir reports its failure at info level, and the file in the way is left alone.
    QVERIFY(info.hasMessage(LOG_INFO, "Failed to delete files in folder: '" + root + relative + "'"));
    QVERIFY(isFile(root + "f.txt"));
}

void TestDirWalk::invalidValueOrPattern() {
    LogCapture log;
    RecordingHandler h(root);
    // A default DPath has no valid value; the walk fails before the handler is ever called.
    QVERIFY(!DPath().enumerateFiles("*", h, true, true));
    QVERIFY(log.hasMessage(LOG_ERROR, "Invalid path"));

    DPath invalidated(root);
    invalidated.invalidate();
    // An invalidated path logs the same "Invalid path" error, the second of the four messages
    // checked below.
    QVERIFY(!invalidated.cleanDir());

    writeFile(root + "a.txt");
    // A pattern holding a separator and an empty pattern are both refused as a bad file name spec.
    QVERIFY(!DPath(root).enumerateFiles("x/*", h, true, true));
    QVERIFY(!DPath(root).enumerateFiles("", h, true, true));
    // Exactly four errors in this order: one per call, nothing logged twice.
    QCOMPARE(log.messages(LOG_ERROR),
             Strings({"Invalid path", "Invalid path", "Invalid file name spec", "Invalid file name spec"}));
    QVERIFY(h.seen.empty());
}

void TestDirWalk::scanDir_data() {
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("includeDirs");
    QTest::addColumn<bool>("includeFiles");
    QTest::addColumn<bool>("fullPath");
    QTest::addColumn<Strings>("expected");

    // A leading "@" marks an entry the test turns into a full path under the root; full paths give
    // folders a trailing "/", while bare names give "s" and "t".
    const Strings full{"@a.txt", "@s/", "@s/b.txt", "@s/t/", "@s/t/c."};
    QTest::newRow("names flat") << false << true << true << false << Strings{"a.txt", "s"};
    QTest::newRow("names recursive") << true << true << true << false
                                     << Strings{"a.txt", "b.txt", "c.", "s", "t"};
    QTest::newRow("full recursive") << true << true << true << true << full;
    QTest::newRow("full flat") << false << true << true << true << Strings{"@a.txt", "@s/"};
    // With files left out, only the folders are listed, though the walk still goes into them.
    QTest::newRow("folders only") << true << true << false << true << Strings{"@s/", "@s/t/"};
    QTest::newRow("files only") << true << false << true << false << Strings{"a.txt", "b.txt", "c."};
}

void TestDirWalk::scanDir() {
    QFETCH(bool, recursive);
    QFETCH(bool, includeDirs);
    QFETCH(bool, includeFiles);
    QFETCH(bool, fullPath);
    QFETCH(Strings, expected);

    QVERIFY(QDir().mkpath(QString::fromStdString(root + "s/t")));
    writeFile(root + "a.txt");
    writeFile(root + "s/b.txt");
    // A trailing dot is part of the name here and must survive.
    writeFile(root + "s/t/c.");

    // Rewrites "@s/" to "<root>s/" once the root of this run is known.
    for (std::string& e : expected)
        if (!e.empty() && e[0] == '@')
            e = root + e.substr(1);
    // The stale entry must be gone from the result, showing out is cleared before filling.
    Strings out{"stale"};
    QVERIFY(DPath(root).scanDir("*", out, true, recursive, includeDirs, includeFiles, fullPath));
    QCOMPARE(sorted(out), sorted(expected));

    // The value may name a file: its folder is what is listed.
    QVERIFY(DPath(root + "a.txt").scanDir("*", out, true, recursive, includeDirs, includeFiles, fullPath));
    QCOMPARE(sorted(out), sorted(expected));
}

void TestDirWalk::bothIncludeFlagsFalse() {
    writeFile(root + "a.txt");
    LogCapture log;
    Strings out{"stale"};
    // Asking for neither folders nor files is refused: false, out emptied, and one error logged.
    QVERIFY(!DPath(root).scanDir("*", out, true, true, false, false, true));
    QVERIFY(out.empty());
    QVERIFY(log.hasMessage(LOG_ERROR, "Both includeDirs and includeFiles are false"));
}

void TestDirWalk::linksAreNeverEntered() {
    const std::string outside = tmp->path().toStdString() + "/outside/";
    QVERIFY(QDir().mkpath(QString::fromStdString(outside)));
    writeFile(outside + "keep.txt");
    // The links cover a link to a folder, a link to a file, and a dangling link.
    QVERIFY(linkTo(outside, root + "folderLink"));
    QVERIFY(linkTo(outside + "keep.txt", root + "fileLink"));
    QVERIFY(linkTo(root + "nothing", root + "dangling"));
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "s")));
    // A link below the top level, pointing back up: entering it would walk in circles.
    QVERIFY(linkTo(root, root + "s/loop"));

    // A link to a folder is handed over as a folder, as the Windows listing marks it, but not entered.
    RecordingHandler h(root);
    QVERIFY(DPath(root).enumerateFiles("*", h, true, true));
    // Nothing inside folderLink or loop shows up, so the walk read only their names; fileLink and
    // dangling come as plain entries.
    QCOMPARE(sorted(h.seen), sorted({"folderLink/", "fileLink", "dangling", "s/", "s/loop/"}));
    Strings out;
    QVERIFY(DPath(root).scanDir("*", out, true, true, true, true, true));
    QCOMPARE(sorted(out), sorted({root + "folderLink/", root + "fileLink", root + "dangling", root + "s/",
                                  root + "s/loop/"}));

    // Not even the folder the caller names is entered through a link.
    LogCapture log;
    RecordingHandler viaLink(root + "folderLink/");
    // Naming the link itself as the folder to walk fails the same way as a file does, and nothing
    // is handed over.
    QVERIFY(!DPath(root + "folderLink/").enumerateFiles("*", viaLink, true, true));
    QVERIFY(viaLink.seen.empty());
    QVERIFY(log.hasMessage(LOG_ERROR,
                           "Failed to read folder: '" + root + "folderLink/'. Reason: Not a directory (20)"));
    // scanDir refuses the same link, and out ends up empty.
    QVERIFY(!DPath(root + "folderLink/").scanDir("*", out, true, false, true, true, false));
    QVERIFY(out.empty());
}

void TestDirWalk::linkInPlaceOfTheFolder() {
    const std::string outside = tmp->path().toStdString() + "/outside/";
    QVERIFY(QDir().mkpath(QString::fromStdString(outside + "deep")));
    writeFile(outside + "keep.txt", "precious");
    writeFile(outside + "deep/keep2.txt", "precious");
    const std::string link = root + "transaction_1";
    // The link takes the place and name of a transaction folder, and its target holds files that
    // must survive.
    QVERIFY(linkTo(outside, link));

    LogCapture log(LOG_INFO);
    QVERIFY(!DPath(link + "/").cleanDir());
    QVERIFY(log.hasMessage(LOG_INFO, "Failed to delete files in folder: '" + link + "/'"));
    // deleteDir fails on the link both with and without recursion; the checks below show the
    // target's files and the link itself untouched.
    QVERIFY(!DPath(link + "/").deleteDir(true));
    QVERIFY(!DPath(link + "/").deleteDir(false));
    QVERIFY(isFile(outside + "keep.txt"));
    QVERIFY(isFile(outside + "deep/keep2.txt"));
    QVERIFY(QFileInfo(QString::fromStdString(link)).isSymLink());
}

void TestDirWalk::cleanDirRemovesLinksNotTargets() {
    const std::string outside = tmp->path().toStdString() + "/outside/";
    QVERIFY(QDir().mkpath(QString::fromStdString(outside + "deep")));
    writeFile(outside + "keep.txt", "precious");
    writeFile(outside + "deep/keep2.txt", "precious");
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "s")));
    QVERIFY(linkTo(outside, root + "folderLink"));
    QVERIFY(linkTo(outside, root + "s/nestedLink"));
    QVERIFY(linkTo(outside + "keep.txt", root + "fileLink"));
    // The last link points at nothing and is dangling.
    QVERIFY(linkTo(root + "nothing", root + "dangling"));

    QVERIFY(DPath(root).cleanDir());
    // QDir::System is needed for the listing to show dangling links, so an empty list proves every
    // link was removed.
    QVERIFY(QDir(QString::fromStdString(root))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty());
    // The targets of the removed links keep their files, including the one below deep.
    QVERIFY(isFile(outside + "keep.txt"));
    QVERIFY(isFile(outside + "deep/keep2.txt"));
}

void TestDirWalk::cleanDirKeepsFolderAndLogs() {
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "s")));
    writeFile(root + "s/b.txt");
    // Names ending in dots and hidden names must be removed like any other.
    writeFile(root + "name.");
    writeFile(root + "...");
    writeFile(root + ".hidden");

    LogCapture log(LOG_DEBUG);
    QVERIFY(DPath(root).cleanDir());
    // cleanDir empties the folder but keeps the folder itself.
    QVERIFY(isDir(root));
    QVERIFY(QDir(QString::fromStdString(root))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
    const Strings debug = log.messages(LOG_DEBUG);
    // Post order: the file inside s is deleted before s itself.
    QVERIFY(indexOf(debug, "Deleting file: " + root + "s/b.txt") <
            indexOf(debug, "Deleting dir: " + root + "s/"));
    QVERIFY(indexOf(debug, "Deleting file: " + root + "name.") < debug.size());
    QVERIFY(indexOf(debug, "Deleting file: " + root + "...") < debug.size());
    // Each removed subfolder is also reported at info level.
    QVERIFY(log.hasMessage(LOG_INFO, "Removed dir: '" + root + "s/'"));
}

void TestDirWalk::namesAreBytes() {
    // One name in UTF-8, one that is not valid UTF-8 at all: both go to the system unchanged.
    const std::string utf8 = "\xc3\xa4.txt";
    // The second name is a byte that is not valid UTF-8.
    const std::string latin1 = "\xe4.txt";
    writeFile(root + utf8);
    writeFile(root + latin1);
    Strings out;
    QVERIFY(DPath(root).scanDir("*", out, true, false, true, true, false));
    QCOMPARE(sorted(out), sorted({utf8, latin1}));
    QVERIFY(DPath(root).cleanDir());
    QVERIFY(!isFile(root + utf8));
    // QString::fromStdString decodes UTF-8, so QFileInfo would look up a different name for the
    // invalid byte; isExisting checks the raw bytes instead.
    QVERIFY(!DPath::isExisting(root + latin1));
}

void TestDirWalk::listingIsInNameOrder() {
    // Created out of order: the listing follows the bytes of the names, upper case first.
    for (const char* name : {"b", "\xc3\xa4", "_x", "a", "C", "A.txt"})
        writeFile(root + name);
    // B holds files on both sides of its subfolder t, which shows how folders and files are merged
    // in the order.
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "B/t")));
    writeFile(root + "B/z");
    writeFile(root + "B/t/y");
    writeFile(root + "B/c");

    Strings out;
    QVERIFY(DPath(root).scanDir("*", out, true, false, true, true, false));
    // Byte order: 'A' through 'C', then '_', then lower case, then the two-byte name starting at
    // 0xC3.
    QCOMPARE(out, Strings({"A.txt", "B", "C", "_x", "a", "b", "\xc3\xa4"}));
    QVERIFY(DPath(root).scanDir("*", out, true, true, true, true, false));
    // Recursive and in post order: inside B, c comes first, then t's content y, then t, then z,
    // and B itself follows its contents.
    QCOMPARE(out, Strings({"A.txt", "c", "y", "t", "z", "B", "C", "_x", "a", "b", "\xc3\xa4"}));
}

void TestDirWalk::refusedFolderFails() {
    // The child reaches the fixture by relative paths from tmp's folder; the folders above stay closed.
    const std::string base = tmp->path().toStdString();
    // The other user must be able to pass through the folders above closed, and only closed shuts
    // them out.
    QVERIFY(::chmod(base.c_str(), 0755) == 0);
    QVERIFY(::chmod(root.c_str(), 0755) == 0);
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "closed/inner")));
    writeFile(root + "closed/secret.txt");
    writeFile(root + "open.txt");
    // Left to its owner only, so the child gets "Permission denied" when reading it.
    QVERIFY(::chmod((root + "closed").c_str(), 0700) == 0);

    const OtherUser::Result listed = OtherUser::run(base, [] {
        Strings out;
        return DPath("walk/closed/").scanDir("*", out, true, false, true, true, false);
    });
    // Only the first run decides the skip; later runs must have started, as this one did.
    if (!listed.ran)
        QSKIP("needs root to run a child as another user");
    QVERIFY(!listed.value);
    QVERIFY2(
        listed.hasMessage(LOG_ERROR, "Failed to read folder: 'walk/closed/'. Reason: Permission denied (13)"),
        listed.log.c_str());

    // Met below the top, the refusal ends the walk too.
    const OtherUser::Result walked = OtherUser::run(base, [] {
        Strings out;
        return DPath("walk/").scanDir("*", out, true, true, true, true, false);
    });
    QVERIFY(walked.ran);
    QVERIFY(!walked.value);
    QVERIFY(walked.hasMessage(LOG_ERROR,
                              "Failed to read folder: 'walk/closed/'. Reason: Permission denied (13)"));

    const OtherUser::Result cleaned = OtherUser::run(base, [] { return DPath("walk/closed/").cleanDir(); });
    QVERIFY(cleaned.ran);
    QVERIFY(!cleaned.value);
    QVERIFY(cleaned.hasMessage(LOG_INFO, "Failed to delete files in folder: 'walk/closed/'"));
    // The refused cleanDir leaves the closed folder's file and its subfolder in place.
    QVERIFY(isFile(root + "closed/secret.txt"));
    QVERIFY(isDir(root + "closed/inner"));
}

void TestDirWalk::cleanStopsPartWay() {
    // The child may remove what lies in walk/ itself but nothing inside m/, which stays root's.
    const std::string base = tmp->path().toStdString();
    QVERIFY(::chmod(base.c_str(), 0755) == 0);
    // Open to all, so the child may remove a.txt and z.txt; m stays with its creator's default
    // mode, so m/b.txt cannot be removed.
    QVERIFY(::chmod(root.c_str(), 0777) == 0);
    writeFile(root + "a.txt");
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "m")));
    writeFile(root + "m/b.txt");
    writeFile(root + "z.txt");

    const OtherUser::Result cleaned = OtherUser::run(base, [] { return DPath("walk/").cleanDir(); });
    if (!cleaned.ran)
        QSKIP("needs root to run a child as another user");
    QVERIFY(!cleaned.value);
    // The failure shows up as the error number 13 for m/b.txt.
    QVERIFY2(cleaned.hasMessage(LOG_INFO, "Failed to remove file: 'walk/m/b.txt' error=13"),
             cleaned.log.c_str());
    QVERIFY(cleaned.hasMessage(LOG_INFO, "Failed to delete files in folder: 'walk/'"));
    // What came before the failure is gone; nothing after it was tried.
    QVERIFY(!isFile(root + "a.txt"));
    QVERIFY(isFile(root + "m/b.txt"));
    QVERIFY(isFile(root + "z.txt"));
    // Entries go in name order a.txt, m, z.txt, so the failure inside m stops the clean before
    // z.txt is reached.
    QVERIFY(!cleaned.hasMessage(LOG_DEBUG, "Deleting file: walk/z.txt"));
}

void TestDirWalk::deepTree() {
    // Each level is read and closed before going deeper.
    std::string folder = root;
    // 200 nested "d" folders with a leaf file give 201 entries in total.
    for (int i = 0; i < 200; ++i)
        folder += "d/";
    // Recursive makeDir creates all 200 levels in one call.
    QVERIFY(DPath(folder).makeDir(true));
    writeFile(folder + "leaf.txt");
    Strings out;
    QVERIFY(DPath(root).scanDir("*", out, true, true, true, true, false));
    QCOMPARE(out.size(), size_t(201));
    QVERIFY(DPath(root).cleanDir());
    QVERIFY(!isDir(root + "d"));
}

void TestDirWalk::deleteDir() {
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "s")));
    writeFile(root + "s/b.txt");
    const DPath folder(root);

    LogCapture log(LOG_INFO);
    // Without recursion a folder that is not empty is not removed, and its contents stay.
    QVERIFY(!folder.deleteDir(false));
    QVERIFY(log.hasMessage(LOG_INFO, "Failed to remove dir: '" + root + "'"));
    QVERIFY(isFile(root + "s/b.txt"));

    log.clear();
    // With recursion everything goes, the walk folder included.
    QVERIFY(folder.deleteDir(true));
    QVERIFY(log.hasMessage(LOG_INFO, "Removed dir: '" + root + "'"));
    QVERIFY(!isDir(root));

    // A link to a folder is not a folder to remove.
    const std::string outside = tmp->path().toStdString() + "/outside/";
    QVERIFY(QDir().mkpath(QString::fromStdString(outside)));
    QVERIFY(linkTo(outside, tmp->path().toStdString() + "/link"));
    // Removing through a link to a folder fails, and the folder it points to remains.
    QVERIFY(!DPath(tmp->path().toStdString() + "/link/").deleteDir(false));
    QVERIFY(isDir(outside));
}

void TestDirWalk::deleteFile() {
    writeFile(root + "a.txt");
    LogCapture log(LOG_INFO);
    QVERIFY(DPath(root + "a.txt").deleteFile());
    QVERIFY(!isFile(root + "a.txt"));
    // A second delete of the same file fails, and the log shows error 2.
    QVERIFY(!DPath(root + "a.txt").deleteFile());
    QVERIFY(log.hasMessage(LOG_INFO, "Failed to remove file: '" + root + "a.txt' error=2"));
    // A folder is not a file.
    QVERIFY(!DPath(root).deleteFile());
    QVERIFY(isDir(root));
}

void TestDirWalk::makeDir_data() {
    // The first column is empty when nothing is prepared.
    QTest::addColumn<std::string>("prepare"); // "f:" file, "d:" folder, relative to the root
    QTest::addColumn<std::string>("target");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("result");

    QTest::newRow("recursive from the top") << ""s
                                            << "a/b/c/"s << true << true;
    QTest::newRow("flat with parent") << "d:a"s
                                      << "a/b/"s << false << true;
    QTest::newRow("flat without parent") << ""s
                                         << "a/b/"s << false << false;
    QTest::newRow("already there") << "d:a/b"s
                                   << "a/b/"s << true << true;
    QTest::newRow("already there flat") << "d:a/b"s
                                        << "a/b/"s << false << true;
    // The path names a file, yet makeDir makes only its folders, and the check on path.dir expects
    // a/b/ to exist.
    QTest::newRow("file name ignored") << ""s
                                       << "a/b/x.txt"s << true << true;
    QTest::newRow("last level is a file") << "f:a"s
                                          << "a/"s << true << false;
    QTest::newRow("last level is a file flat") << "f:a"s
                                               << "a/"s << false << false;
    // With a file at a, a/b/ can't be made even recursively.
    QTest::newRow("a middle level is a file") << "f:a"s
                                              << "a/b/"s << true << false;
}

void TestDirWalk::makeDir() {
    QFETCH(std::string, prepare);
    QFETCH(std::string, target);
    QFETCH(bool, recursive);
    QFETCH(bool, result);
    // rfind with position 0 matches only at the start, so this tests for the "f:" prefix.
    if (prepare.rfind("f:", 0) == 0)
        writeFile(root + prepare.substr(2));
    else if (prepare.rfind("d:", 0) == 0)
        QVERIFY(QDir().mkpath(QString::fromStdString(root + prepare.substr(2))));

    const DPath path(root + target);
    LogCapture log(LOG_INFO);
    QCOMPARE(path.makeDir(recursive), result);
    // path.dir is the folder part of the target, so this checks that the folder exists exactly
    // when creation reported success.
    QCOMPARE(isDir(path.dir), result);
    if (!result)
        QVERIFY(log.hasMessage(LOG_WARNING, "Failed to create dir:" + path.dir));
    else
        QVERIFY(log.messages(LOG_WARNING).empty());
}

void TestDirWalk::privateRemoveTakesLinksNotTargets_data() {
    QTest::addColumn<std::string>("link");
    QTest::addColumn<std::string>("target");
    // The first three rows put the link inside transaction_1; the last two replace transaction_1
    // itself with the link.
    QTest::newRow("dangling, in a transaction folder") << "transaction_1/l"s
                                                       << "nothing"s;
    QTest::newRow("to a folder, in a transaction folder") << "transaction_1/l"s
                                                          << "outside"s;
    QTest::newRow("to a file, in a transaction folder") << "transaction_1/l"s
                                                        << "outside/keep.txt"s;
    QTest::newRow("dangling, in its place") << "transaction_1"s
                                            << "nothing"s;
    QTest::newRow("to a folder, in its place") << "transaction_1"s
                                               << "outside"s;
}

// Emptying the temporary directory removes a link itself, whatever it leads to, so the folder
// that held it goes too and nothing outside is touched.
void TestDirWalk::privateRemoveTakesLinksNotTargets() {
    QFETCH(std::string, link);
    QFETCH(std::string, target);
    const std::string above = tmp->path().toStdString() + "/";
    makeFolders(above, root);
    // The real folder is removed first so the link can take its name.
    if (link == "transaction_1")
        QVERIFY(QDir(QString::fromStdString(root + link)).removeRecursively());
    QVERIFY(linkTo(above + target, root + link));

    DPrivateDir temp;
    std::string reason;
    // open and remove write their reason for a failure into reason, which QVERIFY2 shows when a
    // check fails.
    QVERIFY2(temp.open(root, reason), reason.c_str());
    // The name is taken relative to the folder opened above, not as a full path.
    QVERIFY2(temp.remove("transaction_1", reason), reason.c_str());
    QVERIFY(QDir(QString::fromStdString(root))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty());
    // The link's target and the folder below it keep their contents.
    QCOMPARE(readFile(above + "outside/keep.txt"), "precious"s);
    QCOMPARE(readFile(above + "outside/deep/keep.txt"), "precious"s);
}

void TestDirWalk::privateRemoveFolderSwappedBeforeOpen_data() {
    QTest::addColumn<std::string>("swapped");
    QTest::newRow("the transaction folder") << "transaction_1"s;
    QTest::newRow("a folder inside it") << "transaction_1/sub"s;
}

// Another process swaps a folder for a link to the operator's files after its status was taken and
// before it is opened: the link goes, what it leads to stays.
void TestDirWalk::privateRemoveFolderSwappedBeforeOpen() {
    QFETCH(std::string, swapped);
    const std::string above = tmp->path().toStdString() + "/";
    makeFolders(above, root);

    // The last path component: "transaction_1/sub" gives "sub", and for "transaction_1" rfind
    // finds no "/", so npos + 1 wraps to 0 and the whole string is kept.
    const std::string name = swapped.substr(swapped.rfind('/') + 1);
    bool done = false;
    // The hook gets the name about to be opened; done makes the swap happen once, on the first
    // open of that name.
    DPrivateDir::setBeforeOpenHook([&](const std::string& opening) {
        if (done || opening != name)
            return;
        done = true;
        // The real folder is moved aside rather than deleted, so the last check can show its file
        // was never touched.
        QDir().rename(QString::fromStdString(root + swapped), QString::fromStdString(above + "aside"));
        linkTo(above + "outside", root + swapped);
    });
    DPrivateDir temp;
    std::string reason;
    const bool opened = temp.open(root, reason);
    // remove runs only when open succeeded.
    const bool removed = opened && temp.remove("transaction_1", reason);
    // Cleared before any check, since a failing QVERIFY returns at once and would leave the hook
    // in place for later tests.
    DPrivateDir::setBeforeOpenHook(nullptr);
    // Proves the hook fired, so the swap really took place between status and open.
    QVERIFY(done);
    QCOMPARE(readFile(above + "outside/keep.txt"), "precious"s);
    QCOMPARE(readFile(above + "outside/deep/keep.txt"), "precious"s);
    QVERIFY2(removed, reason.c_str());
    QVERIFY(QDir(QString::fromStdString(root))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty());
    // When sub was swapped, aside is sub itself and holds a.txt directly; otherwise aside is
    // transaction_1 and holds sub/a.txt.
    QVERIFY(isFile(above + "aside/" + (name == "sub" ? "a.txt" : "sub/a.txt")));
}

// Runs the tests under a QCoreApplication with no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestDirWalk)
#include "tst_dirwalk.moc"
