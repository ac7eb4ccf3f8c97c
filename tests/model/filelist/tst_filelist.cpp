/*
 * Exercises DIngestFileList, an ordered list of DIngestFile entries that each carry a file name,
 * an id, a parent id and a type, together with the id index the list keeps for lookups. Many
 * results are checked against ReferenceList, a plain linear version of the same rules, including a
 * seeded random series of additions, renumberings and removals. Disk-based cases build folders,
 * files and symbolic links below a temporary folder whose path initTestCase stores in root, so
 * that slot must run first. The other cases cover subtree removal, which entries leave after a
 * commit, delivered folder marks, and writing the list as XML and reading it back byte for byte.
 */
#include "framework/DErrorMan.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"
#include "model/DMetadataItem.h"
#include "model/DMetadataItemGroup.h"
#include "model/DMetadataItemGroupList.h"
#include "model/DXmlGate.h"
#include "support/LogCapture.h"
#include "support/XmlLint.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <locale>
#include <random>
#include <sstream>

namespace {

// The list as the plain algorithms of the model give it: linear lookups, a rescan for every
// id candidate, and a removal that restarts its scan after every removed child.
class ReferenceList {
public:
    // Entries in list order; ids are taken as given, so two entries may share one.
    std::vector<DIngestFile> files;

    // Returns the smallest non-negative id no entry uses, rescanning every entry for each
    // candidate. Ids {0, 1, 3} give 2, and negative or huge ids never block a small one. The loop
    // ends because n entries can use at most n of the candidates.
    int getNewId() const {
        for (int candidate = 0;; ++candidate) {
            bool used = false;
            for (const DIngestFile& f : files) {
                used = used || f.getId() == candidate;
            }
            if (!used) {
                return candidate;
            }
        }
    }
    // The first entry holding the id wins, so with a repeated id the later entry cannot be reached
    // by id; returns -1 when no entry holds it.
    int idToIndex(int id) const {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i].getId() == id) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Removes every entry whose parent is id, with everything below it, and then the first entry
    // that holds id itself. After a child's subtree goes, positions have shifted, so the scan
    // starts again at 0. Parent ids are matched literally: -2 takes all top-level entries, and an
    // id no entry holds still clears its children.
    void removeFileById(int id) {
        for (std::size_t i = 0; i < files.size();) {
            if (files[i].getParentId() == id) {
                removeFileById(files[i].getId());
                i = 0;
            } else {
                ++i;
            }
        }
        const int index = idToIndex(id);
        if (index >= 0) {
            files.erase(files.begin() + index);
        }
    }
    // Builds the path upward from the entry, putting each name in front of what path already
    // holds, so existing text ends up as a suffix. Returns true on reaching an entry without a
    // parent, and false when a parent id is not in the list, keeping the names gathered so far.
    // For example, w.txt below lost/, whose parent 11 is absent, yields "lost/w.txt" and false.
    bool getRelativePath(std::string& path, const DIngestFile& file) const {
        DIngestFile current = file;
        for (;;) {
            // getFileName(false) is the last name, without a folder's trailing separator.
            path = current.getFileName(false) + path;
            if (!current.hasParent()) {
                return true;
            }
            const int index = idToIndex(current.getParentId());
            if (index < 0) {
                return false;
            }
            // The separator goes in only once the parent is found, so a path never starts with
            // one.
            path = DPath::separator() + path;
            current = files[static_cast<std::size_t>(index)];
        }
    }
};

// One entry as "full name|id|parent id|type", the form in which lists are compared.
std::string describe(const DIngestFile& f) {
    return f.getFileName(true) + "|" + std::to_string(f.getId()) + "|" + std::to_string(f.getParentId()) +
           "|" + std::to_string(f.getType());
}

// Walks by index, so the result keeps list order.
std::vector<std::string> describe(const DIngestFileList& list) {
    std::vector<std::string> out;
    for (unsigned int i = 0; i < list.size(); ++i) {
        DIngestFile f;
        list.getFileByIndex(f, i);
        out.push_back(describe(f));
    }
    return out;
}

std::vector<std::string> describe(const std::vector<DIngestFile>& files) {
    std::vector<std::string> out;
    for (const DIngestFile& f : files) {
        out.push_back(describe(f));
    }
    return out;
}

// Stops the whole run through qFatal on a missing index, so callers may use the entry without
// checking.
DIngestFile entryAt(const DIngestFileList& list, unsigned int index) {
    DIngestFile f;
    if (!list.getFileByIndex(f, index)) {
        qFatal("no entry at index %u", index);
    }
    return f;
}

// Adds the entries in the given order through addFile, so ids, duplicates and parents stay as
// written.
DIngestFileList listOf(const std::vector<DIngestFile>& files) {
    DIngestFileList list;
    for (const DIngestFile& f : files) {
        list.addFile(f);
    }
    return list;
}

// folder(0) > a(1), b(2), sub(3) > c(4); top-level file x(5); with the delivered marks, after the
// entries gone have left.
bool deliveredSample(DIngestFileList& list, const std::vector<int>& delivered, const std::vector<int>& gone) {
    // Marks the delivered ids first, so a mark on an entry that is then removed goes with it;
    // returns what removeFilesById reports.
    list = listOf({DIngestFile("/in/f/", 2, 0, -2), DIngestFile("/in/f/a.txt", 1, 1, 0),
                   DIngestFile("/in/f/b.txt", 1, 2, 0), DIngestFile("/in/f/sub/", 2, 3, 0),
                   DIngestFile("/in/f/sub/c.txt", 1, 4, 3), DIngestFile("/in/x.txt", 1, 5, -2)});
    list.markDelivered(delivered);
    return list.removeFilesById(gone);
}

// Nested output is indented under a parent element, while topLevel adds the XML declaration and
// starts at column 0, as writeExact shows. A failed write returns a text that no expected output
// equals.
std::string toXml(const DIngestFileList& list, bool topLevel = false) {
    std::ostringstream out;
    if (!list.write(out, topLevel)) {
        return "write failed";
    }
    return out.str();
}

// As the context file is read.
bool parse(QDomDocument& doc, const std::string& text) {
    // The error line and message are printed before returning false, so a failing parse names its
    // place.
    QString message;
    int line = 0;
    if (!DXmlGate::setContent(doc, QByteArray::fromStdString(text), &message, &line)) {
        qWarning("parse error at line %d: %s", line, qPrintable(message));
        return false;
    }
    return true;
}

using TestFiles::writeFile;

// Turns UTF-8 literals into a QStringList for data rows.
QStringList texts(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* text : list) {
        out << QString::fromUtf8(text);
    }
    return out;
}

// mkpath also makes missing parent folders and succeeds when the folder is already there.
void makeFolder(const std::string& path) {
    QVERIFY(QDir().mkpath(QString::fromStdString(path)));
}

// Thousands grouping, to show that numbers in the XML do not follow the stream's locale.
struct GroupingPunct : std::numpunct<char> {
    // Groups of three digits joined by '.', so 1234567 would come out as 1.234.567 if the writer
    // used the stream's number formatting.
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

// QTest columns and QFETCH need these types registered with the meta-type system.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<int>)

class TestFileList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // Entries
    void defaultEntry();
    void typeAndParent_data();
    void typeAndParent();
    void fileName_data();
    void fileName();
    void entryValidity();

    // Ids and lookups
    void newIdFillsHoles();
    void absentIds();
    void setFiles_data();
    void setFiles();

    // Adding from disk
    void addFilePath();
    void addFolder();
    void addFolderOntoListWithHoles();
    void addFolderFails_data();
    void addFolderFails();
    void addFolderFollowsLinks_data();
    void addFolderFollowsLinks();
    void addFolderRejectsUnstorableName_data();
    void addFolderRejectsUnstorableName();
    void addedAwkwardNamesSurviveSaveAndLoad();

    // Removal and relative paths
    void removeSubtree();
    void removeBatch_data();
    void removeBatch();
    void leavingIds_data();
    void leavingIds();
    void emptyDeliveredFolders_data();
    void emptyDeliveredFolders();
    void relativePath_data();
    void relativePath();
    void loopsEnd();
    void deepChain();
    void matchesReference();

    // XML
    void writeExact_data();
    void writeExact();
    void roundTrip_data();
    void roundTrip();
    void namesReadAlikeByEveryReader_data();
    void namesReadAlikeByEveryReader();
    void deliveredMarkRoundTrip();
    void roundTripWithMetadata();
    void readInputs_data();
    void readInputs();
    void readReplacesContent();
    void writeRefusesUnstorableName();
    void numbersIgnoreLocale();

private:
    // Removed with everything in it when the test object is destroyed; each disk case works in its
    // own sub-folder of it.
    QTemporaryDir temp;
    std::string root; // with a trailing separator
};

// Runs once before the other slots. The separator is appended here once, so every path below is
// plain concatenation onto the canonical folder path.
void TestFileList::initTestCase() {
    QVERIFY(temp.isValid());
    root = QDir(temp.path()).canonicalPath().toStdString() + "/";
}

// A default entry has id and parent -1, type 0 and no metadata. The four-argument form takes name,
// type, id and parent, and FILE_TYPE_DIRECTORY is 2.
void TestFileList::defaultEntry() {
    const DIngestFile f;
    QCOMPARE(f.getId(), -1);
    QCOMPARE(f.getParentId(), -1);
    QCOMPARE(f.getType(), 0);
    QCOMPARE(f.getTypeString(), std::string("unknown"));
    QVERIFY(!f.hasParent());
    QCOMPARE(f.getMetadata().size(), 0u);

    const DIngestFile named("/in/a.txt");
    QCOMPARE(named.getFileName(true), std::string("/in/a.txt"));
    QCOMPARE(named.getId(), -1);
    QCOMPARE(named.getParentId(), -1);

    const DIngestFile full("/in/", FILE_TYPE_DIRECTORY, 4, 2);
    QCOMPARE(full.getType(), 2);
    QCOMPARE(full.getId(), 4);
    QCOMPARE(full.getParentId(), 2);
}

