/*
 * Exercises the metadata model: key/value items gathered into named groups and group lists, their
 * lookups by index and by key, their validity checks, the XML text their write produces, and
 * reading documents back through DXmlGate. Tests build a list from plain nested vectors with
 * makeList and turn it back into vectors with contents, so a write followed by a read compares as
 * plain values. LogCapture records the tagged log lines each call emits, and most cases compare
 * them exactly, so message text and order are part of what is checked. readAlikeByEveryReader also
 * parses the written text with XmlLint, a separate reader, so the encoding does not depend on Qt
 * alone.
 */
#include "model/DMetadataItem.h"
#include "model/DMetadataItemGroup.h"
#include "model/DMetadataItemGroupList.h"
#include "model/DMetadataItemList.h"
#include "model/DXmlGate.h"

#include "support/LogCapture.h"
#include "support/XmlLint.h"

#include <QDomDocument>
#include <QtTest>

#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

// Lets std::string be a QTest data column type, so rows can carry keys and values as the model
// stores them.
Q_DECLARE_METATYPE(std::string)

namespace {

using Item = std::pair<std::string, std::string>;
using Group = std::pair<std::string, std::vector<Item>>;
using Groups = std::vector<Group>;

// Builds the list in the order given: each Group becomes a DMetadataItemGroup named by its first
// member, with its items added in vector order, so group i and item k of the result match
// groups[i].second[k].
DMetadataItemGroupList makeList(const Groups& groups) {
    DMetadataItemGroupList list;
    for (const Group& g : groups) {
        DMetadataItemGroup group(g.first);
        for (const Item& item : g.second)
            group.addItem(DMetadataItem(item.first, item.second));
        list.addGroup(group);
    }
    return list;
}

// Turns a list back into the vectors makeList takes, walking by index through getGroup and
// getItem, so one QCOMPARE checks names, keys, values and order together; indices stay below
// size(), so no out-of-range lines are logged.
Groups contents(const DMetadataItemGroupList& list) {
    Groups groups;
    for (unsigned int i = 0; i < list.size(); ++i) {
        DMetadataItemGroup group;
        list.getGroup(group, i);
        Group g{group.getName(), {}};
        for (unsigned int k = 0; k < group.size(); ++k) {
            DMetadataItem item;
            group.getItem(item, k);
            g.second.emplace_back(item.getKey(), item.getValue());
        }
        groups.push_back(g);
    }
    return groups;
}

// Returns the text written, or the marker "<write failed>" when write returns false, so a failing
// write shows as a mismatch against the expected text instead of as partial output.
std::string written(const DMetadataItemGroupList& list, bool topLevel) {
    std::ostringstream out;
    if (!list.write(out, topLevel))
        return "<write failed>";
    return out.str();
}

// Parses the text as the context file and the file list do, and reads the document element back.
bool readBack(const std::string& xml, DMetadataItemGroupList& list) {
    QDomDocument document;
    if (!DXmlGate::setContent(document, QByteArray::fromStdString(xml)))
        return false;
    return list.Read(document.documentElement());
}

// Writes nested (topLevel false, no declaration) and parses that text; the nested form's root is
// the metadata element, so Read finds the groups as its direct children. Returns false if the
// write or the parse fails, and result is then left as it was.
bool roundTrip(const Groups& groups, Groups& result) {
    std::ostringstream out;
    if (!makeList(groups).write(out, false))
        return false;
    DMetadataItemGroupList list;
    if (!readBack(out.str(), list))
        return false;
    result = contents(list);
    return true;
}

// A stream buffer that takes a given number of bytes and then refuses, like a full disk.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::size_t capacity) : left(capacity) {}

protected:
    // With no put area set, every character written arrives here one at a time; each takes one
    // unit of left, and once left is 0 the eof return makes the ostream set badbit, which the
    // writers have to notice. An eof argument is only a flush request and is answered with
    // not_eof, so it never counts as a failure.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (left == 0)
            return traits_type::eof();
        --left;
        return c;
    }

private:
    // Characters still accepted; with capacity 20 the first 20 characters pass and the 21st is
    // refused.
    std::size_t left;
};

// The prolog a top-level write begins with; nested writes leave it out and indent the metadata
// tags by four blanks instead.
const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

} // namespace

// Lets the nested vectors of groups and items be QTest data columns.
Q_DECLARE_METATYPE(Groups)
Q_DECLARE_METATYPE(std::vector<Item>)

class TestMetadata : public QObject {
    Q_OBJECT
private slots:
    void itemLookupByIndex();
    void itemLookupByKey_data();
    void itemLookupByKey();
    void groupLookupUsesListScope();
    void groupListValidity_data();
    void groupListValidity();
    void itemListValidity_data();
    void itemListValidity();
    void getGroupReturnsCopy();

