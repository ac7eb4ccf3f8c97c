// Adding files and folders (dialog, drops) and removing entries, on small folders made per test.
#include "app/core/DAtomicFileWriter.h"
#include "framework/gui/QPersistantFileDialog.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using ZRVN::DDaxoIngestMainWindow;

namespace {
// One list entry reduced to the fields the tests compare, so whole lists can be checked without
// holding DIngestFile objects.
struct Entry {
    std::string path;
    int type;
    int id;
    // The id of the folder entry it was listed under; entries added directly carry -2 here, as
    // addFolder checks for both in/ and single.txt.
    int parentId;
};

// Copies every entry out in index order, with the path as getFileName(true) gives it; a folder's
// path ends with '/', as the comparisons with fixture.path("in/") show.
std::vector<Entry> entriesOf(const DIngestFileList& list) {
    std::vector<Entry> out;
    for (unsigned int i = 0; i < list.size(); ++i) {
        DIngestFile file;
        list.getFileByIndex(file, i);
        out.push_back(Entry{file.getFileName(true), file.getType(), file.getId(), file.getParentId()});
    }
    return out;
}

// Builds a QStringList from UTF-8 literals so data rows can list relative paths briefly;
// duplicates makes each one absolute under the fixture later.
QStringList names(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* text : texts)
        out << QString::fromUtf8(text);
    return out;
}

// Runs its function when the test leaves the scope, also through a failed check.
struct OnExit {
    // Must hold a callable: the destructor calls it unconditionally, and every use here passes
    // one.
    std::function<void()> undo;
    // A failing QVERIFY or QCOMPARE returns from the test function, so this destructor is what
    // restores global hooks and closes descriptors on that path too.
    ~OnExit() { undo(); }
};

// A file (or, with a trailing "/", a folder holding a.txt) named by raw bytes, which need not be UTF-8.
bool makeRawPath(const QByteArray& path) {
    // A trailing '/' selects the folder form; create_directories then makes the whole path, else
    // only the file's parent folder.
    const bool folder = path.endsWith('/');
    // The bytes reach the file system through std::string as they are, so a Latin-1 name such as
    // the rows of unsupportedNames give stays Latin-1 on disk.
    const std::string name = path.toStdString();
    std::error_code error;
    // An existing folder is no error for create_directories; a real failure lands in error instead
    // of being thrown and shows in the return value.
    std::filesystem::create_directories(folder ? name : std::filesystem::path(name).parent_path().string(),
                                        error);
    // In the folder form the file lands at name + "a.txt", which relies on name ending with '/'.
    std::ofstream out(folder ? name + "a.txt" : name, std::ios::binary);
    out << "x";
    // True only when the folders could be made and the single byte written.
    return !error && out.good();
}

// Plays a file-manager drop on the window: the same mime data goes first in a drag-enter, then in
// the drop, both at (10, 10) as a copy.
void dropUrls(DDaxoIngestMainWindow& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // Qt delivers a drop to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the window's handlers have run when this returns and the
    // caller can check the list right away.
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}
} // namespace

// Private slots run as test functions in declaration order; a slot with a _data partner runs once
// per row of that table.
class TestAddRemove : public QObject {
    Q_OBJECT

private:
    // in/ holds a.txt and sub/ with b.txt; single.txt lies beside in/.
    void makeFolders(MainWindowFixture& fixture) {
        // A failing QVERIFY here only returns from the helper; QtTest has marked the test failed,
        // but the calling test goes on.
        QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("in/a.txt")), "a"));
        QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("in/sub/b.txt")), "b"));
        QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("single.txt")), "s"));
    }

private slots:
    void addFolder();
    void invalidNames_data();
    void invalidNames();
    void duplicates_data();
    void duplicates();
    void noPaths();
    void drops();
    void dragOffers();
    void fileDialog();
    void unsupportedNames_data();
    void unsupportedNames();
    void unsupportedFileTypes_data();
    void unsupportedFileTypes();
    void folderLinks_data();
    void folderLinks();
    void failedAddRestoresListAndTree();
    void contextNotSaved();
    void removeFolderWithDescendants();
    void removeCanceled();
    void removeFails();
    void removeLastBelowDeliveredFolder_data();
    void removeLastBelowDeliveredFolder();
};

void TestAddRemove::addFolder() {
    MainWindowFixture fixture;
    makeFolders(fixture);
    DDaxoIngestMainWindow& window = fixture.create();
    // Captures info-level lines from here on, so the success message of this one addition can be
    // checked.
    LogCapture capture(LOG_INFO);
    QVERIFY(window.addFiles(
        QStringList{fixture.path(QStringLiteral("in")), fixture.path(QStringLiteral("single.txt"))}));
    QVERIFY(capture.hasMessage(LOG_INFO, "Files were added successfully"));

    const std::vector<Entry> entries = entriesOf(window.getFileList());
    // 5 = in/ itself, its three descendants (a.txt, sub/, sub/b.txt) and single.txt.
    QCOMPARE(int(entries.size()), 5);
    const std::string in = fixture.path(QStringLiteral("in/")).toStdString();
    QCOMPARE(entries[0].path, in);
    QCOMPARE(entries[0].type, int(FILE_TYPE_DIRECTORY));
    // A directly added entry has -2 as its parent id, as single.txt below does too.
    QCOMPARE(entries[0].parentId, -2);
    // The folder's listing follows, each sub-folder followed at once by its contents.
    std::vector<std::string> rest;
    // The order of a.txt and sub/ inside in/ is left open: the loop checks only parentage, the
    // find below only that b.txt directly follows sub/.
    for (std::size_t i = 1; i < 4; ++i) {
        // Each of the three has in/ as parent except b.txt, which sits one level deeper; comparing
        // two booleans checks both directions at once.
        QCOMPARE(entries[i].parentId == entries[0].id, entries[i].path != in + "sub/b.txt");
        rest.push_back(entries[i].path);
    }
    // sub/ must be among entries 1 to 3, and b.txt must come right after it.
    const auto sub = std::find(rest.begin(), rest.end(), in + "sub/");
    QVERIFY(sub != rest.end());
    QVERIFY(sub + 1 != rest.end() && *(sub + 1) == in + "sub/b.txt");
    // single.txt, given second, comes after the folder's whole listing.
    QCOMPARE(entries[4].path, fixture.path(QStringLiteral("single.txt")).toStdString());
    QCOMPARE(entries[4].parentId, -2);

    // Saved, shown and found again after a restart.
    QVERIFY(TestFiles::readFile(fixture.contextPath()).contains("single.txt"));
    // Two top-level items, one for in and one for single.txt; the folder's entries hang below its
    // item.
    QCOMPARE(window.findChild<QTreeWidget*>(QStringLiteral("treeWidget"))->topLevelItemCount(), 2);
    // create() is called again on the same fixture, and the new window must find all five entries
    // in what was saved.
    DDaxoIngestMainWindow& again = fixture.create();
    QCOMPARE(again.getFileList().size(), 5u);
    // Neither window raised a message box.
    QVERIFY(fixture.takeBoxes().isEmpty());
}