// Only -1 and -2 mean no parent; any other number, even -3, counts as one. Type 1 reads "file", 2
// reads "directory", and every other value reads "unknown".
void TestFileList::typeAndParent_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<int>("parentId");
    QTest::addColumn<bool>("hasParent");
    QTest::newRow("file, top level") << 1 << "file" << -2 << false;
    QTest::newRow("directory, no parent") << 2 << "directory" << -1 << false;
    QTest::newRow("unknown, parent 0") << 0 << "unknown" << 0 << true;
    QTest::newRow("other type, other negative parent") << 9 << "unknown" << -3 << true;
    QTest::newRow("negative type, parent 5") << -1 << "unknown" << 5 << true;
}

void TestFileList::typeAndParent() {
    QFETCH(int, type);
    QFETCH(QString, typeText);
    QFETCH(int, parentId);
    QFETCH(bool, hasParent);
    const DIngestFile f("/a", type, 1, parentId);
    QCOMPARE(QString::fromStdString(f.getTypeString()), typeText);
    QCOMPARE(f.hasParent(), hasParent);
}

// getFileName(false) is the last name, without a folder's trailing separator. getFileName(true) is
// the name as given, except that a bare file name gains "./" while a relative folder such as
// "sub/" does not.
void TestFileList::fileName_data() {
    QTest::addColumn<std::string>("filename");
    QTest::addColumn<int>("type");
    QTest::addColumn<std::string>("name");
    QTest::addColumn<std::string>("full");
    QTest::newRow("folder") << std::string("/in/photos/") << 2 << std::string("photos")
                            << std::string("/in/photos/");
    QTest::newRow("file") << std::string("/in/a.txt") << 1 << std::string("a.txt")
                          << std::string("/in/a.txt");
    QTest::newRow("unknown type as file")
        << std::string("/in/a.txt") << 0 << std::string("a.txt") << std::string("/in/a.txt");
    QTest::newRow("bare file name") << std::string("b.txt") << 1 << std::string("b.txt")
                                    << std::string("./b.txt");
    QTest::newRow("relative folder") << std::string("sub/") << 2 << std::string("sub") << std::string("sub/");
}

void TestFileList::fileName() {
    QFETCH(std::string, filename);
    QFETCH(int, type);
    QFETCH(std::string, name);
    QFETCH(std::string, full);
    const DIngestFile f(filename, type, 0, -2);
    QCOMPARE(f.getFileName(false), name);
    QCOMPARE(f.getFileName(true), full);
}

// isValid on an entry checks that its file exists, and an empty list is valid. The first block
// shows that success logs nothing.
void TestFileList::entryValidity() {
    writeFile(root + "valid.txt");
    {
        LogCapture log;
        QVERIFY(DIngestFile(root + "valid.txt", 1, 0, -2).isValid());
        QVERIFY(DIngestFileList().isValid());
        QVERIFY(log.text().empty());
    }
    LogCapture log;
    DIngestFileList list =
        listOf({DIngestFile(root + "valid.txt", 1, 0, -2), DIngestFile(root + "gone.txt", 1, 1, -2)});
    // One missing file makes the whole list invalid and is logged with its full path.
    QVERIFY(!list.isValid());
    QVERIFY(log.contains("DIngestFile::isValid()-> File does not exist on disk: " + root + "gone.txt\n"));
}

void TestFileList::newIdFillsHoles() {
    DIngestFileList list;
    QCOMPARE(list.getNewId(), 0);
    list.addFile(DIngestFile("/a", 1, 0, -2));
    list.addFile(DIngestFile("/b", 1, 1, -2));
    list.addFile(DIngestFile("/c", 1, 3, -2));
    // With ids {0, 1, 3}, the hole 2 comes first.
    QCOMPARE(list.getNewId(), 2);
    // addFile returns the index where the entry went, the fourth place here, not its id.
    QCOMPARE(list.addFile(DIngestFile("/d", 1, 2, -2)), 3);
    QCOMPARE(list.getNewId(), 4);
    QVERIFY(list.removeFileById(0));
    // Removing id 0 frees it again, and it is the lowest free id.
    QCOMPARE(list.getNewId(), 0);
    QVERIFY(list.removeFileById(2));
    QCOMPARE(list.getNewId(), 0);
    list.addFile(DIngestFile("/e", 1, 0, -2));
    // With 0 back, the ids are {0, 1, 3} again, so 2 is next.
    QCOMPARE(list.getNewId(), 2);

    // Negative and huge ids take nothing from the free ids below them.
    DIngestFileList odd = listOf({DIngestFile("/x", 1, -7, -2), DIngestFile("/y", 1, 2147483647, -2)});
    QCOMPARE(odd.getNewId(), 0);
    odd.clear();
    QCOMPARE(odd.size(), 0u);
    QCOMPARE(odd.getNewId(), 0);
}

// Lookups by id go through the index: an absent id gives index -1, and the by-index method then
// logs its range error.
void TestFileList::absentIds() {
    DIngestFileList list = listOf({DIngestFile("/a", 1, 0, -2), DIngestFile("/b", 1, 4, -2)});
    const std::vector<std::string> before = describe(list);
    LogCapture log;
    DIngestFile out("/untouched", 1, 9, 9);
    // A failed lookup leaves the output entry as it was.
    QVERIFY(!list.getFileById(out, 3));
    QCOMPARE(out.getId(), 9);
    QVERIFY(log.contains("DIngestFileList::getFileByIndex()-> Index is out of range\n"));
    QCOMPARE(list.idToIndex(3), -1);
    QCOMPARE(list.idToIndex(4), 1);
    QVERIFY(!list.idExists(3));
    QVERIFY(list.idExists(4));
    QVERIFY(!list.setFileById(DIngestFile("/c", 1, 3, -2), 3));
    QVERIFY(log.contains("DIngestFileList::setFileByIndex()-> Index is out of range\n"));
    QVERIFY(!list.removeFileByIndex(2));
    QVERIFY(log.contains("DIngestFileList::removeFileByIndex()-> Index is out of range\n"));
    // Removing an id that no entry holds succeeds and changes nothing.
    QVERIFY(list.removeFileById(3));
    QCOMPARE(describe(list), before);

    QVERIFY(list.getFileById(out, 4));
    QCOMPARE(out.getFileName(true), std::string("/b"));
    // setFileById may change the id: the index moves from 4 to 7 and id 4 is free, so with ids {0,
    // 7} the next free id is 1.
    QVERIFY(list.setFileById(DIngestFile("/b2", 2, 7, -2), 4));
    QCOMPARE(list.idToIndex(7), 1);
    QCOMPARE(list.idToIndex(4), -1);
    QCOMPARE(list.getNewId(), 1);
    QVERIFY(list.removeFileByIndex(0));
    QCOMPARE(describe(list), std::vector<std::string>{"/b2|7|-2|2"});
}

// setFiles puts source entry i at index ids[i], and setFilesById puts it where id ids[i] stands.
// Any bad index or id, or a count that differs from the source, fails the call and leaves the list
// as it was, so every check comes before any change.
void TestFileList::setFiles_data() {
    QTest::addColumn<int>("sourceCount");
    QTest::addColumn<std::vector<int>>("ids");
    QTest::addColumn<bool>("byId");
    QTest::addColumn<bool>("result");
    QTest::addColumn<std::vector<std::string>>("after");
    const std::vector<std::string> unchanged{"/a|0|-2|1", "/b|1|-2|1", "/c|2|-2|1"};
    // By id: new0 replaces id 2 at index 2, and new1 replaces id 0 at index 0.
    QTest::newRow("by id") << 2 << std::vector<int>{2, 0} << true << true
                           << std::vector<std::string>{"/new1|11|-2|2", "/b|1|-2|1", "/new0|10|-2|2"};
    QTest::newRow("by id, absent id") << 2 << std::vector<int>{2, 5} << true << false << unchanged;
    QTest::newRow("by index -1") << 1 << std::vector<int>{-1} << false << false << unchanged;
    QTest::newRow("index = size") << 1 << std::vector<int>{3} << false << false << unchanged;
    QTest::newRow("counts differ") << 2 << std::vector<int>{0} << false << false << unchanged;
    // Both source entries go to index 1, and the second overwrites the first.
    QTest::newRow("later assignment wins")
        << 2 << std::vector<int>{1, 1} << false << true
        << std::vector<std::string>{"/a|0|-2|1", "/new1|11|-2|2", "/c|2|-2|1"};
    QTest::newRow("nothing") << 0 << std::vector<int>{} << false << true << unchanged;
}

void TestFileList::setFiles() {
    QFETCH(int, sourceCount);
    QFETCH(std::vector<int>, ids);
    QFETCH(bool, byId);
    QFETCH(bool, result);
    QFETCH(std::vector<std::string>, after);
    DIngestFileList list =
        listOf({DIngestFile("/a", 1, 0, -2), DIngestFile("/b", 1, 1, -2), DIngestFile("/c", 1, 2, -2)});
    DIngestFileList source;
    for (int i = 0; i < sourceCount; ++i) {
        source.addFile(DIngestFile("/new" + std::to_string(i), 2, 10 + i, -2));
    }
    LogCapture log;
    QCOMPARE(byId ? list.setFilesById(source, ids) : list.setFiles(source, ids), result);
    QCOMPARE(describe(list), after);
    // Neither success nor refusal logs anything.
    QVERIFY(log.text().empty());
    // The index follows the new ids.
    for (unsigned int i = 0; i < list.size(); ++i) {
        QCOMPARE(list.idToIndex(entryAt(list, i).getId()), static_cast<int>(i));
    }
}