    void writeLayout_data();
    void writeLayout();
    void writeItemListTopLevel();
    void writeRefusesItem_data();
    void writeRefusesItem();
    void writeRefusesGroupName_data();
    void writeRefusesGroupName();
    void writeReportsStreamFailure();

    void roundTripValues_data();
    void roundTripValues();
    void roundTripGroupNames_data();
    void roundTripGroupNames();
    void readAlikeByEveryReader_data();
    void readAlikeByEveryReader();
    void keyRule_data();
    void keyRule();
    void keysNamedLikeTheFormat();

    void readAccepts_data();
    void readAccepts();
    void readHalfSurrogates();
    void readGroupWithoutName_data();
    void readGroupWithoutName();
    void readBareItemList();
    void readReplacesContent();
};

void TestMetadata::itemLookupByIndex() {
    DMetadataItemList list;
    DMetadataItem out("old", "value");
    LogCapture log;
    // An empty list refuses index 0; each refusal logs one out-of-range line, three in all here.
    QVERIFY(!list.getItem(out, 0u));
    list.addItem(DMetadataItem("a", "1"));
    list.addItem(DMetadataItem("b", "2"));
    QVERIFY(!list.getItem(out, 2u));
    // -1 cast to unsigned is the largest index, so the range check must refuse it rather than wrap
    // around.
    QVERIFY(!list.getItem(out, static_cast<unsigned int>(-1)));
    // Failed lookups leave the out item as it was.
    QCOMPARE(out.getKey(), std::string("old"));
    const QString outOfRange = QStringLiteral("-E- DMetadataItemList::getItem()-> Index is out of range");
    QCOMPARE(log.taggedLines(), (QStringList{outOfRange, outOfRange, outOfRange}));

    // Index 1 reaches the second item added, since addItem appends.
    QVERIFY(list.getItem(out, 1u));
    QCOMPARE(out.getKey(), std::string("b"));
    QCOMPARE(out.getValue(), std::string("2"));
}

void TestMetadata::itemLookupByKey_data() {
    QTest::addColumn<std::string>("key");
    // Rows with an empty expected value are those whose lookup must fail; keys match exactly,
    // letter case and blanks included, and the empty key finds the item stored under it.
    QTest::addColumn<std::string>("value"); // empty: not found

    // The list holds "title" twice; lookup returns the first one added, so "first" and not
    // "second".
    QTest::newRow("first of two") << std::string("title") << std::string("first");
    QTest::newRow("other letter case") << std::string("Title") << std::string();
    QTest::newRow("surrounding blank") << std::string(" title") << std::string();
    QTest::newRow("empty key") << std::string() << std::string("unnamed");
}

void TestMetadata::itemLookupByKey() {
    QFETCH(std::string, key);
    QFETCH(std::string, value);
    DMetadataItemList list;
    list.addItem(DMetadataItem("title", "first"));
    list.addItem(DMetadataItem("", "unnamed"));
    list.addItem(DMetadataItem("title", "second"));

    DMetadataItem out("old", "old");
    LogCapture log;
    // An empty expected value selects the not-found case, which requires out untouched and exactly
    // one error line naming the key.
    if (value.empty()) {
        QVERIFY(!list.getItem(out, key));
        QCOMPARE(out.getValue(), std::string("old"));
        QCOMPARE(log.taggedLines(),
                 QStringList(QStringLiteral("-E- DMetadataItemList::getItem()-> No item found with key: ") +
                             QString::fromStdString(key)));
    } else {
        QVERIFY(list.getItem(out, key));
        QCOMPARE(out.getValue(), value);
        QVERIFY(log.taggedLines().isEmpty());
    }
}

void TestMetadata::groupLookupUsesListScope() {
    DMetadataItemGroup group("g");
    group.addItem(DMetadataItem("a", "1"));
    DMetadataItem out;
    LogCapture log;
    // A group's lookups log under DMetadataItemList's scope, as the expected lines show, and the
    // group adds no line of its own.
    QVERIFY(!group.getItem(out, 1u));
    QVERIFY(!group.getItem(out, std::string("b")));
    QCOMPARE(log.taggedLines(),
             (QStringList{QStringLiteral("-E- DMetadataItemList::getItem()-> Index is out of range"),
                          QStringLiteral("-E- DMetadataItemList::getItem()-> No item found with key: b")}));
    QVERIFY(group.getItem(out, std::string("a")));
    QCOMPARE(out.getValue(), std::string("1"));
}