void TestAddRemove::invalidNames_data() {
    QTest::addColumn<QString>("pattern"); // empty: the default
    QTest::addColumn<QString>("file");    // created inside the fixture, then added
    QTest::addColumn<bool>("addFolder");  // add the folder that holds it instead of the file
    QTest::addColumn<QString>("shown");

    // With the default pattern a blank is refused; the box names the file by its name alone.
    QTest::newRow("blank in name") << ""
                                   << "my file.txt" << false << "my file.txt";
    // A refused name found while walking an added folder fails the folder's addition, and the box
    // still names only the file.
    QTest::newRow("blank inside an added folder") << ""
                                                  << "in/x y.txt" << true << "x y.txt";
    // A pattern that does not compile refuses even a plain name, so invalidNames skips adding
    // ok.txt first under it.
    QTest::newRow("pattern does not compile") << "[a-"
                                              << "plain.txt" << false << "plain.txt";
    // The folder's own name is checked too: upper-case 'I' is outside the class, and the box names
    // In, not a.txt.
    QTest::newRow("folder name checked") << "[a-z.]+"
                                         << "In/a.txt" << true << "In";
    // A pattern that takes anything still does not let ']]>' through: that check stands apart from
    // the pattern.
    QTest::newRow("cdata end in name") << ".+"
                                       << "a]]>b.txt" << false << "a]]>b.txt";
    // An empty shown column makes the box name the full path, here of the file below the folder
    // whose name holds ']]>'.
    QTest::newRow("cdata end in folder") << ".+"
                                         << "x]]>y/c.txt" << false << "";
}

void TestAddRemove::invalidNames() {
    QFETCH(QString, pattern);
    QFETCH(QString, file);
    QFETCH(bool, addFolder);
    QFETCH(QString, shown);

    MainWindowFixture fixture;
    // An empty pattern leaves the setting unset, so the default applies.
    if (!pattern.isEmpty())
        fixture.set(QStringLiteral("VALIDATE_FILENAME_REGEX"), pattern);
    const QString filePath = fixture.path(file);
    QVERIFY(TestFiles::writeFile(filePath, "x"));
    // ok.txt gives a first, successful addition, so the failed one is checked against a list and a
    // context that are not empty.
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("ok.txt")), "x"));
    DDaxoIngestMainWindow& window = fixture.create();
    // Under the uncompilable pattern ok.txt would be refused as well, so for that row the list
    // stays empty before the check.
    if (pattern != QLatin1String("[a-"))
        QVERIFY(window.addFiles(QStringList{fixture.path(QStringLiteral("ok.txt"))}));
    // State before the failing call; the takeBoxes below discards the boxes raised so far, so only
    // the failure's box is compared.
    const QByteArray savedBefore = TestFiles::readFile(fixture.contextPath());
    const unsigned int sizeBefore = window.getFileList().size();
    fixture.takeBoxes();

    // For a folder row the file's parent folder is added: "in/x y.txt" gives the fixture's in,
    // "In/a.txt" its In.
    const QString added = addFolder ? QFileInfo(filePath).path() : filePath;
    QVERIFY(!window.addFiles(QStringList{added}));
    if (shown.isEmpty())
        shown = filePath;
    // Exactly one box, titled "Add files error", naming the shown column.
    QCOMPARE(
        fixture.takeBoxes(),
        QStringList{QStringLiteral("Add files error / File '%1' contains invalid characters").arg(shown)});
    // A refused addition changes neither the list nor a byte of the saved context.
    QCOMPARE(window.getFileList().size(), sizeBefore);
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), savedBefore);
}