// A path without a trailing separator is added as a file (type 1) with the next free id and the
// given parent, and its id is appended to ids. Parent 0 is accepted even though entry 0 is itself
// a file.
void TestFileList::addFilePath() {
    DIngestFileList list;
    std::vector<int> ids;
    QVERIFY(list.addFileFromDisk(ids, "/in/a.txt", -2));
    QCOMPARE(ids, std::vector<int>{0});
    QCOMPARE(describe(list), std::vector<std::string>{"/in/a.txt|0|-2|1"});

    LogCapture log(LOG_INFO);
    QVERIFY(list.addFileFromDisk(ids, "/in/b", 0));
    QCOMPARE(ids, (std::vector<int>{0, 1}));
    // The info line splits the path at its last separator.
    QCOMPARE(log.text().find("DIngestFileList::addFileFromDisk()-> File info: Path='/in/b' Directory='/in/' "
                             "Filename='b'\n") != std::string::npos,
             true);
    QVERIFY(log.contains("DIngestFileList::addFileFromDisk()-> Adding as file: /in/b\n"));
}

// A path ending in a separator is added as a folder and walked. Each new entry takes the next free
// id in the order of adding, and its folder's id as parent.
void TestFileList::addFolder() {
    const std::string photos = root + "add/photos/";
    makeFolder(photos + "2021");
    writeFile(photos + "b.txt");
    writeFile(photos + "2021/c.txt");
    makeFolder(root + "add/empty");

    DIngestFileList list;
    std::vector<int> ids;
    LogCapture log(LOG_INFO);
    QVERIFY(list.addFileFromDisk(ids, photos, -2));
    QCOMPARE(ids, (std::vector<int>{0, 1, 2, 3}));
    QCOMPARE(list.size(), 4u);
    QCOMPARE(describe(entryAt(list, 0)), photos + "|0|-2|2");
    QVERIFY(log.contains("Adding as directory: " + photos + "\n"));
    // The listing order is the file system's; each sub-folder is followed at once by its contents.
    const std::vector<std::string> folderFirst{photos + "2021/|1|0|2", photos + "2021/c.txt|2|1|1",
                                               photos + "b.txt|3|0|1"};
    const std::vector<std::string> fileFirst{photos + "b.txt|1|0|1", photos + "2021/|2|0|2",
                                             photos + "2021/c.txt|3|2|1"};
    const std::vector<std::string> all = describe(list);
    const std::vector<std::string> rest(all.begin() + 1, all.end());
    // Either order is accepted, and the first remaining entry is printed on failure.
    QVERIFY2(rest == folderFirst || rest == fileFirst, rest[0].c_str());

    std::string path;
    // c.txt has id 2 when the sub-folder was listed first and 3 otherwise. Its relative path
    // starts at the added folder's own name.
    QVERIFY(list.getRelativePath(
        path, entryAt(list, static_cast<unsigned int>(list.idToIndex(rest == folderFirst ? 2 : 3)))));
    QCOMPARE(path, std::string("photos/2021/c.txt"));

    // An empty folder adds just its own entry.
    QVERIFY(list.addFileFromDisk(ids, root + "add/empty/", -2));
    QCOMPARE(list.size(), 5u);
    QCOMPARE(describe(entryAt(list, 4)), root + "add/empty/|4|-2|2");
    QCOMPARE(ids.back(), 4);

    // A folder that does not exist lists as empty.
    QVERIFY(list.addFileFromDisk(ids, root + "add/missing/", -2));
    // The missing folder still gets its own entry, and the call succeeds.
    QCOMPARE(list.size(), 6u);
}

// New entries fill the free ids 1, 4 and 5 before going past the highest, to 7. ids is appended
// to, so the 42 already in it stays.
void TestFileList::addFolderOntoListWithHoles() {
    const std::string folder = root + "holes/";
    makeFolder(folder + "sub");
    writeFile(folder + "sub/one");
    writeFile(folder + "two");
    DIngestFileList list = listOf({DIngestFile("/x", 1, 0, -2), DIngestFile("/y", 1, 2, -2),
                                   DIngestFile("/z", 1, 3, -2), DIngestFile("/w", 1, 6, -2)});
    std::vector<int> ids{42};
    QVERIFY(list.addFileFromDisk(ids, folder, -2));
    QCOMPARE(ids, (std::vector<int>{42, 1, 4, 5, 7}));
    QCOMPARE(list.size(), 8u);
    // The index stays in step with every entry.
    for (unsigned int i = 0; i < list.size(); ++i) {
        QCOMPARE(list.idToIndex(entryAt(list, i).getId()), static_cast<int>(i));
    }
    // Ids 0 through 7 are all in use now.
    QCOMPARE(list.getNewId(), 8);
}

void TestFileList::addFolderFails_data() {
    QTest::addColumn<bool>("tooDeep");
    QTest::newRow("a file named as a folder") << false;
    QTest::newRow("a sub-folder whose path is too long to open") << true;
}

