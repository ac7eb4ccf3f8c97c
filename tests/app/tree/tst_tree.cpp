// The file tree and the information view.
#include "tests/support/LogCapture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MetadataValues.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using ZRVN::DDaxoIngestMainWindow;

namespace {
// A (folder, id 0) holds a1 (folder, id 1) and a2 (file, id 2); a1 holds a11 (file, id 3); B (file, id 4).
DIngestFileList sampleList() {
    // A parent of -2 is used for top-level entries; a11 (id 3) is added before a2 (id 2), and the
    // tree keeps the list's order, which labels checks.
    DIngestFileList list;
    list.addFile(DIngestFile("/data/A/", FILE_TYPE_DIRECTORY, 0, -2));
    list.addFile(DIngestFile("/data/A/a1/", FILE_TYPE_DIRECTORY, 1, 0));
    list.addFile(DIngestFile("/data/A/a1/a11.txt", FILE_TYPE_FILE, 3, 1));
    list.addFile(DIngestFile("/data/A/a2.txt", FILE_TYPE_FILE, 2, 0));
    list.addFile(DIngestFile("/data/B.jpg", FILE_TYPE_FILE, 4, -2));
    return list;
}

// Finds the tree by object name; findChild returns nullptr when there is none.
QTreeWidget* treeOf(DDaxoIngestMainWindow& window) {
    return window.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
}

// True only when all three buttons are enabled; each one must exist, since the result of findChild
// is used without a check.
bool buttonsEnabled(DDaxoIngestMainWindow& window) {
    const char* names[] = {"editMetadataButton", "deleteFilesButton", "commitButton"};
    bool all = true;
    for (const char* name : names)
        all = all && window.findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled();
    return all;
}
} // namespace

class TestTree : public QObject {
    Q_OBJECT

private slots:
    void labels();
    void unknownTypeAndOrphans();
    void failureInsideFolder();
    void expandedKept();
    void selectedIds_data();
    void selectedIds();
    void duplicates();
    void informationView();
    void leadingMarkShown_data();
    void leadingMarkShown();
    void activationEnablesButtons();
    void deepTree();
};

void TestTree::labels() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    DIngestFileList list = sampleList();
    // A root folder "/" is added at top level besides A and B.jpg.
    list.addFile(DIngestFile("/", FILE_TYPE_DIRECTORY, 7, -2));
    window.setFileList(list);
    window.updateGui();

    QTreeWidget* tree = treeOf(window);
    // Three top-level items: A, B.jpg and the root folder.
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("A"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("a1"));
    QCOMPARE(tree->topLevelItem(0)->child(0)->child(0)->text(0), QStringLiteral("a11.txt"));
    QCOMPARE(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("a2.txt"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("B.jpg"));
    QCOMPARE(tree->topLevelItem(2)->text(0), QString()); // the root folder has no name of its own
    // Items in creation order, depth first.
    QCOMPARE(window.getTreeItemIds(), (std::vector<int>{0, 1, 3, 2, 4, 7}));
    // Building the tree raised no box.
    QVERIFY(fixture.takeBoxes().isEmpty());
}

void TestTree::unknownTypeAndOrphans() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    DIngestFileList list;
    // Type 5 is none of the known file types.
    list.addFile(DIngestFile("/x/odd", 5, 0, -2));
    list.addFile(DIngestFile("/x/lost.txt", FILE_TYPE_FILE, 1, 9)); // parent names no entry
    list.addFile(DIngestFile("/x/fine.txt", FILE_TYPE_FILE, 2, -2));
    window.setFileList(list);
    LogCapture capture;
    // populateTree still reports success after an entry fails.
    QVERIFY(window.populateTree(true));
    QVERIFY(capture.hasMessage(LOG_ERROR, "File has unknown type: 5"));
    QCOMPARE(fixture.takeBoxes(), QStringList{QStringLiteral("Unknown type / File has unknown type")});
    QTreeWidget* tree = treeOf(window);
    // Only fine.txt is at top level: the entry of unknown type failed, and the orphan has no
    // parent item to hang under.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("fine.txt"));
    // The failed item stays registered; a rebuild disposes of it.
    QCOMPARE(window.getTreeItemIds(), (std::vector<int>{0, 2}));
    window.updateGui();
    QCOMPARE(window.getTreeItemIds(), (std::vector<int>{0, 2}));
}

