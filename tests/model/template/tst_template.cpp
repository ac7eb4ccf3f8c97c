/*
 * Tests the metadata template model: a metadata-form document with a collection-metadata section
 * of items and a file-metadata section of named, described groups of items, each item carrying a
 * type, display attributes and a data fragment kept as text. Templates are read from a path and
 * from a stream; a failing path read logs the parser's message with line and column, while the
 * rows here show a failing stream read logging only "metadata-form is not root element but: ".
 * DXmlGate, under these reads, is tested directly for its nesting limit, its refusal of document
 * type declarations, references XML forbids and repeated attributes, and its UTF-8 decoding.
 * getOptions, getSetting and getBoolSetting parse an item's data again when called. Expected log
 * lines are built with the line helpers, so scopes and texts are compared exactly.
 */
#include "model/DMetadataTemplate.h"
#include "model/DMetadataTemplateItem.h"
#include "model/DMetadataTemplateItemGroup.h"
#include "model/DMetadataTemplateItemGroupList.h"
#include "model/DMetadataTemplateItemList.h"
#include "model/DXmlGate.h"

#include "support/LogCapture.h"
#include "support/MalformedTemplates.h"
#include "support/TestPaths.h"
#include "support/XmlLint.h"

#include <QDomDocument>
#include <QtTest>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Strings = std::vector<std::string>;

// Lets std::string and Strings be QTest data column types.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Strings)

namespace {

// Path of a file in the template folder under the test data directory.
QString fixture(const QString& name) {
    return QString::fromUtf8(TestPaths::dataDir()) + QStringLiteral("/template/") + name;
}

// What a template holds, one line per collection item, group and group item.
QStringList contents(DMetadataTemplate& form) {
    QStringList result;
    // Collection items come first, each as "collection <name>"; groups follow as "group <name>
    // (<description>)" with their items indented two blanks, so one list shows structure and
    // order.
    DMetadataTemplateItemList& collection = form.getCollectionMetadata();
    for (unsigned int i = 0; i < collection.size(); ++i) {
        DMetadataTemplateItem item;
        // Lookups stay below size(), so no out-of-range lines are logged here.
        collection.getItem(item, i);
        result << QStringLiteral("collection ") + QString::fromStdString(item.getName());
    }
    DMetadataTemplateItemGroupList& groups = form.getFileMetadata();
    for (unsigned int g = 0; g < groups.size(); ++g) {
        DMetadataTemplateItemGroup group;
        groups.getGroup(group, g);
        result << QStringLiteral("group %1 (%2)")
                      .arg(QString::fromStdString(group.getName()),
                           QString::fromStdString(group.getDescription()));
        for (unsigned int i = 0; i < group.size(); ++i) {
            DMetadataTemplateItem item;
            group.getItem(item, i);
            result << QStringLiteral("  item ") + QString::fromStdString(item.getName());
        }
    }
    return result;
}

// An item read from the "item" element given as text.
bool readItem(const QString& xml, DMetadataTemplateItem& item) {
    QDomDocument document;
    // Parsed by QDomDocument directly, with namespace processing off, so item reading is tested
    // apart from the gate.
    if (!document.setContent(xml, false))
        return false;
    return item.Read(document.documentElement());
}

// An item holding only the given data text, the input that getOptions, getSetting and
// getBoolSetting parse.
DMetadataTemplateItem itemWithData(const std::string& data) {
    DMetadataTemplateItem item;
    item.setData(data);
    return item;
}

// Level prefixes of the captured lines, error and info.
const QString error = QStringLiteral("-E- ");
const QString info = QStringLiteral("-I- ");

// Builds one tagged line as LogCapture gives it: level, scope, "()-> ", text; e.g. error,
// itemScope and "Unknown tag: label" give "-E- DMetadataTemplateItem::Read()-> Unknown tag:
// label".
QString line(const QString& level, const char* scope, const QString& text) {
    return level + QLatin1String(scope) + QStringLiteral("()-> ") + text;
}

// Scopes of the read chain, outermost first: the template, an item, an item list, a group and the
// group list.
const char* readScope = "DMetadataTemplate::read";
const char* itemScope = "DMetadataTemplateItem::Read";
const char* listScope = "DMetadataTemplateItemList::Read";
const char* groupScope = "DMetadataTemplateItemGroup::Read";
const char* groupListScope = "DMetadataTemplateItemGroupList::Read";

// The lines of a failing group at the given position, innermost first.
QStringList failedGroup(const QString& reason, int group) {
    // A failing group gives three lines in this order: the group's reason, the group list's index
    // line, then the template's file-metadata line.
    return {line(error, groupScope, reason),
            line(error, groupListScope, QStringLiteral("Failed to read item with index: %1").arg(group)),
            line(error, readScope, QStringLiteral("failed to read file-metadata section"))};
}

// The lines of a failing item at the given positions, innermost first.
QStringList failedFileItem(const QString& reason, int item, int group) {
    // The item's reason and the list's index line come first, then the group fails with "Failed to
    // read metadata list", so one bad file item gives five lines.
    return QStringList{
               line(error, itemScope, reason),
               line(error, listScope, QStringLiteral("Failed to read item with index: %1").arg(item))} +
           failedGroup(QStringLiteral("Failed to read metadata list"), group);
}

} // namespace

// Slots in three parts: item basics, template reading and the XML gate, then options and settings
// read from item data.
class TestTemplate : public QObject {
    Q_OBJECT
private slots:
    void itemDefaults();
    void fullConstructor();
    void typeFromString_data();
    void typeFromString();
    void validateValue();
    void lookupsOutOfRange();

    void readValidTemplate();
    void readAsXmlReadsIt_data();
    void readAsXmlReadsIt();
    void documents_data();
    void documents();
    void fileFormErrors();
    void malformedDocuments_data();
    void malformedDocuments();
    void readReplacesContent();
    void nestingLimit_data();
    void nestingLimit();
    void deepDocumentsAreRefused();
    void declarationsAndReferences_data();
    void declarationsAndReferences();
    void declarationsAndReferencesInBytes_data();
    void declarationsAndReferencesInBytes();
    void bytesOfLargeDocuments_data();
    void bytesOfLargeDocuments();
    void attributes_data();
    void attributes();
    void repeatedChildren();

    void optionsFromTemplate();
    void options_data();
    void options();
    void settings_data();
    void settings();
    void settingsFromTemplate();
    void dataReadsAsXmlReadsIt_data();
    void dataReadsAsXmlReadsIt();
    void boolSettings_data();
    void boolSettings();
};

void TestTemplate::itemDefaults() {
    const DMetadataTemplateItem item;
    // A default item is of undefined type, editable and visible, 200 wide, and -1 for both font
    // sizes, the values readValidTemplate's publisher also shows when attributes are absent.
    QCOMPARE(item.getType(), int(ITEM_TYPE_UNDEFINED));
    QCOMPARE(item.getReadonly(), false);
    QCOMPARE(item.getVisible(), true);
    QCOMPARE(item.getWidth(), 200);
    QCOMPARE(item.getFontsize(), -1);
    QCOMPARE(item.getLabelFontsize(), -1);
    QVERIFY(item.getName().empty() && item.getDescription().empty() && item.getDefault().empty() &&
            item.getData().empty());
}

void TestTemplate::fullConstructor() {
    // Arguments in order: name, description, default, data, type, readonly, visible, font size,
    // label font size, width; the getters below confirm that order.
    const DMetadataTemplateItem item("n", "d", "v", "<data/>", ITEM_TYPE_DATETIME, true, false, 10, 12, 300);
    QCOMPARE(item.getName(), std::string("n"));
    QCOMPARE(item.getDescription(), std::string("d"));
    QCOMPARE(item.getDefault(), std::string("v"));
    QCOMPARE(item.getData(), std::string("<data/>"));
    QCOMPARE(item.getType(), int(ITEM_TYPE_DATETIME));
    QCOMPARE(item.getReadonly(), true);
    QCOMPARE(item.getVisible(), false);
    QCOMPARE(item.getFontsize(), 10);
    QCOMPARE(item.getLabelFontsize(), 12);
    QCOMPARE(item.getWidth(), 300);
}

void TestTemplate::typeFromString_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("type");
    QTest::newRow("STRING") << std::string("STRING") << int(ITEM_TYPE_STRING);
    QTest::newRow("DROPDOWN") << std::string("DROPDOWN") << int(ITEM_TYPE_DROPDOWN);
    QTest::newRow("DATETIME") << std::string("DATETIME") << int(ITEM_TYPE_DATETIME);
    // Only the exact upper-case names map to a type; a leading blank, other letter case and empty
    // text give ITEM_TYPE_UNDEFINED.
    QTest::newRow("leading blank") << std::string(" STRING") << int(ITEM_TYPE_UNDEFINED);
    QTest::newRow("lower case") << std::string("dropdown") << int(ITEM_TYPE_UNDEFINED);
    QTest::newRow("empty") << std::string() << int(ITEM_TYPE_UNDEFINED);
}

void TestTemplate::typeFromString() {
    QFETCH(std::string, text);
    QFETCH(int, type);
    QCOMPARE(DMetadataTemplateItem::typeFromString(text), type);
}

void TestTemplate::validateValue() {
    // For types 0 to 3, validateValue accepts both empty text and text with markup in it.
    for (int type : {0, 1, 2, 3}) {
        DMetadataTemplateItem item;
        item.setType(type);
        QVERIFY(item.validateValue(std::string()));
        QVERIFY(item.validateValue("anything <at> all"));
    }
}