void TestAddRemove::duplicates_data() {
    QTest::addColumn<QStringList>("first"); // added before, relative to the fixture
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("name");

    // Every row must fail with the box naming this one name, whether the clash is with an earlier
    // call or within the same call.
    QTest::newRow("same file") << names({"single.txt"}) << names({"single.txt"}) << "single.txt";
    // A file below a listed folder counts as already added, though the file was never named on its
    // own.
    QTest::newRow("file inside a listed folder") << names({"in"}) << names({"in/sub/b.txt"}) << "b.txt";
    QTest::newRow("same folder") << names({"in"}) << names({"in"}) << "in";
    // Duplicates are caught within one call as well, with nothing added before.
    QTest::newRow("same path twice in one call")
        << QStringList{} << names({"single.txt", "single.txt"}) << "single.txt";
    // In either order, a folder and a file inside it in one call clash on the file, as the next
    // row checks the other way round.
    QTest::newRow("folder and its file in one call") << QStringList{} << names({"in", "in/a.txt"}) << "a.txt";
    QTest::newRow("file and its folder in one call")
        << QStringList{} << names({"in/sub/b.txt", "in"}) << "b.txt";
    // Adding a folder whose file was listed alone before clashes on that file.
    QTest::newRow("listed file inside an added folder") << names({"in/a.txt"}) << names({"in"}) << "a.txt";
    // in/sub first, then in: the walk of in meets sub again, so the box names sub.
    QTest::newRow("nested folders in one call") << QStringList{} << names({"in/sub", "in"}) << "sub";
    // Other spellings of one file; "linked" leads to in/, "hard.txt" is a second name of single.txt.
    QTest::newRow("doubled separator") << names({"single.txt"}) << names({"/single.txt"}) << "single.txt";
    // Each spelling below leads to the same file or folder on disk, so the paths as given differ
    // and must still clash.
    QTest::newRow("dot folder") << names({"single.txt"}) << names({"./single.txt"}) << "single.txt";
    QTest::newRow("dot dot") << names({"single.txt"}) << names({"in/sub/../../single.txt"}) << "single.txt";
    QTest::newRow("folder through dot dot") << names({"in"}) << names({"in/sub/.."}) << "in";
    // linked/a.txt passes through the symbolic link to in/, which the first addition listed.
    QTest::newRow("file through a linked folder") << names({"in"}) << names({"linked/a.txt"}) << "a.txt";
    // A hard link shares no part of its path with single.txt; only the file on disk ties them
    // together.
    QTest::newRow("hard link") << names({"single.txt"}) << names({"hard.txt"}) << "single.txt";
    QTest::newRow("two spellings in one call")
        << QStringList{} << names({"single.txt", "in/../single.txt"}) << "single.txt";
    QTest::newRow("folder and its file through a link in one call")
        << QStringList{} << names({"in", "linked/sub/b.txt"}) << "b.txt";
    // The box names hard.txt, the spelling given first in the call, while single.txt is the one
    // refused second.
    QTest::newRow("hard link in one call")
        << QStringList{} << names({"hard.txt", "single.txt"}) << "hard.txt";
    // "\uFEFFmarked" holds "\uFEFFc.txt", and "\uFEFFlate.txt" from after the first addition on; Qt's
    // own UTF-8 conversion would drop the first U+FEFF.
    QTest::newRow("same file, U+FEFF first in its name")
        << QStringList{QStringLiteral("\uFEFFmarked/\uFEFFc.txt")}
        << QStringList{QStringLiteral("\uFEFFmarked/\uFEFFc.txt")} << QStringLiteral("\uFEFFc.txt");
    QTest::newRow("file new in a listed folder, U+FEFF first in its name")
        << QStringList{QStringLiteral("\uFEFFmarked")}
        << QStringList{QStringLiteral("\uFEFFmarked/\uFEFFlate.txt")} << QStringLiteral("\uFEFFlate.txt");
}

void TestAddRemove::duplicates() {
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, name);

    MainWindowFixture fixture;
    makeFolders(fixture);
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("\uFEFFmarked/\uFEFFc.txt")), "c"));
    // QFile::link makes a symbolic link: linked leads to in.
    QVERIFY(QFile::link(fixture.path(QStringLiteral("in")), fixture.path(QStringLiteral("linked"))));
    // POSIX link makes the hard link, a second name of single.txt's file, which QFile::link does
    // not make; 0 is its success.
    QCOMPARE(::link(QFile::encodeName(fixture.path(QStringLiteral("single.txt"))).constData(),
                    QFile::encodeName(fixture.path(QStringLiteral("hard.txt"))).constData()),
             0);
    DDaxoIngestMainWindow& window = fixture.create();
    const auto absolute = [&](const QStringList& relative) {
        QStringList out;
        for (const QString& p : relative)
            out << fixture.path(p);
        return out;
    };
    // Rows with an empty first list test duplicates within the one call only.
    if (!first.isEmpty())
        QVERIFY(window.addFiles(absolute(first)));
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("\uFEFFmarked/\uFEFFlate.txt")), "l"));
    const unsigned int before = window.getFileList().size();
    const QByteArray savedBefore = TestFiles::readFile(fixture.contextPath());
    fixture.takeBoxes();

    // contains matches part of a line, so the path after the colon is left unchecked.
    LogCapture capture;
    QVERIFY(!window.addFiles(absolute(second)));
    // The box gives only the last part of the clashing path, as the name column holds it.
    QCOMPARE(fixture.takeBoxes(),
             QStringList{QStringLiteral("Add files error / The file was already added: ") + name});
    QVERIFY(capture.contains("Same file was added twice: "));
    QCOMPARE(window.getFileList().size(), before);
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), savedBefore);
}

void TestAddRemove::noPaths() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    LogCapture capture(LOG_INFO);
    // An empty list is no addition: false, an info line and no box.
    QVERIFY(!window.addFiles(QStringList()));
    QVERIFY(capture.hasMessage(LOG_INFO, "There are no files to add"));
    QVERIFY(fixture.takeBoxes().isEmpty());
}

void TestAddRemove::drops() {
    MainWindowFixture fixture;
    makeFolders(fixture);
    // Drops must work with this setting off as well.
    fixture.set(QStringLiteral("SHOW_ADD_FILES_BUTTON"), QStringLiteral("false"));
    DDaxoIngestMainWindow& window = fixture.create();

    // The folder and the file by local URLs: the same five entries as addFolder gives, with no
    // box.
    dropUrls(window, {QUrl::fromLocalFile(fixture.path(QStringLiteral("in"))),
                      QUrl::fromLocalFile(fixture.path(QStringLiteral("single.txt")))});
    QCOMPARE(window.getFileList().size(), 5u);
    QVERIFY(fixture.takeBoxes().isEmpty());

    // Web links name no local file: nothing is added, and that is no failure.
    LogCapture capture(LOG_INFO);
    // Unlike an empty call to addFiles (see noPaths), dropping only web links logs success instead
    // of "There are no files to add".
    dropUrls(window, {QUrl(QStringLiteral("https://example.org/a.txt")),
                      QUrl(QStringLiteral("https://example.org/b"))});
    QCOMPARE(window.getFileList().size(), 5u);
    QVERIFY(capture.hasMessage(LOG_INFO, "Files were added successfully"));
    QVERIFY(fixture.takeBoxes().isEmpty());
}