// A file named with a trailing separator is added as a folder entry first. Reading it then fails,
// and the entry and its id stay.
void TestFileList::addFolderFails() {
    QFETCH(bool, tooDeep);
    DIngestFileList list;
    std::vector<int> ids;
    LogCapture log;
    if (!tooDeep) {
        writeFile(root + "plain.txt");
        QVERIFY(!list.addFileFromDisk(ids, root + "plain.txt/", -2));
        QCOMPARE(describe(list), std::vector<std::string>{root + "plain.txt/|0|-2|2"});
        QCOMPARE(ids, std::vector<int>{0});
        QVERIFY(log.contains("Failed to read folder"));
        return;
    }
    // Levels of 200 characters each, made one below the other from inside, until the whole
    // path is longer than the system opens; a file on every level.
    const QString name = QString(200, QLatin1Char('d'));
    const QString start = QDir::currentPath();
    const std::string top = root + "deep/";
    makeFolder(top);
    QVERIFY(QDir::setCurrent(QString::fromStdString(top)));
    const int levels = 24;
    for (int i = 0; i < levels; ++i) {
        QVERIFY(QDir().mkdir(name));
        QVERIFY(QDir::setCurrent(name));
        QFile file(QStringLiteral("f"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir::setCurrent(start));

    // The walk is given the absolute path and so reaches names too long to open.
    const bool added = list.addFileFromDisk(ids, top, -2);

    // Remove the levels again from inside, deepest first.
    QVERIFY(QDir::setCurrent(QString::fromStdString(top)));
    for (int i = 0; i < levels; ++i) {
        QVERIFY(QDir::setCurrent(name));
    }
    for (int i = 0; i < levels; ++i) {
        QVERIFY(QFile::remove(QStringLiteral("f")));
        QVERIFY(QDir::setCurrent(QStringLiteral("..")));
        QVERIFY(QDir().rmdir(name));
    }
    QVERIFY(QDir::setCurrent(start));

    QVERIFY(!added);
    QVERIFY(log.contains("Failed to read folder"));
    // What was added before the failing level stays, ending with that level's own entry.
    QVERIFY(list.size() > 2);
    QCOMPARE(static_cast<std::size_t>(list.size()), ids.size());
    const DIngestFile last = entryAt(list, list.size() - 1);
    QCOMPARE(last.getType(), 2);
    QVERIFY(last.getFileName(true).size() > 4096);
}

// Each row is built in its own folder. loop is true for every refused link that leads back to the
// added folder, to a folder above one being walked, or to the root, whether by the named path or
// on disk. It is false for a link to a folder already reached another way.
void TestFileList::addFolderFollowsLinks_data() {
    QTest::addColumn<QStringList>("links"); // "name>target", the name below the row's folder
    QTest::addColumn<QString>("added");     // below the row's folder
    QTest::addColumn<QString>("refused");   // the link that stops the walk; empty: added
    QTest::addColumn<bool>("loop");
    // In the first row, the dangling link and the link to a file are listed as plain entries
    // without a trailing separator, while the folder link is walked like a real folder.
    QTest::addColumn<QStringList>("entries"); // on success: "path<parent path"

    // The row's folder holds target/ (inner.txt, sub/deep.txt), file.txt and top/ (plain.txt, real/x.txt).
    QTest::newRow("links to a folder, a file and nothing")
        << texts({"top/folderlink>../target", "top/filelink>../file.txt", "top/dangling>nowhere"}) << "top/"
        << "" << false
        << texts({"top/<", "top/dangling<top/", "top/filelink<top/", "top/folderlink/<top/",
                  "top/folderlink/inner.txt<top/folderlink/", "top/folderlink/sub/<top/folderlink/",
                  "top/folderlink/sub/deep.txt<top/folderlink/sub/", "top/plain.txt<top/", "top/real/<top/",
                  "top/real/x.txt<top/real/"});
    QTest::newRow("link to the folder itself") << texts({"top/self>."}) << "top/"
                                               << "top/self" << true << QStringList{};
    QTest::newRow("link to the folder above") << texts({"top/real/up>.."}) << "top/"
                                              << "top/real/up" << true << QStringList{};
    QTest::newRow("link above the added folder") << texts({"top/real/out>../.."}) << "top/"
                                                 << "top/real/out" << true << QStringList{};
    QTest::newRow("link to the root") << texts({"top/real/root>/"}) << "top/"
                                      << "top/real/root" << true << QStringList{};
    QTest::newRow("link above through another link") << texts({"here>.", "top/real/via>../../here"}) << "top/"
                                                     << "top/real/via" << true << QStringList{};
    // Above the added folder by the path the operator named, not on disk.
    QTest::newRow("link above the added path")
        << texts({"target/alias>../top", "top/real/back>../../target"}) << "target/alias/"
        << "target/alias/real/back" << true << QStringList{};
    // Above it on disk, not by the path named.
    QTest::newRow("link above the folder the added path leads to")
        << texts({"target/alias>../top/real", "top/real/up>.."}) << "target/alias/"
        << "target/alias/up" << true << QStringList{};
    QTest::newRow("link in a linked folder, above the added one")
        << texts({"top/out>../target", "target/back>.."}) << "top/"
        << "top/out/back" << true << QStringList{};
    QTest::newRow("link in a linked folder, above that folder")
        << texts({"top/lsub>../target/sub", "target/sub/up>.."}) << "top/"
        << "top/lsub/up" << true << QStringList{};
    QTest::newRow("added path is a link, linked back to")
        << texts({"alias>top", "top/back>../alias"}) << "alias/"
        << "alias/back" << true << QStringList{};
    // With two links to one folder, the first is followed and the second is refused, though it
    // closes no loop.
    QTest::newRow("two links to one folder") << texts({"top/l1>../target", "top/l2>../target"}) << "top/"
                                             << "top/l2" << false << QStringList{};
    // Whether the real folder is walked before or after the link, the link is the one refused.
    QTest::newRow("link to a folder walked before") << texts({"top/zreal>real"}) << "top/"
                                                    << "top/zreal" << false << QStringList{};
    QTest::newRow("link to a folder walked after") << texts({"top/areal>real"}) << "top/"
                                                   << "top/areal" << false << QStringList{};
}

void TestFileList::addFolderFollowsLinks() {
    QFETCH(QStringList, links);
    QFETCH(QString, added);
    QFETCH(QString, refused);
    QFETCH(bool, loop);
    QFETCH(QStringList, entries);
    // The data tag names the row's folder, so rows share no files.
    const std::string base = root + "links/" + QTest::currentDataTag() + "/";
    makeFolder(base + "target/sub");
    makeFolder(base + "top/real");
    writeFile(base + "target/inner.txt");
    writeFile(base + "target/sub/deep.txt");
    writeFile(base + "file.txt");
    writeFile(base + "top/plain.txt");
    writeFile(base + "top/real/x.txt");
    for (const QString& link : links) {
        const QStringList parts = link.split(QLatin1Char('>'));
        QVERIFY(QFile::link(parts[1], QString::fromStdString(base) + parts[0]));
    }

    DIngestFileList list;
    std::vector<int> ids;
    LogCapture log(LOG_WARNING);
    DIngestFileList::FolderLinks met;
    // This overload also reports, through met, the link that stopped the walk, whether it closed a
    // loop, and the ids of the folder links it followed.
    const bool ok = list.addFileFromDisk(ids, base + added.toStdString(), -2, met);
    if (!refused.isEmpty()) {
        QVERIFY(!ok);
        QCOMPARE(met.refusedLink, base + refused.toStdString());
        QCOMPARE(met.loop, loop);
        const std::string why =
            loop ? "Folder link leads into a loop: " : "Folder link leads to a folder already added: ";
        // Exactly one line at warning level or above is logged: the refusal itself.
        QCOMPARE(log.taggedLines(),
                 QStringList{QString::fromStdString("-E- DIngestFileList::addFileFromDisk()-> " + why + base +
                                                    refused.toStdString())});
        // A loop is refused before it is followed: nothing was walked through it.
        const std::string below = base + refused.toStdString() + "/";
        for (unsigned int i = 0; loop && i < list.size(); ++i) {
            const std::string own = entryAt(list, i).getFileName(true);
            QVERIFY2(own.size() <= below.size() || own.compare(0, below.size(), below) != 0, own.c_str());
        }
        return;
    }
    QVERIFY(ok);
    QCOMPARE(log.text(), std::string());
    QStringList got;
    std::vector<int> linkedFolders;
    // Strips the row's folder from a path. A top-level entry has no parent, and its empty path
    // stays empty.
    const auto relative = [&base](const std::string& path) {
        return QString::fromStdString(path.empty() ? path : path.substr(base.size()));
    };
    for (unsigned int i = 0; i < list.size(); ++i) {
        const DIngestFile f = entryAt(list, i);
        const std::string own = f.getFileName(true);
        const bool folder = own.back() == '/';
        QCOMPARE(f.getType(), folder ? 2 : 1);
        // The trailing separator is cut so that QFileInfo looks at the link itself rather than
        // through it.
        if (folder && QFileInfo(QString::fromStdString(own.substr(0, own.size() - 1))).isSymLink()) {
            linkedFolders.push_back(f.getId());
        }
        std::string parent;
        if (f.hasParent()) {
            parent =
                entryAt(list, static_cast<unsigned int>(list.idToIndex(f.getParentId()))).getFileName(true);
        }
        got << relative(own) + QLatin1Char('<') + relative(parent);
        // The commit names an entry by the path as the operator sees it, through the link.
        std::string path;
        QVERIFY(list.getRelativePath(path, f));
        QCOMPARE(path + (folder ? "/" : ""), own.substr(base.size()));
    }
    QCOMPARE(got, entries);
    // followedIds holds the ids of followed folder links in the order they were added.
    QCOMPARE(met.followedIds, linkedFolders);
}

void TestFileList::addFolderRejectsUnstorableName_data() {
    QTest::addColumn<std::string>("name");
    QTest::newRow("not UTF-8") << std::string("bad\xff.txt");
    QTest::newRow("truncated UTF-8") << std::string("bad\xc3");
    QTest::newRow("control character") << std::string("bad\x01.txt");
    QTest::newRow("escape character") << std::string("bad\x1b[0m");
}

// One name that is not valid UTF-8 or holds a control character makes the walk fail, and the full
// path is logged. Only the folder's own entry stays.
void TestFileList::addFolderRejectsUnstorableName() {
    QFETCH(std::string, name);
    const std::string folder = root + "names/" + QTest::currentDataTag() + "/";
    makeFolder(folder);
    writeFile(folder + name);
    DIngestFileList list;
    std::vector<int> ids;
    LogCapture log;
    QVERIFY(!list.addFileFromDisk(ids, folder, -2));
    QVERIFY(log.contains(
        "DIngestFileList::addFileFromDisk()-> Unsupported characters in file name: " + folder + name + "\n"));
    QCOMPARE(list.size(), 1u);

    // The same name given directly is refused as well.
    QVERIFY(!list.addFileFromDisk(ids, folder + name, -2));
    // The refused name adds no entry.
    QCOMPARE(list.size(), 1u);
    // Qt cannot name it to remove it with the temporary folder.
    QCOMPARE(std::remove((folder + name).c_str()), 0);
}

// Names with non-ASCII letters, CDATA terminators, markup characters, line ends, a tab and a
// leading blank, plus a folder whose name holds "]]>", are walked, written, parsed and read back.
// The count is the names plus the added folder, the "]]>dir" folder and its file.
void TestFileList::addedAwkwardNamesSurviveSaveAndLoad() {
    const std::string folder = root + "awkward/";
    const std::vector<std::string> names{
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac.txt", "a]]>b", "]]]>", "<&\"'>", "cr\rlf\n", "tab\tend", " lead"};
    makeFolder(folder + "]]>dir");
    for (const std::string& name : names) {
        writeFile(folder + name);
    }
    writeFile(folder + "]]>dir/in");
    DIngestFileList list;
    std::vector<int> ids;
    QVERIFY(list.addFileFromDisk(ids, folder, -2));
    QCOMPARE(list.size(), static_cast<unsigned int>(names.size() + 3));

    const std::string text = toXml(list);
    QDomDocument doc;
    QVERIFY(parse(doc, text));
    DIngestFileList back;
    QVERIFY(back.Read(doc.documentElement()));
    QCOMPARE(describe(back), describe(list));
    // Writing the read list again gives the same bytes, and isValid shows that each read name
    // still names a file on disk.
    QCOMPARE(toXml(back), text);
    for (unsigned int i = 0; i < back.size(); ++i) {
        QVERIFY(entryAt(back, i).isValid());
    }
}

void TestFileList::removeSubtree() {
    // photos(0) > 2021(2) > c.txt(3); photos > b.txt(1); x.txt(4) top level; y.txt(5) below a missing parent.
    const std::vector<DIngestFile> files{
        DIngestFile("/in/photos/", 2, 0, -2),     DIngestFile("/in/photos/b.txt", 1, 1, 0),
        DIngestFile("/in/photos/2021/", 2, 2, 0), DIngestFile("/in/photos/2021/c.txt", 1, 3, 2),
        DIngestFile("/in/x.txt", 1, 4, -2),       DIngestFile("/in/y.txt", 1, 5, 9)};
    DIngestFileList list = listOf(files);
    // Removing 0 takes 1, 2 and 3 with it. y.txt stays although its parent 9 is absent.
    QVERIFY(list.removeFileById(0));
    QCOMPARE(describe(list), (std::vector<std::string>{"/in/x.txt|4|-2|1", "/in/y.txt|5|9|1"}));
    // With 0 to 3 gone, the lowest free id is 0, and y.txt has moved to index 1.
    QCOMPARE(list.getNewId(), 0);
    QCOMPARE(list.idToIndex(5), 1);

    list = listOf(files);
    QVERIFY(list.removeFileById(2));
    QCOMPARE(list.size(), 4u);
    // Removing 2 takes c.txt (3) too, so 2 is free again.
    QCOMPARE(list.getNewId(), 2);
    QVERIFY(!list.idExists(3));

    // -2 takes every top-level entry with everything below it.
    list = listOf(files);
    QVERIFY(list.removeFileById(-2));
    QCOMPARE(describe(list), std::vector<std::string>{"/in/y.txt|5|9|1"});
}

