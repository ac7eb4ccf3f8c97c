// The context file without a window: the document's bytes, and loading and saving in a folder.
#include "app/core/DAtomicFileWriter.h"
#include "app/core/DContextDocument.h"
#include "app/core/DContextStore.h"
#include "framework/DLogScope.h"
#include "framework/platform/PlatformFs.h"
#include "model/DIngestFileList.h"
#include "model/DMetadataItemGroupList.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MetadataValues.h"
#include "tests/support/OtherUser.h"
#include "tests/support/ProcessUmask.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"
#include "tests/support/XmlLint.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The exact bytes a save of an empty state writes: counter 0, no entries and no package metadata.
// Tests compare files with it byte for byte, so every blank and newline counts. A load that
// creates or replaces context.xml is expected to leave exactly these bytes, as the "rewritten"
// rows of load_data check.
const QByteArray EMPTY_FILE = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><context>"
                              "<version>1.0.3</version><transaction>0</transaction>  <files>\n"
                              "  </files>\n"
                              "<package-metadata>    <metadata>\n"
                              "    </metadata>\n"
                              "</package-metadata></context>\n";
// The scope that loads and most saves log under. Expected lines therefore begin "-I-
// Caller::load()-> ", and saveFailures checks that the first captured entry carries this scope.
const char* const CALLER = "Caller::load";

// Reads a fixture from the context folder under the test data directory. load() checks the result
// is not empty, so a missing fixture fails there instead of passing as the "no file" case.
QByteArray fixture(const QString& name) {
    return TestFiles::readFile(QStringLiteral(DAXO_TEST_DATA_DIR "/context/") + name);
}

// The three fields a context holds, as the window keeps them.
struct State {
    // Starts at 0, which matches the <transaction>0</transaction> of EMPTY_FILE, so a fresh State
    // saved gives those bytes.
    int counter = 0;
    DIngestFileList list;
    DMetadataItemGroupList metadata;
};

// The group name holds an ampersand and double quotes, and the item value holds "]]>". A build
// must therefore escape the attribute and split the CDATA section, as build_data's expected bytes
// show. The key is the caller's: "no name" is not an XML name and makes a save fail, while names
// of sections test that the reader finds sections only at their places.
DMetadataItemGroupList oneGroup(const std::string& key) {
    DMetadataItemGroupList groups;
    DMetadataItemGroup group("g & \"h\"");
    group.addItem(DMetadataItem(key, "a ]]> b"));
    groups.addGroup(group);
    return groups;
}

// A store in a fresh folder, loading into its own state and saving that state back, as the window
// does; the captured lines name the folder "<dir>".
class Folder {
public:
    // store is built from dir.path(), which works only because dir is declared before store and
    // members are initialised in declaration order. Moving the fields would hand the store an
    // unmade folder.
    Folder() : store(DPath(dir.path().toStdString(), "")) {}

    // Joins a bare name onto the temporary folder. Tests use it for copies aside, planted names
    // and second names.
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    // Taken from the store itself, so the tests follow whatever file name the store uses. The
    // expected lines show it as <dir>/context.xml.
    QString contextPath() const { return QString::fromStdString(store.filePath().toString()); }

    // Runs the store's load exactly as the window would, passing a callback the store can call to
    // save the current state. The "no file" and "version 1.0.2" rows show the file is written
    // through that callback. The captured lines are then kept in lines for comparison.
    bool load(LogCapture& capture) {
        DLogScope log(CALLER);
        // Reads state at the moment the store calls it, not when the lambda is made. The rewritten
        // rows expect EMPTY_FILE, so by then the state is still empty.
        const auto saveCurrent = [this]() {
            DLogScope saveLog("Caller::save");
            // When saveFails is set, store.save is never reached by short-circuit: nothing is
            // written and the callback reports failure, which failingDefaultSave relies on.
            return !saveFails && store.save(saveLog, state.counter, state.list, state.metadata);
        };
        const bool ok = store.load(log, saveCurrent, state.counter, state.list, state.metadata);
        // Only the latest load's lines are kept. unversionedCopiedOnce loads three times and
        // checks just the third.
        lines.clear();
        for (const QString& line : capture.taggedLines())
            lines << QString(line).replace(dir.path(), QStringLiteral("<dir>")).toUtf8();
        return ok;
    }

    // Must stay declared before store; see the constructor.
    QTemporaryDir dir;
    DContextStore store;
    State state;
    // Makes the load's save callback fail without writing anything. It is set by
    // failingDefaultSave.
    bool saveFails = false;
    // Tagged lines of the last load, with the folder shown as "<dir>".
    QByteArrayList lines;
};

// Converts to the local 8-bit file name bytes that the POSIX calls below take.
QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Uses lstat, so a symbolic link is described itself and not its target. asidePastPlantedNames and
// linkBeyondDeployersLink depend on S_ISLNK seeing the link.
struct stat statusOf(const QString& path) {
    struct stat st = {};
    ::lstat(encoded(path).constData(), &st);
    return st;
}

// Another user makes the file name (relative to the folder) with these bytes and this mode.
bool writeAsOtherUser(const Folder& folder, const std::string& name, const QByteArray& bytes, mode_t mode,
                      bool& ran) {
    // Copied into a std::string before the call, so the lambda has plain bytes to write as the
    // other user.
    const std::string content = bytes.toStdString();
    // The lambda runs as another user with the folder passed as the first argument, and name is
    // used as a relative path there.
    const OtherUser::Result result = OtherUser::run(folder.dir.path().toStdString(), [&]() {
        // O_EXCL makes the open fail when the name already exists, so this only ever creates a new
        // file and never writes into one already there.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        // The whole content must be written in one call. fchmod then sets exactly the requested
        // mode, which the 0600 given to open would not, since that one passes through the umask.
        const bool ok = fd >= 0 && ::write(fd, content.data(), content.size()) == ssize_t(content.size()) &&
                        ::fchmod(fd, mode) == 0;
        // close runs even after a failed write. With fd -1 it fails, and the result is false
        // either way because ok is false then too.
        return ::close(fd) == 0 && ok;
    });
    // False when the process cannot act as another user. Every caller then skips its test with
    // QSKIP rather than failing.
    ran = result.ran;
    return result.value;
}

// Fills a state a case of the tables starts from.
using MakeState = void (*)(State&);

// Keeps the table rows short. Ids and parent ids are passed on as they stand, including the -1 and
// -2 parents the rows use.
DIngestFile entry(const std::string& name, int type, int id, int parentId) {
    return DIngestFile(name, type, id, parentId);
}

// ASan's shadow memory alone is far larger than any address-space limit a test could set.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSpaceCanBeLimited = false;
#else
// Decides whether savesOnlyWhatLoads runs its far-apart-id rows inside inAddressSpace.
constexpr bool addressSpaceCanBeLimited = true;
#endif

// Runs work in a forked child whose address space is limited to bytes; true when it returned true
// there. Nothing it throws, such as the bad_alloc of running out, may reach Qt Test in the child.
bool inAddressSpace(rlim_t bytes, const std::function<bool()>& work) {
    // Flushes stdio buffers before forking. Otherwise output buffered in the parent could be
    // written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // A failed fork counts as the work not fitting, so the caller's QVERIFY2 fails.
    if (pid < 0)
        return false;
    if (pid == 0) {
        struct rlimit limit = {};
        // Exit code 2 means the limit could not be read or set, which is kept apart from 1 (work
        // returned false) and 3 (work threw).
        if (::getrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(2);
        // The soft limit may not exceed the hard limit, so the requested size is capped at
        // rlim_max before it is set.
        limit.rlim_cur = std::min(bytes, limit.rlim_max);
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(2);
        bool ok = false;
        // Any exception, including std::bad_alloc once the limit is hit, becomes exit code 3
        // inside the child.
        try {
            ok = work();
        } catch (...) {
            // _Exit skips atexit handlers and static destructors. The child's copy of Qt Test and
            // the open QTemporaryDirs therefore do not tear down or print on the child's behalf.
            std::_Exit(3);
        }
        // Exit status 0 only when work returned true.
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    // waitpid is retried while a signal interrupts it, so the parent does not read status before
    // the child has ended.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Only a normal exit with status 0 counts. A child killed by a signal, or one that ended with
    // 1, 2 or 3, gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every expected line starts its captured line, and there are no others.
bool sameLines(const QByteArrayList& actual, const QByteArrayList& expected) {
    // A missing or extra line fails the comparison, whatever the other lines say.
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i)
        if (!actual[i].startsWith(expected[i]))
            return false;
    return true;
}
} // namespace

// Lets MakeState, a plain function pointer, serve as a QTest column type in
// savesOnlyWhatLoads_data.
Q_DECLARE_METATYPE(MakeState)

class TestContextStore : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function runs. It clears injected write and sync
    // failures, so a test that stopped on a failed check before resetting them does not pass them
    // on.
    void init();
    // Each _data slot fills the rows that the slot of the same name then runs once per row.
    void load_data();
    void load();
    void asideNeverOverwrites();
    void unversionedCopiedOnce();
    void failedCopyAside_data();
    void failedCopyAside();
    void asideNotSynced();
    void failingDefaultSave_data();
    void failingDefaultSave();
    void build_data();
    void build();
    void buildRoundTrip();
    void savesOnlyWhatLoads_data();
    void savesOnlyWhatLoads();
    void saveFailures();
    void interruptedSave_data();
    void interruptedSave();
    void saveMode_data();
    void saveMode();
    void unusableFile_data();
    void unusableFile();
    void asidePastPlantedNames_data();
    void asidePastPlantedNames();
    void linkBeyondDeployersLink();
    void saveIntoFolderNotReadable();
    void leftoversOfSaves_data();
    void leftoversOfSaves();
    void leftoversBesideLinkedFile();
    void failedRenameLeavesNoCopy();
};

