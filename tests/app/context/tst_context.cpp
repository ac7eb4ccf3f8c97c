// The context file: its exact bytes, round trips, broken and other-version files, failed saves.
#include "app/core/DAtomicFileWriter.h"
#include "framework/platform/DFolderLock.h"
#include "tests/support/CutCharacters.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/OtherUser.h"
#include "tests/support/ProcessUmask.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TestFiles.h"

#include <QDirIterator>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using ZRVN::DDaxoIngestMainWindow;

namespace {
// The declaration and root tag exactly as the writer puts them, with no line break between, so
// whole files can be compared byte for byte.
const QByteArray HEAD = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><context>";
// The bytes a start writes when there is no context: version 1.0.3, counter 0, no files and empty
// package metadata. The writer's own indentation and line breaks are kept exactly.
const QByteArray EMPTY_FILE = HEAD + "<version>1.0.3</version><transaction>0</transaction>  <files>\n"
                                     "  </files>\n"
                                     "<package-metadata>    <metadata>\n"
                                     "    </metadata>\n"
                                     "</package-metadata></context>\n";

// The name goes into a CDATA section as given, and metadata is pasted in raw, so rows can supply
// broken or unusual XML on purpose. A name holding "]]>" ends the section there, which the
// cut-character rows use.
QByteArray entry(int id, int parentId, int type, const QByteArray& name, const QByteArray& metadata = "") {
    return "<file><filename><![CDATA[" + name + "]]></filename><id>" + QByteArray::number(id) +
           "</id><parentId>" + QByteArray::number(parentId) + "</parentId><type>" + QByteArray::number(type) +
           "</type><metadata>" + metadata + "</metadata></file>";
}

// Parts are joined with nothing between, so a row drops a section by passing an empty array or
// doubles one with t + t.
QByteArray context(const QByteArray& version, const QByteArray& transaction, const QByteArray& files,
                   const QByteArray& package = "<package-metadata><metadata></metadata></package-metadata>") {
    return HEAD + version + transaction + files + package + "</context>\n";
}

DMetadataItemGroupList awkwardMetadata() {
    DMetadataItemGroupList groups;
    // The group name holds a quote, an ampersand and angle brackets, which the writer must escape
    // inside an attribute. There are two groups in all, the second empty, which roundTrip counts.
    DMetadataItemGroup group("archive \"main\" & <more>");
    // Keys that are also names of the file's own sections.
    group.addItem(DMetadataItem("transaction", "7"));
    group.addItem(DMetadataItem("files", "<files>"));
    // "]]>" in a value would end a CDATA section if written unchanged, so the writer has to split
    // it.
    group.addItem(DMetadataItem("package-metadata", "a ]]> b"));
    group.addItem(DMetadataItem("metadata", "x"));
    group.addItem(DMetadataItem("version", "0.9"));
    group.addItem(DMetadataItem("title", "Jahresbericht \xc3\xa4\xc3\xb6\xc3\xbc"));
    groups.addGroup(group);
    groups.addGroup(DMetadataItemGroup("empty"));
    return groups;
}

QByteArray encoded(const QString& path) {
    // QFile::encodeName gives the path in the file system's local 8-bit encoding, the form the
    // POSIX calls below take.
    return QFile::encodeName(path);
}

mode_t modeOf(const QString& path) {
    struct stat st;
    // lstat does not follow a link, so this is the mode of the name itself. The mask keeps the
    // permission, set-id and sticky bits and drops the file type. A missing name gives 0, which
    // never equals the 0600 or 0666 compared.
    return ::lstat(encoded(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isLink(const QString& path) {
    struct stat st;
    // lstat again, so a link is seen as a link and not as the file it leads to.
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A fixture whose user-data folder has the given mode, with the operator's folder "home" beside it;
// another user can reach both.
void openFolders(MainWindowFixture& fixture, mode_t dataMode) {
    // Mode 0755 on the root lets another user reach data and home below it.
    QVERIFY(::chmod(encoded(fixture.root.path()).constData(), 0755) == 0);
    QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("data"))));
    // The data folder takes the row's mode: 0777 open to all, 01777 sticky, 0700 private.
    QVERIFY(::chmod(encoded(fixture.path(QStringLiteral("data"))).constData(), dataMode) == 0);
    // home holds the operator's files, which links and second names lead to.
    QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("home"))));
}
} // namespace

// Each test builds its own MainWindowFixture. create() starts a window that reads the context
// file, and calling it again starts a new window on the same files, as a restart does.
class TestContext : public QObject {
    Q_OBJECT

private slots:
    void init();
    void firstStartWritesEmptyFile();
    void roundTrip();
    void rawCarriageReturnsReadAsXml();
    void namesInOtherEncodings_data();
    void namesInOtherEncodings();
    void loadTable_data();
    void loadTable();
    void otherVersionIsCopiedAside();
    void unversionedFileIsCopiedAside();
    void failedWriteKeepsOldFile();
    void fullDiskKeepsOldFile();
    void closeWhileSaveFails_data();
    void closeWhileSaveFails();
    void firstStartOnFullDisk();
    void missingFolderFailsSave();
    void unloadableContextIsNeverWritten_data();
    void unloadableContextIsNeverWritten();
    void linkAtStart_data();
    void linkAtStart();
    void linkSwappedInDuringRun_data();
    void linkSwappedInDuringRun();
    void hardLinkAtStart_data();
    void hardLinkAtStart();
};

void TestContext::init() {
    // QtTest runs init before every test function. A failure injected by one test therefore never
    // reaches the next, even when that test stops between setting and resetting it. The tests use
    // -1 to mean no injected failure.
    DAtomicFileWriter::setFailAfterBytes(-1);
}