void TestMetadata::groupListValidity_data() {
    QTest::addColumn<Groups>("groups");
    QTest::addColumn<QStringList>("lines"); // empty: valid

    QTest::newRow("no groups") << Groups{} << QStringList();
    QTest::newRow("groups without items") << Groups{{"a", {}}, {"b", {}}} << QStringList();
    // A name made only of blanks counts as present; only an empty name is refused.
    QTest::newRow("blank name") << Groups{{"  ", {}}} << QStringList();
    // Empty and repeated item keys do not make the group list invalid in this row.
    QTest::newRow("empty and repeated keys")
        << Groups{{"g", {{"", "x"}, {"k", "1"}, {"k", "2"}}}} << QStringList();
    // The first invalid group stops the check: group 1 is reported with its index and group 2 is
    // not examined, so exactly two lines appear.
    QTest::newRow("empty name, later ones not examined")
        << Groups{{"a", {}}, {"", {}}, {"", {}}}
        << QStringList{QStringLiteral("-E- DMetadataItemGroup::isValid()-> Name is empty"),
                       QStringLiteral("-E- DMetadataItemGroupList::isValid()-> Invalid item at index 1")};
}

void TestMetadata::groupListValidity() {
    QFETCH(Groups, groups);
    QFETCH(QStringList, lines);
    LogCapture log;
    // isValid must be true exactly when no line is expected, and the captured lines must match in
    // order.
    QCOMPARE(makeList(groups).isValid(), lines.isEmpty());
    QCOMPARE(log.taggedLines(), lines);
}

void TestMetadata::itemListValidity_data() {
    QTest::addColumn<std::vector<Item>>("items");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("distinct") << std::vector<Item>{{"a", ""}, {"b", ""}} << QStringList();
    // Item 1's empty key fails first and the check stops there, so the repeated "a" at index 2 is
    // not reported.
    QTest::newRow("empty key")
        << std::vector<Item>{{"a", ""}, {"", "x"}, {"a", ""}}
        << QStringList{QStringLiteral("-E- DMetadataItem::isValid()-> Key is empty"),
                       QStringLiteral("-E- DMetadataItemList::isValid()-> Invalid item at index 1")};
    // Pairs are taken j first: (0,3) comes before (1,2).
    QTest::newRow("first pair decides")
        << std::vector<Item>{{"a", ""}, {"b", ""}, {"b", ""}, {"a", ""}}
        << QStringList{QStringLiteral("-E- DMetadataItemList::isValid()-> Duplicate key: a")};
    // With pairs taken j first, (1,3) is met at j = 3 before (2,4) at j = 4, so only b is named.
    QTest::newRow("later pair") << std::vector<Item>{{"a", ""}, {"b", ""}, {"c", ""}, {"b", ""}, {"c", ""}}
                                << QStringList{
                                       QStringLiteral("-E- DMetadataItemList::isValid()-> Duplicate key: b")};
}

void TestMetadata::itemListValidity() {
    QFETCH(std::vector<Item>, items);
    QFETCH(QStringList, lines);
    DMetadataItemList list;
    for (const Item& item : items)
        list.addItem(DMetadataItem(item.first, item.second));
    LogCapture log;
    QCOMPARE(list.isValid(), lines.isEmpty());
    QCOMPARE(log.taggedLines(), lines);
}

void TestMetadata::getGroupReturnsCopy() {
    DMetadataItemGroupList list = makeList({{"g", {{"a", "1"}}}});
    DMetadataItemGroup group;
    // The group handed out is a copy: renaming it and adding an item leave the list's group as it
    // was built.
    QVERIFY(list.getGroup(group, 0u));
    group.setName("changed");
    group.addItem(DMetadataItem("b", "2"));
    QCOMPARE(contents(list), (Groups{{"g", {{"a", "1"}}}}));

    LogCapture log;
    // A failed lookup leaves the out group unchanged, still named "changed".
    QVERIFY(!list.getGroup(group, 1u));
    QCOMPARE(group.getName(), std::string("changed"));
    QCOMPARE(log.taggedLines(),
             QStringList(QStringLiteral("-E- DMetadataItemGroupList::getGroup()-> Index is out of range")));
}

void TestMetadata::writeLayout_data() {
    QTest::addColumn<Groups>("groups");
    QTest::addColumn<bool>("topLevel");
    QTest::addColumn<std::string>("expected");

    // Nested output indents the metadata tags by four blanks and ends each with a line feed;
    // groups and items go between them with no line breaks.
    QTest::newRow("empty, nested") << Groups{} << false << std::string("    <metadata>\n    </metadata>\n");
    QTest::newRow("empty, top level")
        << Groups{} << true << std::string(declaration) + "<metadata>\n</metadata>\n";
    // Keys become element names and every value is wrapped in CDATA, even an empty one, so the
    // year item writes an empty section.
    QTest::newRow("two groups of two")
        << Groups{{"general", {{"title", "A"}, {"author", "B"}}},
                  {"dates", {{"created", "2021"}, {"year", ""}}}}
        << false
        << std::string(
               "    <metadata>\n"
               "<group name=\"general\"><title><![CDATA[A]]></title><author><![CDATA[B]]></author></group>"
               "<group name=\"dates\"><created><![CDATA[2021]]></created><year><![CDATA[]]></year></group>"
               "    </metadata>\n");
    QTest::newRow("group without items, top level")
        << Groups{{"g", {}}} << true
        << std::string(declaration) + "<metadata>\n<group name=\"g\"></group></metadata>\n";
    // Each ]]> in a value is split across sections: "a]]>b]]>" becomes the sections "a]]", ">b]]"
    // and ">", which a reader joins back into the original text.
    QTest::newRow("value with ]]>")
        << Groups{{"g", {{"v", "a]]>b]]>"}}}} << false
        << std::string("    <metadata>\n<group name=\"g\"><v><![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]></v>"
                       "</group>    </metadata>\n");
    // Inside CDATA the markup characters are written as they stand, with no escaping.
    QTest::newRow("markup in value unchanged")
        << Groups{{"g", {{"v", "<&\"'>"}}}} << false
        << std::string(
               "    <metadata>\n<group name=\"g\"><v><![CDATA[<&\"'>]]></v></group>    </metadata>\n");
    // The group name goes in a double-quoted attribute: &, <, > and the double quote are escaped,
    // the apostrophe is left as it is.
    QTest::newRow("escaped group name")
        << Groups{{"a&b<c>\"d'", {}}} << false
        << std::string("    <metadata>\n<group name=\"a&amp;b&lt;c&gt;&quot;d'\"></group>    </metadata>\n");
}