// The template lists log a bad index at INFO; only the group's own lookup adds an ERROR.
void TestTemplate::lookupsOutOfRange() {
    DMetadataTemplateItemList items;
    // Built with the positional constructor: name "a", type 1, visible, default sizes.
    items.addItem(DMetadataTemplateItem("a", "", "", "", 1, false, true, -1, -1, 200));
    DMetadataTemplateItemGroup group("g", "G");
    group.setItems(items);
    DMetadataTemplateItemGroupList groups;

    DMetadataTemplateItem item;
    item.setName("untouched");
    DMetadataTemplateItemGroup outGroup("untouched", "");
    // Given LOG_DEBUG, the capture records the INFO lines too.
    LogCapture log(LOG_DEBUG);
    QVERIFY(!items.getItem(item, 1u));
    // group.getItem logs twice: the list's INFO line, then its own ERROR.
    QVERIFY(!group.getItem(item, 1u));
    // An empty group list refuses index 0.
    QVERIFY(!groups.getGroup(outGroup, 0u));
    // Failed lookups leave the out objects as they were.
    QCOMPARE(item.getName(), std::string("untouched"));
    QCOMPARE(outGroup.getName(), std::string("untouched"));
    const QString outOfRange = QStringLiteral("Index is out of range");
    QCOMPARE(log.taggedLines(),
             (QStringList{line(info, "DMetadataTemplateItemList::getItem", outOfRange),
                          line(info, "DMetadataTemplateItemList::getItem", outOfRange),
                          line(error, "DMetadataTemplateItemGroup::getItem",
                               QStringLiteral("Failed to get item from list")),
                          line(info, "DMetadataTemplateItemGroupList::getGroup", outOfRange)}));

    QVERIFY(group.getItem(item, 0u));
    QCOMPARE(item.getName(), std::string("a"));
}

void TestTemplate::readValidTemplate() {
    DMetadataTemplate fromFile;
    DMetadataTemplate fromStream;
    // Both reads of the same fixture, by path and from an open stream, must log nothing at INFO
    // level or above.
    LogCapture log(LOG_INFO);
    QVERIFY(fromFile.read(fixture(QStringLiteral("valid.xml")).toStdString()));
    // Binary mode passes the bytes to the reader without newline translation.
    std::ifstream in(fixture(QStringLiteral("valid.xml")).toStdString(), std::ios::binary);
    QVERIFY(fromStream.read(in));
    QCOMPARE(log.taggedLines(), QStringList());

    const QStringList expected{QStringLiteral("collection collection_id"),
                               QStringLiteral("group general (General & more)"),
                               QStringLiteral("  item title"),
                               QStringLiteral("  item publisher"),
                               QStringLiteral("group dates (Dates)"),
                               QStringLiteral("  item created")};
    QCOMPARE(contents(fromFile), expected);
    QCOMPARE(contents(fromStream), expected);

    DMetadataTemplateItemGroup group;
    DMetadataTemplateItem title;
    QVERIFY(fromStream.getFileMetadata().getGroup(group, 0u));
    QVERIFY(group.getItem(title, 0u));
    QCOMPARE(title.getDescription(), std::string("Title <main>"));
    QCOMPARE(title.getDefault(), std::string("Untitled <draft>"));
    QCOMPARE(title.getType(), int(ITEM_TYPE_STRING));
    QCOMPARE(title.getReadonly(), true);
    QCOMPARE(title.getVisible(), false);
    QCOMPARE(title.getWidth(), 300);
    QCOMPARE(title.getFontsize(), 12);
    QCOMPARE(title.getLabelFontsize(), 14);
    // The data element is kept as serialized XML text, CDATA and line breaks included, not as
    // parsed values; getSetting parses it again when asked.
    QCOMPARE(title.getData(),
             std::string("<data>\n<validateregex><![CDATA[[^<>]+]]></validateregex>\n</data>\n"));

    DMetadataTemplateItem publisher;
    QVERIFY(group.getItem(publisher, 1u));
    QCOMPARE(publisher.getType(), int(ITEM_TYPE_DROPDOWN));
    // Absent attributes leave the defaults: not read-only, visible, 200 wide, font size -1.
    QCOMPARE(publisher.getDefault(), std::string("b"));
    QCOMPARE(publisher.getReadonly(), false);
    QCOMPARE(publisher.getVisible(), true);
    QCOMPARE(publisher.getWidth(), 200);
    QCOMPARE(publisher.getFontsize(), -1);

    DMetadataTemplateItem created;
    QVERIFY(fromStream.getFileMetadata().getGroup(group, 1u));
    QVERIFY(group.getItem(created, 0u));
    QCOMPARE(created.getType(), int(ITEM_TYPE_DATETIME));
    QCOMPARE(created.getReadonly(), false);
    QCOMPARE(created.getVisible(), false);
}

void TestTemplate::readAsXmlReadsIt_data() {
    QTest::addColumn<QByteArray>("name");         // the group's, as written
    QTest::addColumn<QByteArray>("defaultValue"); // as written
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedDefault");

    // A raw CR LF in element text reads as a line feed, and so does a lone raw CR even inside
    // CDATA; only a referenced CR stays a CR.
    QTest::newRow("CR LF in the default") << QByteArray("g") << QByteArray("a\r\nb") << "g"
                                          << "a\nb";
    QTest::newRow("lone CR in a CDATA default") << QByteArray("g") << QByteArray("<![CDATA[a\rb]]>") << "g"
                                                << "a\nb";
    QTest::newRow("referenced CR in the default") << QByteArray("g") << QByteArray("a&#13;b") << "g"
                                                  << "a\rb";
    // In an attribute, a raw tab and a raw CR LF each become one blank, so "a\tb\r\nc" reads as "a
    // b c".
    QTest::newRow("raw tab and line break in the name")
        << QByteArray("a\tb\r\nc") << QByteArray("d") << "a b c"
        << "d";
    // The text of an element holding no element is its whole text.
    QTest::newRow("blanks as the default") << QByteArray("g") << QByteArray("  ") << "g"
                                           << "  ";
    QTest::newRow("no-break space as the default")
        << QByteArray("g") << QByteArray("\xc2\xa0") << "g" << QStringLiteral("\u00a0");
    // Text between two sections is kept, the blank included.
    QTest::newRow("blank between two sections")
        << QByteArray("g") << QByteArray("<![CDATA[a]]> <![CDATA[b]]>") << "g"
        << "a b";
    // A referenced tab in an attribute stays a tab, unlike a raw one.
    QTest::newRow("referenced tab in the name") << QByteArray("a&#9;b") << QByteArray("d") << "a\tb"
                                                << "d";
}

// A template from a file and from a script's output reads as XML reads it.
void TestTemplate::readAsXmlReadsIt() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, defaultValue);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedDefault);
    // The document uses CR LF line ends throughout, so both readers must handle line ends as XML
    // does.
    const QByteArray bytes = "<metadata-form>\r\n<file-metadata>\r\n  <group name=\"" + name +
                             "\" description=\"d\">\r\n    <item><name>n</name><default>" + defaultValue +
                             "</default></item>\r\n  </group>\r\n</file-metadata>\r\n</metadata-form>\r\n";
    // The temporary directory and the file in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("template.xml"));
    QFile file(path);
    // Opened without the Text flag, so the CR LF bytes reach the file as they are.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    DMetadataTemplate fromFile;
    DMetadataTemplate fromStream;
    QVERIFY(fromFile.read(path.toStdString()));
    std::istringstream in(bytes.toStdString());
    QVERIFY(fromStream.read(in));
    // Both templates must give the same name and default, so the file and stream readers agree.
    for (DMetadataTemplate* form : {&fromFile, &fromStream}) {
        DMetadataTemplateItemGroup group;
        DMetadataTemplateItem item;
        QVERIFY(form->getFileMetadata().getGroup(group, 0u));
        QVERIFY(group.getItem(item, 0u));
        QCOMPARE(QString::fromStdString(group.getName()), expectedName);
        QCOMPARE(QString::fromStdString(item.getDefault()), expectedDefault);
    }
}