void TestContextStore::init() {
    // -1 turns the injected write failure off. interruptedSave sets 20 to break the write after 20
    // bytes.
    DAtomicFileWriter::setFailAfterBytes(-1);
    // 0 lets syncs succeed. EIO makes them fail with "Input/output error", as asideNotSynced and
    // interruptedSave expect.
    platform::setSyncFailure(0);
}

void TestContextStore::load_data() {
    QTest::addColumn<QString>("file"); // fixture copied to context.xml; none: no file there
    // The return value of Folder::load, meaning whether the start may go on.
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QByteArrayList>("lines");
    // These counts are read from the state after the load, including a failed one. They therefore
    // show how far the reader got: "no package" still has its 2 entries, and "negative
    // transaction" leaves counter -3.
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("groups");
    QTest::addColumn<bool>("rewritten"); // replaced by the (empty) state, else left as it was
    QTest::addColumn<QString>("aside");  // the copy kept beside it, if any

    // Logged when the file holds the current version. Rows that replace an old file log it a
    // second time, after the copy line.
    const QByteArray v3 = QByteArray("-I- Caller::load()-> Version is 1.0.3");
    const QByteArray err = QByteArray("-E- Caller::load()-> ");
    const QByteArray info = QByteArray("-I- Caller::load()-> ");
    // Errors of the consistency check of the entries. In these rows each is followed by
    // filesFailed.
    const QByteArray check = QByteArray("-E- DContextDocument::checkLoadedList()-> ");
    const QByteArray filesFailed = err + "failed to read files section";
    // Rows complete it with "<version> copied to <dir>/context-<version>.xml", naming where the
    // old bytes were kept.
    const QByteArray copied = QByteArray("-I- DContextStore::copyAside()-> Context of version ");
    // Logged once per folder dropped. "delivered folders with nothing below" expects /in/sub/
    // before /in/, because dropping the inner folder leaves the outer one with nothing listed
    // below it.
    const QByteArray leaves = QByteArray("-I- DIngestFileList::removeEmptyDeliveredFolders()-> Delivered "
                                         "folder leaves the list, nothing below it is listed: ");

    // No context.xml yet: the load succeeds with an empty state, the save callback creates
    // EMPTY_FILE, and no copy is made.
    QTest::newRow("no file") << QString() << true << QByteArrayList{v3} << 0 << 0 << 0 << true << QString();
    // A file of the current version is read and left byte for byte as it was: 2 entries, counter 5
    // and 1 group.
    QTest::newRow("valid") << "valid.xml" << true << QByteArrayList{v3} << 2 << 5 << 1 << false << QString();
    QTest::newRow("metadata keys named like sections")
        << "section-names-as-keys.xml" << true << QByteArrayList{v3} << 1 << 5 << 1 << false << QString();
    // Transaction text that is not a number still loads, and the counter is read as 0.
    QTest::newRow("transaction abc") << "transaction-abc.xml" << true << QByteArrayList{v3} << 2 << 0 << 1
                                     << false << QString();

    // Delivered marks: a folder stays only while something below it is listed; a file never carries one.
    QTest::newRow("file marked delivered")
        << "delivered-file.xml" << true
        << QByteArrayList{v3, "-W- DIngestFile::Read()-> Delivered mark dropped from an entry that is no "
                              "folder: /in/a.txt"}
        << 1 << 5 << 0 << false << QString();
    // Both delivered folders go, and 2 entries remain in the list.
    QTest::newRow("delivered folders with nothing below")
        << "delivered-empty.xml" << true << QByteArrayList{v3, leaves + "/in/sub/", leaves + "/in/"} << 2 << 5
        << 0 << false << QString();

    // Versions: a file that is not read is kept aside before anything writes over it.
    QTest::newRow("empty root") << "empty-root.xml" << true
                                << QByteArrayList{info + "Version is missing",
                                                  copied + "unknown copied to <dir>/context-unknown.xml"}
                                << 0 << 0 << 0 << false << "context-unknown.xml";
    // A version element anywhere but its place is treated like none: the file is kept as
    // "unknown". As in "empty root", the file itself is not rewritten.
    QTest::newRow("version not at its place")
        << "version-nested.xml" << true
        << QByteArrayList{info + "Version is missing", copied + "unknown copied to <dir>/context-unknown.xml"}
        << 0 << 0 << 0 << false << "context-unknown.xml";
    // Unlike the missing-version rows, this file is copied aside and then replaced by the empty
    // state. The v3 line after the copy line comes from that replacement.
    QTest::newRow("version 1.0.2") << "version-1.0.2.xml" << true
                                   << QByteArrayList{info + "Version is 1.0.2",
                                                     copied + "1.0.2 copied to <dir>/context-1.0.2.xml", v3}
                                   << 0 << 0 << 0 << true << "context-1.0.2.xml";
    // "1.0.3 " is not "1.0.3", so it counts as another version. The blank turns into "_" in the
    // copy's name, and the two blanks in the log are the version's own blank plus the separator.
    QTest::newRow("version with trailing blank")
        << "version-trailing-blank.xml" << true
        << QByteArrayList{info + "Version is 1.0.3 ", copied + "1.0.3  copied to <dir>/context-1.0.3_.xml",
                          v3}
        << 0 << 0 << 0 << true << "context-1.0.3_.xml";
    // The slash in "../1" becomes "_", so the copy's name stays a plain name in the folder:
    // context-.._1.xml.
    QTest::newRow("version naming a folder")
        << "version-slash.xml" << true
        << QByteArrayList{info + "Version is ../1", copied + "../1 copied to <dir>/context-.._1.xml", v3} << 0
        << 0 << 0 << true << "context-.._1.xml";

    // The document.
    QTest::newRow("not XML")
        << "broken.xml" << false
        << QByteArrayList{err + "Failed to set document content. File=<dir>/context.xml Error='"} << 0 << 0
        << 0 << false << QString();
    // Parse failures leave the file untouched and make no copy: rewritten is false and aside is
    // empty.
    QTest::newRow("nested too deeply")
        << "too-deep.xml" << false
        << QByteArrayList{err +
                          "Failed to set document content. File=<dir>/context.xml Error='elements nested "
                          "deeper than 256 levels'"}
        << 0 << 0 << 0 << false << QString();
    QTest::newRow("Latin-1 byte in a UTF-8 file")
        << "latin1-in-utf8.xml" << false
        << QByteArrayList{err +
                          "Failed to set document content. File=<dir>/context.xml Error='bytes not valid "
                          "in UTF-8' at line=2 column=216"}
        << 0 << 0 << 0 << false << QString();
    // Any document type declaration is refused at its start, so entity expansion never begins.
    QTest::newRow("entities expanding past the nesting limit")
        << "entities.xml" << false
        << QByteArrayList{err + "Failed to set document content. File=<dir>/context.xml Error='document type "
                                "declarations are not accepted' at line=2 column=1"}
        << 0 << 0 << 0 << false << QString();
    // XML refuses these; Qt's DOM reader would load them changed.
    const QByteArray refused = err + "Failed to set document content. File=<dir>/context.xml Error='";
    QTest::newRow("undeclared entity")
        << "entity-undeclared.xml" << false
        << QByteArrayList{refused + "entity 'nbsp' is not declared' at line=2 column=417"} << 0 << 0 << 0
        << false << QString();
    QTest::newRow("repeated attribute")
        << "attribute-repeated.xml" << false
        << QByteArrayList{refused + "attribute 'name' is repeated' at line=2 column=413"} << 0 << 0 << 0
        << false << QString();
    QTest::newRow("unknown encoding")
        << "encoding-unknown.xml" << false
        << QByteArrayList{refused + "encoding 'X-NOPE' is not supported' at line=1 column=31"} << 0 << 0 << 0
        << false << QString();
    QTest::newRow("byte above 0x7F in US-ASCII")
        << "ascii-high-byte.xml" << false
        << QByteArrayList{refused + "bytes not valid in US-ASCII' at line=2 column=216"} << 0 << 0 << 0
        << false << QString();
    // The mark decides, whatever the declaration names.
    QTest::newRow("UTF-8 byte order mark, ISO-8859-1 declared")
        << "byte-order-mark-decides.xml" << true << QByteArrayList{v3} << 2 << 5 << 1 << false << QString();
    // The root element must be context. Any other root stops the load before the version is read.
    QTest::newRow("root files") << "root-files.xml" << false
                                << QByteArrayList{err + "context is not root element but: files"} << 0 << 0
                                << 0 << false << QString();

    // The list.
    QTest::newRow("no files") << "no-files.xml" << false << QByteArrayList{v3, info + "No files tag found"}
                              << 0 << 0 << 0 << false << QString();
    QTest::newRow("two files") << "two-files.xml" << false
                               << QByteArrayList{v3, err + "more than one files tag found"} << 0 << 0 << 0
                               << false << QString();
    // The reader fails at the entry with index 1, and the error climbs through the entry, the list
    // and the load, one line each.
    QTest::newRow("unknown tag in an entry")
        << "bad-file-element.xml" << false
        << QByteArrayList{v3, "-E- DIngestFile::Read()-> Unknown tag: size",
                          "-E- DIngestFileList::Read()-> Failed to read item with index: 1", filesFailed}
        << 0 << 0 << 0 << false << QString();
    // The consistency check runs after the entries are read. Its failure empties nothing counted
    // here, since files is 0.
    QTest::newRow("duplicate ids") << "duplicate-ids.xml" << false
                                   << QByteArrayList{v3, check + "Duplicate file id: 0", filesFailed} << 0
                                   << 0 << 0 << false << QString();
    QTest::newRow("parent missing") << "parent-missing.xml" << false
                                    << QByteArrayList{v3, check + "Invalid parent id 9 of file id 0",
                                                      filesFailed}
                                    << 0 << 0 << 0 << false << QString();
    QTest::newRow("parent is a file")
        << "parent-is-file.xml" << false
        << QByteArrayList{v3, check + "Invalid parent id 0 of file id 1", filesFailed} << 0 << 0 << 0 << false
        << QString();
    QTest::newRow("cycle") << "cycle.xml" << false
                           << QByteArrayList{v3, check + "Parent links of file id 0 form a cycle",
                                             filesFailed}
                           << 0 << 0 << 0 << false << QString();

    // The package metadata: the list before it is read.
    QTest::newRow("no package") << "no-package.xml" << false
                                << QByteArrayList{v3, info + "No package-metadata tag found"} << 2 << 0 << 0
                                << false << QString();
    QTest::newRow("package without metadata")
        << "no-package-metadata.xml" << false << QByteArrayList{v3, info + "No metadata tag found"} << 2 << 0
        << 0 << false << QString();
    QTest::newRow("two package metadata")
        << "two-package-metadata.xml" << false << QByteArrayList{v3, err + "more than one metadata tag found"}
        << 2 << 0 << 0 << false << QString();
    QTest::newRow("package group without name")
        << "package-group-unnamed.xml" << false
        << QByteArrayList{v3, "-E- DMetadataItemGroup::Read()-> Group name is missing",
                          "-E- DMetadataItemGroupList::Read()-> Failed to read item",
                          err + "failed to read metadata section"}
        << 2 << 0 << 0 << false << QString();
    // A key that could not be written back refuses the load. The reader reports the write failure,
    // then the failed metadata section.
    QTest::newRow("package key that cannot be saved")
        << "package-key-no-name.xml" << false
        << QByteArrayList{v3, "-E- DMetadataItemList::write()-> Failed to write item",
                          "-E- DMetadataItemGroupList::write()-> Failed to write item",
                          err + "failed to read metadata section"}
        << 2 << 0 << 0 << false << QString();

    // The counter: everything before it is read.
    QTest::newRow("no transaction") << "no-transaction.xml" << false
                                    << QByteArrayList{v3, info + "No transaction tag found"} << 2 << 0 << 1
                                    << false << QString();
    QTest::newRow("two transactions")
        << "two-transactions.xml" << false << QByteArrayList{v3, err + "more than one transaction tag found"}
        << 2 << 0 << 1 << false << QString();
    // The negative number stays in the state even though the load fails.
    QTest::newRow("negative transaction")
        << "negative-transaction.xml" << false << QByteArrayList{v3, err + "Invalid transaction number: -3"}
        << 2 << -3 << 1 << false << QString();
}