// Each row's ids are removed in one call and compared with ReferenceList removing them one at a
// time in the same order.
void TestFileList::removeBatch_data() {
    QTest::addColumn<std::vector<int>>("ids");
    QTest::newRow("nothing") << std::vector<int>{};
    QTest::newRow("folder then its own files") << std::vector<int>{0, 1, 2, 3};
    QTest::newRow("files then their folder") << std::vector<int>{3, 1, 2, 0};
    QTest::newRow("absent ids") << std::vector<int>{42, -1};
    QTest::newRow("top level") << std::vector<int>{-2};
    // {4, 4}: the first removal takes the folder four/ together with six and z.txt, which name 4
    // as parent, and the second takes four.txt.
    QTest::newRow("repeated id takes the second entry too") << std::vector<int>{4, 4};
    QTest::newRow("repeated id once") << std::vector<int>{4, 5};
    // {6, 4}: six goes first, then the folder four/ with z.txt.
    QTest::newRow("child of a repeated id") << std::vector<int>{6, 4};
    QTest::newRow("everything") << std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7};
}

void TestFileList::removeBatch() {
    QFETCH(std::vector<int>, ids);
    // photos(0) > 2021(2) > c.txt(3); photos > b.txt(1); id 4 twice (a folder holding 6, then a
    // file); y.txt(5) below a missing parent; z.txt(7) below the first 4.
    const std::vector<DIngestFile> files{
        DIngestFile("/in/photos/", 2, 0, -2),     DIngestFile("/in/photos/b.txt", 1, 1, 0),
        DIngestFile("/in/photos/2021/", 2, 2, 0), DIngestFile("/in/photos/2021/c.txt", 1, 3, 2),
        DIngestFile("/in/four/", 2, 4, -2),       DIngestFile("/in/four.txt", 1, 4, -2),
        DIngestFile("/in/y.txt", 1, 5, 9),        DIngestFile("/in/four/six/", 2, 6, 4),
        DIngestFile("/in/four/z.txt", 1, 7, 4)};
    ReferenceList reference;
    reference.files = files;
    for (const int id : ids) {
        reference.removeFileById(id);
    }
    DIngestFileList list = listOf(files);
    LogCapture log;
    // The call succeeds even for absent ids, and logs nothing.
    QVERIFY(list.removeFilesById(ids));
    QCOMPARE(describe(list), describe(reference.files));
    QCOMPARE(list.getNewId(), reference.getNewId());
    // The index must agree with a plain scan for every id around the ones used.
    for (int id = -2; id < 10; ++id) {
        QCOMPARE(list.idToIndex(id), reference.idToIndex(id));
    }
    QVERIFY(log.text().empty());
}

// getLeavingIds takes the ids the commit reached and the batch just finished, and returns, in
// order, those that now leave the list. A batch id leaves only when it is committed and in the
// list. A folder leaves only once nothing below it is listed, after the entry that emptied it,
// with inner folders first. A delivered mark lets a folder leave without being committed.
void TestFileList::leavingIds_data() {
    QTest::addColumn<std::vector<int>>("gone");
    QTest::addColumn<std::vector<int>>("committed");
    QTest::addColumn<std::vector<int>>("batch");
    QTest::addColumn<std::vector<int>>("leaving");
    QTest::addColumn<std::vector<int>>("delivered"); // marked by an earlier run
    using V = std::vector<int>;
    // The list: folder(0) > a(1), b(2), sub(3) > c(4); top-level file x(5). gone: left before.
    QTest::newRow("whole subtree at once")
        << V{} << V{0, 1, 2, 3, 4} << V{0, 1, 2, 3, 4} << V{1, 2, 4, 3, 0} << V{};
    QTest::newRow("folder alone waits for its content") << V{} << V{0} << V{0} << V{} << V{};
    QTest::newRow("file inside a folder that was not committed") << V{} << V{1} << V{1} << V{1} << V{};
    // gone {1, 2} left earlier. When 4 leaves, sub (3) is empty, and then folder (0) is too; both
    // are committed, so the result is 4, 3, 0.
    QTest::newRow("last of the content takes the waiting folders along")
        << V{1, 2} << V{0, 1, 2, 3, 4} << V{4} << V{4, 3, 0} << V{};
    QTest::newRow("content still listed keeps the folder") << V{2} << V{0, 3, 2, 4} << V{4} << V{4, 3} << V{};
    // b (2) was not committed and stays listed, so folder 0 keeps content and stays.
    QTest::newRow("failed content keeps the folder") << V{1} << V{0, 1, 3, 4} << V{3, 4} << V{4, 3} << V{};
    QTest::newRow("sub-folder before its file in the batch") << V{} << V{3, 4} << V{3, 4} << V{4, 3} << V{};
    // 9 is not in the list and 2 is not committed, so only 5 leaves.
    QTest::newRow("ids not in the list or not committed") << V{} << V{5, 9} << V{9, 5, 2} << V{5} << V{};
    QTest::newRow("delivered folders leave with the last file")
        << V{1, 2} << V{4} << V{4} << V{4, 3, 0} << V{0, 3};
    QTest::newRow("delivered folder, content still listed") << V{3, 4} << V{1} << V{1} << V{1} << V{0};
    // sub (3) is neither committed nor delivered, so it stays and keeps the delivered folder 0
    // from leaving.
    QTest::newRow("undelivered sub-folder keeps the delivered folder")
        << V{1, 2} << V{4} << V{4} << V{4} << V{0};
}

void TestFileList::leavingIds() {
    QFETCH(std::vector<int>, gone);
    QFETCH(std::vector<int>, committed);
    QFETCH(std::vector<int>, batch);
    QFETCH(std::vector<int>, leaving);
    QFETCH(std::vector<int>, delivered);
    DIngestFileList list;
    QVERIFY(deliveredSample(list, delivered, gone));
    QCOMPARE(list.getLeavingIds(committed, batch), leaving);
}

// removeEmptyDeliveredFolders removes delivered folders with nothing listed below them, inner ones
// first, and returns their ids. Removing one can leave its delivered parent empty in turn.
void TestFileList::emptyDeliveredFolders_data() {
    QTest::addColumn<std::vector<int>>("gone");
    QTest::addColumn<std::vector<int>>("delivered");
    QTest::addColumn<std::vector<int>>("removed");
    using V = std::vector<int>;
    // The list: folder(0) > a(1), b(2), sub(3) > c(4); top-level file x(5). gone: left before.
    QTest::newRow("content still listed") << V{} << V{0, 3} << V{};
    QTest::newRow("delivered sub-folder emptied") << V{4} << V{3} << V{3};
    // Once 3 goes, 0 has nothing below it either, so the result is 3 then 0.
    QTest::newRow("its delivered folder follows") << V{1, 2, 4} << V{0, 3} << V{3, 0};
    QTest::newRow("undelivered folder stays") << V{1, 2, 4} << V{3} << V{3};
    // The undelivered sub (3) stays listed, so 0 is not empty.
    QTest::newRow("undelivered sub-folder keeps it") << V{1, 2, 4} << V{0} << V{};
    QTest::newRow("a file is no delivered folder") << V{} << V{5} << V{};
}

void TestFileList::emptyDeliveredFolders() {
    QFETCH(std::vector<int>, gone);
    QFETCH(std::vector<int>, delivered);
    QFETCH(std::vector<int>, removed);
    DIngestFileList list;
    QVERIFY(deliveredSample(list, delivered, gone));
    const unsigned int before = list.size();
    // One info message per removed folder, in the order of removal, naming its full path.
    std::vector<std::string> expected;
    for (const int id : removed) {
        DIngestFile file;
        QVERIFY(list.getFileById(file, id));
        expected.push_back("Delivered folder leaves the list, nothing below it is listed: " +
                           file.getFileName(true));
    }

    LogCapture capture(LOG_INFO);
    QCOMPARE(list.removeEmptyDeliveredFolders(), removed);
    QCOMPARE(capture.messages(), expected);
    QCOMPARE(list.size(), before - unsigned(removed.size()));
    for (const int id : removed)
        QVERIFY(!list.idExists(id));
}

// The list holds photos(0) > b.txt(1), 2021(2) > c.txt(3); x.txt(4) at top level; y.txt(5) below a
// missing 9; z.txt(6) with parent -1; and lost(7), below a missing 11, > w.txt(8).
void TestFileList::relativePath_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<std::string>("start");
    QTest::addColumn<bool>("result");
    QTest::addColumn<std::string>("path");
    QTest::newRow("file two levels down") << 3 << std::string() << true << std::string("photos/2021/c.txt");
    QTest::newRow("sub-folder") << 2 << std::string() << true << std::string("photos/2021");
    QTest::newRow("top-level folder") << 0 << std::string() << true << std::string("photos");
    QTest::newRow("top-level file") << 4 << std::string() << true << std::string("x.txt");
    QTest::newRow("no parent (-1)") << 6 << std::string() << true << std::string("z.txt");
    // Existing text stays at the end: "#" becomes "photos/b.txt#".
    QTest::newRow("text already in path") << 1 << std::string("#") << true << std::string("photos/b.txt#");
    // A missing parent returns false, keeping the names gathered so far.
    QTest::newRow("parent missing") << 5 << std::string() << false << std::string("y.txt");
    QTest::newRow("grandparent missing") << 8 << std::string() << false << std::string("lost/w.txt");
}