void TestTemplate::documents_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("content");

    // Logged first by the rows whose document has no collection section.
    const QString noCollection = line(info, readScope, QStringLiteral("No collection-metadata tag found"));
    const QString notRoot = QStringLiteral("metadata-form is not root element but: ");

    QTest::newRow("neither section") << QStringLiteral("no-sections.xml") << true
                                     << QStringList{noCollection,
                                                    line(info, readScope,
                                                         QStringLiteral("No file-metadata tag found"))}
                                     << QStringList();
    // Sections present but empty each log an INFO line from their list and still read as success.
    QTest::newRow("empty sections")
        << QStringLiteral("empty-sections.xml") << true
        << QStringList{line(info, listScope, QStringLiteral("Empty metadata section")),
                       line(info, groupListScope, QStringLiteral("Empty metadata section"))}
        << QStringList();
    // A wrong root refuses the document, naming the root found.
    QTest::newRow("wrong root") << QStringLiteral("wrong-root.xml") << false
                                << QStringList{line(error, readScope,
                                                    notRoot + QStringLiteral("metadata-template"))}
                                << QStringList();
    // A second file-metadata element below the root, even one inside the first, refuses the
    // document.
    QTest::newRow("two file sections")
        << QStringLiteral("two-file-sections.xml") << false
        << QStringList{noCollection,
                       line(error, readScope, QStringLiteral("more than one file-metadata tag found"))}
        << QStringList();
    QTest::newRow("file section nested in the other")
        << QStringLiteral("nested-file-sections.xml") << false
        << QStringList{noCollection,
                       line(error, readScope, QStringLiteral("more than one file-metadata tag found"))}
        << QStringList();
    // Sections are found anywhere below the root, so one inside the other reads both ways.
    QTest::newRow("file section in the collection section")
        << QStringLiteral("file-section-in-collection.xml") << true << QStringList()
        << QStringList{QStringLiteral("collection c"), QStringLiteral("collection a"),
                       QStringLiteral("group g (G)"), QStringLiteral("  item a")};
    // Two collection sections are refused the same way, before anything else is logged.
    QTest::newRow("two collection sections")
        << QStringLiteral("two-collection-sections.xml") << false
        << QStringList{line(error, readScope, QStringLiteral("more than one collection-metadata tag found"))}
        << QStringList();
    // The second group fails for lacking a name; the first group, read before it, stays in the
    // template, and its empty item list logged an INFO line.
    QTest::newRow("group without name")
        << QStringLiteral("group-without-name.xml") << false
        << QStringList{noCollection, line(info, listScope, QStringLiteral("Empty metadata section"))} +
               failedGroup(QStringLiteral("Missing attribute 'name'"), 1)
        << QStringList{QStringLiteral("group first (First)")};
    // A missing description refuses the group just as a missing name does.
    QTest::newRow("group without description")
        << QStringLiteral("group-without-description.xml") << false
        << QStringList{noCollection} + failedGroup(QStringLiteral("Missing attribute 'description'"), 0)
        << QStringList();
    // An unknown child element of an item refuses it; the lines give the item's and the group's
    // index.
    QTest::newRow("unknown child") << QStringLiteral("unknown-child.xml") << false
                                   << QStringList{noCollection} +
                                          failedFileItem(QStringLiteral("Unknown tag: label"), 0, 0)
                                   << QStringList();
    // Type names are case-sensitive: "string" is refused, in the second item, index 1.
    QTest::newRow("bad type in second item")
        << QStringLiteral("bad-type.xml") << false
        << QStringList{noCollection} + failedFileItem(QStringLiteral("Invalid item type: string"), 1, 0)
        << QStringList();
    // An options element directly in an item, not inside data, counts as an unknown tag.
    QTest::newRow("options outside data")
        << QStringLiteral("options-outside-data.xml") << false
        << QStringList{noCollection} + failedFileItem(QStringLiteral("Unknown tag: options"), 0, 0)
        << QStringList();
    // An item element inside another item's data is read as a second item of the group.
    QTest::newRow("item inside data")
        << QStringLiteral("item-in-data.xml") << true << QStringList{noCollection}
        << QStringList{QStringLiteral("group g (G)"), QStringLiteral("  item outer"),
                       QStringLiteral("  item inner")};
    // The type text is logged with its blanks, so it is not trimmed before matching; the
    // collection item at index 0 stays read.
    QTest::newRow("bad collection item")
        << QStringLiteral("bad-collection-item.xml") << false
        << QStringList{line(error, itemScope, QStringLiteral("Invalid item type:  STRING ")),
                       line(error, listScope, QStringLiteral("Failed to read item with index: 1")),
                       line(error, readScope, QStringLiteral("failed to read collection-metadata section"))}
        << QStringList{QStringLiteral("collection a")};
    // An item without a name is refused, and the message ends with the empty name.
    QTest::newRow("item without name")
        << QStringLiteral("item-without-name.xml") << false
        << QStringList{noCollection} + failedFileItem(QStringLiteral("Invalid item name: "), 0, 0)
        << QStringList();
    // File item names must be usable as metadata keys; "first name" with its blank is refused.
    QTest::newRow("item name not a key")
        << QStringLiteral("item-name-not-a-key.xml") << false
        << QStringList{noCollection} + failedFileItem(QStringLiteral("Invalid item name: first name"), 1, 0)
        << QStringList();
    // Only values of groups are stored: a collection item keeps a name no value could have.
    QTest::newRow("collection item name not a key")
        << QStringLiteral("collection-name-not-a-key.xml") << true << QStringList()
        << QStringList{QStringLiteral("collection first name"), QStringLiteral("group g (G)"),
                       QStringLiteral("  item a")};
    // Qt reads such a reference, but the item's data would not parse again.
    QTest::newRow("reference to a non-character in data")
        << QStringLiteral("non-character-in-data.xml") << false
        << QStringList{line(error, readScope, notRoot)} << QStringList();
    // A template script's output is UTF-8, whatever its declaration names.
    QTest::newRow("Latin-1 bytes under their declaration")
        << QStringLiteral("latin1.xml") << false << QStringList{line(error, readScope, notRoot)}
        << QStringList();
    // Declared as Latin-1, the bytes are still read as UTF-8 and give the accented text.
    QTest::newRow("UTF-8 under a Latin-1 declaration")
        << QStringLiteral("utf8-under-latin1-declaration.xml") << true << QStringList{noCollection}
        << QStringList{QStringLiteral("group g (Caf\u00e9)"), QStringLiteral("  item \u00e9t\u00e9")};
    // Prefixed and non-ASCII names are accepted in both sections.
    QTest::newRow("prefixed and non-ASCII item names")
        << QStringLiteral("item-names-prefixed.xml") << true << QStringList()
        << QStringList{QStringLiteral("collection dc:title"), QStringLiteral("group g (G)"),
                       QStringLiteral("  item dc:creator"), QStringLiteral("  item \u00e9t\u00e9")};
    // A template script's output that did not parse is no template, not the part before the error.
    QTest::newRow("truncated") << QStringLiteral("truncated.xml") << false
                               << QStringList{line(error, readScope, notRoot)} << QStringList();
    // Text after a complete root refuses the whole output; the stream reader logs only the empty
    // root name.
    QTest::newRow("valid document, then PHP's error text")
        << QStringLiteral("php-error.xml") << false << QStringList{line(error, readScope, notRoot)}
        << QStringList();
}

// Every document read from a stream, the way the dialogs read a template script's output.
void TestTemplate::documents() {
    QFETCH(QString, file);
    QFETCH(bool, result);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, content);

    // Opened as a stream rather than by path, so failures log the root line without the parser's
    // detail.
    std::ifstream in(fixture(file).toStdString(), std::ios::binary);
    QVERIFY(in.is_open());
    DMetadataTemplate form;
    LogCapture log(LOG_INFO);
    // The result, the exact log lines and what is left in the template are all compared, so
    // content kept after a failure is checked too.
    QCOMPARE(form.read(in), result);
    QCOMPARE(log.taggedLines(), lines);
    QCOMPARE(contents(form), content);
}

void TestTemplate::fileFormErrors() {
    DMetadataTemplate form;
    // Loaded first, so the test sees a failed read clear the earlier content.
    QVERIFY(form.read(fixture(QStringLiteral("valid.xml")).toStdString()));

    const std::string missing = fixture(QStringLiteral("missing.xml")).toStdString();
    {
        LogCapture log;
        // A missing file fails with its path in the message.
        QVERIFY(!form.read(missing));
        QCOMPARE(log.taggedLines(),
                 QStringList(line(error, readScope,
                                  QStringLiteral("Failed to open: ") + QString::fromStdString(missing))));
        // The template is empty afterwards, no longer holding what valid.xml gave.
        QCOMPARE(contents(form), QStringList());
    }

    // Loaded again, so the parse failure also starts from full content.
    QVERIFY(form.read(fixture(QStringLiteral("valid.xml")).toStdString()));
    const std::string truncated = fixture(QStringLiteral("truncated.xml")).toStdString();
    {
        LogCapture log;
        QVERIFY(!form.read(truncated));
        // A path read reports the parser's message with line and column, unlike the stream reads
        // in documents.
        QCOMPARE(log.taggedLines(),
                 QStringList(
                     line(error, readScope,
                          QStringLiteral("Failed to set document content. File=%1 Error='unexpected end of "
                                         "file' at line=5 column=24")
                              .arg(QString::fromStdString(truncated)))));
        QCOMPARE(contents(form), QStringList());
    }
}

void TestTemplate::malformedDocuments_data() {
    // Rows come from MalformedTemplates::addRows and give the columns fetched below.
    MalformedTemplates::addRows();
}

// The file reader names the fault; a stream, as a script's output is read, holds no template.
void TestTemplate::malformedDocuments() {
    QFETCH(QString, file);
    QFETCH(QString, reason);
    // This local named line hides the file-scope helper line(), which is why the calls below write
    // ::line.
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, description);
    QFETCH(QString, streamDescription);
    const QString path = MalformedTemplates::fixture(file);
    // A file that parses holds one group g with one item a; the description column says what the
    // group's description reads as.
    const QStringList loaded{QStringLiteral("group g (%1)").arg(description), QStringLiteral("  item a")};
    {
        DMetadataTemplate form;
        LogCapture log;
        // An empty reason means the path read must succeed.
        QCOMPARE(form.read(path.toStdString()), reason.isEmpty());
        if (reason.isEmpty()) {
            QCOMPARE(log.taggedLines(), QStringList());
            QCOMPARE(contents(form), loaded);
        } else {
            QCOMPARE(
                log.taggedLines(),
                QStringList(::line(error, readScope,
                                   QStringLiteral("Failed to set document content. File=%1 Error='%2' at "
                                                  "line=%3 column=%4")
                                       .arg(path, reason)
                                       .arg(line)
                                       .arg(column))));
            QCOMPARE(contents(form), QStringList());
        }
    }
    std::ifstream in(path.toStdString(), std::ios::binary);
    QVERIFY(in.is_open());
    DMetadataTemplate form;
    LogCapture log;
    // A null streamDescription marks the files a stream read refuses; isNull, not isEmpty, so an
    // empty description can still be expected.
    QCOMPARE(form.read(in), !streamDescription.isNull());
    if (!streamDescription.isNull()) {
        QCOMPARE(contents(form), QStringList({QStringLiteral("group g (%1)").arg(streamDescription),
                                              QStringLiteral("  item a")}));
    } else {
        QCOMPARE(
            log.taggedLines(),
            QStringList(::line(error, readScope, QStringLiteral("metadata-form is not root element but: "))));
        QCOMPARE(contents(form), QStringList());
    }
}