void TestContext::firstStartWritesEmptyFile() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    // With no context file, the start writes exactly EMPTY_FILE and opens with an empty list,
    // counter 0 and no box.
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), EMPTY_FILE);
    QCOMPARE(window.getFileList().size(), 0u);
    QCOMPARE(window.getTransactionCounter(), 0);
    QCOMPARE(window.getPackageMetadata().size(), 0u);
    QVERIFY(!window.hasContextError());
    QVERIFY(fixture.takeBoxes().isEmpty());
}

void TestContext::roundTrip() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();

    DIngestFileList list;
    // The folder name holds & and angle brackets, which must come back unchanged from the CDATA
    // they are written in.
    const std::string folder = fixture.path(QStringLiteral("in & <out>/")).toStdString();
    list.addFile(DIngestFile(folder, FILE_TYPE_DIRECTORY, 0, -2));
    // File 3 in folder 0 has "]]>" and quotes in its name, a sequence a CDATA section cannot hold
    // as is. It also carries the awkward metadata.
    DIngestFile file(folder + "\xc3\xa9t\xc3\xa9 ]]> \"x\".txt", FILE_TYPE_FILE, 3, 0);
    file.setMetadata(awkwardMetadata());
    list.addFile(file);
    list.addFile(
        DIngestFile(fixture.path(QStringLiteral("<b>x</b>.txt")).toStdString(), FILE_TYPE_FILE, 1, -2));
    window.setFileList(list);
    window.setPackageMetadata(awkwardMetadata());
    window.setTransactionCounter(42);
    QVERIFY(window.saveContext());
    const QByteArray saved = TestFiles::readFile(fixture.contextPath());
    // Line ends are written as line feeds only, never as a raw CR.
    QVERIFY(!saved.contains('\r'));

    // A second create starts anew from the saved file, as a restart does.
    DDaxoIngestMainWindow& again = fixture.create();
    QVERIFY(!again.hasContextError());
    QCOMPARE(again.getTransactionCounter(), 42);
    QCOMPARE(again.getFileList().size(), 3u);
    QCOMPARE(again.getPackageMetadata().size(), 2u);
    DIngestFile read;
    QVERIFY(again.getFileList().getFileById(read, 3));
    QCOMPARE(read.getFileName(true), folder + "\xc3\xa9t\xc3\xa9 ]]> \"x\".txt");
    QCOMPARE(read.getParentId(), 0);
    // Everything else compares through the writer: the file saved again is the same file.
    QVERIFY(again.saveContext());
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), saved);
    QVERIFY(fixture.takeBoxes().isEmpty());
}

// A context written before carriage returns were written as references, or whose line ends an editor
// made CR LF, reads as XML reads it, and saves so.
void TestContext::rawCarriageReturnsReadAsXml() {
    MainWindowFixture fixture;
    // The name, the group attribute and the CDATA value each hold a CR LF and a lone CR.
    QByteArray content = context(
        "<version>1.0.3</version>", "<transaction>2</transaction>",
        "<files>\n" +
            entry(0, -2, 1, "/a\r\nb\r.txt", "<group name=\"g\r\nh\rk\"><t><![CDATA[x\r\ny]]></t></group>") +
            "\n</files>\n");
    // Line ends between elements become CR LF too, as an editor saving with those line ends would
    // leave them.
    content.replace(">\n<", ">\r\n<");
    QVERIFY(TestFiles::writeFile(fixture.contextPath(), content));
    DDaxoIngestMainWindow& window = fixture.create();
    QVERIFY(!window.hasContextError());
    DIngestFile read;
    QVERIFY(window.getFileList().getFileById(read, 0));
    // XML turns CR LF and a lone CR into one line feed each before parsing, inside CDATA as well,
    // so "/a\r\nb\r.txt" reads as "/a\nb\n.txt".
    QCOMPARE(read.getFileName(true), std::string("/a\nb\n.txt"));
    DMetadataItemGroup group;
    QVERIFY(read.getMetadata().getGroup(group, 0u));
    // In an attribute value each of those line feeds then becomes a space, so "g\r\nh\rk" reads as
    // "g h k".
    QCOMPARE(group.getName(), std::string("g h k"));
    DMetadataItem item;
    QVERIFY(group.getItem(item, 0u));
    QCOMPARE(item.getValue(), std::string("x\ny"));
    QVERIFY(window.saveContext());
    // The resave writes no CR, so the file now holds exactly what was read.
    QVERIFY(!TestFiles::readFile(fixture.contextPath()).contains('\r'));
    QVERIFY(fixture.takeBoxes().isEmpty());
}

void TestContext::namesInOtherEncodings_data() {
    // Each row gives the declared encoding, a name's bytes in that encoding, and the character the
    // test expects those bytes to read as.
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");

    QTest::newRow("Shift_JIS wave dash")
        << QByteArray("Shift_JIS") << QByteArray("\x81\x60") << QStringLiteral("\u301c");
    QTest::newRow("Shift_JIS overline")
        << QByteArray("Shift_JIS") << QByteArray("~") << QStringLiteral("\u203e");
    QTest::newRow("EUC-JP wave dash")
        << QByteArray("EUC-JP") << QByteArray("\xa1\xc1") << QStringLiteral("\u301c");
    QTest::newRow("GB18030 vertical comma")
        << QByteArray("GB18030") << QByteArray("\xa6\xd9") << QStringLiteral("\ufe10");
}

// A context written in another encoding lists the files under the names every other reader reads
// in it, the names they have on disk.
void TestContext::namesInOtherEncodings() {
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    MainWindowFixture fixture;
    // The file is made on disk under the expected character, so the name read back can be compared
    // with a real path.
    const QString onDisk = fixture.path(QStringLiteral("in/") + name + QStringLiteral(".txt"));
    QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("in"))));
    QVERIFY(TestFiles::writeFile(onDisk, "x"));
    QByteArray content =
        context("<version>1.0.3</version>", "<transaction>2</transaction>",
                "<files>" + entry(0, -2, 1, encoded(fixture.path(QStringLiteral("in/"))) + bytes + ".txt") +
                    "</files>");
    // Only the declaration changes, so the reader decodes every byte by the named encoding.
    content.replace("encoding=\"UTF-8\"", "encoding=\"" + encoding + '"');
    QVERIFY(TestFiles::writeFile(fixture.contextPath(), content));
    DDaxoIngestMainWindow& window = fixture.create();
    QVERIFY(!window.hasContextError());
    DIngestFile read;
    QVERIFY(window.getFileList().getFileById(read, 0));
    QCOMPARE(QString::fromStdString(read.getFileName(true)), onDisk);
    QVERIFY(fixture.takeBoxes().isEmpty());
}