void TestMetadata::writeLayout() {
    QFETCH(Groups, groups);
    QFETCH(bool, topLevel);
    QFETCH(std::string, expected);
    QCOMPARE(written(makeList(groups), topLevel), expected);
}

void TestMetadata::writeItemListTopLevel() {
    DMetadataItemList list;
    list.addItem(DMetadataItem("a", "1"));
    list.addItem(DMetadataItem("b", "2"));
    std::ostringstream out;
    QVERIFY(list.write(out, true));
    // A bare item list at top level writes the declaration and then its items, with no wrapping
    // element and no trailing line feed.
    QCOMPARE(out.str(), std::string(declaration) + "<a><![CDATA[1]]></a><b><![CDATA[2]]></b>");
}

void TestMetadata::writeRefusesItem_data() {
    QTest::addColumn<std::string>("key");
    QTest::addColumn<std::string>("value");

    QTest::newRow("empty key") << std::string() << std::string("v");
    QTest::newRow("blank in key") << std::string("a b") << std::string("v");
    QTest::newRow("digit first") << std::string("1a") << std::string("v");
    QTest::newRow("dash first") << std::string("-a") << std::string("v");
    QTest::newRow("no XML name, though Qt reads it") << std::string("\xc2\xaa") << std::string("v");
    QTest::newRow("XML name Qt does not read") << std::string("\xd9\xa3") << std::string("v");
    QTest::newRow("markup in key") << std::string("a><b") << std::string("v");
    // The literal is split so the hex escape ends after 01 and "b" is not taken as a further hex
    // digit.
    QTest::newRow("control character in value") << std::string("k")
                                                << std::string("a\x01"
                                                               "b");
    // The length 3 keeps the embedded NUL, where a constructor from a char pointer alone would
    // stop at it.
    QTest::newRow("NUL in value") << std::string("k") << std::string("a\0b", 3);
    QTest::newRow("invalid UTF-8 in value") << std::string("k") << std::string("\xff\xfe");
    // A byte that only continues a character, where printable ASCII ends.
    QTest::newRow("lone 0x80 in value") << std::string("k")
                                        << std::string("a\x80"
                                                       "b");
    // Overlong forms, encoded surrogates, U+FFFE and a character cut short are all refused as
    // values no XML document can carry.
    QTest::newRow("overlong UTF-8 in value") << std::string("k") << std::string("\xc0\xbc");
    QTest::newRow("surrogate in value") << std::string("k") << std::string("\xed\xa0\x80");
    QTest::newRow("U+FFFE in value") << std::string("k") << std::string("\xef\xbf\xbe");
    QTest::newRow("truncated UTF-8 in value") << std::string("k") << std::string("a\xe2\x82");
}

// A key that is no name, or a value no XML document can carry, fails the write instead of storing
// something that would not read back.
void TestMetadata::writeRefusesItem() {
    QFETCH(std::string, key);
    QFETCH(std::string, value);
    // The bad item follows a good group and a good item, so the test can see how far the output
    // got before the refusal.
    DMetadataItemGroupList list =
        makeList({{"first", {{"ok", "1"}}}, {"second", {{"ok", "2"}, {key, value}}}});
    std::ostringstream out;
    LogCapture log;
    QVERIFY(!list.write(out, false));
    // Output stops right after the last good item: the second group's end tag and the metadata end
    // tag are never written, so only the false return marks the text as incomplete.
    QCOMPARE(out.str(), std::string("    <metadata>\n<group name=\"first\"><ok><![CDATA[1]]></ok></group>"
                                    "<group name=\"second\"><ok><![CDATA[2]]></ok>"));
    // The failure is logged once by the item list and once by the group list, innermost first.
    QCOMPARE(log.taggedLines(),
             (QStringList{QStringLiteral("-E- DMetadataItemList::write()-> Failed to write item"),
                          QStringLiteral("-E- DMetadataItemGroupList::write()-> Failed to write item")}));
}