namespace {
// Elements nested to the given depth, each start tag as given, with the content innermost.
QString nested(int depth, const QString& startTag = QStringLiteral("<a>"),
               const QString& content = QString()) {
    // depth start tags, the content, then depth end tags </a>; e.g. nested(2) is "<a><a></a></a>".
    // The end tag is always </a>, so a start tag given must open an a element.
    return startTag.repeated(depth) + content + QStringLiteral("</a>").repeated(depth);
}

// A short document whose entity expands to far more levels than it writes.
std::string entityBomb() {
    // The entity's text opens 1300 a elements and the root refers to it 20 times, so expanding it
    // would put 26000 start tags below the root, from a short text.
    return "<!DOCTYPE metadata-form [<!ENTITY e \"" + QStringLiteral("<a>").repeated(1300).toStdString() +
           "\">]>\n<metadata-form>" + QStringLiteral("&e;").repeated(20).toStdString() + "</metadata-form>";
}
} // namespace

void TestTemplate::nestingLimit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");

    // Exactly maxDepth levels parse; one more is refused.
    QTest::newRow("at the limit") << nested(DXmlGate::maxDepth) << true;
    QTest::newRow("one level more") << nested(DXmlGate::maxDepth + 1) << false;
    QTest::newRow("30000 levels") << nested(30000) << false;
    // 2000 sibling elements inside one a stay at depth 2, so breadth does not count toward the
    // limit.
    QTest::newRow("many siblings") << nested(1, QStringLiteral("<a>"), nested(1).repeated(2000)) << true;
    // Self-closed elements at the innermost level open no further level, with or without an
    // attribute and a blank before />.
    QTest::newRow("empty elements") << nested(DXmlGate::maxDepth, QStringLiteral("<a>"),
                                              QStringLiteral("<b/>"))
                                    << true;
    QTest::newRow("empty elements with blanks")
        << nested(DXmlGate::maxDepth, QStringLiteral("<a>"), QStringLiteral("<b x='1' />")) << true;
    // A thousand start tags inside a comment, CDATA or a processing instruction open no elements.
    const QString tags = QStringLiteral("<b>").repeated(1000);
    QTest::newRow("tags in a comment")
        << nested(2, QStringLiteral("<a>"), QStringLiteral("<!--") + tags + QStringLiteral("-->")) << true;
    QTest::newRow("tags in CDATA") << nested(2, QStringLiteral("<a>"),
                                             QStringLiteral("<![CDATA[") + tags + QStringLiteral("]]>"))
                                   << true;
    QTest::newRow("tags in a processing instruction")
        << nested(2, QStringLiteral("<a>"), QStringLiteral("<?pi ") + tags + QStringLiteral("?>")) << true;
    // In a DOCTYPE the tags open nothing either, but the declaration itself is refused.
    QTest::newRow("tags in a DOCTYPE")
        << QStringLiteral("<!DOCTYPE a [<!ENTITY e \"") + tags + QStringLiteral("\">]>") + nested(2) << false;
    // What looks like an end or empty tag inside other markup closes nothing.
    const QString ends = QStringLiteral("</a>").repeated(100);
    // A "/>" inside quoted attribute values closes nothing, so maxDepth + 1 levels are still
    // counted and refused.
    QTest::newRow("'/>' in attribute values")
        << nested(DXmlGate::maxDepth + 1, QStringLiteral("<a b=\"/>\" c='/>'>")) << false;
    // End tags inside a comment or CDATA close nothing, so the depth still goes past the limit.
    QTest::newRow("end tags in a comment")
        << nested(DXmlGate::maxDepth + 1, QStringLiteral("<a><!--") + ends + QStringLiteral("-->")) << false;
    QTest::newRow("end tags in CDATA")
        << nested(DXmlGate::maxDepth + 1, QStringLiteral("<a><![CDATA[") + ends + QStringLiteral("]]>"))
        << false;
    QTest::newRow("end tags in a DOCTYPE")
        << QStringLiteral("<!DOCTYPE a [<!ENTITY e \"") + ends + QStringLiteral("\"><!-- ' -->]>") +
               nested(DXmlGate::maxDepth + 1)
        << false;
}

void TestTemplate::nestingLimit() {
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QDomDocument document;
    QString message;
    int lineNumber = 0;
    int column = 0;
    // On failure the message must be set and no document element left; on success the message
    // stays empty.
    QCOMPARE(DXmlGate::setContent(document, text, &message, &lineNumber, &column), parses);
    QCOMPARE(document.documentElement().isNull(), !parses);
    QCOMPARE(message.isEmpty(), parses);
}

// Qt's reader recurses once per level: such documents would overflow its stack.
void TestTemplate::deepDocumentsAreRefused() {
    const QString deep =
        QStringLiteral("<metadata-form>\n ") + nested(30000) + QStringLiteral("</metadata-form>");
    {
        std::istringstream in(deep.toStdString());
        DMetadataTemplate form;
        LogCapture log;
        // A stream read logs only the root line, with no name.
        QVERIFY(!form.read(in));
        QCOMPARE(
            log.taggedLines(),
            QStringList(line(error, readScope, QStringLiteral("metadata-form is not root element but: "))));
    }
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("deep.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(deep.toUtf8());
        file.close();
        DMetadataTemplate form;
        LogCapture log;
        QVERIFY(!form.read(path.toStdString()));
        // metadata-form is level 1, so the maxDepth-th <a> is the first one too deep; it starts at
        // column 2 + 3 × (maxDepth - 1), after the blank in column 1 and three characters for each
        // earlier <a>.
        QCOMPARE(log.taggedLines(),
                 QStringList(line(error, readScope,
                                  QStringLiteral("Failed to set document content. File=%1 Error='elements "
                                                 "nested deeper than %2 levels' at line=2 column=%3")
                                      .arg(path)
                                      .arg(DXmlGate::maxDepth)
                                      .arg(2 + 3 * (DXmlGate::maxDepth - 1)))));
    }
    {
        // The document from entityBomb is refused from a stream too.
        std::istringstream in(entityBomb());
        DMetadataTemplate form;
        LogCapture log;
        QVERIFY(!form.read(in));
        QCOMPARE(
            log.taggedLines(),
            QStringList(line(error, readScope, QStringLiteral("metadata-form is not root element but: "))));
    }
    {
        std::string value = "untouched";
        LogCapture log;
        // Item data is parsed under the same limit: getSetting refuses 30000 levels, leaves value
        // untouched and logs the root line.
        QVERIFY(
            !itemWithData("<data>" + nested(30000).toStdString() + "</data>").getSetting(value, "format"));
        QCOMPARE(value, std::string("untouched"));
        QCOMPARE(log.taggedLines(), QStringList(line(error, "DMetadataTemplateItem::getSetting",
                                                     QStringLiteral("data is not root element but: "))));
    }
}