void TestAddRemove::dragOffers() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    QMimeData urls;
    // The URL need not exist: the path x is never created, yet the entry is accepted.
    urls.setUrls({QUrl::fromLocalFile(fixture.path(QStringLiteral("x")))});
    QDragEnterEvent withUrls(QPoint(5, 5), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    // Starting unaccepted makes isAccepted below reflect the window's own decision.
    withUrls.setAccepted(false);
    QApplication::sendEvent(&window, &withUrls);
    QVERIFY(withUrls.isAccepted());

    QMimeData text;
    text.setText(QStringLiteral("just text"));
    // Plain text holds no URLs, so the window leaves this drag refused.
    QDragEnterEvent withText(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    withText.setAccepted(false);
    QApplication::sendEvent(&window, &withText);
    QVERIFY(!withText.isAccepted());

    // Moving over the window with URLs is accepted as well, so a drop can follow the entry.
    QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    QApplication::sendEvent(&window, &move);
    QVERIFY(move.isAccepted());
}

void TestAddRemove::fileDialog() {
    MainWindowFixture fixture;
    makeFolders(fixture);
    DDaxoIngestMainWindow& window = fixture.create();
    QList<QPersistantFileDialog::Request> requests;
    QStringList answer{fixture.path(QStringLiteral("single.txt")), fixture.path(QStringLiteral("in/a.txt"))};
    const auto previous =
        QPersistantFileDialog::setDialogHook([&](const QPersistantFileDialog::Request& request) {
            requests << request;
            return answer;
        });
    QPushButton* add = window.findChild<QPushButton*>(QStringLiteral("addFilesButton"));
    // click() emits clicked at once, so the dialog request and the addition have both happened
    // when it returns.
    add->click();
    QCOMPARE(requests.size(), 1);
    // The request's fields pin how the dialog opens: many files at once, parented on the window,
    // from ".", with Qt's own dialog.
    QCOMPARE(requests[0].kind, QPersistantFileDialog::OpenFileNames);
    QCOMPARE(requests[0].parent, static_cast<QWidget*>(&window));
    QCOMPARE(requests[0].caption, QStringLiteral("Select files to upload"));
    QCOMPARE(requests[0].filter, QStringLiteral("*"));
    QCOMPARE(requests[0].startLocation, QStringLiteral("."));
    QCOMPARE(requests[0].options, QFileDialog::Options(QFileDialog::DontUseNativeDialog));
    // Two files chosen, two entries: a file picked on its own does not bring its folder along.
    QCOMPARE(window.getFileList().size(), 2u);

    // A canceled dialog adds nothing and saves nothing.
    answer.clear();
    const QByteArray saved = TestFiles::readFile(fixture.contextPath());
    LogCapture capture(LOG_INFO);
    // The hook holds answer by reference, so this click gets the emptied list, as a canceled
    // dialog gives.
    add->click();
    QVERIFY(capture.hasMessage(LOG_INFO, "There are no files to add"));
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), saved);
    QVERIFY(fixture.takeBoxes().isEmpty());
    // Puts the previous hook back for the tests that follow.
    QPersistantFileDialog::setDialogHook(previous);
}

void TestAddRemove::unsupportedNames_data() {
    QTest::addColumn<QByteArray>("name"); // Latin-1, below the fixture; a folder ends with "/"
    QTest::addColumn<bool>("dropped");    // else chosen in the file dialog
    // False for a name that is valid UTF-8 and merely holds U+FFFD; it must be added like any
    // other.
    QTest::addColumn<bool>("refused");

    // \xe9 here is Latin-1 and no valid UTF-8 on its own; both ways in, drop and dialog, are
    // checked for a folder and a file.
    QTest::newRow("folder dropped") << QByteArray("caf\xe9/") << true << true;
    QTest::newRow("folder chosen") << QByteArray("caf\xe9/") << false << true;
    QTest::newRow("file dropped") << QByteArray("r\xe9sum\xe9.txt") << true << true;
    QTest::newRow("file chosen") << QByteArray("r\xe9sum\xe9.txt") << false << true;
    // U+FFFD itself is a character a name may hold.
    QTest::newRow("replacement character in UTF-8") << QByteArray("x\xef\xbf\xbd.txt") << false << false;
}

void TestAddRemove::unsupportedNames() {
    QFETCH(QByteArray, name);
    QFETCH(bool, dropped);
    QFETCH(bool, refused);

    MainWindowFixture fixture;
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("ok.txt")), "x"));
    const QByteArray raw = QFile::encodeName(fixture.path(QString())) + name;
    QVERIFY(makeRawPath(raw));
    DDaxoIngestMainWindow& window = fixture.create();
    // ok.txt first, so the refused addition is checked against one listed entry and a saved
    // context.
    QVERIFY(window.addFiles(QStringList{fixture.path(QStringLiteral("ok.txt"))}));
    const QByteArray savedBefore = TestFiles::readFile(fixture.contextPath());
    fixture.takeBoxes();

    // What Qt hands over for such a name: U+FFFD in place of each byte that is not UTF-8.
    QString shown = QFile::decodeName(raw);
    // A folder's decoded name is shown without its trailing '/'.
    if (shown.endsWith(QLatin1Char('/')))
        shown.chop(1);
    // Guards each row's premise, the last one included, whose name holds U+FFFD as valid UTF-8.
    QVERIFY(shown.contains(QChar::ReplacementCharacter));
    LogCapture capture(LOG_INFO);
    if (dropped) {
        // A file manager sends the name's bytes percent-encoded.
        dropUrls(window, {QUrl::fromEncoded(
                             "file://" +
                             raw.left(raw.size() - (name.endsWith('/') ? 1 : 0)).toPercentEncoding("/"))});
    } else {
        // The dialog hands back the decoded name, U+FFFD in it, since a QString path is all the
        // dialog can give.
        const auto previous = QPersistantFileDialog::setDialogHook(
            [&](const QPersistantFileDialog::Request&) { return QStringList{shown}; });
        // OnExit puts the previous hook back even when a check below fails and returns early.
        const OnExit restore{[&] { QPersistantFileDialog::setDialogHook(previous); }};
        window.findChild<QPushButton*>(QStringLiteral("addFilesButton"))->click();
    }

    // The U+FFFD row: no box, and ok.txt and the new file are both listed.
    if (!refused) {
        QCOMPARE(fixture.takeBoxes(), QStringList());
        QCOMPARE(window.getFileList().size(), 2u);
        return;
    }
    // Refused rows: exactly one box and exactly one error line, each naming the decoded path.
    QCOMPARE(fixture.takeBoxes(),
             QStringList{QStringLiteral("Add files error / Unsupported characters in file name: ") + shown});
    QCOMPARE(capture.messages(LOG_ERROR),
             std::vector<std::string>{"Unsupported characters in file name: " + shown.toStdString()});
    QVERIFY(!capture.hasMessage(LOG_INFO, "Files were added successfully"));
    // Only ok.txt is left, in list and tree alike: a refused folder leaves no part of its listing
    // behind.
    QCOMPARE(entriesOf(window.getFileList()).size(), std::size_t(1));
    QCOMPARE(window.getTreeItems().size(), std::size_t(1));
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), savedBefore);
}