void TestContext::loadTable_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("counter");
    // rewritten means the file on disk is EMPTY_FILE after the start. Otherwise it must be left
    // byte for byte as written.
    QTest::addColumn<bool>("rewritten"); // replaced by the current state

    const QByteArray v = "<version>1.0.3</version>";
    const QByteArray t = "<transaction>5</transaction>";
    const QByteArray one = "<files>" + entry(0, -2, 1, "/a.txt") + "</files>";

    // A valid file loads and is not rewritten at the start.
    QTest::newRow("valid") << context(v, t, one) << true << int(LOG_INFO) << "Version is 1.0.3" << 1 << 5
                           << false;
    // An empty context root loads as an empty state without touching the file.
    QTest::newRow("empty root") << QByteArray("<context/>") << true << int(LOG_INFO) << "Version is missing"
                                << 0 << 0 << false;
    // Another version loads as an empty state, with no files and counter 0, and the file is
    // rewritten empty.
    QTest::newRow("version 1.0.2") << context("<version>1.0.2</version>", t, one) << true << int(LOG_INFO)
                                   << "Version is 1.0.2" << 0 << 0 << true;
    // The version is compared as written, so a trailing blank makes it another version.
    QTest::newRow("version with blank") << context("<version>1.0.3 </version>", t, one) << true
                                        << int(LOG_INFO) << "Version is 1.0.3 " << 0 << 0 << true;
    QTest::newRow("root files") << QByteArray("<files/>") << false << int(LOG_ERROR)
                                << "context is not root element but: files" << 0 << 0 << false;
    QTest::newRow("not xml") << QByteArray("<context><version>") << false << int(LOG_ERROR)
                             << "Failed to set document content. " << 0 << 0 << false;
    // Some refusals are logged at info level; the failure branch of loadTable looks for the error
    // line separately. The files and counter columns record what the window holds after the
    // refusal.
    QTest::newRow("no transaction") << context(v, "", one) << false << int(LOG_INFO)
                                    << "No transaction tag found" << 1 << 0 << false;
    QTest::newRow("two transactions") << context(v, t + t, one) << false << int(LOG_ERROR)
                                      << "more than one transaction tag found" << 1 << 0 << false;
    // The counter keeps -3 although the load is refused.
    QTest::newRow("negative transaction")
        << context(v, "<transaction>-3</transaction>", one) << false << int(LOG_ERROR)
        << "Invalid transaction number: -3" << 1 << -3 << false;
    // A counter that is not a number loads as 0 without refusing the file.
    QTest::newRow("transaction abc") << context(v, "<transaction>abc</transaction>", one) << true
                                     << int(LOG_INFO) << "Version is 1.0.3" << 1 << 0 << false;
    QTest::newRow("no files") << context(v, t, "") << false << int(LOG_INFO) << "No files tag found" << 0 << 0
                              << false;
    QTest::newRow("two files") << context(v, t, one + one) << false << int(LOG_ERROR)
                               << "more than one files tag found" << 0 << 0 << false;
    QTest::newRow("no package") << context(v, t, one, "") << false << int(LOG_INFO)
                                << "No package-metadata tag found" << 1 << 0 << false;
    QTest::newRow("no package metadata") << context(v, t, one, "<package-metadata/>") << false
                                         << int(LOG_INFO) << "No metadata tag found" << 1 << 0 << false;
    QTest::newRow("bad file element") << context(v, t, "<files><file><size>1</size></file></files>") << false
                                      << int(LOG_ERROR) << "failed to read files section" << 0 << 0 << false;
    // Two entries share id 0, and the file is refused with nothing listed.
    QTest::newRow("duplicate ids") << context(v, t,
                                              "<files>" + entry(0, -2, 2, "/d/") + entry(0, -2, 1, "/b") +
                                                  "</files>")
                                   << false << int(LOG_ERROR) << "Duplicate file id: 0" << 0 << 0 << false;
    QTest::newRow("negative id") << context(v, t, "<files>" + entry(-1, -2, 1, "/b") + "</files>") << false
                                 << int(LOG_ERROR) << "Invalid file id: -1" << 0 << 0 << false;
    QTest::newRow("parent missing") << context(v, t, "<files>" + entry(0, 9, 1, "/b") + "</files>") << false
                                    << int(LOG_ERROR) << "Invalid parent id 9 of file id 0" << 0 << 0
                                    << false;
    // A file cannot be a parent: entry 1 names file 0 as its parent.
    QTest::newRow("parent is a file")
        << context(v, t, "<files>" + entry(0, -2, 1, "/a") + entry(1, 0, 1, "/a/b") + "</files>") << false
        << int(LOG_ERROR) << "Invalid parent id 0 of file id 1" << 0 << 0 << false;
    // 0's parent is 2, 2's parent is 1 and 1's parent is 0, so following parents never reaches the
    // top.
    QTest::newRow("cycle") << context(v, t,
                                      "<files>" + entry(0, 2, 2, "/x/") + entry(1, 0, 2, "/x/y/") +
                                          entry(2, 1, 2, "/x/y/z/") + "</files>")
                           << false << int(LOG_ERROR) << "Parent links of file id 0 form a cycle" << 0 << 0
                           << false;
    // A folder that is its own parent is the shortest cycle.
    QTest::newRow("own parent") << context(v, t, "<files>" + entry(4, 4, 2, "/x/") + "</files>") << false
                                << int(LOG_ERROR) << "Parent links of file id 4 form a cycle" << 0 << 0
                                << false;
    // A control character XML does not allow: the file is refused whole, as every XML reader
    // refuses it.
    const QByteArray file = "<file><filename>/a&#1;b</filename><id>0</id><parentId>-2</parentId>"
                            "<type>1</type><metadata></metadata></file>";
    // The parser's reason follows this text, which the prefix match in loadTable allows for.
    const QString parseError = QStringLiteral("Failed to set document content. ");
    QTest::newRow("control character in a file name") << context(v, t, "<files>" + file + "</files>") << false
                                                      << int(LOG_ERROR) << parseError << 0 << 0 << false;
    QTest::newRow("control character in a value")
        << context(v, t,
                   "<files>" + entry(0, -2, 1, "/a.txt", "<group name=\"g\"><k>a&#1;b</k></group>") +
                       "</files>")
        << false << int(LOG_ERROR) << parseError << 0 << 0 << false;
    QTest::newRow("control character in a package group name")
        << context(v, t, one,
                   "<package-metadata><metadata><group name=\"a&#x1f;\"/></metadata></package-metadata>")
        << false << int(LOG_ERROR) << parseError << 0 << 0 << false;
    QTest::newRow("control character in a package value")
        << context(v, t, one,
                   "<package-metadata><metadata><group "
                   "name=\"p\"><k>&#27;</k></group></metadata></package-metadata>")
        << false << int(LOG_ERROR) << parseError << 0 << 0 << false;
    // The raw control byte stands between entries, outside any name or value, and still refuses
    // the whole file.
    QTest::newRow("control character as it stands between entries")
        << context(v, t, "<files>" + entry(0, -2, 1, "/a.txt") + "\x01</files>") << false << int(LOG_ERROR)
        << parseError << 0 << 0 << false;
    // What the writers would refuse: every later save would fail and lose the operator's work.
    QTest::newRow("key no XML name")
        << context(v, t,
                   "<files>" + entry(0, -2, 1, "/a.txt", "<group name=\"g\"><\xc2\xaa>v</\xc2\xaa></group>") +
                       "</files>")
        << false << int(LOG_ERROR) << "failed to read files section" << 0 << 0 << false;
    // Read in the encoding the file names, as before.
    QTest::newRow("byte order mark") << "\xef\xbb\xbf" + context(v, t, one) << true << int(LOG_INFO)
                                     << "Version is 1.0.3" << 1 << 5 << false;
    // Declared ISO-8859-1, the same name byte is a valid character, and the file loads unchanged.
    QByteArray latin1 = context(v, t, "<files>" + entry(0, -2, 1, "/\xe4.txt") + "</files>");
    latin1.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    QTest::newRow("declared ISO-8859-1")
        << latin1 << true << int(LOG_INFO) << "Version is 1.0.3" << 1 << 5 << false;
    // Bytes the declared encoding has no character for would come back as U+FFFD and be saved so.
    const QByteArray latin1InUtf8 = context(v, t, "<files>" + entry(0, -2, 1, "/\xe4.txt") + "</files>");
    // Declared UTF-8, that byte starts no valid character. The file is refused whole rather than
    // loading a replacement character.
    QTest::newRow("Latin-1 byte in a UTF-8 file")
        << latin1InUtf8 << false << int(LOG_ERROR) << "Failed to set document content. " << 0 << 0 << false;
    // Without a declaration XML reads UTF-8, so the same byte is refused there too.
    QTest::newRow("Latin-1 byte, no declaration")
        << latin1InUtf8.mid(latin1InUtf8.indexOf("<context>")) << false << int(LOG_ERROR)
        << "Failed to set document content. " << 0 << 0 << false;
    // A character cut short before what the reader is given in place of the bytes there is no
    // UTF-8, however its last byte follows. The reference stands between two sections.
    const struct {
        const char* name;
        QByteArray outside;
        QByteArray bytes;
        QByteArray inside;
    } replaced[] = {{"CR LF", "", "\r\n", ""},
                    {"CR", "", "\r", ""},
                    {"a reference above U+FFFF", "]]>", "&#x1F600;", "<![CDATA["}};
    // Every cut character is combined with every place, one row each, and each row must fail to
    // parse.
    for (const auto& cut : CutCharacters::cuts) {
        for (const auto& place : replaced)
            QTest::addRow("file name cut short after %s bytes before %s", cut.name, place.name)
                << context(v, t,
                           "<files>" +
                               entry(0, -2, 1,
                                     "/x" + place.outside + cut.lead + place.bytes + cut.rest + place.inside +
                                         "y") +
                               "</files>")
                << false << int(LOG_ERROR) << "Failed to set document content. " << 0 << 0 << false;
    }
    // Deeper than the reader's stack would hold.
    QTest::newRow("nested too deeply")
        << context(v, t, one + QByteArray("<a>").repeated(30000) + QByteArray("</a>").repeated(30000))
        << false << int(LOG_ERROR) << "Failed to set document content. " << 0 << 0 << false;
    // Sections are taken at their places only: the nested ones belong to metadata.
    QTest::newRow("section names as keys")
        << context(v, t,
                   "<files>" +
                       entry(0, -2, 1, "/a.txt",
                             "<group name=\"g\"><transaction>1</transaction><files>2</files>"
                             "<package-metadata>3</package-metadata><metadata>4</metadata></group>") +
                       "</files>",
                   "<package-metadata><metadata><group name=\"p\"><metadata>m</metadata></group></metadata>"
                   "</package-metadata>")
        << true << int(LOG_INFO) << "Version is 1.0.3" << 1 << 5 << false;
}