void TestTemplate::declarationsAndReferences_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: parses
    QTest::addColumn<QString>("value");   // the root's text and its attribute b
    // Where the error starts, counted from 1; 0 for rows that parse. E.g. "<!-- c -->" takes ten
    // characters, so the declaration after it is at 11.
    QTest::addColumn<int>("column");

    const QString declaration = QStringLiteral("document type declarations are not accepted");
    const QString reference = QStringLiteral("reference to a character XML does not allow");
    const QString smiley = QString::fromUcs4(U"\U0001F600");

    // Column 1: the declaration at the very start is refused before any entity expands.
    QTest::newRow("entities") << QString::fromStdString(entityBomb()) << declaration << QString() << 1;
    // External declarations are refused too; 22 is where <!DOCTYPE starts after the 21-character
    // XML declaration.
    QTest::newRow("external declaration")
        << QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"r.dtd\"><r/>") << declaration
        << QString() << 22;
    QTest::newRow("declaration after a comment")
        << QStringLiteral("<!-- c --><!DOCTYPE r><r/>") << declaration << QString() << 11;
    // Declaration text inside a comment or CDATA is not markup and is accepted.
    QTest::newRow("declaration in a comment")
        << QStringLiteral("<!-- <!DOCTYPE r> --><r>x</r>") << QString() << QStringLiteral("x") << 0;
    QTest::newRow("declaration in CDATA") << QStringLiteral("<r><![CDATA[<!DOCTYPE r>]]></r>") << QString()
                                          << QStringLiteral("<!DOCTYPE r>") << 0;

    // References above U+FFFF become surrogate pairs in the QString, in text and in attributes
    // alike.
    QTest::newRow("above U+FFFF") << QStringLiteral("<r>a&#x1F600;b&#65;</r>") << QString()
                                  << QStringLiteral("a") + smiley + QStringLiteral("bA") << 0;
    // Leading zeros are allowed in decimal and in hex references.
    QTest::newRow("above U+FFFF, decimal, leading zeros")
        << QStringLiteral("<r>&#0128512;&#x0001f600;</r>") << QString() << smiley + smiley << 0;
    QTest::newRow("highest character")
        << QStringLiteral("<r>&#x10FFFF;</r>") << QString() << QString::fromUcs4(U"\U0010FFFF") << 0;
    QTest::newRow("above U+FFFF in an attribute")
        << QStringLiteral("<r b='&#x1F600;&#x20;'>x</r>") << QString()
        << QStringLiteral("x") + smiley + QStringLiteral(" ") << 0;
    QTest::newRow("tab, line feed, carriage return")
        << QStringLiteral("<r>a&#9;&#xA;&#13;b</r>") << QString() << QStringLiteral("a\t\n\rb") << 0;
    // Non-characters, surrogates and values past U+10FFFF are refused at the & of the reference:
    // in "<r>ab&#xFFFF;" that is character 6.
    QTest::newRow("U+FFFF") << QStringLiteral("<r>ab&#xFFFF;</r>") << reference << QString() << 6;
    QTest::newRow("U+FFFE") << QStringLiteral("<r>&#xfffe;</r>") << reference << QString() << 4;
    QTest::newRow("U+FFFF in an attribute")
        << QStringLiteral("<r b=\"&#65535;\"/>") << reference << QString() << 7;
    QTest::newRow("surrogate") << QStringLiteral("<r>&#xD800;</r>") << reference << QString() << 4;
    QTest::newRow("beyond Unicode") << QStringLiteral("<r>&#x110000;</r>") << reference << QString() << 4;
    // A number too large for any integer gets the same message as a value just past U+10FFFF.
    QTest::newRow("far beyond") << QStringLiteral("<r>&#99999999999999999999;</r>") << reference << QString()
                                << 4;
    QTest::newRow("low surrogate, decimal")
        << QStringLiteral("<r>&#57343;</r>") << reference << QString() << 4;
    // XML allows no control character but tab, LF and CR, as a reference or as it stands.
    const QString character = QStringLiteral("character XML does not allow");
    QTest::newRow("control character") << QStringLiteral("<r>a&#1;b</r>") << reference << QString() << 5;
    QTest::newRow("NUL in hex") << QStringLiteral("<r>&#x0;</r>") << reference << QString() << 4;
    QTest::newRow("control character in an attribute")
        << QStringLiteral("<r b=\"&#31;\"/>") << reference << QString() << 7;
    // A raw control character gets its own message and is found even inside a comment; column 8 is
    // the character after "<r><!--".
    QTest::newRow("control character as it stands in a comment")
        << QStringLiteral("<r><!--\u0001--></r>") << character << QString() << 8;
    // Column 5 counts é as one character, not as its two UTF-8 bytes.
    QTest::newRow("NUL as it stands after characters beyond ASCII")
        << QStringLiteral("<r>\u00e9") + QChar(0) + QStringLiteral("</r>") << character << QString() << 5;
    QTest::newRow("U+FFFF as it stands") << QStringLiteral("<r b='\uffff'/>") << character << QString() << 7;
    // Whichever fault comes first in the text is reported: the undeclared entity at 4 in one row,
    // the control character at 4 in the next.
    QTest::newRow("a refused reference before a control character")
        << QStringLiteral("<r>&foo;\u0001</r>") << QStringLiteral("entity 'foo' is not declared") << QString()
        << 4;
    QTest::newRow("a control character before a refused reference")
        << QStringLiteral("<r>\u0001&foo;</r>") << character << QString() << 4;
    // Column 9 is where b starts, right after the closing quote of a.
    QTest::newRow("no blank between attributes")
        << QStringLiteral("<r a=\"1\"b=\"2\"/>") << QStringLiteral("white space missing between attributes")
        << QString() << 9;
    // Column 10 again counts é and € as one each.
    QTest::newRow("no blank between attributes beyond ASCII")
        << QStringLiteral("<r a='\u00e9\u20ac'b='2'/>")
        << QStringLiteral("white space missing between attributes") << QString() << 10;
    // References are markup only where the document says so.
    QTest::newRow("reference in CDATA")
        << QStringLiteral("<r><![CDATA[&#xFFFF;]]></r>") << QString() << QStringLiteral("&#xFFFF;") << 0;
    QTest::newRow("reference in a comment")
        << QStringLiteral("<r><!-- &#xFFFF; -->x</r>") << QString() << QStringLiteral("x") << 0;
    // &amp; leaves the rest as plain text, so "&#xFFFF;" is kept literally.
    QTest::newRow("escaped ampersand")
        << QStringLiteral("<r>&amp;#xFFFF;</r>") << QString() << QStringLiteral("&#xFFFF;") << 0;
    // Only the predefined entities can be referred to: no document declares another.
    QTest::newRow("predefined entities") << QStringLiteral("<r b='&lt;&gt;'>&amp;&quot;&apos;&lt;&gt;</r>")
                                         << QString() << QStringLiteral("&\"'<><>") << 0;
    // Column 5 is the & of &foo;.
    QTest::newRow("undeclared entity") << QStringLiteral("<r>a&foo;b</r>")
                                       << QStringLiteral("entity 'foo' is not declared") << QString() << 5;
    QTest::newRow("undeclared entity in an attribute")
        << QStringLiteral("<r b=\"x&nbsp;\"/>") << QStringLiteral("entity 'nbsp' is not declared")
        << QString() << 8;
    // Entity names are case-sensitive: &AMP; is no predefined entity.
    QTest::newRow("predefined name in other case")
        << QStringLiteral("<r>&AMP;</r>") << QStringLiteral("entity 'AMP' is not declared") << QString() << 4;
    QTest::newRow("entity in CDATA") << QStringLiteral("<r><![CDATA[&foo;]]></r>") << QString()
                                     << QStringLiteral("&foo;") << 0;
    QTest::newRow("entity in a comment")
        << QStringLiteral("<r><!-- &foo; -->x</r>") << QString() << QStringLiteral("x") << 0;
    // A repeated attribute is reported at the second name: column 10 in <r a="1" a="2"/>.
    QTest::newRow("repeated attribute") << QStringLiteral("<r a=\"1\" a=\"2\"/>")
                                        << QStringLiteral("attribute 'a' is repeated") << QString() << 10;
    // Blanks around = do not hide the repeat; the second a is at column 18.
    QTest::newRow("repeated attribute, blanks around '='")
        << QStringLiteral("<r a = '1' b='2' a= '3'/>") << QStringLiteral("attribute 'a' is repeated")
        << QString() << 18;
    QTest::newRow("repeated attribute in an inner element")
        << QStringLiteral("<r><s b=\"1\" b=\"2\"/></r>") << QStringLiteral("attribute 'b' is repeated")
        << QString() << 13;
    // Twenty attributes a0 to a19 whose values are their numbers; the repeated a0 appended after
    // them starts two past the end, after its blank.
    QString many = QStringLiteral("<r");
    for (int k = 0; k < 20; ++k)
        many += QStringLiteral(" a%1='%1'").arg(k);
    QTest::newRow("many attributes, the last repeating the first")
        << many + QStringLiteral(" a0='x'/>") << QStringLiteral("attribute 'a0' is repeated") << QString()
        << many.size() + 2;
    // Twenty different names plus b parse; the value compared is b's "x" after the root's empty
    // text.
    QTest::newRow("many attributes") << many + QStringLiteral(" b='x'/>") << QString() << QStringLiteral("x")
                                     << 0;
    // Names sharing a start, a and ab, are different names.
    QTest::newRow("names sharing their start")
        << QStringLiteral("<r a=\"1\" ab=\"2\" b=\"3\"/>") << QString() << QStringLiteral("3") << 0;
    QTest::newRow("same local name, other prefix")
        << QStringLiteral("<r x:a=\"1\" y:a=\"2\" b=\"v\"/>") << QString() << QStringLiteral("v") << 0;
    // An = inside a value is not read as another attribute.
    QTest::newRow("'=' in values") << QStringLiteral("<r a=\"b=1\" b='a=2'/>") << QString()
                                   << QStringLiteral("a=2") << 0;
    // Only the root's b is taken, so the value is 1.
    QTest::newRow("same attribute on two elements")
        << QStringLiteral("<r b=\"1\"><s b=\"2\"/></r>") << QString() << QStringLiteral("1") << 0;
    // Names and text beyond ASCII: in UTF-8 "\u00e9" and "\u00e8" begin with the same byte.
    QTest::newRow("names sharing their first byte")
        << QStringLiteral("<r \u00e9=\"1\" \u00e8=\"2\" b=\"v\"/>") << QString() << QStringLiteral("v") << 0;
    // Column 12 counts é as one character: the second été starts there.
    QTest::newRow("repeated name beyond ASCII")
        << QStringLiteral("<r \u00e9t\u00e9=\"1\" \u00e9t\u00e9=\"2\"/>")
        << QStringLiteral("attribute '\u00e9t\u00e9' is repeated") << QString() << 12;
    QString manyBeyond = QStringLiteral("<r");
    for (int k = 0; k < 20; ++k)
        manyBeyond += QStringLiteral(" \u00e9%1='%1'").arg(k);
    QTest::newRow("many attributes beyond ASCII, the last repeating the first")
        << manyBeyond + QStringLiteral(" \u00e90='x'/>") << QStringLiteral("attribute '\u00e90' is repeated")
        << QString() << manyBeyond.size() + 2;
    // é and € count one each and the emoji counts two, as QString holds it, so the & falls at 8
    // and not at 7.
    QTest::newRow("columns count characters")
        << QStringLiteral("<r>\u00e9\u20ac") + smiley + QStringLiteral("&foo;</r>")
        << QStringLiteral("entity 'foo' is not declared") << QString() << 8;
    // Longer than the pieces a file is read in, with characters of every length across their ends.
    const QString mixed = QStringLiteral("a\u00e9\u20ac") + smiley;
    // The expected value puts the root's text before attribute b, as readRow joins them.
    QTest::newRow("long text") << QStringLiteral("<r b='") + mixed.repeated(3000) + QStringLiteral("'>") +
                                      mixed.repeated(20000) + QStringLiteral("</r>")
                               << QString() << mixed.repeated(20000) + mixed.repeated(3000) << 0;
    // No-break and ideographic spaces are kept next to a referenced CR and a referenced blank; the
    // empty s element adds no text.
    QTest::newRow("white space beyond ASCII beside a reference")
        << QStringLiteral("<r>\u00a0&#13;<s/>\u3000&#32;</r>") << QString()
        << QStringLiteral("\u00a0\r\u3000 ") << 0;
    // Each mixed piece is five QString units, the emoji counting two, and the repeated a is the
    // tenth character of "<s a='1' a='2'/>": 3 + 5 × 20000 + 10.
    QTest::newRow("long text, then a repeated attribute")
        << QStringLiteral("<r>") + mixed.repeated(20000) + QStringLiteral("<s a='1' a='2'/></r>")
        << QStringLiteral("attribute 'a' is repeated") << QString() << 3 + 5 * 20000 + 10;
}