void TestMetadata::writeRefusesGroupName_data() {
    QTest::addColumn<std::string>("name");
    QTest::addColumn<QStringList>("lines");

    const QString failed = QStringLiteral("-E- DMetadataItemGroupList::write()-> Failed to write item");
    // A control character in the name fails the group with only the group list's line.
    QTest::newRow("control character") << std::string("bad\x02name") << QStringList{failed};
    // The reader refuses a group without a name, and with it the whole document.
    QTest::newRow("empty")
        << std::string()
        << QStringList{QStringLiteral("-E- DMetadataItemGroupList::write()-> Group name is missing"), failed};
}

void TestMetadata::writeRefusesGroupName() {
    QFETCH(std::string, name);
    QFETCH(QStringList, lines);
    std::ostringstream out;
    LogCapture log;
    // The refused group is the second one, so only the first group's text reaches the stream and
    // nothing of the bad group's start tag appears.
    QVERIFY(!makeList({{"first", {}}, {name, {{"k", "v"}}}}).write(out, false));
    QCOMPARE(out.str(), std::string("    <metadata>\n<group name=\"first\"></group>"));
    QCOMPARE(log.taggedLines(), lines);
}

void TestMetadata::writeReportsStreamFailure() {
    const DMetadataItemGroupList list = makeList({{"g", {{"a", "1"}}}});
    // The full output length from a working stream sets the capacities tried below.
    const std::size_t fullSize = written(list, false).size();
    // Capacity 0 fails on the first byte, 20 inside the nested header and group, fullSize - 1 on
    // the very last line feed; each must make write return false.
    for (std::size_t capacity : {std::size_t(0), std::size_t(20), fullSize - 1}) {
        FailingBuffer buffer(capacity);
        std::ostream out(&buffer);
        LogCapture log;
        // The capacity is the failure message, so a failing case names itself.
        QVERIFY2(!list.write(out, false), QByteArray::number(qulonglong(capacity)).constData());
        // Some error line must be logged, whichever writer notices the stream failing.
        QVERIFY(!log.taggedLines().isEmpty());
    }
}

void TestMetadata::roundTripValues_data() {
    QTest::addColumn<std::string>("value");

    QTest::newRow("empty") << std::string();
    // The ]]> rows put the sequence alone, in the middle, after an extra ] and twice in a row, so
    // each place the writer splits sections is read back.
    QTest::newRow("]]>") << std::string("]]>");
    QTest::newRow("a]]>b") << std::string("a]]>b");
    QTest::newRow("]]]>") << std::string("]]]>");
    QTest::newRow("]]>]]>") << std::string("]]>]]>");
    QTest::newRow("markup") << std::string("<&\"'>");
    QTest::newRow("entity text") << std::string("&amp;&#65;");
    QTest::newRow("non-ASCII") << std::string("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80");
    QTest::newRow("line feeds") << std::string("a\nb\n");
    // Carriage returns must come back although XML reading turns a raw CR or CR LF into a line
    // feed, even inside CDATA.
    QTest::newRow("carriage returns") << std::string("a\r\nb\rc");
    QTest::newRow("tab and blanks") << std::string(" \t x \t ");
    // Values of white space only must not be trimmed or dropped.
    QTest::newRow("whitespace only") << std::string("  \n ");
}

void TestMetadata::roundTripValues() {
    QFETCH(std::string, value);
    // A second item follows, so a value that swallowed or broke the next element would show in the
    // comparison.
    const Groups groups{{"g", {{"k", value}, {"after", "x"}}}};
    Groups result;
    QVERIFY(roundTrip(groups, result));
    QCOMPARE(result, groups);
}

void TestMetadata::roundTripGroupNames_data() {
    QTest::addColumn<std::string>("name");

    QTest::newRow("quote and ampersand") << std::string("a\"b&c");
    QTest::newRow("markup") << std::string("<g>");
    QTest::newRow("apostrophe") << std::string("it's");
    QTest::newRow("entity text") << std::string("&amp;");
    // A name of blanks must read back as itself, not trimmed.
    QTest::newRow("blanks") << std::string("  ");
    QTest::newRow("non-ASCII") << std::string("Gr\xc3\xbc\xc3\x9f"
                                              "e");
}

void TestMetadata::roundTripGroupNames() {
    QFETCH(std::string, name);
    // The name is used twice, once with an item and once without, so repeated group names and an
    // empty group both have to come back.
    const Groups groups{{name, {{"k", "v"}}}, {name, {}}};
    Groups result;
    QVERIFY(roundTrip(groups, result));
    QCOMPARE(result, groups);
}