void TestFileList::relativePath() {
    QFETCH(int, id);
    QFETCH(std::string, start);
    QFETCH(bool, result);
    QFETCH(std::string, path);
    const DIngestFileList list =
        listOf({DIngestFile("/in/photos/", 2, 0, -2), DIngestFile("/in/photos/b.txt", 1, 1, 0),
                DIngestFile("/in/photos/2021/", 2, 2, 0), DIngestFile("/in/photos/2021/c.txt", 1, 3, 2),
                DIngestFile("/in/x.txt", 1, 4, -2), DIngestFile("/in/y.txt", 1, 5, 9),
                DIngestFile("/in/z.txt", 1, 6, -1), DIngestFile("/in/lost/", 2, 7, 11),
                DIngestFile("/in/lost/w.txt", 1, 8, 7)});
    DIngestFile file;
    QVERIFY(list.getFileById(file, id));
    std::string out = start;
    LogCapture log;
    QCOMPARE(list.getRelativePath(out, file), result);
    QCOMPARE(out, path);
    // Neither outcome logs anything.
    QVERIFY(log.text().empty());
}

void TestFileList::loopsEnd() {
    // 0 and 1 are each other's parents; 3 is its own parent; 2 hangs below the loop.
    const std::vector<DIngestFile> files{DIngestFile("/a/", 2, 0, 1), DIngestFile("/b/", 2, 1, 0),
                                         DIngestFile("/c.txt", 1, 2, 1), DIngestFile("/d/", 2, 3, 3),
                                         DIngestFile("/e.txt", 1, 4, -2)};
    DIngestFileList list = listOf(files);
    for (unsigned int i = 0; i < list.size(); ++i) {
        std::string path;
        // Every entry on or below a loop fails to reach a top, and only e.txt (index 4) succeeds.
        // The call ends instead of circling.
        QCOMPARE(list.getRelativePath(path, entryAt(list, i)), i == 4);
    }
    // Removing 0 takes 1 and c.txt (2) below it, and it stops even though 0 and 1 name each other.
    // d/, its own parent, is untouched.
    QVERIFY(list.removeFileById(0));
    QCOMPARE(describe(list), (std::vector<std::string>{"/d/|3|3|2", "/e.txt|4|-2|1"}));
    // Removing a self-parented entry removes just that entry.
    QVERIFY(list.removeFileById(3));
    QCOMPARE(describe(list), std::vector<std::string>{"/e.txt|4|-2|1"});
    list = listOf(files);
    // The batch form ends on the same loops and leaves the same result.
    QVERIFY(list.removeFilesById({3, 1, 2}));
    QCOMPARE(describe(list), std::vector<std::string>{"/e.txt|4|-2|1"});
}

void TestFileList::deepChain() {
    // Each entry the parent of the next: nothing may recurse once per level.
    const int depth = 100000;
    DIngestFileList list;
    for (int i = 0; i < depth; ++i) {
        list.addFile(DIngestFile("/d/", 2, i, i == 0 ? -2 : i - 1));
    }
    std::string path;
    QVERIFY(list.getRelativePath(path, entryAt(list, depth - 1)));
    // 100000 one-letter names joined by 99999 separators give 2 × 100000 − 1 characters.
    QCOMPARE(path.size(), static_cast<std::size_t>(2 * depth - 1));
    // Removing 50000 takes it and every deeper level, leaving ids 0 to 49999, so 50000 is the next
    // free id.
    QVERIFY(list.removeFileById(depth / 2));
    QCOMPARE(list.size(), static_cast<unsigned int>(depth / 2));
    QCOMPARE(list.getNewId(), depth / 2);
    QVERIFY(list.removeFileById(0));
    QCOMPARE(list.size(), 0u);
}

// A fixed seed makes every run draw the same lists and steps. Each of 400 rounds builds up to 12
// entries, then takes 12 steps; each step compares the whole state with ReferenceList before
// making one random change.
void TestFileList::matchesReference() {
    std::mt19937 random(20240607);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int round = 0; round < 400; ++round) {
        // Distinct ids with holes; each parent is created before its child, so no loops; then the
        // list order is shuffled.
        std::vector<int> pool(16);
        // Shuffling the pool 0 to 15 gives distinct ids, with gaps once fewer than 16 are used.
        std::iota(pool.begin(), pool.end(), 0);
        std::shuffle(pool.begin(), pool.end(), random);
        const int count = pick(0, 12);
        std::vector<DIngestFile> files;
        for (int i = 0; i < count; ++i) {
            const int kind = pick(0, 9);
            // kind 0-1: top level (-2); kind 2: no parent (-1); kind 3: a parent from 40 to 42,
            // which never exists; kind 4-9: an earlier entry, or -2 for the first entry.
            int parent = kind < 2 ? -2 : kind < 3 ? -1 : kind < 4 ? 40 + pick(0, 2) : -2;
            if (kind >= 4 && i > 0) {
                parent = files[static_cast<std::size_t>(pick(0, i - 1))].getId();
            }
            const bool folder = pick(0, 1) == 0;
            const std::string name =
                "/r/n" + std::to_string(pool[static_cast<std::size_t>(i)]) + (folder ? "/" : ".txt");
            files.emplace_back(name, folder ? 2 : 1, pool[static_cast<std::size_t>(i)], parent);
        }
        std::shuffle(files.begin(), files.end(), random);
        ReferenceList reference;
        reference.files = files;
        DIngestFileList list = listOf(files);

        // An entry that already names a new id as its parent could close a loop through it.
        auto namesAsParent = [&reference](int id) {
            for (const DIngestFile& f : reference.files) {
                if (f.getParentId() == id) {
                    return true;
                }
            }
            return false;
        };
        for (int step = 0; step < 12; ++step) {
            QCOMPARE(describe(list), describe(reference.files));
            QCOMPARE(list.getNewId(), reference.getNewId());
            // Ids -3 to 17 cover every id the rounds can hold or ask for.
            for (int id = -3; id < 18; ++id) {
                QCOMPARE(list.idToIndex(id), reference.idToIndex(id));
                QCOMPARE(list.idExists(id), reference.idToIndex(id) >= 0);
            }
            for (unsigned int i = 0; i <= list.size(); ++i) {
                // The last round asks for an entry that is not in the list.
                const DIngestFile file =
                    i < list.size() ? entryAt(list, i) : DIngestFile("/r/free.txt", 1, 99, pick(-2, 17));
                // Half the time the path starts with text, to check that it stays as a suffix.
                std::string ours = pick(0, 1) ? "" : "+";
                std::string theirs = ours;
                QCOMPARE(list.getRelativePath(ours, file), reference.getRelativePath(theirs, file));
                QCOMPARE(ours, theirs);
            }
            // Action 0 adds an entry, 2 removes a batch, and 3 renumbers unless the free id is
            // already named as a parent. Action 1, or a 3 that may not renumber, removes a single
            // id.
            const int action = pick(0, 3);
            if (action == 0) {
                const int id = list.getNewId();
                // The parent is -2 when the list is empty or with chance 1/3, and otherwise a
                // random entry's id. It is forced to -2 when some entry already names the new id
                // as parent.
                const int parent = reference.files.empty() || pick(0, 2) == 0
                                       ? -2
                                       : reference
                                             .files[static_cast<std::size_t>(
                                                 pick(0, static_cast<int>(reference.files.size()) - 1))]
                                             .getId();
                const DIngestFile added("/r/a" + std::to_string(id) + "/", 2, id,
                                        namesAsParent(id) ? -2 : parent);
                // addFile appends, so it returns the old size.
                QCOMPARE(list.addFile(added), static_cast<int>(reference.files.size()));
                reference.files.push_back(added);
            } else if (action == 3 && !reference.files.empty() && !namesAsParent(reference.getNewId())) {
                // Renumber an entry to a free id; its children keep the old one as parent.
                const auto index =
                    static_cast<std::size_t>(pick(0, static_cast<int>(reference.files.size()) - 1));
                DIngestFile changed = reference.files[index];
                changed.setId(reference.getNewId());
                QVERIFY(list.setFileByIndex(changed, static_cast<unsigned int>(index)));
                reference.files[index] = changed;
            } else if (action == 2) {
                // Up to four ids from -2 to 17, repeats allowed. The reference removes them one at
                // a time while the list takes them in one call.
                std::vector<int> ids(static_cast<std::size_t>(pick(0, 4)));
                for (int& id : ids) {
                    id = pick(-2, 17);
                    reference.removeFileById(id);
                }
                QVERIFY(list.removeFilesById(ids));
            } else {
                const int id = pick(-2, 17);
                QVERIFY(list.removeFileById(id));
                reference.removeFileById(id);
            }
        }
    }
}

// Pins the exact bytes: the declaration only at top level, indentation by nesting, each name in
// CDATA, and an empty metadata element on every entry.
void TestFileList::writeExact_data() {
    QTest::addColumn<std::vector<std::string>>("names");
    QTest::addColumn<bool>("topLevel");
    QTest::addColumn<std::string>("expected");
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string entry = "   <file>\n"
                              "    <filename><![CDATA[/in/a.txt]]></filename>\n"
                              "    <id>0</id>\n"
                              "    <parentId>-2</parentId>\n"
                              "    <type>1</type>\n"
                              "    <metadata>\n"
                              "    </metadata>\n"
                              "   </file>\n";
    QTest::newRow("empty, nested") << std::vector<std::string>{} << false
                                   << std::string("  <files>\n  </files>\n");
    QTest::newRow("empty, top level")
        << std::vector<std::string>{} << true << declaration + "<files>\n</files>\n";
    QTest::newRow("one entry, nested")
        << std::vector<std::string>{"/in/a.txt"} << false << "  <files>\n" + entry + "  </files>\n";
    QTest::newRow("one entry, top level")
        << std::vector<std::string>{"/in/a.txt"} << true << declaration + "<files>\n" + entry + "</files>\n";
    // Each "]]>" inside a name is cut after "]]", ending the section and starting a new one with
    // ">". So "a]]>b]]]>" becomes the sections "a]]", ">b]]]" and ">", which a reader joins back
    // together.
    QTest::newRow("]]> split")
        << std::vector<std::string>{"a]]>b]]]>"} << false
        << std::string("  <files>\n   <file>\n    <filename><![CDATA[a]]]]><![CDATA[>b]]]]]><![CDATA[>]]>"
                       "</filename>\n    <id>0</id>\n    <parentId>-2</parentId>\n    <type>1</type>\n"
                       "    <metadata>\n    </metadata>\n   </file>\n  </files>\n");
}