namespace {
// A row of declarationsAndReferences read through the gate, as text or as the bytes of a file.
void readRow(bool asBytes) {
    // Called from a test slot, so QFETCH reads the current row of whichever data function fed that
    // slot.
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, value);
    QFETCH(int, column);
    QDomDocument document;
    QString got;
    int lineNumber = 0;
    int at = 0;
    // The same text goes in as a QString or as its UTF-8 bytes; both must give the same message
    // and column.
    const bool parsed = asBytes ? DXmlGate::setContent(document, text.toUtf8(), &got, &lineNumber, &at)
                                : DXmlGate::setContent(document, text, &got, &lineNumber, &at);
    QCOMPARE(got, message);
    QCOMPARE(parsed, message.isEmpty());
    if (!parsed) {
        // A refused document leaves no root element.
        QVERIFY(document.documentElement().isNull());
        QCOMPARE(at, column);
        return;
    }
    const QDomElement root = document.documentElement();
    // Parsed rows compare the root's text followed by its attribute b.
    QCOMPARE(root.text() + root.attribute(QStringLiteral("b")), value);
}
} // namespace

// Documents that Qt's reader would expand past the nesting limit, or read as other characters.
void TestTemplate::declarationsAndReferences() {
    readRow(false);
}

void TestTemplate::declarationsAndReferencesInBytes_data() {
    // Reuses the rows above, so text and byte input are held to the same expectations.
    declarationsAndReferences_data();
}

// A file's bytes in UTF-8 read as their text does, refused where the text is, in characters.
void TestTemplate::declarationsAndReferencesInBytes() {
    readRow(true);
}

void TestTemplate::bytesOfLargeDocuments_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // empty: parses
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    const QString text = QStringLiteral("a\u00e9\u20ac") + QString::fromUcs4(U"\U0001F600");
    // 2000 lines, each of ten four-character pieces (100 bytes in UTF-8) and a line feed, about
    // 202000 bytes, so errors fall far past the start of the input.
    const QByteArray lines = (text.repeated(10) + QLatin1Char('\n')).toUtf8().repeated(2000);
    const QString invalid = QStringLiteral("bytes not valid in UTF-8");
    QTest::newRow("read whole") << "<r>" + lines + "</r>" << QString() << 0 << 0;
    // A leading byte order mark is accepted.
    QTest::newRow("with a byte order mark") << "\xEF\xBB\xBF<r>" + lines + "</r>" << QString() << 0 << 0;
    QTest::newRow("a bad byte far in") << "<r>" + lines + "ab\xFF</r>" << invalid << 2001 << 3;
    // A character cut short is reported where it starts: column 2, after "a".
    QTest::newRow("a character cut short far in") << "<r>" + lines + "a\xE2\x82</r>" << invalid << 2001 << 2;
    // At the very end, after "</r>", the partial character starts at column 5.
    QTest::newRow("cut short inside the last character")
        << "<r>" + lines + "</r>\xF0\x9F\x98" << invalid << 2001 << 5;
    // An encoded surrogate is refused as invalid UTF-8 at its first byte.
    QTest::newRow("an encoded surrogate far in")
        << "<r>" + lines + "\xED\xA0\x80</r>" << invalid << 2001 << 1;
    // A Latin-1 declaration does not change decoding: the bytes are still read as UTF-8.
    QTest::newRow("declared in another encoding")
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>" + lines + "</r>" << QString() << 0 << 0;
}

// Whatever the length, a UTF-8 file holds what its bytes say, or is refused where they stop being
// UTF-8.
void TestTemplate::bytesOfLargeDocuments() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(int, line);
    QFETCH(int, column);
    QDomDocument document;
    QString got;
    int lineNumber = 0;
    int at = 0;
    const bool parsed = DXmlGate::setContent(document, bytes, &got, &lineNumber, &at);
    QCOMPARE(got, message);
    QCOMPARE(parsed, message.isEmpty());
    if (!parsed) {
        QVERIFY(document.documentElement().isNull());
        QCOMPARE(lineNumber, line);
        QCOMPARE(at, column);
        return;
    }
    QString text;
    // A parsed document must equal what Qt builds from DXmlGate::decode's text, so nothing is lost
    // or changed across the whole length.
    QVERIFY(DXmlGate::decode(bytes, text));
    QDomDocument expected;
    QVERIFY(expected.setContent(text));
    QCOMPARE(document.toString(), expected.toString());
}

void TestTemplate::readReplacesContent() {
    DMetadataTemplate form;
    QVERIFY(form.read(fixture(QStringLiteral("valid.xml")).toStdString()));
    std::istringstream in(
        "<metadata-form><file-metadata><group name=\"x\" description=\"X\"/></file-metadata>"
        "</metadata-form>");
    LogCapture log(LOG_INFO);
    // A second read into the same template drops the earlier collection and groups; only group x
    // is left.
    QVERIFY(form.read(in));
    QCOMPARE(contents(form), QStringList(QStringLiteral("group x (X)")));
}

void TestTemplate::attributes_data() {
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("readonly");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("fontsize");
    QTest::addColumn<int>("labelfontsize");
    QTest::addColumn<QString>("refused"); // the ERROR text when the item is refused

    QTest::newRow("none") << QString() << false << true << 200 << -1 << -1 << QString();
    // Only "false", "FALSE" and "0" leave readonly off; any other value present, even empty, "no"
    // or "False", turns it on.
    QTest::newRow("readonly empty") << QStringLiteral("readonly=\"\"") << true << true << 200 << -1 << -1
                                    << QString();
    QTest::newRow("readonly no") << QStringLiteral("readonly=\"no\"") << true << true << 200 << -1 << -1
                                 << QString();
    QTest::newRow("readonly False") << QStringLiteral("readonly=\"False\"") << true << true << 200 << -1 << -1
                                    << QString();
    QTest::newRow("readonly false") << QStringLiteral("readonly=\"false\"") << false << true << 200 << -1
                                    << -1 << QString();
    QTest::newRow("readonly FALSE") << QStringLiteral("readonly=\"FALSE\"") << false << true << 200 << -1
                                    << -1 << QString();
    QTest::newRow("readonly 0") << QStringLiteral("readonly=\"0\"") << false << true << 200 << -1 << -1
                                << QString();
    // For visible the rows give: empty and "no" keep the item visible, "0" and "FALSE" hide it.
    QTest::newRow("visible empty") << QStringLiteral("visible=\"\"") << false << true << 200 << -1 << -1
                                   << QString();
    QTest::newRow("visible no") << QStringLiteral("visible=\"no\"") << false << true << 200 << -1 << -1
                                << QString();
    QTest::newRow("visible 0") << QStringLiteral("visible=\"0\"") << false << false << 200 << -1 << -1
                               << QString();
    QTest::newRow("visible FALSE") << QStringLiteral("visible=\"FALSE\"") << false << false << 200 << -1 << -1
                                   << QString();
    QTest::newRow("sizes") << QStringLiteral("width=\"300\" fontsize=\"12\" labelfontsize=\"9\"") << false
                           << true << 300 << 12 << 9 << QString();
    // Zero is accepted for every size.
    QTest::newRow("zero sizes") << QStringLiteral("width=\"0\" fontsize=\"0\" labelfontsize=\"0\"") << false
                                << true << 0 << 0 << 0 << QString();
    // A width that is not a whole number from 0 up within int range is refused with its text:
    // letters, a minus sign, empty, a fraction or a value past int range.
    QTest::newRow("width abc") << QStringLiteral("width=\"abc\"") << false << true << 200 << -1 << -1
                               << QStringLiteral("Invalid width: abc");
    QTest::newRow("width -5") << QStringLiteral("width=\"-5\"") << false << true << 200 << -1 << -1
                              << QStringLiteral("Invalid width: -5");
    QTest::newRow("width empty") << QStringLiteral("width=\"\"") << false << true << 200 << -1 << -1
                                 << QStringLiteral("Invalid width: ");
    QTest::newRow("width 1.5") << QStringLiteral("width=\"1.5\"") << false << true << 200 << -1 << -1
                               << QStringLiteral("Invalid width: 1.5");
    QTest::newRow("width beyond int") << QStringLiteral("width=\"3000000000\"") << false << true << 200 << -1
                                      << -1 << QStringLiteral("Invalid width: 3000000000");
    QTest::newRow("fontsize abc") << QStringLiteral("fontsize=\"abc\"") << false << true << 200 << -1 << -1
                                  << QStringLiteral("Invalid fontsize: abc");
    QTest::newRow("fontsize empty") << QStringLiteral("fontsize=\"\"") << false << true << 200 << -1 << -1
                                    << QStringLiteral("Invalid fontsize: ");
    // -1, the default, is refused when written out.
    QTest::newRow("fontsize -1") << QStringLiteral("fontsize=\"-1\"") << false << true << 200 << -1 << -1
                                 << QStringLiteral("Invalid fontsize: -1");
    QTest::newRow("labelfontsize 12pt") << QStringLiteral("labelfontsize=\"12pt\"") << false << true << 200
                                        << -1 << -1 << QStringLiteral("Invalid labelfontsize: 12pt");
    QTest::newRow("labelfontsize empty") << QStringLiteral("labelfontsize=\"\"") << false << true << 200 << -1
                                         << -1 << QStringLiteral("Invalid labelfontsize: ");
    // Non-ASCII text is refused and logged as it stands.
    QTest::newRow("non-ASCII text") << QStringLiteral("fontsize=\"\u00bd\"") << false << true << 200 << -1
                                    << -1 << QStringLiteral("Invalid fontsize: \u00bd");
}