void TestAddRemove::unsupportedFileTypes_data() {
    // How the entry is made: a FIFO, a link to a FIFO, a link to /dev/null, or a bound Unix
    // socket.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("entry"); // what stands there, below the fixture
    QTest::addColumn<QString>("added"); // the path handed over

    // Added directly, the FIFO itself is refused.
    QTest::newRow("FIFO") << "fifo"
                          << "pipe"
                          << "pipe";
    // Met while walking box/, the FIFO refuses the whole folder; the box names the FIFO's own
    // path, not box/.
    QTest::newRow("FIFO inside an added folder") << "fifo"
                                                 << "box/pipe"
                                                 << "box";
    // Never opened, or adding would wait on it.
    QTest::newRow("FIFO through a link inside an added folder") << "fifo link"
                                                                << "box/pipelink"
                                                                << "box";
    // A link whose target is a device is refused by the target's type; the box names the link's
    // path.
    QTest::newRow("device through a link") << "device"
                                           << "null"
                                           << "null";
    // A bound Unix socket is a file-system entry of its own type.
    QTest::newRow("socket") << "socket"
                            << "sock"
                            << "sock";
}

// Such an entry would leave the commit script waiting on it for ever.
void TestAddRemove::unsupportedFileTypes() {
    QFETCH(QString, kind);
    QFETCH(QString, entry);
    QFETCH(QString, added);

    MainWindowFixture fixture;
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("ok.txt")), "x"));
    // box/ holds a plain file too, so a folder row is refused for the special entry alone.
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("box/a.txt")), "x"));
    const QString entryPath = fixture.path(entry);
    const QByteArray raw = QFile::encodeName(entryPath);
    // The socket's descriptor, -1 until made; OnExit closes it on every way out of the test.
    int server = -1;
    const OnExit closeServer{[&] {
        if (server >= 0)
            ::close(server);
    }};
    if (kind == QLatin1String("fifo")) {
        // Owner read and write only; mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(raw.constData(), 0600), 0);
    } else if (kind == QLatin1String("fifo link")) {
        // The FIFO lies beside box/, at pipe; box/pipelink reaches it through the relative target
        // ../pipe.
        QCOMPARE(::mkfifo(QFile::encodeName(fixture.path(QStringLiteral("pipe"))).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("../pipe"), entryPath));
    } else if (kind == QLatin1String("device")) {
        // entryPath becomes a symbolic link to /dev/null.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), entryPath));
    } else {
        // A socket's path must be short: bind it relative to its folder.
        const QString saved = QDir::currentPath();
        // sun_path is a small fixed array; binding the bare name from inside its folder keeps it
        // short however deep the fixture lies.
        QVERIFY(QDir::setCurrent(QFileInfo(entryPath).path()));
        server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying one byte less than the array leaves its last byte as terminator, since address{}
        // zeroed it.
        std::strncpy(address.sun_path, QFile::encodeName(entry).constData(), sizeof(address.sun_path) - 1);
        const int bound = ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        // The working folder goes back before bound is checked, so a failed bind cannot leave the
        // process inside the fixture.
        QVERIFY(QDir::setCurrent(saved));
        QCOMPARE(bound, 0);
    }
    DDaxoIngestMainWindow& window = fixture.create();
    QVERIFY(window.addFiles(QStringList{fixture.path(QStringLiteral("ok.txt"))}));
    const QByteArray savedBefore = TestFiles::readFile(fixture.contextPath());
    fixture.takeBoxes();

    LogCapture capture(LOG_INFO);
    // For folder rows the folder is handed over, yet the box and the single error line name the
    // special entry itself.
    QVERIFY(!window.addFiles(QStringList{fixture.path(added)}));
    QCOMPARE(fixture.takeBoxes(),
             QStringList{QStringLiteral("Add files error / Unsupported file type: ") + entryPath});
    QCOMPARE(capture.messages(LOG_ERROR),
             std::vector<std::string>{"Unsupported file type: " + entryPath.toStdString()});
    QCOMPARE(window.getFileList().size(), 1u);
    QCOMPARE(window.getTreeItems().size(), std::size_t(1));
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), savedBefore);
}

void TestAddRemove::folderLinks_data() {
    QTest::addColumn<QString>("link"); // below the fixture
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("box"); // %1 is the link; empty: added

    // A link to a folder outside in/ is listed under the link's name, with the target's content
    // below it.
    QTest::newRow("link to a folder elsewhere") << "in/more"
                                                << "../extra"
                                                << "";
    // in/sub/up leads to in/ itself, which the walk is already inside.
    QTest::newRow("link into a loop") << "in/sub/up"
                                      << ".."
                                      << "The folder link %1 leads into a loop";
    // ../.. from in/sub/ is the fixture folder, which holds in/ and so leads back into it.
    QTest::newRow("link to the folder above the added one") << "in/sub/up"
                                                            << "../.."
                                                            << "The folder link %1 leads into a loop";
    // / holds the fixture folder too, so it counts as a loop as well.
    QTest::newRow("link to the root") << "in/sub/top"
                                      << "/"
                                      << "The folder link %1 leads into a loop";
    // zsub leads to sub/, which the same walk lists under its own name.
    QTest::newRow("link to a folder already added") << "in/zsub"
                                                    << "sub"
                                                    << "The folder link %1 leads to a folder already added";
}