// One row: put the fixture at context.xml (or leave nothing there), load, then check the return
// value, the log lines, the state, the file's bytes and what else lies in the folder.
void TestContextStore::load() {
    QFETCH(QString, file);
    QFETCH(bool, loads);
    QFETCH(QByteArrayList, lines);
    QFETCH(int, files);
    QFETCH(int, counter);
    QFETCH(int, groups);
    QFETCH(bool, rewritten);
    QFETCH(QString, aside);

    Folder folder;
    // The "no file" rows keep content empty, which is also what is expected to remain when nothing
    // was written.
    const QByteArray content = file.isEmpty() ? QByteArray() : fixture(file);
    if (!file.isEmpty()) {
        QVERIFY(!content.isEmpty());
        QVERIFY(TestFiles::writeFile(folder.contextPath(), content));
    }

    // Captures messages from info level up, which is what the expected lines include.
    LogCapture capture(LOG_INFO);
    QCOMPARE(folder.load(capture), loads);
    // On a mismatch the actual lines are printed, one per line.
    QVERIFY2(sameLines(folder.lines, lines), folder.lines.join('\n').constData());
    QCOMPARE(int(folder.state.list.size()), files);
    QCOMPARE(folder.state.counter, counter);
    QCOMPARE(int(folder.state.metadata.size()), groups);

    // The file is either replaced by the empty state or byte for byte what was put there; there is
    // no third outcome.
    QCOMPARE(TestFiles::readFile(folder.contextPath()), rewritten ? EMPTY_FILE : content);
    QStringList expected{QStringLiteral("context.xml")};
    if (!aside.isEmpty()) {
        QCOMPARE(TestFiles::readFile(folder.path(aside)), content);
        expected << aside;
    }
    expected.sort();
    // Hidden entries are listed too, so a leftover dot-file would also make the folder differ from
    // context.xml plus the expected copy.
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestContextStore::asideNeverOverwrites() {
    Folder folder;
    const QByteArray old = fixture(QStringLiteral("version-1.0.2.xml"));
    // Both the plain name and the -1 name are taken, so the copy must move on to -2.
    QVERIFY(TestFiles::writeFile(folder.path(QStringLiteral("context-1.0.2.xml")), "earlier"));
    QVERIFY(TestFiles::writeFile(folder.path(QStringLiteral("context-1.0.2-1.xml")), "earlier too"));
    QVERIFY(TestFiles::writeFile(folder.contextPath(), old));

    LogCapture capture(LOG_INFO);
    QVERIFY(folder.load(capture));
    // The copy never writes over an existing copy: both earlier files keep their bytes.
    QCOMPARE(TestFiles::readFile(folder.path(QStringLiteral("context-1.0.2.xml"))), QByteArray("earlier"));
    QCOMPARE(TestFiles::readFile(folder.path(QStringLiteral("context-1.0.2-1.xml"))),
             QByteArray("earlier too"));
    QCOMPARE(TestFiles::readFile(folder.path(QStringLiteral("context-1.0.2-2.xml"))), old);
    // After the copy is on disk, the old-version file is replaced by the empty state.
    QCOMPARE(TestFiles::readFile(folder.contextPath()), EMPTY_FILE);
}

// Starts that change nothing keep one copy; a changed file is kept again.
void TestContextStore::unversionedCopiedOnce() {
    Folder folder;
    const QByteArray content = fixture(QStringLiteral("empty-root.xml"));
    QVERIFY(TestFiles::writeFile(folder.contextPath(), content));
    // The same unversioned file is loaded three times. Loads after the first find a copy with
    // identical bytes and log that it is already kept, so no second copy appears.
    for (int start = 0; start < 3; ++start) {
        LogCapture capture(LOG_INFO);
        QVERIFY(folder.load(capture));
    }
    QVERIFY2(
        sameLines(folder.lines, {"-I- Caller::load()-> Version is missing",
                                 "-I- DContextStore::copyAside()-> Context of version unknown is already "
                                 "kept as <dir>/context-unknown.xml"}),
        folder.lines.join('\n').constData());
    // Only one copy exists after three starts.
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("context-unknown.xml"), QStringLiteral("context.xml")}));

    // New bytes, still without a version. The name context-unknown.xml holds other bytes, so the
    // copy goes to the -1 name.
    QVERIFY(TestFiles::writeFile(folder.contextPath(), "<context><other/></context>"));
    LogCapture capture(LOG_INFO);
    QVERIFY(folder.load(capture));
    QCOMPARE(TestFiles::readFile(folder.path(QStringLiteral("context-unknown.xml"))), content);
    QCOMPARE(TestFiles::readFile(folder.path(QStringLiteral("context-unknown-1.xml"))),
             QByteArray("<context><other/></context>"));
}

void TestContextStore::failedCopyAside_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QByteArrayList>("lines");

    // The first error names the version and the target; full gives the device's reason.
    const QByteArray failed = "-E- DContextStore::copyAside()-> Failed to copy context of version ";
    const QByteArray full = "-E- DContextStore::copyAside()-> Reason: No space left on device";
    // Nothing would be read anyway: the start goes on.
    QTest::newRow("no version") << "empty-root.xml" << true
                                << QByteArrayList{"-I- Caller::load()-> Version is missing",
                                                  failed + "unknown to <dir>/context-unknown.xml", full};
    // Replacing it would lose what it holds.
    QTest::newRow("other version") << "version-1.0.2.xml" << false
                                   << QByteArrayList{"-I- Caller::load()-> Version is 1.0.2",
                                                     failed + "1.0.2 to <dir>/context-1.0.2.xml", full};
}

// On a full disk: the file stays as it was and no partial copy is left.
void TestContextStore::failedCopyAside() {
    QFETCH(QString, file);
    QFETCH(bool, loads);
    QFETCH(QByteArrayList, lines);

    Folder folder;
    const QByteArray content = fixture(file);
    // Mounts a 64 KiB tmpfs on the folder, so the disk can be filled. It is skipped where it
    // cannot be mounted, with the reason the helper gives.
    SmallTmpfs disk(64 * 1024, folder.dir.path());
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    // context.xml is written before the fill, so it fits. The copy is then the first write that
    // finds no space.
    QVERIFY(TestFiles::writeFile(folder.contextPath(), content));
    // Fills the rest of the device, so any byte the copy writes fails with "No space left on
    // device".
    QVERIFY(disk.fill());

    LogCapture capture(LOG_INFO);
    QCOMPARE(folder.load(capture), loads);
    QVERIFY2(sameLines(folder.lines, lines), folder.lines.join('\n').constData());
    QCOMPARE(TestFiles::readFile(folder.contextPath()), content);
    // AllEntries with NoDotAndDotDot also lists folders and other kinds. Only context.xml and the
    // filler may remain, so no partial copy or temporary file is left behind.
    QCOMPARE(
        QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
        (QStringList{QStringLiteral("context.xml"), SmallTmpfs::fillerName()}));
}

