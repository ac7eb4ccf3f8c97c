/*
 * Tests DIngestFileTree by building file lists from id and parent pairs and checking what the tree
 * reports: top-level entries, children of an id, entries that name a parent, descendant ids, walks
 * that record parent positions, index lookup and cycle detection. The data-driven relation test
 * runs every row of relation_data through the same queries on a freshly built tree. Two further
 * tests check the parent links of a walk and a chain one hundred thousand levels deep.
 */
#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"
#include "model/DIngestFileTree.h"

#include <QtTest>

#include <string>
#include <vector>

namespace {

// One list entry: its id and its parent's id, which may be DIngestFile::TOP_LEVEL,
// DIngestFile::NO_PARENT, another entry's id, its own id, or an id that no entry has.
struct Entry {
    int id;
    int parentId;
};
using Entries = std::vector<Entry>;

// Adds the entries in the given order, so the tree sees list order rather than id order; each
// entry becomes a directory whose path is built from its id, so id 3 gives /in/3/.
DIngestFileList listOf(const Entries& entries) {
    DIngestFileList list;
    for (const Entry& e : entries) {
        list.addFile(DIngestFile("/in/" + std::to_string(e.id) + "/", FILE_TYPE_DIRECTORY, e.id, e.parentId));
    }
    return list;
}

// Maps each tree index in the range back to its entry id, in range order, so the expectations can
// be written as ids.
std::vector<int> idsOf(const DIngestFileTree& tree, const DIngestFileTree::Range& range) {
    std::vector<int> ids;
    for (const unsigned int index : range) {
        ids.push_back(tree.idAt(index));
    }
    return ids;
}

} // namespace

Q_DECLARE_METATYPE(Entry)

class TestFileTree : public QObject {
    Q_OBJECT
private slots:
    void relation_data();
    void relation();
    void walkKeepsParents();
    void deepChain();
};

// Each row gives the entries, the expected top-level ids, one parent id queried by both children
// and entriesWithParent, the ids whose descendants are asked for, the expected descendant ids, and
// whether a cycle is found and at which id.
void TestFileTree::relation_data() {
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<std::vector<int>>("top");
    QTest::addColumn<int>("parent");
    QTest::addColumn<std::vector<int>>("children");
    QTest::addColumn<std::vector<int>>("withParent");
    QTest::addColumn<std::vector<int>>("below");
    QTest::addColumn<std::vector<int>>("descendants");
    QTest::addColumn<bool>("cycle");
    QTest::addColumn<int>("cycleId");
    using V = std::vector<int>;
    const int top = DIngestFile::TOP_LEVEL;
    const int none = DIngestFile::NO_PARENT;

    // An empty tree has no top level, no children or descendants of 0, and no cycle.
    QTest::newRow("empty") << Entries{} << V{} << 0 << V{} << V{} << V{0} << V{} << false << 0;
    QTest::newRow("flat") << Entries{{0, top}, {1, top}, {2, none}} << V{0, 1, 2} << 0 << V{} << V{}
                          << V{0, 1, 2} << V{} << false << 0;
    // A(0) holds a1(1) and a2(2), a1 holds a11(3); B(4) at top level between them in the list.
    const Entries nested{{0, top}, {1, 0}, {4, top}, {2, 0}, {3, 1}};
    QTest::newRow("nested, B then A")
        << nested << V{0, 4} << 0 << V{1, 2} << V{1, 2} << V{4, 0} << V{1, 3, 2} << false << 0;
    // Descendants are listed once per requested id, so 3 appears below 0 and again below 1.
    QTest::newRow("nested, A and a1 each in full")
        << nested << V{0, 4} << 1 << V{3} << V{3} << V{0, 1} << V{1, 3, 2, 3} << false << 0;
    QTest::newRow("children in list order, not id order")
        << Entries{{0, top}, {5, 0}, {3, 0}, {9, 3}} << V{0} << 0 << V{5, 3} << V{5, 3} << V{0} << V{5, 3, 9}
        << false << 0;
    // With TOP_LEVEL as the parent, children finds nothing while entriesWithParent finds 1 and 2,
    // and neither TOP_LEVEL nor NO_PARENT has descendants.
    QTest::newRow("values without a parent have no children")
        << Entries{{0, none}, {1, top}, {2, top}} << V{0, 1, 2} << top << V{} << V{1, 2} << V{top, none}
        << V{} << false << 0;
    // 1 hangs below 7, which is no entry: neither top level nor reached from an entry.
    QTest::newRow("missing parent") << Entries{{0, top}, {1, 7}, {2, 1}} << V{0} << 7 << V{1} << V{1}
                                    << V{7, 1, 0} << V{2} << false << 0;
    // An entry that names itself as parent is its own child, is not top level, and is reported as
    // the cycle id, yet the descendants of 3 are only 4.
    QTest::newRow("self-parent") << Entries{{0, top}, {3, 3}, {4, 3}} << V{0} << 3 << V{3, 4} << V{3, 4}
                                 << V{3} << V{4} << true << 3;
    // 0 and 1 are each other's parents, 2 hangs below the loop.
    QTest::newRow("loop of two") << Entries{{0, 1}, {1, 0}, {2, 1}, {4, top}} << V{4} << 1 << V{0, 2}
                                 << V{0, 2} << V{0, 1} << V{1, 2, 0, 2} << true << 0;
    // The chain from 1 runs into the loop of 2 and 3, which closes at 2.
    QTest::newRow("chain into a loop")
        << Entries{{1, 2}, {2, 3}, {3, 2}} << V{} << 2 << V{1, 3} << V{1, 3} << V{3} << V{2, 1} << true << 2;
    // Both entries with id 0 are top level, but 1 appears only once under 0.
    QTest::newRow("repeated id: the first entry counts")
        << Entries{{0, top}, {0, top}, {1, 0}} << V{0, 0} << 0 << V{1} << V{1} << V{0} << V{1} << false << 0;
}