// A folder reached through a link inside an added folder is listed with its content, under the
// link's own name; one that would be listed twice refuses the whole addition, naming the link.
void TestAddRemove::folderLinks() {
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QString, box);

    MainWindowFixture fixture;
    makeFolders(fixture);
    // extra/ lies beside in/, outside the added folder; only the first row links to it.
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("extra/c.txt")), "c"));
    // Relative targets such as ".." are read from the link's own folder, in/sub/ or in/.
    QVERIFY(QFile::link(target, fixture.path(link)));
    DDaxoIngestMainWindow& window = fixture.create();
    QVERIFY(window.addFiles(QStringList{fixture.path(QStringLiteral("single.txt"))}));
    const QByteArray savedBefore = TestFiles::readFile(fixture.contextPath());
    fixture.takeBoxes();

    LogCapture capture(LOG_INFO);
    // The outcome and the boxes are taken first and checked per row below.
    const bool added = window.addFiles(QStringList{fixture.path(QStringLiteral("in"))});
    const QStringList boxes = fixture.takeBoxes();
    if (box.isEmpty()) {
        QVERIFY(added);
        QCOMPARE(boxes, QStringList());
        QVERIFY(capture.hasMessage(LOG_INFO, "Files were added successfully"));
        const std::vector<Entry> entries = entriesOf(window.getFileList());
        // The folder entry carries the link's path with a '/' added, not the path of extra/.
        const std::string more = fixture.path(link).toStdString() + "/";
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [&more](const Entry& entry) { return entry.path == more; });
        QVERIFY(at != entries.end());
        QCOMPARE(at->type, int(FILE_TYPE_DIRECTORY));
        // c.txt follows at once, below the link's entry and under the link's path.
        QVERIFY(at + 1 != entries.end());
        QCOMPARE((at + 1)->path, more + "c.txt");
        QCOMPARE((at + 1)->parentId, at->id);
        // The saved context holds the file under the link's path too.
        QVERIFY(
            TestFiles::readFile(fixture.contextPath()).contains(QByteArray::fromStdString(more + "c.txt")));
        return;
    }
    QVERIFY(!added);
    // box.arg puts the link's full path in place of %1.
    QCOMPARE(boxes, QStringList{QStringLiteral("Add files error / ") + box.arg(fixture.path(link))});
    QVERIFY(!capture.hasMessage(LOG_INFO, "Files were added successfully"));
    // Only single.txt stays listed and shown, and the saved context is unchanged.
    QCOMPARE(window.getFileList().size(), 1u);
    QCOMPARE(window.getTreeItems().size(), std::size_t(1));
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), savedBefore);
}

void TestAddRemove::failedAddRestoresListAndTree() {
    // The second path fails inside its folder, after the first path was added.
    MainWindowFixture fixture;
    makeFolders(fixture);
    // A Latin-1 byte in a file name deep inside in/ makes the walk of in/ fail after single.txt,
    // the first path, was added.
    QVERIFY(makeRawPath(QFile::encodeName(fixture.path(QStringLiteral("in/sub/"))) + "na\xefve.txt"));
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("ok.txt")), "x"));
    DDaxoIngestMainWindow& window = fixture.create();
    QVERIFY(window.addFiles(QStringList{fixture.path(QStringLiteral("ok.txt"))}));
    const QByteArray savedBefore = TestFiles::readFile(fixture.contextPath());
    fixture.takeBoxes();

    LogCapture capture;
    std::vector<std::size_t> treeSizesAtBox;
    // Clears the observer even when a check fails and returns early.
    const OnExit noObserver{[] { DMessageBox::setObserver(nullptr); }};
    // Records the tree's size at the moment each box is raised.
    DMessageBox::setObserver(
        [&](const DMessageBox::Record&) { treeSizesAtBox.push_back(window.getTreeItems().size()); });
    // single.txt goes in first, then in/ fails, and the whole call returns false.
    QVERIFY(!window.addFiles(
        QStringList{fixture.path(QStringLiteral("single.txt")), fixture.path(QStringLiteral("in"))}));

    const QString in = fixture.path(QStringLiteral("in/"));
    // The box names the folder with its trailing '/', not the file inside it that failed.
    QCOMPARE(fixture.takeBoxes(), QStringList{QStringLiteral("Add files error / Failed to add file: ") + in});
    const std::vector<std::string> errors = capture.messages(LOG_ERROR);
    QVERIFY(!errors.empty());
    // The last error line names in/ as invalid; earlier lines are left unchecked.
    QCOMPARE(errors.back(), "File is invalid: " + in.toStdString());
    const std::vector<Entry> left = entriesOf(window.getFileList());
    // single.txt, added before in/ failed, was taken out again: only ok.txt remains.
    QCOMPARE(int(left.size()), 1);
    QCOMPARE(left[0].path, fixture.path(QStringLiteral("ok.txt")).toStdString());
    // The tree shows the restored list by the time the box is up.
    QCOMPARE(treeSizesAtBox, std::vector<std::size_t>{1});
    QCOMPARE(window.getTreeItems().size(), std::size_t(1));
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), savedBefore);
}