// The copy of a context of another version is all that is left of it once the file is replaced, so
// it must be on the disk first, as a save's new file must: a copy that cannot be synced stops the
// load, although the device takes the save that would follow.
void TestContextStore::asideNotSynced() {
    Folder folder;
    const QByteArray content = fixture(QStringLiteral("version-1.0.2.xml"));
    QVERIFY(TestFiles::writeFile(folder.contextPath(), content));
    bool replaced = false;
    // Records whether the load went on to replace the file. It clears the sync failure first, so
    // the save itself would succeed: a false load can then only come from the copy.
    const auto saveCurrent = [&]() {
        replaced = true;
        platform::setSyncFailure(0);
        DLogScope saveLog("Caller::save");
        return folder.store.save(saveLog, 0, DIngestFileList(), DMetadataItemGroupList());
    };
    State state;
    DLogScope log(CALLER);
    // Set before the load, so the copy's sync is the one that fails.
    platform::setSyncFailure(EIO);
    LogCapture capture;
    const bool loaded = folder.store.load(log, saveCurrent, state.counter, state.list, state.metadata);
    // Cleared right after the load so the checks below run with working syncs.
    platform::setSyncFailure(0);

    QVERIFY(!loaded);
    // The save callback never ran, so the old file was never in danger.
    QVERIFY(!replaced);
    // Exactly two error messages: the failed copy with its full target path, and the reason given
    // by the injected EIO.
    QCOMPARE(capture.messages(LOG_ERROR),
             (std::vector<std::string>{"Failed to copy context of version 1.0.2 to " +
                                           folder.path(QStringLiteral("context-1.0.2.xml")).toStdString(),
                                       "Reason: Input/output error"}));
    QCOMPARE(TestFiles::readFile(folder.contextPath()), content);
    // Without a name filter, this also proves the copy that could not be synced was removed.
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("context.xml")});
}

void TestContextStore::failingDefaultSave_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QString>("aside");

    const QByteArray failed =
        QByteArray("-E- Caller::load()-> Failed to create default context: <dir>/context.xml");
    // With no file, only the failed creation is logged and nothing else is tried.
    QTest::newRow("no file") << QString() << QByteArrayList{failed} << QString();
    // The copy is made and logged before the default save is attempted, so it exists even though
    // the save fails.
    QTest::newRow("other version") << "version-1.0.2.xml"
                                   << QByteArrayList{QByteArray("-I- Caller::load()-> Version is 1.0.2"),
                                                     QByteArray(
                                                         "-I- DContextStore::copyAside()-> Context of "
                                                         "version 1.0.2 copied to <dir>/context-1.0.2.xml"),
                                                     failed}
                                   << "context-1.0.2.xml";
}

// The file the operator had stays as it was, and a copy of it is kept.
void TestContextStore::failingDefaultSave() {
    QFETCH(QString, file);
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, aside);

    Folder folder;
    const QByteArray content = file.isEmpty() ? QByteArray() : fixture(file);
    if (!file.isEmpty())
        QVERIFY(TestFiles::writeFile(folder.contextPath(), content));
    // The load's save callback now fails without writing, standing for a save the device refuses.
    folder.saveFails = true;
    LogCapture capture(LOG_INFO);
    QVERIFY(!folder.load(capture));
    QVERIFY2(sameLines(folder.lines, lines), folder.lines.join('\n').constData());
    // The "no file" row must still have no file, and the other row must still have the old bytes.
    QCOMPARE(QFileInfo::exists(folder.contextPath()), !file.isEmpty());
    if (!file.isEmpty())
        QCOMPARE(TestFiles::readFile(folder.contextPath()), content);
    if (!aside.isEmpty())
        QCOMPARE(TestFiles::readFile(folder.path(aside)), content);
}

void TestContextStore::build_data() {
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("withEntry");
    QTest::addColumn<QByteArray>("bytes");

    // Counter 0 with nothing in it gives exactly the bytes every empty save is compared with.
    QTest::newRow("empty") << 0 << false << EMPTY_FILE;
    // One file entry with its own metadata group, plus the same group as package metadata. The
    // group's name is escaped as &amp; and &quot; in the attribute. The value's "]]>" is split
    // across two CDATA sections, so the parser joins them back to "a ]]> b". The key k becomes the
    // element name, and FILE_TYPE_FILE is written as type 1.
    QTest::newRow("one entry and package metadata")
        << 3 << true
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><context><version>1.0.3"
                      "</version><transaction>3</transaction>  <files>\n"
                      "   <file>\n"
                      "    <filename><![CDATA[/in/\xc3\xa4.txt]]></filename>\n"
                      "    <id>7</id>\n"
                      "    <parentId>-2</parentId>\n"
                      "    <type>1</type>\n"
                      "    <metadata>\n"
                      "<group name=\"g &amp; &quot;h&quot;\"><k><![CDATA[a ]]]]><![CDATA[> b]]></k></group>"
                      "    </metadata>\n"
                      "   </file>\n"
                      "  </files>\n"
                      "<package-metadata>    <metadata>\n"
                      "<group name=\"g &amp; &quot;h&quot;\"><k><![CDATA[a ]]]]><![CDATA[> b]]></k></group>"
                      "    </metadata>\n"
                      "</package-metadata></context>\n");
}

void TestContextStore::build() {
    QFETCH(int, counter);
    QFETCH(bool, withEntry);
    QFETCH(QByteArray, bytes);

    DIngestFileList list;
    DMetadataItemGroupList metadata;
    if (withEntry) {
        // The name carries non-ASCII UTF-8 bytes, which the expected bytes show inside CDATA
        // unchanged.
        DIngestFile file("/in/\xc3\xa4.txt", FILE_TYPE_FILE, 7, -2);
        file.setMetadata(oneGroup("k"));
        list.addFile(file);
        metadata = oneGroup("k");
    }
    DLogScope log(CALLER);
    std::string built;
    // build only fills the string; the test compares it with the row's bytes without any file
    // involved.
    QVERIFY(DContextDocument::build(log, "/x/context.xml", counter, list, metadata, built));
    QCOMPARE(QByteArray::fromStdString(built), bytes);
}

// What is built parses back to the same state, and builds the same bytes again.
void TestContextStore::buildRoundTrip() {
    State saved;
    saved.counter = 42;
    // A top folder with id 0, which the file below names as its parent.
    saved.list.addFile(DIngestFile("/in/", FILE_TYPE_DIRECTORY, 0, -2));
    // The name holds "]]>" and double quotes, so it needs the CDATA split to survive a parse.
    DIngestFile file("/in/\xc3\xa9 ]]> \"x\".txt", FILE_TYPE_FILE, 3, 0);
    // Keys named like sections, "transaction" here and "metadata" below, must be read back as
    // items and not as the document's own sections.
    file.setMetadata(oneGroup("transaction"));
    saved.list.addFile(file);
    saved.metadata = oneGroup("metadata");

    DLogScope log(CALLER);
    std::string bytes;
    QVERIFY(DContextDocument::build(log, "/x/context.xml", saved.counter, saved.list, saved.metadata, bytes));

    State read;
    std::string version;
    // parse reports through an enum and fills the version it found. Loaded is the value for a full
    // success.
    QCOMPARE(DContextDocument::parse(log, QByteArray::fromStdString(bytes), "/x/context.xml", version,
                                     read.counter, read.list, read.metadata),
             DContextDocument::Loaded);
    QCOMPARE(version, std::string("1.0.3"));
    QCOMPARE(read.counter, 42);
    QCOMPARE(read.list.size(), 2u);
    std::string again;
    QVERIFY(DContextDocument::build(log, "/x/context.xml", read.counter, read.list, read.metadata, again));
    // A second build from the parsed state gives the same bytes, so parse loses nothing that build
    // writes and build writes it the same way each time.
    QCOMPARE(again, bytes);
}