void TestTemplate::attributes() {
    QFETCH(QString, attributes);
    QFETCH(bool, readonly);
    QFETCH(bool, visible);
    QFETCH(int, width);
    QFETCH(int, fontsize);
    QFETCH(int, labelfontsize);
    QFETCH(QString, refused);

    DMetadataTemplateItem item;
    LogCapture log;
    // readItem parses an item element with the given attribute text and one name child.
    const bool ok = readItem(QStringLiteral("<item %1><name>a</name></item>").arg(attributes), item);
    QCOMPARE(ok, refused.isEmpty());
    QCOMPARE(log.taggedLines(),
             refused.isEmpty() ? QStringList() : QStringList(line(error, itemScope, refused)));
    if (!ok) {
        // Refused before any child is read.
        QCOMPARE(item.getName(), std::string());
        return;
    }
    QCOMPARE(item.getReadonly(), readonly);
    QCOMPARE(item.getVisible(), visible);
    QCOMPARE(item.getWidth(), width);
    QCOMPARE(item.getFontsize(), fontsize);
    QCOMPARE(item.getLabelFontsize(), labelfontsize);
}

void TestTemplate::repeatedChildren() {
    // Every field starts set, so the read must reset whatever the document does not give.
    DMetadataTemplateItem item("old", "old", "old", "<data/>", 3, true, false, 1, 2, 3);
    QVERIFY(readItem(QStringLiteral("<item>text<!-- c --><name>first</name><name>last</name>"
                                    "<type>STRING</type><type>DATETIME</type></item>"),
                     item));
    // Of repeated children the last wins; the text and comment before them are ignored.
    QCOMPARE(item.getName(), std::string("last"));
    QCOMPARE(item.getType(), int(ITEM_TYPE_DATETIME));
    // Everything else is back at its default.
    QCOMPARE(item.getDescription(), std::string());
    QCOMPARE(item.getData(), std::string());
    QCOMPARE(item.getWidth(), 200);
    QCOMPARE(item.getVisible(), true);
}

void TestTemplate::optionsFromTemplate() {
    DMetadataTemplate form;
    QVERIFY(form.read(fixture(QStringLiteral("valid.xml")).toStdString()));
    DMetadataTemplateItemGroup group;
    DMetadataTemplateItem publisher;
    QVERIFY(form.getFileMetadata().getGroup(group, 0u));
    QVERIFY(group.getItem(publisher, 1u));

    // names starts with "old", so the result shows getOptions clearing it before filling it.
    Strings names{"old"};
    Strings values;
    QVERIFY(publisher.getOptions(names, values));
    // Option names come back with & and < as characters, and an option whose value is empty gives
    // an empty string.
    QCOMPARE(names, (Strings{"Smith & Sons", "R&D <lab>", "Gr\xc3\xbcn"}));
    QCOMPARE(values, (Strings{"a", "b", ""}));
}

void TestTemplate::options_data() {
    QTest::addColumn<std::string>("data");
    QTest::addColumn<bool>("result");
    QTest::addColumn<Strings>("names");
    QTest::addColumn<Strings>("values");
    QTest::addColumn<QStringList>("lines");

    const char* scope = "DMetadataTemplateItem::getOptions";
    // The order of name and value in an option does not matter, blanks and comments around them
    // are skipped, and option elements are found at any depth inside options, even within a group
    // element.
    QTest::newRow("three options")
        << std::string(
               "<data><options><option><name>A</name><value>1</value></option>"
               "<option><value>2</value><name>B</name></option>"
               "<group><option> <name>C</name> <!-- c --> <value/> </option></group></options></data>")
        << true << Strings{"A", "B", "C"} << Strings{"1", "2", ""} << QStringList();
    // The options element itself may sit below another element of data.
    QTest::newRow("options found deeper")
        << std::string(
               "<data><x><options><option><name>A</name><value>1</value></option></options></x></data>")
        << true << Strings{"A"} << Strings{"1"} << QStringList();
    // A repeated value replaces the earlier one.
    QTest::newRow("repeated value replaces")
        << std::string(
               "<data><options><option><name>A</name><value>1</value><value>2</value></option></options>"
               "</data>")
        << true << Strings{"A"} << Strings{"2"} << QStringList();
    // No options element is not an error: true with empty vectors and an INFO line.
    QTest::newRow("no options") << std::string("<data><format>x</format></data>") << true << Strings{}
                                << Strings{}
                                << QStringList(line(info, scope, QStringLiteral("No options were found")));
    // An empty options element logs nothing.
    QTest::newRow("options without option")
        << std::string("<data><options/></data>") << true << Strings{} << Strings{} << QStringList();
    // An option lacking its value makes the call return false; A, read before it, stays, and C is
    // not stored.
    QTest::newRow("name without value")
        << std::string(
               "<data><options><option><name>A</name><value>1</value></option>"
               "<option><name>B</name></option><option><name>C</name><value>3</value></option></options>"
               "</data>")
        << false << Strings{"A"} << Strings{"1"}
        << QStringList(line(error, scope, QStringLiteral("Failed to find name and value for option")));
    // An unknown element inside an option refuses the options, naming the tag.
    QTest::newRow("label element")
        << std::string(
               "<data><options><option><name>A</name><label>x</label><value>1</value></option></options>"
               "</data>")
        << false << Strings{} << Strings{}
        << QStringList(line(error, scope, QStringLiteral("Unknown tag: label")));
    // A second options element, even one nested in the first, is refused and no option is kept.
    QTest::newRow("two options elements")
        << std::string("<data><options/><options/></data>") << false << Strings{} << Strings{}
        << QStringList(line(error, scope, QStringLiteral("more than one options tag found")));
    QTest::newRow("options nested in options")
        << std::string("<data><options><options/></options></data>") << false << Strings{} << Strings{}
        << QStringList(line(error, scope, QStringLiteral("more than one options tag found")));
    // Empty data has no root, logged with an empty name.
    QTest::newRow("no data") << std::string() << false << Strings{} << Strings{}
                             << QStringList(
                                    line(error, scope, QStringLiteral("data is not root element but: ")));
    QTest::newRow("other root")
        << std::string("<settings><options/></settings>") << false << Strings{} << Strings{}
        << QStringList(line(error, scope, QStringLiteral("data is not root element but: settings")));
    // Data that does not parse is logged the same way as a wrong root.
    QTest::newRow("data that does not parse")
        << std::string("<data><options><option><name>A</name><value>1</value></option>") << false << Strings{}
        << Strings{} << QStringList(line(error, scope, QStringLiteral("data is not root element but: ")));
}

void TestTemplate::options() {
    QFETCH(std::string, data);
    QFETCH(bool, result);
    QFETCH(Strings, names);
    QFETCH(Strings, values);
    QFETCH(QStringList, lines);

    // Both vectors start with "old", so the rows show them cleared even when the call fails.
    Strings gotNames{"old"};
    Strings gotValues{"old"};
    LogCapture log(LOG_DEBUG);
    QCOMPARE(itemWithData(data).getOptions(gotNames, gotValues), result);
    QCOMPARE(gotNames, names);
    QCOMPARE(gotValues, values);
    QCOMPARE(log.taggedLines(), lines);
}