void TestFileTree::relation() {
    QFETCH(Entries, entries);
    QFETCH(std::vector<int>, top);
    QFETCH(int, parent);
    QFETCH(std::vector<int>, children);
    QFETCH(std::vector<int>, withParent);
    QFETCH(std::vector<int>, below);
    QFETCH(std::vector<int>, descendants);
    QFETCH(bool, cycle);
    QFETCH(int, cycleId);

    const DIngestFileTree tree(listOf(entries));
    QCOMPARE(tree.size(), static_cast<unsigned int>(entries.size()));
    std::vector<int> topIds;
    for (const unsigned int index : tree.topLevel()) {
        topIds.push_back(tree.idAt(index));
    }
    QCOMPARE(topIds, top);
    QCOMPARE(idsOf(tree, tree.children(parent)), children);
    QCOMPARE(idsOf(tree, tree.entriesWithParent(parent)), withParent);
    QCOMPARE(tree.descendantIds(below), descendants);
    // The same walk again: nothing of the first one is left over.
    QCOMPARE(tree.descendantIds(below), descendants);
    // The sentinel -100 shows that findCycle leaves the id untouched when it finds no cycle.
    int id = -100;
    QCOMPARE(tree.findCycle(id), cycle);
    QCOMPARE(id, cycle ? cycleId : -100);
}

void TestFileTree::walkKeepsParents() {
    // A(0) > a1(1) > a11(3); A > a2(2); each node names where its parent came in the walk.
    const DIngestFileTree tree(
        listOf({{0, DIngestFile::TOP_LEVEL}, {1, 0}, {4, DIngestFile::TOP_LEVEL}, {2, 0}, {3, 1}}));
    // The walk goes depth first in list order, and parent is the position of the node's parent in
    // the returned vector, or -1 for direct children of the start id.
    const std::vector<DIngestFileTree::Node> nodes = tree.walkBelow(0);
    QCOMPARE(nodes.size(), std::size_t(3));
    QCOMPARE(tree.idAt(nodes[0].index), 1);
    QCOMPARE(nodes[0].parent, -1);
    QCOMPARE(tree.idAt(nodes[1].index), 3);
    QCOMPARE(nodes[1].parent, 0);
    QCOMPARE(tree.idAt(nodes[2].index), 2);
    QCOMPARE(nodes[2].parent, -1);
    // indexOf gives the list position, so 4 is at 2, and it gives -1 for an id that no entry has.
    QCOMPARE(tree.indexOf(4), 2);
    QCOMPARE(tree.indexOf(5), -1);
}

void TestFileTree::deepChain() {
    // Each entry the parent of the next: no walk may recurse once per level.
    const int depth = 100000;
    Entries chain;
    for (int i = 0; i < depth; ++i) {
        chain.push_back(Entry{i, i == 0 ? DIngestFile::TOP_LEVEL : i - 1});
    }
    const DIngestFileTree tree(listOf(chain));
    const std::vector<int> below = tree.descendantIds({0});
    // Every entry but 0 lies below 0, and the deepest one, 99999, comes last.
    QCOMPARE(below.size(), static_cast<std::size_t>(depth - 1));
    QCOMPARE(below.back(), depth - 1);
    int id = 0;
    QVERIFY(!tree.findCycle(id));
}

QTEST_GUILESS_MAIN(TestFileTree)
#include "tst_filetree.moc"