void TestContext::loadTable() {
    QFETCH(QByteArray, content);
    QFETCH(bool, loads);
    QFETCH(int, level);
    QFETCH(QString, message);
    QFETCH(int, files);
    QFETCH(int, counter);
    QFETCH(bool, rewritten);

    MainWindowFixture fixture;
    // The row's bytes are in place before the window starts and reads them.
    QVERIFY(TestFiles::writeFile(fixture.contextPath(), content));
    // Capturing from LOG_INFO keeps the info-level refusals the rows name.
    LogCapture capture(LOG_INFO);
    DDaxoIngestMainWindow& window = fixture.create();

    bool logged = false;
    for (const LogCapture::Entry& e : capture.entries())
        logged = logged || (e.level == level && e.text.rfind(message.toStdString(), 0) == 0);
    // On a miss the whole capture is printed, showing what was logged instead.
    QVERIFY2(logged, capture.text().c_str());
    QCOMPARE(window.hasContextError(), !loads);
    QCOMPARE(int(window.getFileList().size()), files);
    QCOMPARE(window.getTransactionCounter(), counter);
    const QStringList boxes = fixture.takeBoxes();
    const QByteArray onDisk = TestFiles::readFile(fixture.contextPath());
    if (loads) {
        QVERIFY(boxes.isEmpty());
        QVERIFY(!window.hasContextError());
        if (rewritten)
            QCOMPARE(onDisk, EMPTY_FILE);
        else
            QCOMPARE(onDisk, content);
        // What loaded must save again without loss.
        QVERIFY(window.saveContext());
    } else {
        // The box text is title and text joined by " / ", both "Failed to load context".
        QCOMPARE(boxes, QStringList{QStringLiteral("Failed to load context / Failed to load context")});
        QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to load context"));
        QCOMPARE(onDisk, content);
        // Nothing may write over the unreadable file, not even a later change.
        QVERIFY(!window.saveContext());
        // Closing the window writes nothing either, so the unreadable file is still the same
        // bytes.
        fixture.destroy();
        QCOMPARE(TestFiles::readFile(fixture.contextPath()), content);
    }
}