void TestTree::failureInsideFolder() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    DIngestFileList list;
    list.addFile(DIngestFile("/x/A/", FILE_TYPE_DIRECTORY, 0, -2));
    list.addFile(DIngestFile("/x/A/a1.txt", FILE_TYPE_FILE, 1, 0));
    list.addFile(DIngestFile("/x/A/odd", 5, 2, 0));
    list.addFile(DIngestFile("/x/A/a3.txt", FILE_TYPE_FILE, 3, 0));
    list.addFile(DIngestFile("/x/B.jpg", FILE_TYPE_FILE, 4, -2));
    window.setFileList(list);
    QTreeWidget* tree = treeOf(window);

    // What the folder got before its failing entry is in the tree while the box is up.
    QStringList shownAtBox;
    // The observer runs when a box is recorded, so it sees the tree as it is at that moment.
    DMessageBox::setObserver([&](const DMessageBox::Record&) {
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* top = tree->topLevelItem(row);
            shownAtBox << top->text(0);
            for (int child = 0; child < top->childCount(); ++child)
                shownAtBox << top->text(0) + QStringLiteral("/") + top->child(child)->text(0);
        }
    });
    LogCapture capture;
    const bool built = window.populateTree(true);
    // Cleared before any QVERIFY can return, so no later box calls a lambda whose captured locals
    // are gone.
    DMessageBox::setObserver(nullptr);
    QVERIFY(built);
    QVERIFY(capture.hasMessage(LOG_ERROR, "File has unknown type: 5"));
    QCOMPARE(fixture.takeBoxes(), QStringList{QStringLiteral("Unknown type / File has unknown type")});
    QCOMPARE(shownAtBox, (QStringList{QStringLiteral("A"), QStringLiteral("A/a1.txt")}));

    // The rest of the folder is dropped; the next top-level entry is built as usual.
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("A"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("a1.txt"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("B.jpg"));
    // Id 2 is registered even though it failed, and id 3 after it in the folder was never built.
    QCOMPARE(window.getTreeItemIds(), (std::vector<int>{0, 1, 2, 4}));
    // The failed item is not attached to any tree.
    QVERIFY(window.getTreeItems()[2]->treeWidget() == nullptr);
}

void TestTree::expandedKept() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    window.setFileList(sampleList());
    window.updateGui();
    treeOf(window)->expandItem(treeItemOf(window, 0));
    treeOf(window)->expandItem(treeItemOf(window, 1));
    QCOMPARE(window.expandedIds(), (std::vector<int>{0, 1}));

    // A rebuild keeps the items that were expanded expanded.
    window.updateGui();
    QVERIFY(treeItemOf(window, 0)->isExpanded());
    QVERIFY(treeItemOf(window, 1)->isExpanded());
    QCOMPARE(window.expandedIds(), (std::vector<int>{0, 1}));

    // populateTree(false) builds with nothing expanded.
    QVERIFY(window.populateTree(false));
    QVERIFY(window.expandedIds().empty());
}

void TestTree::selectedIds_data() {
    QTest::addColumn<std::vector<int>>("select"); // in the order of selection
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<std::vector<int>>("expected");

    // Selected ids come first in selection order, then each one's descendants depth first:
    // selecting B then A gives 4, 0, then A's 1, 3, 2.
    QTest::newRow("B then A, recursive") << std::vector<int>{4, 0} << true << std::vector<int>{4, 0, 1, 3, 2};
    QTest::newRow("B then A, flat") << std::vector<int>{4, 0} << false << std::vector<int>{4, 0};
    // Duplicates are kept: A and a1 give 0, 1, then A's descendants 1, 3, 2, then a1's 3.
    QTest::newRow("A and a1, recursive")
        << std::vector<int>{0, 1} << true << std::vector<int>{0, 1, 1, 3, 2, 3};
    QTest::newRow("nothing") << std::vector<int>{} << true << std::vector<int>{};
}