void TestFileList::writeExact() {
    QFETCH(std::vector<std::string>, names);
    QFETCH(bool, topLevel);
    QFETCH(std::string, expected);
    DIngestFileList list;
    for (const std::string& name : names) {
        // Ids come from getNewId, so the single entry is 0.
        list.addFile(DIngestFile(name, 1, list.getNewId(), -2));
    }
    QCOMPARE(toXml(list, topLevel), expected);
}

// Rows reach the edges of the format: an empty name, CDATA terminators, markup characters,
// non-ASCII text, line ends, blanks and the int extremes.
void TestFileList::roundTrip_data() {
    QTest::addColumn<std::string>("filename");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("parentId");
    QTest::addColumn<int>("type");
    QTest::newRow("plain") << std::string("/in/a.txt") << 0 << -2 << 1;
    QTest::newRow("empty name, no parent") << std::string() << 3 << -1 << 0;
    QTest::newRow("]]>") << std::string("]]>") << 1 << 0 << 1;
    QTest::newRow("a]]>b") << std::string("a]]>b") << 2 << 5 << 2;
    QTest::newRow("]]]>") << std::string("]]]>") << -7 << -2 << 1;
    QTest::newRow("markup characters") << std::string("<&\"'>") << 2147483647 << -2147483647 - 1 << 9;
    QTest::newRow("non-ASCII") << std::string("/in/\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80.txt") << 4 << -2 << 1;
    QTest::newRow("line ends") << std::string("a\nb\r\nc\rd") << 5 << -2 << 1;
    QTest::newRow("blanks and tab") << std::string("  \t  ") << 6 << -2 << 1;
}

void TestFileList::roundTrip() {
    QFETCH(std::string, filename);
    QFETCH(int, id);
    QFETCH(int, parentId);
    QFETCH(int, type);
    DIngestFileList list;
    // A first entry puts the tested one second, and the list sits inside another element, so Read
    // is handed the files element found by name.
    list.addFile(DIngestFile("/first", 1, 100, -2));
    list.addFile(DIngestFile(filename, type, id, parentId));
    const std::string text = toXml(list);
    QDomDocument doc;
    QVERIFY(parse(doc, "<context>\n" + text + "</context>\n"));
    DIngestFileList back;
    QVERIFY(back.Read(doc.documentElement().firstChildElement(QStringLiteral("files"))));
    QCOMPARE(back.size(), 2u);
    const DIngestFile entry = entryAt(back, 1);
    QCOMPARE(entry.getId(), id);
    QCOMPARE(entry.getParentId(), parentId);
    QCOMPARE(entry.getType(), type);
    // Same bytes again: the filename came back unchanged.
    QCOMPARE(toXml(back), text);
    // context, files, the first file, the second file, then its filename: the DOM text must equal
    // the name.
    QCOMPARE(doc.documentElement()
                 .firstChildElement()
                 .firstChildElement()
                 .nextSiblingElement()
                 .firstChildElement(QStringLiteral("filename"))
                 .text()
                 .toStdString(),
             filename);
}

void TestFileList::namesReadAlikeByEveryReader_data() {
    QTest::addColumn<std::string>("filename");
    // A conforming reader makes a line feed of CR LF and of a lone CR, also inside CDATA.
    QTest::newRow("CR") << std::string("/in/a\rb.txt");
    QTest::newRow("CR LF") << std::string("/in/a\r\nb.txt");
    QTest::newRow("CR at the start and the end") << std::string("\r/in/a\r");
    QTest::newRow("CR only") << std::string("\r");
    QTest::newRow("CR next to ]]>") << std::string("/in/]]>\r]]\r>.txt");
    QTest::newRow("tab and line feed") << std::string("/in/\ta\n");
}

// The name libxml2 reads is the name the program reads.
void TestFileList::namesReadAlikeByEveryReader() {
    QFETCH(std::string, filename);
    DIngestFileList list;
    list.addFile(DIngestFile(filename, 1, 0, -2));
    // Top level, so the root element is files, which matches the XPath below.
    const std::string text = toXml(list, true);
    QDomDocument doc;
    QVERIFY(parse(doc, text));
    DIngestFileList back;
    QVERIFY(back.Read(doc.documentElement()));
    QCOMPARE(toXml(back, true), text);
    QCOMPARE(doc.documentElement()
                 .firstChildElement(QStringLiteral("file"))
                 .firstChildElement(QStringLiteral("filename"))
                 .text()
                 .toStdString(),
             filename);
    QString read;
    // libxml2, through XmlLint, must read the same name from the written bytes.
    QVERIFY(
        XmlLint::stringValue(QByteArray::fromStdString(text), QStringLiteral("/files/file/filename"), read));
    QCOMPARE(read.toStdString(), filename);
}

void TestFileList::deliveredMarkRoundTrip() {
    // Only a marked entry carries the attribute; the others are written as without the mark.
    DIngestFileList list = listOf({DIngestFile("/in/f/", 2, 0, -2), DIngestFile("/in/f/a.txt", 1, 1, 0)});
    // 7 is not in the list and marks nothing.
    list.markDelivered({0, 7});
    const std::string text = toXml(list);
    QCOMPARE(text, std::string("  <files>\n"
                               "   <file delivered=\"yes\">\n"
                               "    <filename><![CDATA[/in/f/]]></filename>\n"
                               "    <id>0</id>\n"
                               "    <parentId>-2</parentId>\n"
                               "    <type>2</type>\n"
                               "    <metadata>\n"
                               "    </metadata>\n"
                               "   </file>\n"
                               "   <file>\n"
                               "    <filename><![CDATA[/in/f/a.txt]]></filename>\n"
                               "    <id>1</id>\n"
                               "    <parentId>0</parentId>\n"
                               "    <type>1</type>\n"
                               "    <metadata>\n"
                               "    </metadata>\n"
                               "   </file>\n"
                               "  </files>\n"));
    QDomDocument doc;
    QVERIFY(parse(doc, text));
    DIngestFileList back;
    QVERIFY(back.Read(doc.documentElement()));
    // Read brings the mark back only on the first entry.
    QVERIFY(entryAt(back, 0).isDelivered());
    QVERIFY(!entryAt(back, 1).isDelivered());
    QCOMPARE(toXml(back), text);
}

void TestFileList::roundTripWithMetadata() {
    // Keys that are element names of the format itself read back as keys.
    const std::vector<std::string> keys{"file",     "files", "filename", "id",
                                        "parentId", "type",  "metadata", "group"};
    const std::vector<std::string> values{"",       "]]>", "a]]>b", "]]]>", "<&\"'", "\xc3\xa9\xe2\x82\xac",
                                          "l1\nl2", "x"};
    // The group name also holds markup characters, and a second group has no items.
    DMetadataItemGroup first("a\"&<b");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        first.addItem(DMetadataItem(keys[i], values[i]));
    }
    DMetadataItemGroupList groups;
    groups.addGroup(first);
    groups.addGroup(DMetadataItemGroup("empty"));
    DIngestFile entry("/in/a.txt", 1, 0, -2);
    entry.setMetadata(groups);
    DIngestFileList list = listOf({entry, DIngestFile("/in/b.txt", 1, 1, -2)});

    const std::string text = toXml(list);
    QDomDocument doc;
    QVERIFY(parse(doc, text));
    DIngestFileList back;
    QVERIFY(back.Read(doc.documentElement()));
    QCOMPARE(back.size(), 2u);
    // The same bytes come out again after reading, so names, keys, values and both groups survive.
    QCOMPARE(toXml(back), text);
    const DIngestFile read = entryAt(back, 0);
    QCOMPARE(read.getMetadata().size(), 2u);
    DMetadataItemGroup group;
    QVERIFY(read.getMetadata().getGroup(group, 0));
    QCOMPARE(group.getName(), std::string("a\"&<b"));
    QCOMPARE(group.size(), static_cast<unsigned int>(keys.size()));
    for (unsigned int i = 0; i < keys.size(); ++i) {
        DMetadataItem item;
        QVERIFY(group.getItem(item, i));
        QCOMPARE(item.getKey(), keys[i]);
        QCOMPARE(item.getValue(), values[i]);
    }
}