void TestAddRemove::contextNotSaved() {
    MainWindowFixture fixture;
    makeFolders(fixture);
    DDaxoIngestMainWindow& window = fixture.create();
    const QByteArray savedBefore = TestFiles::readFile(fixture.contextPath());
    // setFailAfterBytes(-1) lifts the failure again, also after a failed check.
    const OnExit writesWork{[] { DAtomicFileWriter::setFailAfterBytes(-1); }};
    // With 0, no save in this test gets into the context file, as the last check shows.
    DAtomicFileWriter::setFailAfterBytes(0);

    // Adding goes on: the entries are listed and shown, only the file is behind.
    LogCapture capture(LOG_INFO);
    // The addition's results are kept before capture.clear(), so the removal's lines are checked
    // apart from them.
    const bool added = window.addFiles(QStringList{fixture.path(QStringLiteral("single.txt"))});
    QStringList boxes = fixture.takeBoxes();
    const std::vector<std::string> addErrors = capture.messages(LOG_ERROR);
    const bool addSucceeded = capture.hasMessage(LOG_INFO, "Files were added successfully");
    capture.clear();

    // The one item is single.txt's; selecting it makes it the removal's target.
    QVERIFY(window.getTreeItems().size() == 1);
    window.getTreeItems()[0]->setSelected(true);
    // The answer to the confirmation is given in advance, so the slot runs without waiting on a
    // user.
    DMessageBox::setNextAnswer(QMessageBox::Ok);
    // Called by name on an object of this thread, the slot runs at once, as the delete button's
    // click would run it.
    QMetaObject::invokeMethod(&window, "deleteFilesButtonPressed");

    // Both steps ran before any of their checks.
    QVERIFY(added);
    QVERIFY(addSucceeded);
    // A failed save does not fail the addition: it returns true and logs success, and its one box
    // says the context could not be updated.
    QCOMPARE(boxes, QStringList{QStringLiteral("Error / Failed to update context")});
    QVERIFY(!addErrors.empty());
    QCOMPARE(addErrors.back(), std::string("Failed to update context"));
    QCOMPARE(fixture.takeBoxes(), QStringList({QStringLiteral("Delete files / Delete the files?"),
                                               QStringLiteral("Error / Failed to update context")}));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to update context"));
    // The removal goes through as well, logging id 0, single.txt's entry.
    QVERIFY(capture.hasMessage(LOG_INFO, "Deleted file with id: 0"));
    // List and tree are empty, yet the file on disk still holds the state from before both steps.
    QCOMPARE(window.getFileList().size(), 0u);
    QCOMPARE(window.getTreeItems().size(), std::size_t(0));
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), savedBefore);
}

void TestAddRemove::removeFolderWithDescendants() {
    MainWindowFixture fixture;
    makeFolders(fixture);
    DDaxoIngestMainWindow& window = fixture.create();
    QVERIFY(window.addFiles(
        QStringList{fixture.path(QStringLiteral("in")), fixture.path(QStringLiteral("single.txt"))}));
    fixture.takeBoxes();

    // The folder and one of its files: the folder's whole subtree goes, the second removal is empty.
    const std::vector<Entry> entries = entriesOf(window.getFileList());
    // a.txt's id is looked up by path, since the order inside in/ is not fixed (see addFolder).
    int aTxt = -1;
    for (const Entry& e : entries) {
        if (e.path == fixture.path(QStringLiteral("in/a.txt")).toStdString())
            aTxt = e.id;
    }
    window.findChild<QTreeWidget*>(QStringLiteral("treeWidget"))->expandAll();
    // Both in/ and a.txt inside it are selected.
    treeItemOf(window, entries[0].id)->setSelected(true);
    treeItemOf(window, aTxt)->setSelected(true);
    LogCapture capture(LOG_INFO);
    DMessageBox::setNextAnswer(QMessageBox::Ok);
    QMetaObject::invokeMethod(&window, "deleteFilesButtonPressed");

    QCOMPARE(fixture.takeBoxes(), QStringList{QStringLiteral("Delete files / Delete the files?")});
    // Two lines, in/ then a.txt, and none for sub/ or b.txt, though in/ held four entries.
    const QStringList deleted = capture.taggedLines().filter(QStringLiteral("::deleteFile()"));
    QCOMPARE(
        deleted,
        (QStringList{
            QStringLiteral("-I- DDaxoIngestMainWindow::deleteFile()-> Deleted file with id: %1")
                .arg(entries[0].id),
            QStringLiteral("-I- DDaxoIngestMainWindow::deleteFile()-> Deleted file with id: %1").arg(aTxt)}));
    const std::vector<Entry> left = entriesOf(window.getFileList());
    // Of five entries only single.txt is left.
    QCOMPARE(int(left.size()), 1);
    QCOMPARE(left[0].path, fixture.path(QStringLiteral("single.txt")).toStdString());
    QCOMPARE(window.getTreeItems().size(), std::size_t(1));
    // With nothing selected any more, the delete button ends disabled.
    QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("deleteFilesButton"))->isEnabled());

    // What is on disk is what is left.
    DDaxoIngestMainWindow& again = fixture.create();
    // The new window reads back the one entry saved after the removal.
    QCOMPARE(again.getFileList().size(), 1u);
}

void TestAddRemove::removeCanceled() {
    MainWindowFixture fixture;
    makeFolders(fixture);
    DDaxoIngestMainWindow& window = fixture.create();
    QVERIFY(window.addFiles(QStringList{fixture.path(QStringLiteral("single.txt"))}));
    const QByteArray saved = TestFiles::readFile(fixture.contextPath());
    fixture.takeBoxes();
    window.getTreeItems()[0]->setSelected(true);
    // Cancel on the confirmation: no deletion, and list and saved context stay as they were.
    DMessageBox::setNextAnswer(QMessageBox::Cancel);
    QMetaObject::invokeMethod(&window, "deleteFilesButtonPressed");
    QCOMPARE(fixture.takeBoxes(), QStringList{QStringLiteral("Delete files / Delete the files?")});
    QCOMPARE(window.getFileList().size(), 1u);
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), saved);
}