void TestTree::selectedIds() {
    QFETCH(std::vector<int>, select);
    QFETCH(bool, recursive);
    QFETCH(std::vector<int>, expected);

    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    window.setFileList(sampleList());
    window.updateGui();
    for (int id : select)
        treeItemOf(window, id)->setSelected(true);
    QCOMPARE(window.selectedIds(recursive), expected);
    // With a start id the tree's selection does not count.
    QCOMPARE(window.selectedIds(true, 1), (std::vector<int>{1, 3}));
    // An id the tree does not know comes back alone.
    QCOMPARE(window.selectedIds(true, 99), (std::vector<int>{99}));
}

void TestTree::duplicates() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    std::vector<int> ids{0, 1, 1, 3, 2, 3};
    QVERIFY(window.hasDuplicates(ids));
    // The first occurrence of each id stays, in its place: {0, 1, 1, 3, 2, 3} becomes {0, 1, 3,
    // 2}.
    window.removeDuplicates(ids);
    QCOMPARE(ids, (std::vector<int>{0, 1, 3, 2}));
    QVERIFY(!window.hasDuplicates(ids));
    // Negative ids count as duplicates like any other.
    std::vector<int> negative{-2, 5, -2};
    QVERIFY(window.hasDuplicates(negative));
}

void TestTree::informationView() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    DIngestFileList list;
    DIngestFile file("/data/report.pdf", FILE_TYPE_FILE, 0, -2);
    DMetadataItemGroupList groups;
    DMetadataItemGroup archive("archive");
    archive.addItem(DMetadataItem("title", "Annual report"));
    archive.addItem(DMetadataItem("year", "2019"));
    archive.addItem(DMetadataItem("\xc3\xa9tat", "<b>as stored</b>"));
    groups.addGroup(archive);
    // A group without items is shown by its name alone.
    groups.addGroup(DMetadataItemGroup("\xc3\xbc"
                                       "ber"));
    file.setMetadata(groups);
    list.addFile(file);
    list.addFile(DIngestFile("/data/bare.txt", FILE_TYPE_FILE, 1, -2));
    window.setFileList(list);
    window.updateGui();

    QPlainTextEdit* view = window.findChild<QPlainTextEdit*>(QStringLiteral("informationView"));
    QVERIFY(window.updateInformationViewMetadata(0));
    // Group and key names are shown with their first letter capitalised (archive as Archive, title
    // as Title); values appear as stored, markup included.
    QCOMPARE(view->toPlainText(), QString::fromUtf8("Archive\n  Title: Annual report\n  Year: 2019\n"
                                                    "  \xc3\x89tat: <b>as stored</b>\n\xc3\x9c"
                                                    "ber\n"));
    QVERIFY(window.updateInformationViewMetadata(1));
    // A file without metadata empties the view, which stays enabled.
    QCOMPARE(view->toPlainText(), QString());
    QVERIFY(view->isEnabled());

    LogCapture capture;
    // An id missing from the list gives false and an error in the log.
    QVERIFY(!window.updateInformationViewMetadata(42));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to get file from list"));
}

void TestTree::leadingMarkShown_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("groupName"); // empty: no metadata
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("view");

    // Qt's own UTF-8 conversion would take the first U+FEFF for a byte order mark and drop it.
    const QByteArray mark("\xef\xbb\xbf");
    // A folder path ending in '/' is labelled by its last component.
    QTest::newRow("folder name") << "/data/" + mark + "scans/" << int(FILE_TYPE_DIRECTORY) << QByteArray()
                                 << QByteArray() << QByteArray() << QStringLiteral("\uFEFFscans")
                                 << QString();
    QTest::newRow("group name in the view")
        << QByteArray("/data/a.txt") << int(FILE_TYPE_FILE) << mark + "archive" << QByteArray("title")
        << QByteArray("x") << QStringLiteral("a.txt") << QStringLiteral("\uFEFFarchive\n  Title: x\n");
    QTest::newRow("key in the view") << QByteArray("/data/a.txt") << int(FILE_TYPE_FILE)
                                     << QByteArray("archive") << mark + "title" << QByteArray("x")
                                     << QStringLiteral("a.txt")
                                     << QStringLiteral("Archive\n  \uFEFFtitle: x\n");
    QTest::newRow("value in the view")
        << QByteArray("/data/a.txt") << int(FILE_TYPE_FILE) << QByteArray("archive") << QByteArray("title")
        << mark + "x" << QStringLiteral("a.txt") << QStringLiteral("Archive\n  Title: \uFEFFx\n");
}