// Each row is read into a list that holds "/old", and entries are given as "name|id|parent|type",
// with "|delivered" when marked. Read stops at the first entry it fails on and keeps the entries
// read before it.
void TestFileList::readInputs_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("result");
    QTest::addColumn<std::vector<std::string>>("entries");
    QTest::addColumn<QStringList>("lines"); // every log line, in order
    const QString ok0 =
        QStringLiteral("<file><filename>/a</filename><id>0</id><parentId>-2</parentId><type>1</type></file>");
    QTest::newRow("unknown child")
        << QStringLiteral("<files>%1<file><id>1</id><size>3</size><type>1</type></file>%1</files>").arg(ok0)
        << false << std::vector<std::string>{"/a|0|-2|1"}
        << QStringList{QStringLiteral("-E- DIngestFile::Read()-> Unknown tag: size"),
                       QStringLiteral("-E- DIngestFileList::Read()-> Failed to read item with index: 1")};
    // Missing children keep the defaults: an empty name, id and parent -1, and type 0.
    QTest::newRow("missing children") << QStringLiteral("<files><file/></files>") << true
                                      << std::vector<std::string>{"|-1|-1|0"} << QStringList();
    // Text that is not wholly a number reads as 0, unlike a missing child, which keeps -1.
    QTest::newRow("non-numeric id") << QStringLiteral(
                                           "<files><file><id>abc</id><parentId>1x</parentId></file></files>")
                                    << true << std::vector<std::string>{"|0|0|0"} << QStringList();
    // Blanks and line ends around a number are allowed.
    QTest::newRow("blanks around numbers")
        << QStringLiteral(
               "<files><file><id> 7 </id><parentId>\n-2\n</parentId><type>\t2</type></file></files>")
        << true << std::vector<std::string>{"|7|-2|2"} << QStringList();
    // One past the int maximum reads as 0, and so do grouped digits.
    QTest::newRow("out of int range") << QStringLiteral("<files><file><id>2147483648</id></file></files>")
                                      << true << std::vector<std::string>{"|0|-1|0"} << QStringList();
    QTest::newRow("grouped digits") << QStringLiteral("<files><file><id>1,000</id></file></files>") << true
                                    << std::vector<std::string>{"|0|-1|0"} << QStringList();
    // Comments, processing instructions and stray text are skipped, and the blank before the CDATA
    // section is not part of the name.
    QTest::newRow("comments, blanks, instructions")
        << QStringLiteral("<files>\n <!-- c -->\n <file>\n  <!-- c --> <id>4</id>\n <?pi x?> <filename> "
                          "<![CDATA[/b]]></filename>"
                          "text</file>\n</files>")
        << true << std::vector<std::string>{"/b|4|-1|0"} << QStringList();
    QTest::newRow("later child wins") << QStringLiteral("<files><file><id>1</id><id>2</id></file></files>")
                                      << true << std::vector<std::string>{"|2|-1|0"} << QStringList();
    QTest::newRow("entries only directly below the list")
        << QStringLiteral("<files><group><file><id>3</id></file></group>%1</files>").arg(ok0) << true
        << std::vector<std::string>{"/a|0|-2|1"} << QStringList();
    // The list element's tag and the attributes here are ignored; the id comes from the child
    // element.
    QTest::newRow("any tag name, attributes ignored")
        << QStringLiteral("<list a=\"1\"><file id=\"9\"><id>5</id></file></list>") << true
        << std::vector<std::string>{"|5|-1|0"} << QStringList();
    // A failure deep in the metadata is logged at every level on its way up.
    QTest::newRow("metadata group without a name")
        << QStringLiteral(
               "<files>%1<file><id>1</id><metadata><group><k>v</k></group></metadata></file></files>")
               .arg(ok0)
        << false << std::vector<std::string>{"/a|0|-2|1"}
        << QStringList{QStringLiteral("-E- DMetadataItemGroup::Read()-> Group name is missing"),
                       QStringLiteral("-E- DMetadataItemGroupList::Read()-> Failed to read item"),
                       QStringLiteral("-E- DIngestFile::Read()-> Failed to read item groups"),
                       QStringLiteral("-E- DIngestFileList::Read()-> Failed to read item with index: 1")};
    QTest::newRow("no entries") << QStringLiteral("<files/>") << true << std::vector<std::string>{}
                                << QStringList();
    QTest::newRow("delivered mark")
        << QStringLiteral("<files><file delivered=\"yes\"><id>2</id><type>2</type></file></files>") << true
        << std::vector<std::string>{"|2|-1|2|delivered"} << QStringList();
    // Only a folder stays listed once delivered: on anything else the mark would hide the entry.
    QTest::newRow("delivered mark on a file")
        << QStringLiteral("<files><file delivered=\"yes\"><filename>/a</filename><id>2</id><type>1</type>"
                          "</file><file delivered=\"yes\"><filename>/b</filename><id>3</id></file></files>")
        << true << std::vector<std::string>{"/a|2|-1|1", "/b|3|-1|0"}
        << QStringList{QStringLiteral("-W- DIngestFile::Read()-> Delivered mark dropped from an entry that "
                                      "is no folder: /a"),
                       QStringLiteral("-W- DIngestFile::Read()-> Delivered mark dropped from an entry that "
                                      "is no folder: /b")};
    // Only "yes" sets the mark.
    QTest::newRow("other mark values")
        << QStringLiteral("<files><file delivered=\"no\"/><file delivered=\"1\"/>"
                          "<file delivered=\"\"/></files>")
        << true << std::vector<std::string>{"|-1|-1|0", "|-1|-1|0", "|-1|-1|0"} << QStringList();
    // Read keeps duplicate ids and an entry that names its own id as parent, without complaint.
    QTest::newRow("duplicate ids taken as they stand")
        << QStringLiteral(
               "<files><file><id>1</id></file><file><id>1</id><parentId>1</parentId></file></files>")
        << true << std::vector<std::string>{"|1|-1|0", "|1|1|0"} << QStringList();
}

void TestFileList::readInputs() {
    QFETCH(QString, xml);
    QFETCH(bool, result);
    QFETCH(std::vector<std::string>, entries);
    QFETCH(QStringList, lines);
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));
    DIngestFileList list = listOf({DIngestFile("/old", 1, 0, -2)});
    LogCapture log(LOG_WARNING);
    // Read replaces "/old" whatever the result.
    QCOMPARE(list.Read(doc.documentElement()), result);
    std::vector<std::string> got;
    for (unsigned int i = 0; i < list.size(); ++i) {
        const DIngestFile f = entryAt(list, i);
        got.push_back((f.getFileName(true) == "" ? std::string() : f.getFileName(true)) + "|" +
                      std::to_string(f.getId()) + "|" + std::to_string(f.getParentId()) + "|" +
                      std::to_string(f.getType()) + (f.isDelivered() ? "|delivered" : ""));
    }
    QCOMPARE(got, entries);
    QCOMPARE(log.taggedLines(), lines);
    // The total line count must match as well.
    QCOMPARE(int(log.lines().size()), lines.size());
}

// Read drops the old entries and rebuilds the index: id 0 is free again, and 5 sits at index 0.
void TestFileList::readReplacesContent() {
    DIngestFileList list = listOf({DIngestFile("/a", 1, 0, -2), DIngestFile("/b", 1, 1, -2)});
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<files><file><id>5</id><filename>/c</filename></file></files>")));
    QVERIFY(list.Read(doc.documentElement()));
    QCOMPARE(describe(list), std::vector<std::string>{"/c|5|-1|0"});
    QCOMPARE(list.idToIndex(0), -1);
    QCOMPARE(list.idToIndex(5), 0);
    QCOMPARE(list.getNewId(), 0);
}

// A name with a control character fails its entry and the whole list, and no part of that name is
// written.
void TestFileList::writeRefusesUnstorableName() {
    DIngestFileList list = listOf({DIngestFile("/ok", 1, 0, -2), DIngestFile("/bad\x02", 1, 1, -2)});
    LogCapture log;
    std::ostringstream out;
    QVERIFY(!list.write(out, false));
    QVERIFY(log.contains("DIngestFile::write()-> File name cannot be stored as XML: /bad\x02\n"));
    QVERIFY(log.contains("DIngestFileList::write()-> Failed to write file\n"));
    QVERIFY(out.str().find("/bad") == std::string::npos);

    // A key the reader could not take back fails the entry, which stays unclosed.
    DIngestFile keyed("/k", 1, 0, -2);
    DMetadataItemGroup group("g");
    group.addItem(DMetadataItem("1bad", "v"));
    keyed.getMetadata().addGroup(group);
    std::ostringstream keyedOut;
    // The metadata writer refuses the key, and the entry reports this as a failed group list.
    QVERIFY(!listOf({keyed}).write(keyedOut, false));
    QVERIFY(log.contains("DIngestFile::write()-> Failed to write metadata group list\n"));
    QVERIFY(keyedOut.str().find("</file>") == std::string::npos);
    for (const char* bad :
         {"\xff", "\xc0\x80", "\xed\xa0\x80", "\xef\xbf\xbe", "\xf4\x90\x80\x80", "a\x7f\xc3"}) {
        QVERIFY2(!DIngestFile::isStorableName(bad), bad);
    }
    // Tab, line feed, CR and the empty name are storable, although other control characters such
    // as \x02 are not.
    for (const char* good : {"", "\t\n\r", "\xc3\xa9", "\xef\xbf\xbd", "\xf4\x8f\xbf\xbf", "\x7f"}) {
        QVERIFY2(DIngestFile::isStorableName(good), good);
    }
}

// The stream gets grouping punctuation, yet the ids must still be written as plain digits.
void TestFileList::numbersIgnoreLocale() {
    DIngestFileList list = listOf({DIngestFile("/a", 1, 1234567, -1000000)});
    std::ostringstream out;
    // The locale takes over the facet created with new and deletes it when its last copy goes.
    out.imbue(std::locale(std::locale::classic(), new GroupingPunct));
    QVERIFY(list.write(out, false));
    QVERIFY(out.str().find("<id>1234567</id>") != std::string::npos);
    QVERIFY(out.str().find("<parentId>-1000000</parentId>") != std::string::npos);
}

// Runs every private slot in order under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestFileList)
#include "tst_filelist.moc"