void TestMetadata::readAlikeByEveryReader_data() {
    QTest::addColumn<std::string>("name");
    QTest::addColumn<std::string>("value");

    // A conforming reader makes a blank of these in an attribute value.
    QTest::newRow("tab in a name") << std::string("x\ty") << std::string("v");
    QTest::newRow("line feed in a name") << std::string("x\ny") << std::string("v");
    QTest::newRow("carriage return in a name") << std::string("x\ry") << std::string("v");
    QTest::newRow("CR LF and markup in a name") << std::string("\t\"a\r\n&<\t") << std::string("v");
    // And a line feed of CR LF or a lone CR in text, also inside CDATA.
    QTest::newRow("CR in a value") << std::string("g") << std::string("a\rb");
    QTest::newRow("CR LF in a value") << std::string("g") << std::string("l1\r\nl2");
    QTest::newRow("CR at the start and the end") << std::string("g") << std::string("\rmid\r");
    QTest::newRow("CRs only") << std::string("g") << std::string("\r\r");
    QTest::newRow("CR and blanks") << std::string("g") << std::string(" \r \r\n ");
    // CRs beside and inside ]]> check that the CR encoding and the section splitting work
    // together.
    QTest::newRow("CR next to ]]>") << std::string("g") << std::string("]]>\r]]\r>\r]]>");
    QTest::newRow("tab and line feed in a value") << std::string("g") << std::string("\ta\nb\t");
}

// What the program writes, libxml2 reads as the program does.
void TestMetadata::readAlikeByEveryReader() {
    QFETCH(std::string, name);
    QFETCH(std::string, value);
    const Groups groups{{name, {{"k", value}}}};
    // Written at top level, so the root is metadata and the XPath /metadata/group reaches the
    // group.
    const std::string xml = written(makeList(groups), true);
    DMetadataItemGroupList list;
    // The program's own reader must return the groups unchanged first.
    QVERIFY(readBack(xml, list));
    QCOMPARE(contents(list), groups);
    QString read;
    // Then XmlLint, a separate parser, must read the same name and value, so the attribute and
    // text encodings do not rest on Qt's reading alone.
    QVERIFY(
        XmlLint::stringValue(QByteArray::fromStdString(xml), QStringLiteral("/metadata/group/@name"), read));
    QCOMPARE(read.toStdString(), name);
    QVERIFY(XmlLint::stringValue(QByteArray::fromStdString(xml), QStringLiteral("/metadata/group/k"), read));
    QCOMPARE(read.toStdString(), value);
}

void TestMetadata::keyRule_data() {
    QTest::addColumn<std::string>("key");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("plain") << std::string("title") << true;
    QTest::newRow("underscore, digits, dash, dot") << std::string("_a1-b.c") << true;
    QTest::newRow("prefixed name") << std::string("dc:title") << true;
    // A lone colon and a colon inside a name are accepted, like the prefixed name.
    QTest::newRow("colon alone") << std::string(":") << true;
    QTest::newRow("colon inside") << std::string("a:b") << true;
    QTest::newRow("umlaut") << std::string("\xc3\xa4") << true;
    QTest::newRow("accented") << std::string("\xc3\xa9t\xc3\xa9") << true;
    QTest::newRow("CJK") << std::string("\xe4\xb8\xad\xe6\x96\x87") << true;
    QTest::newRow("combining mark after a letter") << std::string("a\xcc\x81") << true;
    // A character refused in first place, as the digit-first rows show, is accepted after a
    // letter.
    QTest::newRow("Arabic-Indic digit after a letter") << std::string("a\xd9\xa3") << true;

    QTest::newRow("empty") << std::string() << false;
    QTest::newRow("blank") << std::string("a b") << false;
    QTest::newRow("digit first") << std::string("1a") << false;
    QTest::newRow("dash first") << std::string("-a") << false;
    QTest::newRow("dot first") << std::string(".a") << false;
    QTest::newRow("markup") << std::string("a><b") << false;
    QTest::newRow("ampersand") << std::string("a&b") << false;
    QTest::newRow("control character") << std::string("a\x01") << false;
    // The length 3 keeps the NUL inside the key.
    QTest::newRow("NUL") << std::string("a\0b", 3) << false;
    QTest::newRow("invalid UTF-8") << std::string("a\xff") << false;
    QTest::newRow("truncated UTF-8") << std::string("a\xc3") << false;
    // A letter followed by a multiplication sign is refused, so not every non-ASCII character
    // after the first counts as a name character.
    QTest::newRow("multiplication sign") << std::string("a\xc3\x97") << false;
    QTest::newRow("combining mark first") << std::string("\xcc\x81"
                                                         "a")
                                          << false;
    // XML names that Qt's reader does not take back: writing them would make the file unreadable.
    QTest::newRow("middle dot") << std::string("a\xc2\xb7") << false;
    QTest::newRow("Arabic-Indic digit first") << std::string("\xd9\xa3") << false;
    QTest::newRow("outside the BMP") << std::string("a\xf0\x90\x80\x80") << false;
    QTest::newRow("U+FEFF first") << std::string("\xef\xbb\xbftitle") << false;
    QTest::newRow("U+FEFF inside") << std::string("ti\xef\xbb\xbftle") << false;
    // Read by Qt, but no XML name: other XML readers refuse it.
    QTest::newRow("feminine ordinal") << std::string("\xc2\xaa") << false;
}