// Names and metadata are shown with every character they have, a leading U+FEFF included.
void TestTree::leadingMarkShown() {
    QFETCH(QByteArray, path);
    QFETCH(int, type);
    QFETCH(QByteArray, groupName);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, label);
    QFETCH(QString, view);

    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    // Id 0 with parent -2 makes the file the only top-level entry.
    DIngestFile file(path.toStdString(), type, 0, -2);
    if (!groupName.isEmpty()) {
        DMetadataItemGroupList groups;
        groups.addGroup(group(groupName.toStdString(), {{key.toStdString(), value.toStdString()}}));
        file.setMetadata(groups);
    }
    DIngestFileList list;
    list.addFile(file);
    window.setFileList(list);
    window.updateGui();

    QCOMPARE(treeOf(window)->topLevelItem(0)->text(0), label);
    QVERIFY(window.updateInformationViewMetadata(0));
    QCOMPARE(window.findChild<QPlainTextEdit*>(QStringLiteral("informationView"))->toPlainText(), view);
    QVERIFY(fixture.takeBoxes().isEmpty());
}

void TestTree::activationEnablesButtons() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    window.setFileList(sampleList());
    window.updateGui();
    // Right after a build nothing is selected, so the buttons are off.
    QVERIFY(!buttonsEnabled(window));

    QTreeWidget* tree = treeOf(window);
    tree->setCurrentItem(treeItemOf(window, 4)); // selects it: the selection slot runs
    QVERIFY(buttonsEnabled(window));
    // The signal is emitted directly, as if the user had clicked A.
    emit tree->itemClicked(treeItemOf(window, 0), 0);
    QVERIFY(buttonsEnabled(window));

    QPlainTextEdit* view = window.findChild<QPlainTextEdit*>(QStringLiteral("informationView"));
    view->setPlainText(QStringLiteral("shown"));
    // updateGui clears the information view and turns the buttons off again.
    window.updateGui();
    QVERIFY(!buttonsEnabled(window));
    QCOMPARE(view->toPlainText(), QString());

    // An item the list no longer knows disables them.
    tree->setCurrentItem(treeItemOf(window, 2));
    QVERIFY(buttonsEnabled(window));
    DIngestFileList shorter = sampleList();
    // The list loses id 2, but the tree is not rebuilt, so its item is still there to activate.
    shorter.removeFileById(2);
    window.setFileList(shorter);
    emit tree->itemActivated(treeItemOf(window, 2), 0);
    QVERIFY(!buttonsEnabled(window));
}

void TestTree::deepTree() {
    // Folder depth must not decide whether building or selecting crashes.
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    // 3000 folders, each the child of the one before, with the path growing by "d/" at every
    // level.
    const int depth = 3000;
    DIngestFileList list;
    std::string path = "/";
    for (int id = 0; id < depth; ++id) {
        path += "d/";
        list.addFile(DIngestFile(path, FILE_TYPE_DIRECTORY, id, id == 0 ? -2 : id - 1));
    }
    window.setFileList(list);
    QVERIFY(window.populateTree(false));
    // One tree item for each folder.
    QCOMPARE(int(window.getTreeItems().size()), depth);
    // Starting from id 0, every folder in the chain comes back.
    QCOMPARE(int(window.selectedIds(true, 0).size()), depth);
}

// QTEST_MAIN makes a full application, which the window's widgets need.
QTEST_MAIN(TestTree)
#include "tst_tree.moc"