void TestTemplate::settings_data() {
    QTest::addColumn<std::string>("data");
    QTest::addColumn<std::string>("setting");
    QTest::addColumn<bool>("found");
    QTest::addColumn<std::string>("value");
    QTest::addColumn<QString>("lineText");
    QTest::addColumn<bool>("isError");

    QTest::newRow("found") << std::string("<data><format>dd.MM.yyyy</format></data>") << std::string("format")
                           << true << std::string("dd.MM.yyyy") << QStringLiteral("Setting was found: format")
                           << false;
    // Setting text is not trimmed.
    QTest::newRow("not trimmed") << std::string("<data><format> a </format></data>") << std::string("format")
                                 << true << std::string(" a ") << QStringLiteral("Setting was found: format")
                                 << false;
    // The nested format comes first in document order and wins, so settings are found below data
    // at any depth.
    QTest::newRow("nested deeper, first wins")
        << std::string("<data><x><format>first</format></x><format>second</format></data>")
        << std::string("format") << true << std::string("first")
        << QStringLiteral("Setting was found: format") << false;
    // Entities, CDATA and character references are resolved in the text returned.
    QTest::newRow("entities and CDATA")
        << std::string("<data><validateregex>&lt;[a-z]&amp;<![CDATA[<&>]]>&#65;</validateregex></data>")
        << std::string("validateregex") << true << std::string("<[a-z]&<&>A")
        << QStringLiteral("Setting was found: validateregex") << false;
    // Text of child elements is joined into the value.
    QTest::newRow("child elements run together")
        << std::string("<data><format>a<b>b</b>c</format></data>") << std::string("format") << true
        << std::string("abc") << QStringLiteral("Setting was found: format") << false;
    // data itself is no setting, but a data element inside it is; the not-found line has no blank
    // after the colon.
    QTest::newRow("root is not a setting")
        << std::string("<data>x</data>") << std::string("data") << false << std::string("untouched")
        << QStringLiteral("Setting was not found:data") << false;
    QTest::newRow("nested data is") << std::string("<data><data>inner</data></data>") << std::string("data")
                                    << true << std::string("inner")
                                    << QStringLiteral("Setting was found: data") << false;
    // Setting names are case-sensitive.
    QTest::newRow("case-sensitive") << std::string("<data><Format>x</Format></data>") << std::string("format")
                                    << false << std::string("untouched")
                                    << QStringLiteral("Setting was not found:format") << false;
    // Without data the lookup fails with an ERROR; each other row logs one DEBUG line.
    QTest::newRow("no data") << std::string() << std::string("validateregex") << false
                             << std::string("untouched") << QStringLiteral("data is not root element but: ")
                             << true;
}

void TestTemplate::settings() {
    QFETCH(std::string, data);
    QFETCH(std::string, setting);
    QFETCH(bool, found);
    QFETCH(std::string, value);
    QFETCH(QString, lineText);
    QFETCH(bool, isError);

    // got stays "untouched" in the rows where the setting is not found.
    std::string got = "untouched";
    LogCapture log(LOG_DEBUG);
    QCOMPARE(itemWithData(data).getSetting(got, setting), found);
    QCOMPARE(got, value);
    // Each row logs exactly one line, DEBUG or ERROR as the row says.
    QCOMPARE(log.taggedLines(), QStringList(line(isError ? error : QStringLiteral("-D- "),
                                                 "DMetadataTemplateItem::getSetting", lineText)));
}

// Settings as the template reader stores them, from a document with entities and CDATA.
void TestTemplate::settingsFromTemplate() {
    DMetadataTemplate form;
    QVERIFY(form.read(fixture(QStringLiteral("valid.xml")).toStdString()));
    DMetadataTemplateItemGroup group;
    DMetadataTemplateItem title;
    DMetadataTemplateItem created;
    QVERIFY(form.getFileMetadata().getGroup(group, 0u));
    QVERIFY(group.getItem(title, 0u));
    QVERIFY(form.getFileMetadata().getGroup(group, 1u));
    QVERIFY(group.getItem(created, 0u));

    std::string value;
    QVERIFY(title.getSetting(value, "validateregex"));
    QCOMPARE(value, std::string("[^<>]+"));
    QVERIFY(created.getSetting(value, "format"));
    QCOMPARE(value, std::string("yyyy-MM-dd HH:mm"));
    QVERIFY(created.getSetting(value, "mindateyear"));
    QCOMPARE(value, std::string("1900"));
    QVERIFY(created.getSetting(value, "maxdateyear"));
    // Text comes back as stored, the blanks around 2100 kept.
    QCOMPARE(value, std::string(" 2100 "));
    bool flag = false;
    // getBoolSetting reads the same data and sets flag to true here.
    QVERIFY(created.getBoolSetting(flag, "enablecalendar"));
    QVERIFY(flag);
    // created's data holds no validateregex, so the lookup fails.
    QVERIFY(!created.getSetting(value, "validateregex"));
}

void TestTemplate::dataReadsAsXmlReadsIt_data() {
    QTest::addColumn<QByteArray>("text"); // of an option's value and of a setting, as written
    QTest::addColumn<QString>("expected");

    // Referenced CR and CR LF must be kept in the stored data and read back as written.
    QTest::newRow("referenced CR") << QByteArray("&#13;") << QStringLiteral("\r");
    QTest::newRow("referenced CR LF") << QByteArray("&#13;&#10;") << QStringLiteral("\r\n");
    QTest::newRow("referenced CR between sections")
        << QByteArray("<![CDATA[a]]>&#13;<![CDATA[b]]>") << QStringLiteral("a\rb");
    QTest::newRow("referenced CR in text") << QByteArray("a&#13;b") << QStringLiteral("a\rb");
    // The CR is kept even after a ]]> split across two sections.
    QTest::newRow("referenced CR after a split section end")
        << QByteArray("<![CDATA[]]]]><![CDATA[>]]>&#13;") << QStringLiteral("]]>\r");
    // Raw CR LF and a raw CR inside CDATA read as line feeds, as XML reads them.
    QTest::newRow("raw CR LF") << QByteArray("a\r\nb") << QStringLiteral("a\nb");
    QTest::newRow("raw CR in a section") << QByteArray("<![CDATA[a\rb]]>") << QStringLiteral("a\nb");
    QTest::newRow("blanks") << QByteArray(" \t ") << QStringLiteral(" \t ");
}

// The stored data reads again as the template's XML reads, here and in libxml2.
void TestTemplate::dataReadsAsXmlReadsIt() {
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    // The same text goes into an option's value and into a validateregex setting of one item.
    const QByteArray bytes =
        "<metadata-form><file-metadata><group name=\"g\" description=\"d\"><item><name>n</name>"
        "<data><options><option><name>o</name><value>" +
        text + "</value></option></options><validateregex>" + text +
        "</validateregex></data></item></group></file-metadata></metadata-form>";
    QString linted;
    // XmlLint gives the value as another reader finds it in the original document.
    QVERIFY(XmlLint::stringValue(bytes, QStringLiteral("//validateregex"), linted));
    QCOMPARE(linted, expected);

    DMetadataTemplate form;
    std::istringstream in(bytes.toStdString());
    // Read from a stream, the way a script's output is read.
    QVERIFY(form.read(in));
    DMetadataTemplateItemGroup group;
    DMetadataTemplateItem item;
    QVERIFY(form.getFileMetadata().getGroup(group, 0u));
    QVERIFY(group.getItem(item, 0u));
    Strings names;
    Strings values;
    QVERIFY(item.getOptions(names, values));
    QCOMPARE(values, Strings{expected.toStdString()});
    std::string value;
    QVERIFY(item.getSetting(value, "validateregex"));
    QCOMPARE(QString::fromStdString(value), expected);
    // The stored data text, parsed on its own by XmlLint, must still give the same value, so
    // storing the data kept each CR in a form that reads back as a CR.
    QVERIFY(XmlLint::stringValue(QByteArray::fromStdString(item.getData()), QStringLiteral("//validateregex"),
                                 linted));
    QCOMPARE(linted, expected);
}

void TestTemplate::boolSettings_data() {
    QTest::addColumn<std::string>("text"); // empty: the setting is missing
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("value");

    // Only "true", "TRUE" and "1" give true; "True", "yes", "1 " with a blank and empty text are
    // found but give false.
    QTest::newRow("true") << std::string("<enablecalendar>true</enablecalendar>") << true << true;
    QTest::newRow("TRUE") << std::string("<enablecalendar>TRUE</enablecalendar>") << true << true;
    QTest::newRow("1") << std::string("<enablecalendar>1</enablecalendar>") << true << true;
    QTest::newRow("True") << std::string("<enablecalendar>True</enablecalendar>") << true << false;
    QTest::newRow("yes") << std::string("<enablecalendar>yes</enablecalendar>") << true << false;
    QTest::newRow("1 and blank") << std::string("<enablecalendar>1 </enablecalendar>") << true << false;
    QTest::newRow("empty") << std::string("<enablecalendar/>") << true << false;
    // A missing setting returns false and also sets the flag to false.
    QTest::newRow("missing") << std::string() << false << false;
}

void TestTemplate::boolSettings() {
    QFETCH(std::string, text);
    QFETCH(bool, found);
    QFETCH(bool, value);
    // got starts as true, so the rows show it set to false, even when the setting is missing.
    bool got = true;
    LogCapture log;
    QCOMPARE(itemWithData("<data>" + text + "</data>").getBoolSetting(got, "enablecalendar"), found);
    QCOMPARE(got, value);
}

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(TestTemplate)
#include "tst_template.moc"