void TestContext::otherVersionIsCopiedAside() {
    MainWindowFixture fixture;
    const QByteArray old =
        context("<version>1.0/2</version>", "<transaction>9</transaction>", "<files></files>");
    QVERIFY(TestFiles::writeFile(fixture.contextPath(), old));
    fixture.create();
    // The slash in version 1.0/2 becomes an underscore in the copy's name.
    const QString aside = fixture.path(QStringLiteral("data/context-1.0_2.xml"));
    QCOMPARE(TestFiles::readFile(aside), old);
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), EMPTY_FILE);

    // A second old file does not overwrite the first copy.
    QVERIFY(TestFiles::writeFile(fixture.contextPath(), old + "\n"));
    fixture.create();
    QCOMPARE(TestFiles::readFile(aside), old);
    // The next copy of the same version takes the suffix -1, and the first copy stays as it was.
    QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("data/context-1.0_2-1.xml"))), old + "\n");
}

// A file that was not loaded is kept before the first save writes over it.
void TestContext::unversionedFileIsCopiedAside() {
    MainWindowFixture fixture;
    const QByteArray misplaced =
        context("<files><version>1.0.3</version></files>", "<transaction>9</transaction>", "");
    QVERIFY(TestFiles::writeFile(fixture.contextPath(), misplaced));
    LogCapture capture(LOG_INFO);
    DDaxoIngestMainWindow& window = fixture.create();
    // The version sits inside files, not at the root, so the file counts as having none.
    QVERIFY(capture.hasMessage(LOG_INFO, "Version is missing"));
    QVERIFY(!window.hasContextError());
    // The counter stays 0 although the file holds transaction 9.
    QCOMPARE(window.getTransactionCounter(), 0);
    QVERIFY(window.saveContext());
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), EMPTY_FILE);
    // The copy is made at the first save and named context-unknown.xml.
    QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("data/context-unknown.xml"))), misplaced);
}

void TestContext::failedWriteKeepsOldFile() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    window.setTransactionCounter(12);
    QVERIFY(window.saveContext());
    const QByteArray before = TestFiles::readFile(fixture.contextPath());

    window.setTransactionCounter(13);
    // The writer fails once 20 bytes are written, partway through the context.
    DAtomicFileWriter::setFailAfterBytes(20);
    LogCapture capture;
    QVERIFY(!window.saveContext());
    // Reset at once, so that later saves in this process write normally.
    DAtomicFileWriter::setFailAfterBytes(-1);
    QVERIFY(
        capture.hasMessage(LOG_ERROR, "Failed to write context to " + fixture.contextPath().toStdString()));
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), before);
    // No half-written temporary file stays behind; the running program's lock file is there.
    QCOMPARE(QDir(fixture.path(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QString::fromLatin1(DFolderLock::fileName()), QStringLiteral("context.xml")}));
}

// A real full disk: the last buffered bytes fail only when they are flushed.
void TestContext::fullDiskKeepsOldFile() {
    // A 100 KiB tmpfs; the test is skipped where one cannot be mounted.
    SMALL_TMPFS_OR_SKIP(disk, 100 * 1024);
    MainWindowFixture fixture;
    // The context goes to the small disk.
    fixture.set(QStringLiteral("USER_DATA_DIRECTORY"), disk.path());
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("single.txt")), "x"));
    DDaxoIngestMainWindow& window = fixture.create();
    const QString contextPath = disk.path(QStringLiteral("context.xml"));
    QCOMPARE(TestFiles::readFile(contextPath), EMPTY_FILE);
    // A filler file takes the rest of the space.
    QVERIFY(disk.fill());
    // Boxes from the start are discarded, so the next check sees only the failed update.
    fixture.takeBoxes();

    LogCapture capture;
    // addFiles still returns true: the file is added in memory, and only the save fails, reported
    // in one box.
    QVERIFY(window.addFiles(QStringList{fixture.path(QStringLiteral("single.txt"))}));
    QCOMPARE(fixture.takeBoxes(), QStringList{QStringLiteral("Error / Failed to update context")});
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to write context to " + contextPath.toStdString()));
    // The last error is the one the box shows.
    QCOMPARE(capture.messages(LOG_ERROR).back(), std::string("Failed to update context"));
    QCOMPARE(TestFiles::readFile(contextPath), EMPTY_FILE);
    // Sorted by name, only the lock file, the context and the filler remain, so no temporary file
    // is left.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({QString::fromLatin1(DFolderLock::fileName()), QStringLiteral("context.xml"),
                          QStringLiteral("filler")}));

    // Once there is room again, the next save writes the whole list.
    QVERIFY(disk.release());
    QVERIFY(window.saveContext());
    QVERIFY(TestFiles::readFile(contextPath).contains("single.txt"));
}