void TestContextStore::savesOnlyWhatLoads_data() {
    // Each row's function fills a fresh State that the test then saves.
    QTest::addColumn<MakeState>("make");
    QTest::addColumn<QStringList>("lines"); // the save's ERROR lines; none: it saves and loads back equal

    // Prefixes of the expected error lines, listed from the innermost writer outwards as they are
    // logged.
    const QString save = QStringLiteral("-E- Caller::save()-> ");
    const QString check = QStringLiteral("-E- DContextDocument::checkLoadedList()-> ");
    const QString itemFailed = QStringLiteral("-E- DMetadataItemList::write()-> Failed to write item");
    const QString groupFailed = QStringLiteral("-E- DMetadataItemGroupList::write()-> Failed to write item");
    const QString unnamed = QStringLiteral("-E- DMetadataItemGroupList::write()-> Group name is missing");
    const QString inEntry = QStringLiteral("-E- DIngestFile::write()-> Failed to write metadata group list");
    const QString entryFailed = QStringLiteral("-E- DIngestFileList::write()-> Failed to write file");
    const QString listFailed = save + QStringLiteral("Failed to write file list");
    const QString packageFailed = save + QStringLiteral("Failed to write package metadata");

    // What the metadata reader refuses.
    QTest::newRow("package group without a name") << MakeState([](State& s) {
        // An empty group name is refused while writing, with the same messages the reader would
        // give.
        s.metadata.addGroup(group("", {{"k", "v"}}));
    }) << QStringList{unnamed, groupFailed, packageFailed};
    // The valid group first does not help: the empty-named group after it still fails the save.
    QTest::newRow("package group without a name or items") << MakeState([](State& s) {
        s.metadata.addGroup(group("g", {}));
        s.metadata.addGroup(group("", {}));
    }) << QStringList{unnamed, groupFailed, packageFailed};
    // A bad group inside an entry fails through the entry and the file list, so the save names the
    // list and not the package.
    QTest::newRow("entry's group without a name") << MakeState([](State& s) {
        DIngestFile file = entry("/in/a.txt", FILE_TYPE_FILE, 0, -2);
        file.getMetadata().addGroup(group("", {{"k", "v"}}));
        s.list.addFile(file);
    }) << QStringList{unnamed, groupFailed, inEntry, entryFailed, listFailed};
    // A key with a blank cannot become an element name, so the item cannot be written.
    QTest::newRow("key that is no XML name") << MakeState([](State& s) {
        s.metadata.addGroup(group("g", {{"no name", "v"}}));
    }) << QStringList{itemFailed, groupFailed, packageFailed};
    // A key equal to "group" and an empty value both save and load back.
    QTest::newRow("item keyed group") << MakeState([](State& s) {
        s.metadata.addGroup(group("g", {{"group", "v"}, {"k", ""}}));
    }) << QStringList();
    // A name of blanks is not empty and is accepted.
    QTest::newRow("group named with blanks") << MakeState([](State& s) {
        s.metadata.addGroup(group("  ", {{"k", "v"}}));
    }) << QStringList();

    // What the reader of the document's bytes refuses.
    QTest::newRow("control character in a value") << MakeState([](State& s) {
        s.metadata.addGroup(group("g", {{"k", "a\x01"}}));
    }) << QStringList{itemFailed, groupFailed, packageFailed};
    // A lone 0x80 is not valid UTF-8.
    QTest::newRow("byte 0x80 alone in a value") << MakeState([](State& s) {
        s.metadata.addGroup(group("g", {{"k", "a\x80"}}));
    }) << QStringList{itemFailed, groupFailed, packageFailed};
    // The group fails on its own name, so no item line comes before groupFailed.
    QTest::newRow("control character in a group name")
        << MakeState([](State& s) { s.metadata.addGroup(group("g\x1f", {})); })
        << QStringList{groupFailed, packageFailed};
    // Markup characters, a CR LF pair and text that looks like entities, CDATA ends or a doctype
    // must all come back as plain text. The xmllint checks below compare the values too.
    QTest::newRow("markup, entities and line ends") << MakeState([](State& s) {
        s.metadata.addGroup(group("a\"&<>\t\r\n'", {{"k", "]]>\r\n&nbsp;<!DOCTYPE x>&#0;"}}));
    }) << QStringList();
    // A bad file name is refused at the entry, with the name in the message.
    QTest::newRow("control character in a file name")
        << MakeState([](State& s) { s.list.addFile(entry("/in/a\x01.txt", FILE_TYPE_FILE, 0, -2)); })
        << QStringList{
               QStringLiteral("-E- DIngestFile::write()-> File name cannot be stored as XML: /in/a\x01.txt"),
               entryFailed, listFailed};

    // What the file list's reader refuses, and the sections of the document it searches for.
    QTest::newRow("keys named like an entry's children") << MakeState([](State& s) {
        DIngestFile file = entry("/in/a.txt", FILE_TYPE_FILE, 0, -2);
        file.getMetadata().addGroup(group("g", {{"file", "1"},
                                                {"filename", "2"},
                                                {"id", "3"},
                                                {"parentId", "4"},
                                                {"type", "5"},
                                                {"metadata", "6"},
                                                {"size", "7"}}));
        s.list.addFile(file);
    }) << QStringList();
    // A "version" of 1.0.2 or a "transaction" of -1 read as a section would change the load, so
    // these keys check that the reader looks only at the section's own place.
    QTest::newRow("keys named like the sections") << MakeState([](State& s) {
        s.metadata.addGroup(group("g", {{"version", "1.0.2"},
                                        {"transaction", "-1"},
                                        {"files", ""},
                                        {"file", ""},
                                        {"package-metadata", ""},
                                        {"metadata", ""},
                                        {"context", ""}}));
        DIngestFile file = entry("/in/a.txt", FILE_TYPE_FILE, 0, -2);
        file.setMetadata(s.metadata);
        s.list.addFile(file);
    }) << QStringList();

    // What the context's reader refuses in the list and the counter.
    QTest::newRow("entry without an id")
        << MakeState([](State& s) { s.list.addFile(DIngestFile("/in/a.txt")); })
        << QStringList{check + QStringLiteral("Invalid file id: -1"), listFailed};
    QTest::newRow("two entries with one id") << MakeState([](State& s) {
        s.list.addFile(entry("/in/a.txt", FILE_TYPE_FILE, 0, -2));
        s.list.addFile(entry("/in/b.txt", FILE_TYPE_FILE, 0, -2));
    }) << QStringList{check + QStringLiteral("Duplicate file id: 0"), listFailed};
    QTest::newRow("parent not listed")
        << MakeState([](State& s) { s.list.addFile(entry("/in/a.txt", FILE_TYPE_FILE, 0, 9)); })
        << QStringList{check + QStringLiteral("Invalid parent id 9 of file id 0"), listFailed};
    // The parent 9 is also missing, yet only the duplicate is named, so duplicates are reported
    // before parents.
    QTest::newRow("parent not listed, then two entries with one id") << MakeState([](State& s) {
        s.list.addFile(entry("/in/a.txt", FILE_TYPE_FILE, 0, 9));
        s.list.addFile(entry("/in/b.txt", FILE_TYPE_FILE, 1, -2));
        s.list.addFile(entry("/in/c.txt", FILE_TYPE_FILE, 1, -2));
    }) << QStringList{check + QStringLiteral("Duplicate file id: 1"), listFailed};
    QTest::newRow("parent that is a file") << MakeState([](State& s) {
        s.list.addFile(entry("/in/a.txt", FILE_TYPE_FILE, 0, -2));
        s.list.addFile(entry("/in/b.txt", FILE_TYPE_FILE, 1, 0));
    }) << QStringList{check + QStringLiteral("Invalid parent id 0 of file id 1"), listFailed};
    // Only the first bad parent in list order is reported.
    QTest::newRow("two bad parents, the first named") << MakeState([](State& s) {
        s.list.addFile(entry("/in/a.txt", FILE_TYPE_FILE, 0, -2));
        s.list.addFile(entry("/in/b.txt", FILE_TYPE_FILE, 1, 0));
        s.list.addFile(entry("/in/c.txt", FILE_TYPE_FILE, 2, 9));
    }) << QStringList{check + QStringLiteral("Invalid parent id 0 of file id 1"), listFailed};
    QTest::newRow("parent links in a cycle") << MakeState([](State& s) {
        s.list.addFile(entry("/in/a/", FILE_TYPE_DIRECTORY, 0, 1));
        s.list.addFile(entry("/in/b/", FILE_TYPE_DIRECTORY, 1, 0));
    }) << QStringList{check + QStringLiteral("Parent links of file id 0 form a cycle"), listFailed};
    // Parents -1 and -2 both place an entry at the top. /in/ is marked delivered and stays, since
    // entries are listed below it.
    QTest::newRow("entries at the top, without a parent and in a folder") << MakeState([](State& s) {
        s.list.addFile(entry("/in/", FILE_TYPE_DIRECTORY, 4, -2));
        s.list.addFile(entry("/in/a.txt", FILE_TYPE_FILE, 0, 4));
        s.list.addFile(entry("/other.txt", FILE_TYPE_FILE, 2, -1));
        s.list.addFile(entry("/in/b/", FILE_TYPE_DIRECTORY, 3, 4));
        s.list.markDelivered({4});
    }) << QStringList();
    // The list need not put a folder before its content.
    QTest::newRow("folder listed after its content") << MakeState([](State& s) {
        s.list.addFile(entry("/in/a/b.txt", FILE_TYPE_FILE, 0, 2));
        s.list.addFile(entry("/in/a/c/", FILE_TYPE_DIRECTORY, 1, 2));
        s.list.addFile(entry("/in/a/", FILE_TYPE_DIRECTORY, 2, -2));
    }) << QStringList();
    // Ids up to 2000000000 still fit an int. The parent 1000000000 is listed after its child.
    QTest::newRow("ids far apart") << MakeState([](State& s) {
        s.list.addFile(entry("/in/b/c.txt", FILE_TYPE_FILE, 2000000000, 1000000000));
        s.list.addFile(entry("/in/b/", FILE_TYPE_DIRECTORY, 1000000000, 7));
        s.list.addFile(entry("/in/", FILE_TYPE_DIRECTORY, 7, -2));
    }) << QStringList();
    QTest::newRow("ids far apart, one twice") << MakeState([](State& s) {
        s.list.addFile(entry("/in/a.txt", FILE_TYPE_FILE, 2000000000, -2));
        s.list.addFile(entry("/in/b.txt", FILE_TYPE_FILE, 0, -2));
        s.list.addFile(entry("/in/c.txt", FILE_TYPE_FILE, 2000000000, -2));
    }) << QStringList{check + QStringLiteral("Duplicate file id: 2000000000"), listFailed};
    QTest::newRow("ids far apart, parent links in a cycle") << MakeState([](State& s) {
        s.list.addFile(entry("/in/a/", FILE_TYPE_DIRECTORY, 2000000000, 5));
        s.list.addFile(entry("/in/b/", FILE_TYPE_DIRECTORY, 5, 2000000000));
    }) << QStringList{check + QStringLiteral("Parent links of file id 2000000000 form a cycle"), listFailed};
    // The save refuses a negative counter with the reason the load gives.
    QTest::newRow("counter below 0") << MakeState([](State& s) { s.counter = -3; })
                                     << QStringList{save + QStringLiteral("Invalid transaction number: -3")};
    // INT_MAX is the largest counter and must survive the text round trip.
    QTest::newRow("highest counter") << MakeState([](State& s) { s.counter = INT_MAX; }) << QStringList();
}