void TestAddRemove::removeFails() {
    MainWindowFixture fixture;
    makeFolders(fixture);
    DDaxoIngestMainWindow& window = fixture.create();
    QVERIFY(window.addFiles(
        QStringList{fixture.path(QStringLiteral("single.txt")), fixture.path(QStringLiteral("in/a.txt"))}));
    const QByteArray savedBefore = TestFiles::readFile(fixture.contextPath());
    fixture.takeBoxes();

    // The list refuses the removal: nothing of the selection goes, and the window says so.
    for (QTreeWidgetItem* item : window.getTreeItems())
        item->setSelected(true);
    // OnExit turns the failure off again even if a check below fails.
    const OnExit removalsWork{[] { DIngestFileList::setRemovalFailsForTest(false); }};
    // Every removal in the list fails while this is set.
    DIngestFileList::setRemovalFailsForTest(true);
    LogCapture capture;
    DMessageBox::setNextAnswer(QMessageBox::Ok);
    QMetaObject::invokeMethod(&window, "deleteFilesButtonPressed");

    QCOMPARE(fixture.takeBoxes(),
             QStringList({QStringLiteral("Delete files / Delete the files?"),
                          QStringLiteral("Delete files failed / Failed to delete file")}));
    // Two items were selected, yet one deleteFile line appears: the first failure ends the
    // removal, then the button slot logs its summary.
    QCOMPARE(capture.taggedLines(),
             QStringList({QStringLiteral("-E- DDaxoIngestMainWindow::deleteFile()-> Failed to delete file"),
                          QStringLiteral("-E- DDaxoIngestMainWindow::deleteFilesButtonPressed()-> Failed to "
                                         "delete files")}));
    // Both entries and both tree items stay, and the delete button ends disabled all the same.
    QCOMPARE(window.getFileList().size(), 2u);
    QCOMPARE(window.getTreeItems().size(), std::size_t(2));
    QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("deleteFilesButton"))->isEnabled());
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), savedBefore);
}

// Expands to main(): it makes the QApplication the window needs and runs every private slot of
// TestAddRemove.
QTEST_MAIN(TestAddRemove)
void TestAddRemove::removeLastBelowDeliveredFolder_data() {
    // Ids marked delivered before the removal.
    QTest::addColumn<std::vector<int>>("delivered");
    QTest::addColumn<std::vector<int>>("removed"); // selected for Remove
    // The ids still listed afterwards, in list order.
    QTest::addColumn<std::vector<int>>("left");
    QTest::addColumn<QStringList>("leaving"); // the delivered folders that follow, in order
    using V = std::vector<int>;
    // in/(0) > sub/(1) > b.txt(2); in/ > a.txt(3); single.txt(4).
    QTest::newRow("a file still listed keeps the folder")
        << V{0, 1} << V{2} << V{0, 3, 4} << QStringList{QStringLiteral("in/sub/")};
    // Removing b.txt and a.txt empties both delivered folders: sub/ leaves first, then in/, whose
    // last child sub/ just went; with a.txt still listed only sub/ leaves.
    QTest::newRow("the last file takes both along")
        << V{0, 1} << V{2, 3} << V{4} << QStringList{QStringLiteral("in/sub/"), QStringLiteral("in/")};
    // sub/ is itself selected, so it goes as a removal, not as an emptied delivered folder, and is
    // not logged; in/ then empties and is.
    QTest::newRow("the delivered sub-folder removed itself")
        << V{0, 1} << V{1, 3} << V{4} << QStringList{QStringLiteral("in/")};
    // in/ is not delivered, so it stays with no file below it, while the delivered sub/ leaves.
    QTest::newRow("an undelivered folder stays")
        << V{1} << V{2, 3} << V{0, 4} << QStringList{QStringLiteral("in/sub/")};
    // With nothing delivered, emptied folders stay: in/ and sub/ remain with no file below them.
    QTest::newRow("nothing delivered") << V{} << V{2, 3} << V{0, 1, 4} << QStringList();
}

void TestAddRemove::removeLastBelowDeliveredFolder() {
    QFETCH(std::vector<int>, delivered);
    QFETCH(std::vector<int>, removed);
    QFETCH(std::vector<int>, left);
    QFETCH(QStringList, leaving);
    MainWindowFixture fixture;
    makeFolders(fixture);
    DDaxoIngestMainWindow& window = fixture.create();
    const auto path = [&fixture](const char* relative) {
        return fixture.path(QString::fromUtf8(relative)).toStdString();
    };
    // A hand-built list fixes ids and parents independently of how a walk orders in/; the two
    // top-level entries take -2 as parent, as addFiles gives them.
    DIngestFileList list;
    list.addFile(DIngestFile(path("in/"), FILE_TYPE_DIRECTORY, 0, -2));
    list.addFile(DIngestFile(path("in/sub/"), FILE_TYPE_DIRECTORY, 1, 0));
    list.addFile(DIngestFile(path("in/sub/b.txt"), FILE_TYPE_FILE, 2, 1));
    list.addFile(DIngestFile(path("in/a.txt"), FILE_TYPE_FILE, 3, 0));
    list.addFile(DIngestFile(path("single.txt"), FILE_TYPE_FILE, 4, -2));
    // markDelivered takes ids; the rows mark in/, sub/, both or neither.
    list.markDelivered(delivered);
    // updateGui follows so the tree holds items for the new list before treeItemOf looks them up.
    window.setFileList(list);
    window.updateGui();
    window.findChild<QTreeWidget*>(QStringLiteral("treeWidget"))->expandAll();
    for (const int id : removed)
        treeItemOf(window, id)->setSelected(true);

    LogCapture capture(LOG_INFO);
    DMessageBox::setNextAnswer(QMessageBox::Ok);
    QMetaObject::invokeMethod(&window, "deleteFilesButtonPressed");

    QCOMPARE(fixture.takeBoxes(), QStringList{QStringLiteral("Delete files / Delete the files?")});
    // One info line per delivered folder that leaves, in the order of leaving, each naming the
    // folder's path with its '/'.
    QStringList expected;
    for (const QString& folder : leaving)
        expected << QStringLiteral("-I- DIngestFileList::removeEmptyDeliveredFolders()-> Delivered folder "
                                   "leaves the list, nothing below it is listed: ") +
                        fixture.path(folder);
    // filter keeps only these lines, so other log output of the removal does not matter.
    QCOMPARE(capture.taggedLines().filter(QStringLiteral("Delivered folder")), expected);
    std::vector<int> ids;
    for (const Entry& entry : entriesOf(window.getFileList()))
        ids.push_back(entry.id);
    // Ids compared in list order, so the left column also fixes the order of what stays.
    QCOMPARE(ids, left);
    // One tree item per entry left, and one filename element per entry in the saved context.
    QCOMPARE(window.getTreeItems().size(), left.size());
    // Saved as it is left.
    QCOMPARE(int(TestFiles::readFile(fixture.contextPath()).count("<filename>")), int(left.size()));
}

#include "tst_addremove.moc"