// A key is written only when it reads back as written.
void TestMetadata::keyRule() {
    QFETCH(std::string, key);
    QFETCH(bool, accepted);
    const Groups groups{{"g", {{key, "value"}}}};
    std::ostringstream out;
    LogCapture log;
    // write must succeed exactly for the keys marked accepted.
    QCOMPARE(makeList(groups).write(out, false), accepted);
    // Refused keys stop here; accepted ones must also come back unchanged from a full write and
    // read.
    if (!accepted)
        return;
    Groups result;
    QVERIFY(roundTrip(groups, result));
    QCOMPARE(result, groups);
}

// The reader walks the structure the writer writes, so keys that are element names of the
// surrounding formats stay keys.
void TestMetadata::keysNamedLikeTheFormat() {
    Groups groups{{"g", {}}};
    // Element names of the metadata and surrounding formats, plus "_"; each value carries its key,
    // so a mix-up between items would show.
    for (const char* key : {"group", "metadata", "file", "files", "filename", "id", "parentId", "type",
                            "transaction", "package-metadata", "name", "xml-data", "_"})
        groups[0].second.emplace_back(key, std::string("v-") + key);
    // A second group named group holding a key named group checks that an item element is not
    // taken for a group.
    groups.push_back({"group", {{"group", "inner"}}});
    Groups result;
    QVERIFY(roundTrip(groups, result));
    QCOMPARE(result, groups);
}