// Whatever the state, a save either fails with the reason the reader would give and writes nothing,
// or writes a file that loads back as the same state, and that libxml2 reads alike.
void TestContextStore::savesOnlyWhatLoads() {
    QFETCH(MakeState, make);
    QFETCH(QStringList, lines);

    State made;
    make(made);
    // Checking these ids with a table sized by the largest would want gigabytes: such a check fails
    // here by memory, not by time. Under ASan they run without the limit.
    if (addressSpaceCanBeLimited && QByteArray(QTest::currentDataTag()).startsWith("ids far apart")) {
        const bool fits = inAddressSpace(rlim_t(1) << 30, [&]() {
            Folder small;
            LogCapture capture;
            DLogScope log("Caller::save");
            const bool ok = small.store.save(log, made.counter, made.list, made.metadata);
            // In the child, the save must succeed exactly when the row expects no error lines, and
            // a successful save must then load.
            return ok == lines.isEmpty() && (!ok || small.load(capture));
        });
        QVERIFY2(fits, "the save or the load did not fit into 1 GiB of address space");
    }
    // The same row runs again in the test process itself, without the limit, so that its log lines
    // and file are checked.
    Folder folder;
    bool saved = false;
    QStringList saveLines;
    {
        DLogScope log("Caller::save");
        LogCapture capture;
        saved = folder.store.save(log, made.counter, made.list, made.metadata);
        saveLines = capture.taggedLines();
    }
    if (!saved) {
        QCOMPARE(saveLines, lines);
        // A refused save leaves nothing in the folder, not even a temporary file.
        QVERIFY(QDir(folder.dir.path())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
        return;
    }

    // What was written must load, or the program does not start.
    const QByteArray bytes = TestFiles::readFile(folder.contextPath());
    LogCapture capture(LOG_INFO);
    const bool loaded = folder.load(capture);
    // The file just written must load with nothing logged but the version line.
    QVERIFY2(loaded && sameLines(folder.lines, {"-I- Caller::load()-> Version is 1.0.3"}),
             folder.lines.join('\n').constData());
    QCOMPARE(saveLines, lines);
    QCOMPARE(folder.state.counter, made.counter);
    QCOMPARE(folder.state.list.size(), made.list.size());
    QCOMPARE(folder.state.metadata.size(), made.metadata.size());
    DLogScope log("Caller::save");
    std::string again;
    // The loaded state builds the same bytes that were written.
    QVERIFY(DContextDocument::build(log, "/x/context.xml", folder.state.counter, folder.state.list,
                                    folder.state.metadata, again));
    QCOMPARE(QByteArray::fromStdString(again), bytes);

    QString value;
    // libxml2, through XmlLint, must read the same counter, entry count and group count.
    QVERIFY(XmlLint::stringValue(bytes, QStringLiteral("/context/transaction"), value));
    QCOMPARE(value, QString::number(made.counter));
    QVERIFY(XmlLint::stringValue(bytes, QStringLiteral("count(/context/files/file)"), value));
    QCOMPARE(value, QString::number(made.list.size()));
    QVERIFY(XmlLint::stringValue(bytes, QStringLiteral("count(/context/package-metadata/metadata/group)"),
                                 value));
    QCOMPARE(value, QString::number(made.metadata.size()));
    for (unsigned int i = 0; i < made.metadata.size(); ++i) {
        DMetadataItemGroup expected;
        QVERIFY(made.metadata.getGroup(expected, i));
        // XPath positions count from 1, hence i + 1.
        const QString at = QStringLiteral("/context/package-metadata/metadata/group[%1]").arg(i + 1);
        QVERIFY(XmlLint::stringValue(bytes, at + QStringLiteral("/@name"), value));
        QCOMPARE(value.toStdString(), expected.getName());
        // The group has as many child elements as items, so no key was dropped or split into two
        // elements.
        QVERIFY(XmlLint::stringValue(bytes, QStringLiteral("count(%1/*)").arg(at), value));
        QCOMPARE(value, QString::number(expected.size()));
        for (unsigned int k = 0; k < expected.size(); ++k) {
            DMetadataItem item;
            QVERIFY(expected.getItem(item, k));
            // The string value joins split CDATA sections, so "]]>" inside a value must come back
            // whole.
            QVERIFY(XmlLint::stringValue(bytes, QStringLiteral("%1/*[%2]").arg(at).arg(k + 1), value));
            QCOMPARE(value.toStdString(), item.getValue());
        }
    }
}

// A save that cannot complete leaves the file as it was.
void TestContextStore::saveFailures() {
    Folder folder;
    QVERIFY(TestFiles::writeFile(folder.contextPath(), EMPTY_FILE));
    DLogScope log(CALLER);
    const std::string path = folder.contextPath().toStdString();

    DIngestFileList badList;
    DIngestFile file("/a.txt", FILE_TYPE_FILE, 0, -2);
    // A key with a blank makes the entry's metadata unwritable, and with it the file list.
    file.setMetadata(oneGroup("no name"));
    badList.addFile(file);
    {
        LogCapture capture;
        QVERIFY(!folder.store.save(log, 1, badList, DMetadataItemGroupList()));
        // Both failures are checked within one capture; the file must stay as it was after each.
        QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to write file list"));
        QVERIFY(!folder.store.save(log, 1, DIngestFileList(), oneGroup("no name")));
        QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to write package metadata"));
    }
    QCOMPARE(TestFiles::readFile(folder.contextPath()), EMPTY_FILE);
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("context.xml")});

    // Removes the folder and everything in it, so the next save finds no place for its file.
    QVERIFY(folder.dir.remove());
    LogCapture capture;
    QVERIFY(!folder.store.save(log, 1, DIngestFileList(), DMetadataItemGroupList()));
    const std::vector<LogCapture::Entry> entries = capture.entries();
    // Exactly two entries: the failure logged under the caller's scope with the full path, then a
    // reason.
    QCOMPARE(entries.size(), size_t(2));
    QCOMPARE(entries[0].scope, std::string(CALLER));
    QCOMPARE(entries[0].text, "Failed to write context to " + path);
    // rfind with position 0 tests that the text starts with "Reason: ", whatever error the system
    // gives.
    QCOMPARE(entries[1].text.rfind("Reason: ", 0), size_t(0));
}

void TestContextStore::interruptedSave_data() {
    QTest::addColumn<int>("failAfterBytes");
    QTest::addColumn<int>("syncError");
    QTest::addColumn<QString>("reason");
    // The write breaks after 20 bytes, and the reason names the count.
    QTest::newRow("the device breaks part way") << 20 << 0 << "write failed after 20 bytes";
    // Every byte is written, and only the sync fails.
    QTest::newRow("the data cannot be synced") << -1 << EIO << "sync failed: Input/output error";
}

// A save that breaks before the new file is complete on the disk leaves the old file in place and
// no temporary file beside it.
void TestContextStore::interruptedSave() {
    QFETCH(int, failAfterBytes);
    QFETCH(int, syncError);
    QFETCH(QString, reason);
    Folder folder;
    QVERIFY(TestFiles::writeFile(folder.contextPath(), EMPTY_FILE));
    DLogScope log(CALLER);
    // Set just before the save and cleared right after it, so the checks run with working writes.
    DAtomicFileWriter::setFailAfterBytes(failAfterBytes);
    platform::setSyncFailure(syncError);
    LogCapture capture;
    const bool saved = folder.store.save(log, 1, DIngestFileList(), oneGroup("key"));
    DAtomicFileWriter::setFailAfterBytes(-1);
    platform::setSyncFailure(0);
    QVERIFY(!saved);
    QCOMPARE(capture.messages(LOG_ERROR),
             (std::vector<std::string>{"Failed to write context to " + folder.contextPath().toStdString(),
                                       "Reason: " + reason.toStdString()}));
    // The old file keeps its bytes, and no temporary file remains beside it.
    QCOMPARE(TestFiles::readFile(folder.contextPath()), EMPTY_FILE);
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("context.xml")});
}

// A context file the program makes is the user's alone. One that is there keeps its mode only when it
// is the user's alone (one link) in a folder nobody else may write into; a second name is left as it was.
void TestContextStore::saveMode_data() {
    // Mode given to the temporary folder before the save.
    QTest::addColumn<int>("folderMode");
    // none, own, second name or other, as the rows below use them.
    QTest::addColumn<QString>("existing"); // none, own, second name (of the user's file) or other
    QTest::addColumn<int>("existingMode");
    // The mode the file at context.xml must have after the save.
    QTest::addColumn<int>("mode");
    QTest::newRow("new file") << 0777 << "none" << 0 << 0600;
    // 0755 lets only the owner write into the folder, so the existing mode is kept.
    QTest::newRow("the user's file, group may read, private folder") << 0755 << "own" << 0640 << 0640;
    QTest::newRow("the user's file open to all, private folder") << 0755 << "own" << 0666 << 0666;
    // Once others may write into the folder, the saved file gets 0600 whatever it had before.
    QTest::newRow("the user's file, group may read, folder open to all") << 0777 << "own" << 0640 << 0600;
    QTest::newRow("the user's file open to all, folder open to all") << 0777 << "own" << 0666 << 0600;
    QTest::newRow("the user's file open to all, folder the group may write") << 0770 << "own" << 0666 << 0600;
    // A file with a second name does not keep its mode, and the second name keeps the old bytes.
    QTest::newRow("a second name of the user's file, private folder")
        << 0755 << "second name" << 0644 << 0600;
    QTest::newRow("another user's file in a folder open to all") << 0777 << "other" << 0666 << 0600;
}