// A save that failed is made again at the close. While it still fails, a box names the folder and
// the system's reason and says what the next start will show; Retry tries again, Close ends all the
// same.
void TestContext::closeWhileSaveFails_data() {
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("roomAtBox"); // the close box at which the disk gets room, -1 never
    QTest::addColumn<QString>("reason");
    const int retry = QMessageBox::Retry;
    const int close = QMessageBox::Close;
    const QString full = QStringLiteral("No space left on device");
    QTest::newRow("full, room made, Retry") << "full" << QList<int>{retry} << 0 << full;
    // Two Retry answers with room made at box 1. The first Retry meets the full disk again, and
    // the second box's observer frees room, so the second Retry saves: two boxes.
    QTest::newRow("full, Retry while still full, room, Retry")
        << "full" << QList<int>{retry, retry} << 1 << full;
    QTest::newRow("full, closed all the same") << "full" << QList<int>{close} << -1 << full;
    QTest::newRow("read-only since the start, closed all the same")
        << "read-only" << QList<int>{close} << -1 << QStringLiteral("Read-only file system");
    // The refused key makes every save fail whatever the disk, so Retry brings the box back. There
    // is no system reason, so the folder line is left out.
    QTest::newRow("package metadata that cannot be written, Retry, then closed")
        << "unwritable" << QList<int>{retry, close} << -1 << QString();
}

void TestContext::closeWhileSaveFails() {
    QFETCH(QString, spoil);
    QFETCH(QList<int>, answers);
    QFETCH(int, roomAtBox);
    QFETCH(QString, reason);
    MainWindowFixture fixture;
    const QString data = fixture.path(QStringLiteral("data"));
    std::unique_ptr<SmallTmpfs> disk;
    // This row needs no small disk. disk stays empty here and is used only where room is made or
    // the folder is made read-only.
    if (spoil != QLatin1String("unwritable")) {
        QVERIFY(QDir().mkpath(data));
        // The small disk is mounted over the data folder.
        disk = std::make_unique<SmallTmpfs>(100 * 1024, data);
        if (!disk->mounted())
            QSKIP(qPrintable(disk->whyNot()));
    }
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("single.txt")), "x"));
    fixture.create();
    if (spoil == QLatin1String("read-only")) {
        // A folder that was made read-only while the program was not running.
        fixture.destroy();
        QVERIFY(disk->makeReadOnly());
        fixture.create();
    } else if (spoil == QLatin1String("full")) {
        QVERIFY(disk->fill());
    } else {
        DMetadataItemGroupList groups;
        DMetadataItemGroup group("g");
        group.addItem(DMetadataItem("not a name", "v"));
        groups.addGroup(group);
        // A key with blanks, which the writer refuses on every save.
        fixture.window->setPackageMetadata(groups);
    }
    DDaxoIngestMainWindow& window = *fixture.window;
    QVERIFY(!window.hasContextError());
    fixture.takeBoxes();
    QVERIFY(window.addFiles(QStringList{fixture.path(QStringLiteral("single.txt"))}));
    QCOMPARE(fixture.takeBoxes(), QStringList{QStringLiteral("Error / Failed to update context")});

    // Answers are queued in order, one for each box shown.
    for (int answer : answers)
        DMessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    int closeBoxes = 0;
    // The observer sees every box. At the row's box index it frees room before that box's answer
    // is taken.
    DMessageBox::setObserver([&](const DMessageBox::Record&) {
        if (closeBoxes++ == roomAtBox)
            QVERIFY(disk->release());
    });
    LogCapture capture;
    // close returns true in every row, also when the operator closes without a save.
    QVERIFY(window.close());
    DMessageBox::setObserver(nullptr);

    const QString folderLine =
        reason.isEmpty() ? QString()
                         : QStringLiteral("The data folder %1/ cannot be used: %2\n").arg(data, reason);
    const QString text = QStringLiteral("The list was not saved.\n") + folderLine +
                         QStringLiteral("If the program closes now, the next start lists again the files of "
                                        "transactions committed since the last save, and the changes made "
                                        "since then are missing.");
    const std::vector<DMessageBox::Record> records = DMessageBox::takeRecords();
    // There is one box per answer: the close ends after Close or after a Retry that saves.
    QCOMPARE(records.size(), std::size_t(answers.size()));
    for (const DMessageBox::Record& record : records) {
        QCOMPARE(record.kind, DMessageBox::Critical);
        QCOMPARE(record.title, QStringLiteral("Failed to update context"));
        QCOMPARE(record.text, text);
        QCOMPARE(record.buttons, QMessageBox::Retry | QMessageBox::Close);
    }
    // The list reaches the disk only in rows that made room.
    const bool saved = roomAtBox >= 0;
    const QByteArray onDisk = TestFiles::readFile(fixture.contextPath());
    QCOMPARE(onDisk.contains("single.txt"), saved);
    if (!saved) {
        QCOMPARE(onDisk, EMPTY_FILE);
        QVERIFY(capture.hasMessage(LOG_ERROR, "Closed without saving the context to " +
                                                  fixture.contextPath().toStdString()));
    }
}