void TestMetadata::readAccepts_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<Groups>("expected");

    // Plain text content, not only CDATA, is read, with entities resolved.
    QTest::newRow("plain text values")
        << QStringLiteral("<metadata><group name=\"g\"><a>1</a><b>x &amp; y</b></group></metadata>")
        << Groups{{"g", {{"a", "1"}, {"b", "x & y"}}}};
    // White space text, comments and processing instructions between items are skipped, and stray
    // text in a group is ignored.
    QTest::newRow("whitespace, comments, processing instructions")
        << QStringLiteral(
               "<metadata>\n  <group name=\"g\">\n    <!-- c -->\n    <a><![CDATA[1]]></a>\n  <?pi x?>"
               "  <b>2</b> text </group>\n</metadata>")
        << Groups{{"g", {{"a", "1"}, {"b", "2"}}}};
    // An item's value is all text below it in document order, nested elements included: x, y, z,
    // then w.
    QTest::newRow("nested elements in an item")
        << QStringLiteral(
               "<metadata><group name=\"g\"><a>x<i>y<b>z</b></i><![CDATA[w]]></a></group></metadata>")
        << Groups{{"g", {{"a", "xyzw"}}}};
    // Repeated group names stay separate groups, a self-closed item has an empty value, and the
    // root tag need not be metadata.
    QTest::newRow("same name twice") << QStringLiteral(
                                            "<m><group name=\"g\"><a/></group><group name=\"g\"/></m>")
                                     << Groups{{"g", {{"a", ""}}}, {"g", {}}};
    QTest::newRow("any tag name, other children ignored")
        << QStringLiteral("<anything><other/><group name=\"g\"/>text</anything>") << Groups{{"g", {}}};
    // Groups are taken only from the root's direct children; one wrapped in another element is
    // ignored.
    QTest::newRow("only direct children are groups")
        << QStringLiteral("<metadata><wrap><group name=\"deep\"/></wrap><group name=\"g\"/></metadata>")
        << Groups{{"g", {}}};
    QTest::newRow("no groups") << QStringLiteral("<metadata/>") << Groups{};
    // As files written before references were used for these: read as XML reads them, a line end
    // as a LF, and in an attribute every tab, LF, CR and CR LF as a blank.
    QTest::newRow("tab, CR and LF as they are")
        << QStringLiteral(
               "<metadata><group name=\"x\ty\r\nz\"><a><![CDATA[l1\r\nl2\r]]></a></group></metadata>")
        << Groups{{"x y z", {{"a", "l1\nl2\n"}}}};
    // Characters given by reference keep their exact value: &#13; stays a CR and &#160; a no-break
    // space.
    QTest::newRow("white space written by references")
        << QStringLiteral(
               "<metadata><group name=\"g\"><a>&#13;</a><b> &#9;&#10; </b><c>&#32;<![CDATA[x]]></c>"
               "<d>&#160;</d></group></metadata>")
        << Groups{{"g", {{"a", "\r"}, {"b", " \t\n "}, {"c", " x"}, {"d", "\xc2\xa0"}}}};
    // Non-ASCII names, keys and values, a character outside the BMP included, come back as UTF-8
    // std::strings.
    QTest::newRow("names and values beyond ASCII")
        << QStringLiteral("<m><group name=\"gr\u00fcn \u20ac\"><\u00e9t\u00e9>caf\u00e9 \u20ac \U0001F600"
                          "</\u00e9t\u00e9><b>\uFFFD</b></group></m>")
        << Groups{
               {"gr\xC3\xBCn \xE2\x82\xAC",
                {{"\xC3\xA9t\xC3\xA9", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"}, {"b", "\xEF\xBF\xBD"}}}};
    // A value spread over several CDATA sections and plain text is joined; an empty element and an
    // empty section both give an empty value.
    QTest::newRow("a value in several sections")
        << QStringLiteral("<m><group name=\"g\"><a><![CDATA[x]]]]><![CDATA[>y]]>\u00e9</a><b></b>"
                          "<c><![CDATA[]]></c></group></m>")
        << Groups{{"g", {{"a", "x]]>y\xC3\xA9"}, {"b", ""}, {"c", ""}}}};
}

void TestMetadata::readAccepts() {
    QFETCH(QString, xml);
    QFETCH(Groups, expected);
    // The list starts with a group "old", so the expected contents show Read replacing what was
    // there, not adding to it.
    DMetadataItemGroupList list = makeList({{"old", {}}});
    LogCapture log;
    // toStdString gives UTF-8 bytes, which readBack passes through DXmlGate as the file readers
    // do.
    QVERIFY(readBack(xml.toStdString(), list));
    QCOMPARE(contents(list), expected);
    // Accepted documents must log nothing.
    QVERIFY(log.taggedLines().isEmpty());
}

// A tree built without the gate may hold half a surrogate pair: read as Qt gives it, as "?".
void TestMetadata::readHalfSurrogates() {
    QDomDocument document;
    // QDomDocument::setContent called directly, not through DXmlGate, accepts these references.
    QVERIFY(document.setContent(
        QStringLiteral("<m><group name=\"&#xDC00;g\"><a>&#xD800;</a><b>x&#xD83D;</b></group></m>")));
    DMetadataItemGroupList list;
    QVERIFY(list.Read(document.documentElement()));
    // Each lone surrogate comes back as a question mark, in the name and in both values.
    QCOMPARE(contents(list), (Groups{{"?g", {{"a", "?"}, {"b", "x?"}}}}));
}

void TestMetadata::readGroupWithoutName_data() {
    QTest::addColumn<QString>("xml");
    QTest::newRow("absent") << QStringLiteral(
        "<metadata><group name=\"a\"><k>1</k></group><group/></metadata>");
    // The group after the failing one is not read.
    QTest::newRow("empty") << QStringLiteral("<metadata><group name=\"a\"><k>1</k></group><group name=\"\"/>"
                                             "<group name=\"c\"/></metadata>");
}

void TestMetadata::readGroupWithoutName() {
    QFETCH(QString, xml);
    DMetadataItemGroupList list;
    LogCapture log;
    // An absent name attribute and an empty one both refuse the document.
    QVERIFY(!readBack(xml.toStdString(), list));
    // Groups read before the failing one stay in the list: Read stops without taking them out.
    QCOMPARE(contents(list), (Groups{{"a", {{"k", "1"}}}}));
    // The group logs its reason first, then the list its failure.
    QCOMPARE(log.taggedLines(),
             (QStringList{QStringLiteral("-E- DMetadataItemGroup::Read()-> Group name is missing"),
                          QStringLiteral("-E- DMetadataItemGroupList::Read()-> Failed to read item")}));
}

void TestMetadata::readBareItemList() {
    QDomDocument document;
    // An item list reads every child element as an item, whatever its tag, group included; text
    // and comments are skipped.
    QVERIFY(document.setContent(QStringLiteral("<items>x<a>1</a><!-- c --><group>2</group></items>"), false));
    DMetadataItemList list;
    // The item added first is dropped by Read: size 2 shows the content was replaced.
    list.addItem(DMetadataItem("old", "old"));
    QVERIFY(list.Read(document.documentElement()));
    QCOMPARE(list.size(), 2u);
    DMetadataItem item;
    // Index 1 holds the element named group, taken as an item key with its text as value.
    QVERIFY(list.getItem(item, 1u));
    QCOMPARE(item.getKey(), std::string("group"));
    QCOMPARE(item.getValue(), std::string("2"));
}

void TestMetadata::readReplacesContent() {
    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral("<group name=\"new\"><a>1</a></group>"), false));
    DMetadataItemGroup group("old");
    group.addItem(DMetadataItem("x", "y"));
    // Reading a group sets its name from the attribute and drops the items it held: one item, not
    // two.
    QVERIFY(group.Read(document.documentElement()));
    QCOMPARE(group.getName(), std::string("new"));
    QCOMPARE(group.size(), 1u);
}

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(TestMetadata)
#include "tst_metadata.moc"