void TestContextStore::saveMode() {
    QFETCH(int, folderMode);
    QFETCH(QString, existing);
    QFETCH(int, existingMode);
    QFETCH(int, mode);
    // A fixed umask of 022 makes the modes that result independent of the process that runs the
    // tests.
    const ProcessUmask usual(022);
    Folder folder;
    // The folder's mode is set after it exists, so the fixture files below are still made by the
    // user.
    QVERIFY(::chmod(encoded(folder.dir.path()).constData(), mode_t(folderMode)) == 0);
    const QString otherName = folder.path(QStringLiteral("report.xml"));
    if (existing == QLatin1String("own") || existing == QLatin1String("second name")) {
        QVERIFY(TestFiles::writeFile(folder.contextPath(), EMPTY_FILE));
        QVERIFY(::chmod(encoded(folder.contextPath()).constData(), mode_t(existingMode)) == 0);
        if (existing == QLatin1String("second name"))
            QVERIFY(::link(encoded(folder.contextPath()).constData(), encoded(otherName).constData()) == 0);
    } else if (existing == QLatin1String("other")) {
        bool ran = false;
        // Another user's file with the row's mode, made in a folder open to all.
        const bool written = writeAsOtherUser(folder, "context.xml", EMPTY_FILE, mode_t(existingMode), ran);
        if (!ran)
            QSKIP("needs root to act as another user");
        QVERIFY(written);
    }
    DLogScope log(CALLER);
    // The save must succeed over any of these files.
    QVERIFY(folder.store.save(log, 7, DIngestFileList(), DMetadataItemGroupList()));
    const struct stat saved = statusOf(folder.contextPath());
    QVERIFY(S_ISREG(saved.st_mode));
    QCOMPARE(int(saved.st_mode & 07777), mode);
    // Whatever was there before, the name now holds the user's own file.
    QCOMPARE(saved.st_uid, ::geteuid());
    // One link: the save's file is not the inode the second name points to.
    QCOMPARE(saved.st_nlink, nlink_t(1));
    QVERIFY(TestFiles::readFile(folder.contextPath()).contains("<transaction>7</transaction>"));
    // The second name still shows the old bytes and mode, so the save did not write through the
    // existing file.
    if (existing == QLatin1String("second name")) {
        QCOMPARE(TestFiles::readFile(otherName), EMPTY_FILE);
        QCOMPARE(int(statusOf(otherName).st_mode & 07777), existingMode);
    }
}

// What is at context.xml is read only when it is a regular file of the user's with no other name,
// without waiting on a FIFO; otherwise the start stops and the log says why.
void TestContextStore::unusableFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QByteArray>("reason");
    // Opening a FIFO for reading would wait for a writer. The load must refuse it instead.
    QTest::newRow("fifo") << "fifo" << 0700 << QByteArray("not a regular file: ");
    QTest::newRow("folder") << "folder" << 0700 << QByteArray("not a regular file: ");
    QTest::newRow("another user's file in a folder open to all")
        << "other" << 0777 << QByteArray("file of another user: ");
    // Another user's file is refused even in a private folder.
    QTest::newRow("another user's file in a private folder")
        << "other" << 0700 << QByteArray("file of another user: ");
    QTest::newRow("the user's file with a second name elsewhere")
        << "second name" << 0700 << QByteArray("file with another name (a hard link): ");
}

void TestContextStore::unusableFile() {
    QFETCH(QString, kind);
    QFETCH(int, folderMode);
    QFETCH(QByteArray, reason);
    Folder folder;
    // A separate folder, so that the second name of the hard link lies outside the context folder.
    QTemporaryDir elsewhere;
    const QString otherName = elsewhere.path() + QStringLiteral("/report.xml");
    const QByteArray path = encoded(folder.contextPath());
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(folder.contextPath()));
    } else if (kind == QLatin1String("second name")) {
        QVERIFY(TestFiles::writeFile(otherName, EMPTY_FILE));
        QVERIFY(::link(encoded(otherName).constData(), path.constData()) == 0);
    } else {
        // Opened to all only so the other user can create the file there. The row's own folder
        // mode is set afterwards.
        QVERIFY(::chmod(encoded(folder.dir.path()).constData(), 0777) == 0);
        bool ran = false;
        const bool written = writeAsOtherUser(folder, "context.xml", EMPTY_FILE, 0644, ran);
        if (!ran)
            QSKIP("needs root to act as another user");
        QVERIFY(written);
    }
    QVERIFY(::chmod(encoded(folder.dir.path()).constData(), mode_t(folderMode)) == 0);
    // Taken before the load, to prove afterwards that the load neither replaced nor changed what
    // is there.
    const struct stat before = statusOf(folder.contextPath());

    LogCapture capture(LOG_INFO);
    QVERIFY(!folder.load(capture));
    // The reason names what was found, followed by the path.
    QVERIFY2(sameLines(folder.lines, {"-E- Caller::load()-> Failed to open: <dir>/context.xml",
                                      "-E- Caller::load()-> Reason: " + reason + "<dir>/context.xml"}),
             folder.lines.join('\n').constData());
    const struct stat after = statusOf(folder.contextPath());
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_nlink, before.st_nlink);
    // QDir::System also lists the FIFO, so nothing but context.xml may be in the folder.
    QCOMPARE(QDir(folder.dir.path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("context.xml")});
    // The other name's bytes are unchanged.
    if (kind == QLatin1String("second name"))
        QCOMPARE(TestFiles::readFile(otherName), EMPTY_FILE);
}

// Names another user planted where the copy of an old file goes are passed over: the copy goes to
// the next free name, and nothing is written where a link leads.
void TestContextStore::asidePastPlantedNames_data() {
    QTest::addColumn<QString>("planted");
    QTest::newRow("link to a file not there yet") << "dangling";
    QTest::newRow("link to a file of theirs with the same content") << "same";
}

void TestContextStore::asidePastPlantedNames() {
    QFETCH(QString, planted);
    const ProcessUmask usual(022);
    Folder folder;
    // Open to all, so the other user can plant links beside the context file.
    QVERIFY(::chmod(encoded(folder.dir.path()).constData(), 0777) == 0);
    const QByteArray old = fixture(QStringLiteral("version-1.0.2.xml"));
    QVERIFY(TestFiles::writeFile(folder.contextPath(), old));
    QVERIFY(QDir().mkpath(folder.path(QStringLiteral("home"))));
    // A target inside the folder, so it can be checked afterwards that nothing was created through
    // the link.
    const QString profile = folder.path(QStringLiteral("home/.profile"));
    bool ran = false;
    if (planted == QLatin1String("same"))
        QVERIFY(writeAsOtherUser(folder, "theirs.xml", old, 0644, ran) || !ran);
    // The link leads either to another user's file holding the same bytes as the old context, or
    // to a name not yet there.
    const std::string to =
        planted == QLatin1String("same") ? std::string("theirs.xml") : profile.toStdString();
    const OtherUser::Result linked = OtherUser::run(
        folder.dir.path().toStdString(), [&to]() { return ::symlink(to.c_str(), "context-1.0.2.xml") == 0; });
    if (!linked.ran)
        QSKIP("needs root to act as another user");
    QVERIFY(linked.value);

    LogCapture capture(LOG_INFO);
    QVERIFY(folder.load(capture));
    // The planted name is passed over, so the copy goes to the -1 name and the load then replaces
    // the file.
    QVERIFY2(sameLines(folder.lines, {"-I- Caller::load()-> Version is 1.0.2",
                                      "-I- DContextStore::copyAside()-> Context of version 1.0.2 copied to "
                                      "<dir>/context-1.0.2-1.xml",
                                      "-I- Caller::load()-> Version is 1.0.3"}),
             folder.lines.join('\n').constData());
    const QString copy = folder.path(QStringLiteral("context-1.0.2-1.xml"));
    QCOMPARE(TestFiles::readFile(copy), old);
    // The copy is the user's alone, whatever the folder's mode.
    QCOMPARE(int(statusOf(copy).st_mode & 07777), 0600);
    // The planted link is left in place.
    QVERIFY(S_ISLNK(statusOf(folder.path(QStringLiteral("context-1.0.2.xml"))).st_mode));
    // The dangling link was never followed: its target was not created.
    QVERIFY(!QFileInfo::exists(profile));
    QCOMPARE(TestFiles::readFile(folder.contextPath()), EMPTY_FILE);
}