// The file made at the first start is not left empty on a full disk: the start fails as for any
// context error and the next start, with room, begins with an empty list.
void TestContext::firstStartOnFullDisk() {
    SMALL_TMPFS_OR_SKIP(disk, 100 * 1024);
    // The disk is full before the first start.
    QVERIFY(disk.fill());
    MainWindowFixture fixture;
    fixture.set(QStringLiteral("USER_DATA_DIRECTORY"), disk.path());
    LogCapture capture;
    DDaxoIngestMainWindow& window = fixture.create();
    QVERIFY(window.hasContextError());
    QCOMPARE(fixture.takeBoxes(),
             QStringList{QStringLiteral("Failed to load context / Failed to load context")});
    const QString contextPath = disk.path(QStringLiteral("context.xml"));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to write context to " + contextPath.toStdString()));
    // Not even an empty context.xml is left, only the lock file and the filler.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QString::fromLatin1(DFolderLock::fileName()), QStringLiteral("filler")}));

    QVERIFY(disk.release());
    // The next start, with room, writes EMPTY_FILE and reports no error.
    DDaxoIngestMainWindow& again = fixture.create();
    QVERIFY(!again.hasContextError());
    QCOMPARE(TestFiles::readFile(contextPath), EMPTY_FILE);
}

void TestContext::missingFolderFailsSave() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    // Removing the data folder while running makes the save fail, and the failure is logged with
    // the context's path.
    QVERIFY(QDir(fixture.path(QStringLiteral("data"))).removeRecursively());
    LogCapture capture;
    QVERIFY(!window.saveContext());
    QVERIFY(
        capture.hasMessage(LOG_ERROR, "Failed to write context to " + fixture.contextPath().toStdString()));
}

void TestContext::unloadableContextIsNeverWritten_data() {
    QTest::addColumn<QByteArray>("key");
    // A blank is not allowed in an XML element name.
    QTest::newRow("blank in the key") << QByteArray("not a name");
    // Qt's reader refuses the name; a check on the name turned into a Qt string would not see it.
    QTest::newRow("U+FEFF first in the key") << QByteArray("\xef\xbb\xbftitle");
}

void TestContext::unloadableContextIsNeverWritten() {
    // A metadata key that the reader would refuse cannot be written: the save fails before touching
    // the file.
    QFETCH(QByteArray, key);
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    DMetadataItemGroupList groups;
    DMetadataItemGroup group("g");
    group.addItem(DMetadataItem(key.toStdString(), "v"));
    groups.addGroup(group);
    window.setPackageMetadata(groups);
    LogCapture capture;
    // The save fails before touching the file, which still holds EMPTY_FILE from the start. Two
    // errors name the item and the package metadata.
    QVERIFY(!window.saveContext());
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to write item"));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to write package metadata"));
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), EMPTY_FILE);
}

// A link at context.xml is followed only when it is the user's own in a folder that nobody else may
// write into: the deployer chose that place. Any other stops the start, and nothing is written where it
// leads.
void TestContext::linkAtStart_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("byOtherUser");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QString>("reason"); // empty: followed

    const QString foreign = QStringLiteral("symbolic link of another user, not followed: ");
    const QString shared =
        QStringLiteral("symbolic link in a folder that others may write into, not followed: ");
    // Another user's link is refused whatever the folder mode and whether or not its target
    // exists.
    QTest::newRow("another user's link to a file not there yet") << 0777 << true << false << foreign;
    QTest::newRow("another user's link to the operator's file, sticky folder")
        << 01777 << true << true << foreign;
    // The user's own link is refused when others may write into the folder.
    QTest::newRow("the user's own link in a folder open to others") << 0777 << false << true << shared;
    // A link is followed only when it is the user's own and the folder is private.
    QTest::newRow("the user's own link in a private folder") << 0700 << false << false << QString();
}

void TestContext::linkAtStart() {
    QFETCH(int, folderMode);
    QFETCH(bool, byOtherUser);
    QFETCH(bool, targetExists);
    QFETCH(QString, reason);

    // A fixed umask of 022 would give 0644, so the 0600 checked below comes from the program, not
    // from the environment's mask.
    const ProcessUmask usual(022);
    MainWindowFixture fixture;
    openFolders(fixture, mode_t(folderMode));
    const QString target =
        fixture.path(targetExists ? QStringLiteral("home/notes.txt") : QStringLiteral("home/.profile"));
    const QByteArray notes = "the operator's notes\n";
    if (targetExists)
        QVERIFY(TestFiles::writeFile(target, notes));
    const std::string to = target.toStdString();
    if (byOtherUser) {
        // The link is made as another user, with paths relative to the fixture root.
        const OtherUser::Result planted = OtherUser::run(fixture.root.path().toStdString(), [&to]() {
            return ::symlink(to.c_str(), "data/context.xml") == 0;
        });
        // Acting as another user needs root; elsewhere these rows are skipped.
        if (!planted.ran)
            QSKIP("needs root to act as another user");
        QVERIFY(planted.value);
    } else {
        QVERIFY(::symlink(to.c_str(), encoded(fixture.contextPath()).constData()) == 0);
    }

    LogCapture capture;
    DDaxoIngestMainWindow& window = fixture.create();
    const QStringList boxes = fixture.takeBoxes();
    // The link itself stays in place in every row.
    QVERIFY(isLink(fixture.contextPath()));
    if (reason.isEmpty()) {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
        QVERIFY(!window.hasContextError());
        // When followed, the target receives EMPTY_FILE with mode 0600.
        QCOMPARE(TestFiles::readFile(target), EMPTY_FILE);
        QCOMPARE(modeOf(target), mode_t(0600));
        return;
    }
    QCOMPARE(boxes, QStringList{QStringLiteral("Failed to load context / Failed to load context")});
    QVERIFY(window.hasContextError());
    const std::string path = fixture.contextPath().toStdString();
    QVERIFY2(capture.hasMessage(LOG_ERROR, "Failed to open: " + path), capture.text().c_str());
    // The reason line ends with the path of context.xml.
    QVERIFY2(capture.hasMessage(LOG_ERROR, "Reason: " + reason.toStdString() + path), capture.text().c_str());
    // After the close, the target still holds the notes, or was never created.
    fixture.destroy();
    if (targetExists)
        QCOMPARE(TestFiles::readFile(target), notes);
    else
        QVERIFY(!QFileInfo::exists(target));
}