// The deployer's own link leads to a name in a folder open to all, where another user put a link of
// theirs: that one is followed neither by the load nor by a save.
void TestContextStore::linkBeyondDeployersLink() {
    Folder folder;
    const QString shared = folder.path(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(::chmod(encoded(shared).constData(), 0777) == 0);
    const QString notes = folder.path(QStringLiteral("notes.txt"));
    QVERIFY(TestFiles::writeFile(notes, "the operator's notes"));
    const QString placed = shared + QStringLiteral("/ctx.xml");
    // The user's own link from context.xml to a name in the shared folder.
    QVERIFY(::symlink(encoded(placed).constData(), encoded(folder.contextPath()).constData()) == 0);
    const std::string to = notes.toStdString();
    const OtherUser::Result planted =
        OtherUser::run(shared.toStdString(), [&to]() { return ::symlink(to.c_str(), "ctx.xml") == 0; });
    if (!planted.ran)
        QSKIP("needs root to act as another user");
    QVERIFY(planted.value);

    LogCapture capture(LOG_INFO);
    // The load stops at the second link and names it in the reason.
    QVERIFY(!folder.load(capture));
    QVERIFY2(sameLines(folder.lines, {"-E- Caller::load()-> Failed to open: <dir>/context.xml",
                                      "-E- Caller::load()-> Reason: symbolic link of another user, not "
                                      "followed: <dir>/shared/ctx.xml"}),
             folder.lines.join('\n').constData());

    DLogScope log(CALLER);
    QVERIFY(folder.store.save(log, 3, DIngestFileList(), DMetadataItemGroupList()));
    // The save did not write through the other user's link into the notes.
    QCOMPARE(TestFiles::readFile(notes), QByteArray("the operator's notes"));
    // context.xml is still the user's link.
    QVERIFY(S_ISLNK(statusOf(folder.contextPath()).st_mode));
    // The save put a regular file at the place the user's link names, holding the new counter.
    QVERIFY(S_ISREG(statusOf(placed).st_mode));
    QVERIFY(TestFiles::readFile(placed).contains("<transaction>3</transaction>"));
}

// A folder the user may write into but not list (a drop box) takes the context file as before.
void TestContextStore::saveIntoFolderNotReadable() {
    Folder folder;
    const QString box = folder.path(QStringLiteral("box"));
    QVERIFY(QDir().mkpath(box));
    // 0711 lets the other user pass through the folder without listing it.
    QVERIFY(::chmod(encoded(folder.dir.path()).constData(), 0711) == 0);
    // box belongs to the other user with mode 0300: its owner may write into it and pass through
    // it but not list it.
    QVERIFY(::chown(encoded(box).constData(), OtherUser::Id, OtherUser::Id) == 0);
    QVERIFY(::chmod(encoded(box).constData(), 0300) == 0);
    // The save runs as that user, with the store given the relative folder "box/".
    const OtherUser::Result saved = OtherUser::run(folder.dir.path().toStdString(), []() {
        DLogScope log(CALLER);
        return DContextStore(DPath("box/", "")).save(log, 4, DIngestFileList(), DMetadataItemGroupList());
    });
    if (!saved.ran)
        QSKIP("needs root to act as another user");
    // On failure, the log of the save run as the other user is printed.
    QVERIFY2(saved.value, saved.log.c_str());
    QVERIFY(
        TestFiles::readFile(box + QStringLiteral("/context.xml")).contains("<transaction>4</transaction>"));
}

// What a save killed before its rename left beside the context file goes at the next load: a regular
// file of the user's alone with the exact name of a save's temporary file. Anything else stays.
void TestContextStore::leftoversOfSaves_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, second name, link, fifo, folder or other
    QTest::addColumn<bool>("removed");
    // "context.xml." followed by six letters or digits is removed. The rows below that differ by
    // one character, or by the kind of file, are kept.
    QTest::newRow("a save's temporary file") << "context.xml.aZ09qK"
                                             << "file" << true;
    QTest::newRow("one character short") << "context.xml.aZ09q"
                                         << "file" << false;
    QTest::newRow("one character more") << "context.xml.aZ09qKx"
                                        << "file" << false;
    QTest::newRow("not a letter or digit") << "context.xml.aZ-9qK"
                                           << "file" << false;
    QTest::newRow("another name before the dot") << "context.xmk.aZ09qK"
                                                 << "file" << false;
    QTest::newRow("another character in place of the dot") << "context.xml-aZ09qK"
                                                           << "file" << false;
    QTest::newRow("no dot before the ending") << "context.xml_backup"
                                              << "file" << false;
    // A copy of another version is never treated as a leftover.
    QTest::newRow("a copy of another version") << "context-1.0.2.xml"
                                               << "file" << false;
    QTest::newRow("a second name of a file") << "context.xml.aZ09qK"
                                             << "second name" << false;
    QTest::newRow("a symbolic link") << "context.xml.aZ09qK"
                                     << "link" << false;
    QTest::newRow("a fifo") << "context.xml.aZ09qK"
                            << "fifo" << false;
    QTest::newRow("a folder") << "context.xml.aZ09qK"
                              << "folder" << false;
    QTest::newRow("another user's file") << "context.xml.aZ09qK"
                                         << "other" << false;
}

void TestContextStore::leftoversOfSaves() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    Folder folder;
    QVERIFY(TestFiles::writeFile(folder.contextPath(), EMPTY_FILE));
    // The notes lie outside the folder, so the links and second names that point at them do not
    // put other files in the folder.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + QStringLiteral("/notes.txt");
    QVERIFY(TestFiles::writeFile(target, "the operator's notes"));
    const QString planted = folder.path(name);
    const QByteArray where = encoded(planted);
    if (kind == QLatin1String("file")) {
        QVERIFY(TestFiles::writeFile(planted, EMPTY_FILE));
    } else if (kind == QLatin1String("second name")) {
        // A hard link to the notes, with the leftover's exact name, gives a file with two links.
        QVERIFY(::link(encoded(target).constData(), where.constData()) == 0);
    } else if (kind == QLatin1String("link")) {
        QVERIFY(::symlink(encoded(target).constData(), where.constData()) == 0);
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(where.constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(planted + QStringLiteral("/inside")));
    } else {
        // A folder open to all, with the sticky bit, where the other user can create the leftover.
        QVERIFY(::chmod(encoded(folder.dir.path()).constData(), 01777) == 0);
        bool ran = false;
        const bool written = writeAsOtherUser(folder, name.toStdString(), EMPTY_FILE, 0644, ran);
        if (!ran)
            QSKIP("needs root to act as another user");
        QVERIFY(written);
    }

    LogCapture capture(LOG_INFO);
    QVERIFY(folder.load(capture));
    QByteArrayList expected;
    // The removal is logged before the version line.
    if (removed)
        expected << "-I- Caller::load()-> Removed what an interrupted save left: <dir>/" + name.toUtf8();
    expected << "-I- Caller::load()-> Version is 1.0.3";
    QVERIFY2(sameLines(folder.lines, expected), folder.lines.join('\n').constData());
    struct stat st;
    // lstat looks at the name itself, so a link counts as there even though it leads elsewhere.
    QCOMPARE(::lstat(where.constData(), &st) == 0, !removed);
    // Whatever a link or second name points at keeps its bytes.
    QCOMPARE(TestFiles::readFile(target), QByteArray("the operator's notes"));
    QCOMPARE(TestFiles::readFile(folder.contextPath()), EMPTY_FILE);
    // A folder with the leftover's name is kept together with its contents.
    if (kind == QLatin1String("folder"))
        QVERIFY(QFileInfo(planted + QStringLiteral("/inside")).isDir());
}

// The leftovers of saves lie beside the file that the deployer's link at context.xml names.
void TestContextStore::leftoversBesideLinkedFile() {
    Folder folder;
    QVERIFY(::chmod(encoded(folder.dir.path()).constData(), 0700) == 0);
    const QString place = folder.path(QStringLiteral("place"));
    QVERIFY(TestFiles::writeFile(place + QStringLiteral("/ctx.xml"), EMPTY_FILE));
    // A relative link, resolved against the folder, to a file named ctx.xml.
    QVERIFY(::symlink("place/ctx.xml", encoded(folder.contextPath()).constData()) == 0);
    // The leftover's name follows the linked file's own name, ctx.xml, not context.xml.
    QVERIFY(TestFiles::writeFile(place + QStringLiteral("/ctx.xml.Q1w2E3"), EMPTY_FILE));

    LogCapture capture(LOG_INFO);
    QVERIFY(folder.load(capture));
    QVERIFY2(
        sameLines(folder.lines,
                  {"-I- Caller::load()-> Removed what an interrupted save left: <dir>/place/ctx.xml.Q1w2E3",
                   "-I- Caller::load()-> Version is 1.0.3"}),
        folder.lines.join('\n').constData());
    // The leftover beside the real file is gone, and only ctx.xml remains.
    QCOMPARE(QDir(place).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ctx.xml")});
}

// A save whose rename fails (a folder holds the name) removes its temporary file: repeated saves
// leave no copies of the list behind.
void TestContextStore::failedRenameLeavesNoCopy() {
    Folder folder;
    // A folder at context.xml makes each save's final rename fail after its temporary file is
    // complete.
    QVERIFY(QDir().mkpath(folder.contextPath()));
    DLogScope log(CALLER);
    for (int k = 0; k < 3; ++k) {
        LogCapture capture;
        QVERIFY(!folder.store.save(log, k, DIngestFileList(), oneGroup("key")));
        QVERIFY(capture.hasMessage(LOG_ERROR,
                                   "Failed to write context to " + folder.contextPath().toStdString()));
    }
    // After three failed saves, nothing but the folder at context.xml is there: no temporary file
    // survives a failed rename.
    QCOMPARE(QDir(folder.dir.path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("context.xml")});
    // The saves did not write inside the folder that holds the name.
    QVERIFY(QDir(folder.contextPath()).isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include is needed
// because the test class with Q_OBJECT is defined in this file.
QTEST_GUILESS_MAIN(TestContextStore)
#include "tst_contextstore.moc"