// A second name (a hard link) at context.xml, even to a file of the operator's, stops the start: in a
// folder others may write into, another user may have linked there a file of the operator's that they
// may write, holding a list of their choosing. The file keeps what it holds and its other name.
void TestContext::hardLinkAtStart_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("byOtherUser");
    QTest::newRow("another user links the operator's file, folder open to all") << 0777 << true;
    QTest::newRow("another user links the operator's file, sticky folder") << 01777 << true;
    QTest::newRow("the user's own second name, private folder") << 0700 << false;
}

void TestContext::hardLinkAtStart() {
    QFETCH(int, folderMode);
    QFETCH(bool, byOtherUser);
    const ProcessUmask usual(022);
    MainWindowFixture fixture;
    openFolders(fixture, mode_t(folderMode));
    const QString report = fixture.path(QStringLiteral("home/report.xml"));
    // A list naming /etc/hostname, kept in a file of the operator's.
    const QByteArray chosen = context("<version>1.0.3</version>", "<transaction>4</transaction>",
                                      "<files>" + entry(0, -2, 1, "/etc/hostname") + "</files>");
    QVERIFY(TestFiles::writeFile(report, chosen));
    // Mode 0666 lets anyone write the file.
    QVERIFY(::chmod(encoded(report).constData(), 0666) == 0);
    // The path is relative to the fixture root, where the other user's link call runs.
    const std::string from = "home/report.xml";
    if (byOtherUser) {
        const OtherUser::Result planted = OtherUser::run(fixture.root.path().toStdString(), [&from]() {
            return ::link(from.c_str(), "data/context.xml") == 0;
        });
        if (!planted.ran)
            QSKIP("needs root to act as another user");
        QVERIFY(planted.value);
    } else {
        QVERIFY(::link(encoded(report).constData(), encoded(fixture.contextPath()).constData()) == 0);
    }

    LogCapture capture;
    DDaxoIngestMainWindow& window = fixture.create();
    QCOMPARE(fixture.takeBoxes(),
             QStringList{QStringLiteral("Failed to load context / Failed to load context")});
    QVERIFY(window.hasContextError());
    // Nothing of the linked list is loaded.
    QCOMPARE(window.getFileList().size(), 0u);
    const std::string path = fixture.contextPath().toStdString();
    QVERIFY2(capture.hasMessage(LOG_ERROR, "Failed to open: " + path), capture.text().c_str());
    QVERIFY2(capture.hasMessage(LOG_ERROR, "Reason: file with another name (a hard link): " + path),
             capture.text().c_str());
    fixture.destroy();
    QCOMPARE(TestFiles::readFile(report), chosen);
    QCOMPARE(modeOf(report), mode_t(0666));
    struct stat st;
    QVERIFY(::stat(encoded(fixture.contextPath()).constData(), &st) == 0);
    // Both names remain after the refused start, so the file still has two links.
    QCOMPARE(st.st_nlink, nlink_t(2));
}

// Another user swaps a link, or a second name of the operator's file that they may write, in for
// context.xml while the program runs: the next save replaces the name itself with a new file of the
// user's alone, and the file it named keeps what it holds and its mode.
void TestContext::linkSwappedInDuringRun_data() {
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("symbolic link") << false;
    QTest::newRow("second name (hard link)") << true;
}

void TestContext::linkSwappedInDuringRun() {
    QFETCH(bool, hardLink);
    const ProcessUmask usual(022);
    MainWindowFixture fixture;
    // The folder is open to all, so the other user may replace context.xml.
    openFolders(fixture, 0777);
    const QString notesPath = fixture.path(QStringLiteral("home/notes.txt"));
    const QByteArray notes = "the operator's notes\n";
    QVERIFY(TestFiles::writeFile(notesPath, notes));
    // The notes are writable by all, as a file the other user may change.
    QVERIFY(::chmod(encoded(notesPath).constData(), 0666) == 0);
    const QString added = fixture.path(QStringLiteral("home/added.txt"));
    QVERIFY(TestFiles::writeFile(added, "x"));
    DDaxoIngestMainWindow& window = fixture.create();
    QVERIFY(!window.hasContextError());

    // A relative symbolic link would resolve from data/, so it gets the absolute path. link()
    // takes the name relative to the fixture root.
    const std::string to = hardLink ? std::string("home/notes.txt") : notesPath.toStdString();
    const OtherUser::Result planted = OtherUser::run(fixture.root.path().toStdString(), [&to, hardLink]() {
        // The other user removes context.xml and puts a link or a second name of the notes in its
        // place.
        return ::unlink("data/context.xml") == 0 &&
               (hardLink ? ::link(to.c_str(), "data/context.xml")
                         : ::symlink(to.c_str(), "data/context.xml")) == 0;
    });
    if (!planted.ran)
        QSKIP("needs root to act as another user");
    QVERIFY(planted.value);

    // Adding a file makes a save, and no box appears.
    QVERIFY(window.addFiles(QStringList{added}));
    QVERIFY(fixture.takeBoxes().isEmpty());
    QCOMPARE(TestFiles::readFile(notesPath), notes);
    QCOMPARE(modeOf(notesPath), mode_t(0666));
    struct stat st;
    QVERIFY(::stat(encoded(notesPath).constData(), &st) == 0);
    // The notes have a single name again: the save replaced the name context.xml instead of
    // writing through it.
    QCOMPARE(st.st_nlink, nlink_t(1));
    QVERIFY(!isLink(fixture.contextPath()));
    QVERIFY(TestFiles::readFile(fixture.contextPath()).contains(added.toUtf8()));
    // context.xml is now a plain file of mode 0600 holding the list.
    QCOMPARE(modeOf(fixture.contextPath()), mode_t(0600));
}

QTEST_MAIN(TestContext)
#include "tst_context.moc"
