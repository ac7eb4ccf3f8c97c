// The examples of the deployer's guide: the templates parse and their number fields take what the
// guide says, the commit script commits, two operators' settings run side by side, and the guide
// quotes each example exactly as it is.
#include "app/core/DCommitOutputLine.h"
#include "app/core/DCommitStatus.h"
#include "app/core/DFileAddition.h"
#include "app/core/DIngestSettings.h"
#include "app/gui/DEditMetadataWindowFile.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "model/DIngestFileList.h"
#include "model/DMetadataTemplate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MetadataDialogPages.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"

#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeWidgetItem>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <sstream>

namespace {

// Paths come from the source tree, so the tests read the guide and its examples as they are stored
// there: "examples/template.xml" gives <source>/docs/examples/template.xml.
QString docsPath(const QString& relative) {
    return QString::fromUtf8(TestPaths::sourceDir()) + QStringLiteral("/docs/") + relative;
}

// Gives the group's item types in order, joined by spaces and named through the array below by
// their number, e.g. types 1, 2, 1 give "STRING DROPDOWN STRING". A number outside 0..3 shows as
// "?". An item that cannot be read gives empty text, so the comparison fails instead of showing a
// shorter list.
QString typeNames(const DMetadataTemplateItemGroup& group) {
    static const char* const names[] = {"UNDEFINED", "STRING", "DROPDOWN", "DATETIME"};
    QStringList out;
    for (unsigned i = 0; i < group.size(); ++i) {
        DMetadataTemplateItem item;
        if (!group.getItem(item, i))
            return QString();
        const int type = item.getType();
        out << QString::fromLatin1(type >= 0 && type <= 3 ? names[type] : "?");
    }
    return out.join(QLatin1Char(' '));
}

// The text of one data setting of item index in group; "(none)" when it has none.
std::string setting(const DMetadataTemplateItemGroup& group, unsigned index, const char* name) {
    DMetadataTemplateItem item;
    std::string value;
    // A missing item and a missing setting both give "(none)", so either one fails a comparison
    // with a real value.
    if (!group.getItem(item, index) || !item.getSetting(value, name))
        return "(none)";
    return value;
}

// The guide's table of .ini keys: key and the text of its default column.
QList<QPair<QString, QString>> guideIniKeys() {
    QList<QPair<QString, QString>> out;
    const QList<QByteArray> lines = TestFiles::readFile(docsPath(QStringLiteral("deploying.md"))).split('\n');
    bool inTable = false;
    for (const QByteArray& line : lines) {
        // Reading starts after this header row and skips the separator row. The first row that
        // does not start with "| `" ends the loop, so only the first table with this header is
        // read.
        if (line.startsWith("| key | type | default | effect |")) {
            inTable = true;
            continue;
        }
        if (!inTable || line.startsWith("| ---"))
            continue;
        if (!line.startsWith("| `"))
            break;
        // A row "| `KEY` | bool | `false` | ..." splits into "| `KEY`", "bool", "`false`", ...;
        // mid(2) drops "| " and the backticks are removed, giving KEY, and cells[2] is the default
        // column.
        const QStringList cells = QString::fromUtf8(line).split(QStringLiteral(" | "));
        if (cells.size() >= 3)
            out.append({cells[0].mid(2).remove(QLatin1Char('`')), cells[2].trimmed()});
    }
    return out;
}

// The keys the settings reader asks for, as its source names them.
QStringList readerIniKeys() {
    const QString source = QString::fromUtf8(TestFiles::readFile(
        QString::fromUtf8(TestPaths::sourceDir()) + QStringLiteral("/app/core/DIngestSettings.cpp")));
    QStringList out;
    // Only calls written as ...Value(settings, "KEY" with an upper-case key are found, so a key
    // read in another form is missed. A key read twice appears twice.
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("Value\\(settings, \"([A-Z_]+)\"")).globalMatch(source);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

// A default as the guide writes it, as a value: "empty ..." is the empty text, else the first quoted
// token (or the whole text), with ~ and $NAME expanded.
QString guideDefaultValue(const QString& text) {
    if (text.startsWith(QLatin1String("empty")))
        return QString();
    const int open = text.indexOf(QLatin1Char('`'));
    // Without a backtick the whole text is the value. With one, it is the text up to the next
    // backtick, e.g. "`~/reports` (made on start)" gives "~/reports".
    QString value = open < 0 ? text : text.mid(open + 1, text.indexOf(QLatin1Char('`'), open + 1) - open - 1);
    // Only a leading ~ is expanded: "~/reports" becomes "<home>/reports".
    if (value.startsWith(QLatin1Char('~')))
        value.replace(0, 1, QDir::homePath());
    // The name runs from after $ to the first slash, or to the end when there is none. For
    // "$HOME/x", end is 5 and name is "HOME", and the first 5 characters are replaced by the
    // variable's value. An unset variable gives empty text.
    if (value.startsWith(QLatin1Char('$'))) {
        const int end = value.indexOf(QLatin1Char('/'));
        const QString name = value.mid(1, end < 0 ? -1 : end - 1);
        value.replace(0, name.size() + 1, qEnvironmentVariable(name.toUtf8().constData()));
    }
    return value;
}

// Drops trailing slashes so a folder compares equal to the guide's spelling, e.g. "/tmp/x//" gives
// "/tmp/x". A lone "/" is kept because the size must stay above 1.
QString folderText(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return QString::fromStdString(folder);
}

// What the reader gives for each key when the .ini leaves it out, as text.
QString readerDefault(const DIngestSettings& settings, const QString& key) {
    // Indexed directly by getLogLevel's value, so 0 reads as "debug" and 5 as "always".
    static const char* const levels[] = {"debug", "info", "warning", "error", "fatal", "always"};
    using Getter = std::function<QString(const DIngestSettings&)>;
    // flag and text wrap a getter pointer so each key below takes one entry. flag turns a bool
    // into "true" or "false", the spelling the guide's defaults are compared with.
    auto flag = [](bool (DIngestSettings::*get)() const) -> Getter {
        return [get](const DIngestSettings& s) {
            return (s.*get)() ? QStringLiteral("true") : QStringLiteral("false");
        };
    };
    auto text = [](std::string (DIngestSettings::*get)() const) -> Getter {
        return [get](const DIngestSettings& s) { return QString::fromStdString((s.*get)()); };
    };
    // TEMP_FILES_DIRECTORY is compared through the parent of the program's own temporary folder,
    // so a reader value of "/tmp/daxo" compares as "/tmp".
    const QMap<QString, Getter> getters{
        {QStringLiteral("LOG_LEVEL"),
         [](const DIngestSettings& s) { return QString::fromLatin1(levels[s.getLogLevel()]); }},
        {QStringLiteral("DELETE_TEMP_FILES"), flag(&DIngestSettings::getDeleteTempFiles)},
        {QStringLiteral("HIDE_CONSOLE_WINDOW"), flag(&DIngestSettings::getHideConsoleWindow)},
        {QStringLiteral("ALLOW_EMPTY_METADATA"), flag(&DIngestSettings::getAllowEmptyMetadata)},
        {QStringLiteral("AUTO_OPEN_METADATA_EDIT"), flag(&DIngestSettings::getAutoOpenMetadataEdit)},
        {QStringLiteral("AUTO_OPEN_PACKAGE_METADATA_EDIT"),
         flag(&DIngestSettings::getAutoOpenPackageMetadataEdit)},
        {QStringLiteral("COMMIT_SINGLE_PACKAGE"), flag(&DIngestSettings::getCommitSinglePackage)},
        {QStringLiteral("ENABLE_FILE_METADATA_EDIT"), flag(&DIngestSettings::getEnableFileMetadataEdit)},
        {QStringLiteral("SHOW_ADD_FILES_BUTTON"), flag(&DIngestSettings::getShowAddFilesButton)},
        {QStringLiteral("AUTOFILL_LAST_INPUT_PACKAGE_METADATA"),
         flag(&DIngestSettings::getAutofillLastInputPackageMetadata)},
        {QStringLiteral("MAX_BUNDLE_SIZE"),
         [](const DIngestSettings& s) { return QString::number(s.getMaxBundleSize()); }},
        {QStringLiteral("APPLICATION_STYLE_SHEET"), text(&DIngestSettings::getApplicationStyleSheet)},
        // The folder that holds the program's own temporary directory.
        {QStringLiteral("TEMP_FILES_DIRECTORY"),
         [](const DIngestSettings& s) { return QFileInfo(folderText(s.getTempFilesDirectory())).path(); }},
        {QStringLiteral("USER_DATA_DIRECTORY"),
         [](const DIngestSettings& s) { return folderText(s.getUserDataDirectory()); }},
        {QStringLiteral("REPORTS_DIRECTORY"),
         [](const DIngestSettings& s) { return folderText(s.getReportsDirectory()); }},
        {QStringLiteral("VALIDATE_FILENAME_REGEX"), text(&DIngestSettings::getValidateFilenameRegex)},
        {QStringLiteral("PRIMARY_LOGO"), text(&DIngestSettings::getPrimaryLogo)},
        {QStringLiteral("SECONDARY_LOGO"), text(&DIngestSettings::getSecondaryLogo)},
        {QStringLiteral("RIGHT_LOGO"), text(&DIngestSettings::getRightLogo)},
        {QStringLiteral("MAIN_WINDOW_TITLE"), text(&DIngestSettings::getMainWindowTitle)},
        {QStringLiteral("MAIN_WINDOW_ICON"), text(&DIngestSettings::getMainWindowIcon)},
        {QStringLiteral("APPLICATION_LANGUAGE"), text(&DIngestSettings::getApplicationLanguage)},
        {QStringLiteral("COMMIT_BUTTON_TEXT"), text(&DIngestSettings::getCommitButtonText)},
    };
    // An unknown key gives a marker instead of empty text. Otherwise a guide default of "empty
    // ..." would match a key the map lacks.
    const auto getter = getters.find(key);
    return getter == getters.end() ? QStringLiteral("(no getter for this key)") : (*getter)(settings);
}

// A window's own files, added as top-level entries and selected, then committed.
QStringList commitNewFiles(ZRVN::DDaxoIngestMainWindow& window, const QStringList& paths) {
    // The list is copied into a local, grown, and set back in one call. Each new id comes from
    // getNewId on the copy as it grows, so the ids do not repeat.
    DIngestFileList list = window.getFileList();
    for (const QString& path : paths) {
        TestFiles::writeFile(path, "content");
        list.addFile(
            DIngestFile(path.toStdString(), FILE_TYPE_FILE, list.getNewId(), DIngestFile::TOP_LEVEL));
    }
    window.setFileList(list);
    // updateGui runs before getTreeItems so the tree holds items for the entries just set.
    window.updateGui();
    for (QTreeWidgetItem* item : window.getTreeItems()) {
        // Only items without a parent are selected, as in protocolExampleCommits.
        if (item != nullptr && item->parent() == nullptr)
            item->setSelected(true);
    }
    // The slot is invoked by name through the meta-object system, as a click on the button would
    // run it. The boxes it raised come back as "title / text" lines, the form the tests compare
    // with.
    QMetaObject::invokeMethod(&window, "commitButtonPressed");
    return MainWindowFixture::takeBoxes();
}

} // namespace

// Each slot checks one claim of the deploying guide against its example files or the program's
// code, so a change to either side shows up here.
class TestDocs : public QObject {
    Q_OBJECT

private slots:
    void examplesQuotedInGuide_data();
    void examplesQuotedInGuide();
    void templateExample();
    void numberFieldsExample_data();
    void numberFieldsExample();
    void twoOperatorsExample();
    void protocolExampleCommits();
    void protocolExampleWithoutContext();
    void guideNamesEveryIniKey();
    void guideIniDefaults_data();
    void guideIniDefaults();
    void guideFilenamePatterns();
};

void TestDocs::examplesQuotedInGuide_data() {
    QTest::addColumn<QString>("example");
    QTest::newRow("template") << QStringLiteral("examples/template.xml");
    QTest::newRow("commit protocol") << QStringLiteral("examples/commit-protocol.php");
    QTest::newRow("number fields") << QStringLiteral("examples/number-fields.xml");
    QTest::newRow("operator settings") << QStringLiteral("examples/operator1.ini");
}

// The example must follow a newline and end right before a closing fence, so the guide quotes it
// whole and unchanged in a code block. The non-empty check keeps a missing file from matching
// trivially.
void TestDocs::examplesQuotedInGuide() {
    QFETCH(QString, example);
    const QByteArray guide = TestFiles::readFile(docsPath(QStringLiteral("deploying.md")));
    const QByteArray text = TestFiles::readFile(docsPath(example));
    QVERIFY(!text.isEmpty());
    QVERIFY2(guide.contains("\n" + text + "```\n"), qPrintable(example));
}

void TestDocs::templateExample() {
    const QString path = docsPath(QStringLiteral("examples/template.xml"));
    DMetadataTemplate fromFile;
    // Both read paths are run: the one from a file name here, and the one from a stream below.
    QVERIFY(fromFile.read(path.toStdString()));

    // A template script's output is read from a stream: the same document must pass there too.
    std::istringstream output(TestFiles::readFile(path).toStdString());
    DMetadataTemplate fromScript;
    QVERIFY(fromScript.read(output));
    // Only the group counts are compared between the file and the stream; the checks that follow
    // use the file's result.
    QCOMPARE(fromScript.getFileMetadata().size(), fromFile.getFileMetadata().size());

    const DMetadataTemplateItemGroupList& groups = fromFile.getFileMetadata();
    // 2u because size() is unsigned and QCOMPARE wants both sides of one type.
    QCOMPARE(groups.size(), 2u);
    DMetadataTemplateItemGroup description;
    DMetadataTemplateItemGroup archive;
    QVERIFY(groups.getGroup(description, 0));
    QVERIFY(groups.getGroup(archive, 1));
    QCOMPARE(QString::fromStdString(description.getName() + "/" + description.getDescription()),
             QStringLiteral("description/Description"));
    QCOMPARE(typeNames(description), QStringLiteral("STRING DROPDOWN STRING"));
    QCOMPARE(typeNames(archive), QStringLiteral("DATETIME STRING"));

    DMetadataTemplateItem kind;
    QVERIFY(description.getItem(kind, 1));
    std::vector<std::string> names;
    std::vector<std::string> values;
    // Index 1 is the DROPDOWN checked above. getOptions fills two parallel lists: the names shown
    // and the values stored, pair by pair.
    QVERIFY(kind.getOptions(names, values));
    QCOMPARE(names, (std::vector<std::string>{"Text document", "Image"}));
    QCOMPARE(values, (std::vector<std::string>{"text", "image"}));

    DMetadataTemplateItem source;
    QVERIFY(description.getItem(source, 2));
    // Index 2 is the last STRING item, which the example makes read-only, hidden and 200 wide.
    QVERIFY(source.getReadonly());
    QVERIFY(!source.getVisible());
    QCOMPARE(source.getWidth(), 200);

    DMetadataTemplateItem created;
    QVERIFY(archive.getItem(created, 0));
    // Index 0 of the second group is its DATETIME item; index 1 is the STRING item with the
    // pattern.
    QCOMPARE(created.getLabelFontsize(), 12);
    QCOMPARE(setting(archive, 0, "format"), std::string("yyyy-MM-dd HH:mm"));
    QCOMPARE(setting(archive, 1, "validateregex"), std::string("[A-Z]{2}-[0-9]{4}"));
}

void TestDocs::numberFieldsExample_data() {
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<bool>("hasEmpty");
    // refused: the description of the field whose value the Save refuses, empty when it takes all.
    const auto row = [](const char* name, const char* pages, const char* volume, const char* weight,
                        const char* refused, bool hasEmpty) {
        QTest::newRow(name) << QString::fromUtf8(pages) << QString::fromUtf8(volume)
                            << QString::fromUtf8(weight) << QString::fromUtf8(refused) << hasEmpty;
    };
    // These are the field descriptions the example's template gives, and they go into the expected
    // error text. Pages is written inline in the rows below.
    const char* const volume = "Volume (may stay empty)";
    const char* const weight = "Weight in kg (e.g. 2.5)";
    // "all numbers" passes all three fields, so refused is empty and hasEmpty is false. "decimal
    // comma" refuses the weight, and since the volume is left empty hasEmpty is true.
    row("all numbers", "12", "3", "0.75", "", false);
    row("optional left empty", "12", "", "2.5", "", true);
    row("required left empty", "", "3", "1", "Pages", true);
    row("words", "twelve", "3", "1", "Pages", false);
    // The pages pattern refuses a leading zero and a leading blank, so "012" and " 12" fail on
    // Pages while "12" passes.
    row("leading zero", "012", "3", "1", "Pages", false);
    row("blank before a number", " 12", "3", "1", "Pages", false);
    row("roman volume", "12", "III", "1", volume, false);
    row("decimal comma", "12", "", "2,5", weight, true);
    row("weight left empty", "12", "3", "", weight, true);
}

// The number fields of the guide's example, typed into the file form and saved: what each pattern
// refuses, and which inputs would stop a Save under ALLOW_EMPTY_METADATA false.
void TestDocs::numberFieldsExample() {
    QFETCH(QString, pages);
    QFETCH(QString, volume);
    QFETCH(QString, weight);
    QFETCH(QString, refused);
    QFETCH(bool, hasEmpty);
    ScriptFolder work;
    QVERIFY(work.linkInterpreter());
    QVERIFY(work.writePrintingScript(QStringLiteral("metadata-description.php"), QStringLiteral("template")));
    QVERIFY(work.copyScript(docsPath(QStringLiteral("examples/number-fields.xml")),
                            QStringLiteral("template.xml")));
    QVERIFY(QDir().mkpath(work.path(QStringLiteral("tmp"))));
    // An .ini with no keys, so ALLOW_EMPTY_METADATA and the rest take their defaults.
    QVERIFY(ScriptFolder::writeIni(work.path(QStringLiteral("daxo_ingest.ini")), {}));
    DIngestSettings settings(work.path(QStringLiteral("daxo_ingest.ini")).toStdString());
    const QString file = work.path(QStringLiteral("a.txt"));
    QVERIFY(TestFiles::writeFile(file, "a"));
    DIngestFileList files;
    files.addFile(DIngestFile(file.toStdString(), FILE_TYPE_FILE, 0, DIngestFile::TOP_LEVEL));

    ZRVN::DEditMetadataWindowFile dialog(nullptr, &files, "php/php",
                                         DPath(work.path(QStringLiteral("tmp/")).toStdString()), &settings);
    QCOMPARE(dialog.getError(), std::string());
    // at() checks the index before the unchecked [] accesses that follow.
    QCOMPARE(dialog.getForms().at(1).items.size(), std::size_t(3));
    // The pages field starts with "1", so each field is emptied with selectAll and Delete first.
    // keyClicks then types as a user would, through the edit's own input handling.
    QCOMPARE(dialog.getForms()[1].items[0].getValue(), std::string("1"));
    const QString typed[] = {pages, volume, weight};
    for (unsigned i = 0; i < 3; ++i) {
        auto* edit = qobject_cast<QLineEdit*>(dialog.getForms()[1].items[i].input);
        QVERIFY(edit != nullptr);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed[i]);
    }
    // Save runs the checks. An empty refused means it left no error; hasEmptyValue is checked
    // separately, since an empty optional field is accepted and still counted.
    pageButton(dialog, 1, QStringLiteral("Save"))->click();

    QCOMPARE(dialog.hasEmptyValue(), hasEmpty);
    const QString expected = refused.isEmpty()
                                 ? QString()
                                 : QStringLiteral("Invalid value of item '%1' for file 'a.txt'").arg(refused);
    QCOMPARE(QString::fromStdString(dialog.getError()), expected);
}

// Two operators in one working folder, each with the guide's .ini file of their own: both programs run
// at once, their transactions share the reports folder without a number taken twice, and a second
// program on one operator's settings is kept out.
void TestDocs::twoOperatorsExample() {
    // Turned on before either window exists, because the constructors may already raise boxes,
    // which are checked to be none below.
    DMessageBox::setTestMode(true);
    ScriptFolder work;
    QVERIFY(work.linkInterpreter());
    QVERIFY(work.copyScript(docsPath(QStringLiteral("examples/commit-protocol.php")),
                            QStringLiteral("commit-transaction.php")));
    const QByteArray first = TestFiles::readFile(docsPath(QStringLiteral("examples/operator1.ini")));
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("operator1.ini")), first));
    // The second .ini is the first with every '1' turned into '2', so every name with a 1 in it
    // changes. The title check below confirms the change reached the settings.
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("operator2.ini")),
                                 QByteArray(first).replace('1', '2')));

    DIngestSettings settings1("operator1.ini");
    DIngestSettings settings2("operator2.ini");
    QCOMPARE(settings2.getMainWindowTitle(), std::string("Daxo Ingest - operator 2"));
    std::unique_ptr<ZRVN::DDaxoIngestMainWindow> operator1(new ZRVN::DDaxoIngestMainWindow(&settings1));
    std::unique_ptr<ZRVN::DDaxoIngestMainWindow> operator2(new ZRVN::DDaxoIngestMainWindow(&settings2));
    // No box at start means neither window reported a clash with the other.
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());

    const QStringList committed{QStringLiteral("Commit successful / All files were committed successfully")};
    // The rounds interleave as 1a, 2a, 1b, 2b. Each commit must succeed while the other window
    // stays open.
    for (const char* round : {"a", "b"}) {
        QCOMPARE(
            commitNewFiles(*operator1, {work.path(QStringLiteral("in/1%1.txt").arg(QLatin1String(round)))}),
            committed);
        QCOMPARE(
            commitNewFiles(*operator2, {work.path(QStringLiteral("in/2%1.txt").arg(QLatin1String(round)))}),
            committed);
    }
    // Report n must name the n-th file sent, so the four commits took numbers 0 to 3 in turn from
    // the shared reports folder, none twice.
    const char* const sent[] = {"1a", "2a", "1b", "2b"};
    for (int n = 0; n < 4; ++n) {
        const QByteArray report =
            TestFiles::readFile(work.path(QStringLiteral("reports/transaction_report_%1.xml").arg(n)));
        QVERIFY2(report.contains("/in/" + QByteArray(sent[n]) + ".txt"), sent[n]);
    }
    // Each operator keeps its own context file under operators/<n>/data.
    QVERIFY(QFileInfo(work.path(QStringLiteral("operators/1/data/context.xml"))).isFile());
    QVERIFY(QFileInfo(work.path(QStringLiteral("operators/2/data/context.xml"))).isFile());

    // A third window on operator 1's settings while the first still runs. Exactly one box, "Folder
    // in use", and a context error keep it out.
    ZRVN::DDaxoIngestMainWindow again(&settings1);
    const QStringList boxes = MainWindowFixture::takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith(QLatin1String("Folder in use / ")), qPrintable(boxes[0]));
    QVERIFY(again.hasContextError());
}

void TestDocs::protocolExampleCommits() {
    MainWindowFixture fixture;
    ScriptFolder folder(fixture.root.path());
    QVERIFY(folder.linkInterpreter());
    QVERIFY(folder.copyScript(docsPath(QStringLiteral("examples/commit-protocol.php")),
                              QStringLiteral("commit-transaction.php")));
    // Set before create() so the window is built with this value.
    fixture.set(QStringLiteral("MAX_BUNDLE_SIZE"), QStringLiteral("10"));
    ZRVN::DDaxoIngestMainWindow& window = fixture.create();

    TestFiles::writeFile(fixture.path(QStringLiteral("in/folder/a.txt")), "a");
    TestFiles::writeFile(fixture.path(QStringLiteral("in/folder/b.txt")), "b");
    TestFiles::writeFile(fixture.path(QStringLiteral("in/single.txt")), "single");
    QVERIFY(window.addFiles(
        {fixture.path(QStringLiteral("in/folder")), fixture.path(QStringLiteral("in/single.txt"))}));
    // 4 entries: the folder, its two files, and single.txt.
    QCOMPARE(window.getFileList().size(), 4u);
    for (QTreeWidgetItem* item : window.getTreeItems()) {
        if (item != nullptr && item->parent() == nullptr)
            item->setSelected(true);
    }

    // The capture runs from debug up, so the script's progress lines, which are logged at debug,
    // are seen.
    LogCapture capture(LOG_DEBUG);
    QVERIFY(QMetaObject::invokeMethod(&window, "commitButtonPressed"));

    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    // A successful commit empties the window's list.
    QCOMPARE(window.getFileList().size(), 0u);
    const std::vector<std::string> debug = capture.messages(LOG_DEBUG);
    // 25 is entry 1 of 4 as a percentage, and 100 is entry 4 of 4.
    for (const char* line :
         {"PROGRESS 25 Delivered entry 1 of 4", "PROGRESS 100 Delivered entry 4 of 4", "SUCCESS"})
        QVERIFY2(std::find(debug.begin(), debug.end(), std::string(line)) != debug.end(), line);
    QVERIFY(capture.messages(LOG_WARNING).empty());
    QVERIFY(TestFiles::readFile(fixture.path(QStringLiteral("reports/transaction_report_0.xml")))
                .contains(" <commitStatus>OK</commitStatus>\n"));
}

void TestDocs::protocolExampleWithoutContext() {
    // The failure branch, run as the program would run it but with a context file that is not there.
    QProcess php;
    php.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments follow the script calling form used in the examples tests: the script after
    // -f, then "--", an empty argument, and the context path.
    php.start(QStandardPaths::findExecutable(QStringLiteral("php")),
              {QStringLiteral("-f"), docsPath(QStringLiteral("examples/commit-protocol.php")),
               QStringLiteral("--"), QString(), QStringLiteral("/nonexistent/context")});
    // Waits up to 60 s; a php that hangs fails here rather than at the comparison.
    QVERIFY(php.waitForFinished(60000));
    const QByteArray output = php.readAll();
    // The whole merged output is one ERROR line, so the script wrote nothing before failing.
    QCOMPARE(output, QByteArray("ERROR Cannot read the script context file\n"));

    // The line is trimmed of its newline, then judged as the first line of a commit. The prior
    // status is NONE, and the ERROR line turns into FAILED with the text after "ERROR ".
    const DCommitOutputLine::Decision decision =
        DCommitOutputLine::decide(output.trimmed().toStdString(), ZRVN::COMMIT_STATUS_NONE);
    QCOMPARE(decision.status, static_cast<int>(ZRVN::COMMIT_STATUS_FAILED));
    QCOMPARE(decision.message, std::string("Cannot read the script context file"));
    QVERIFY(decision.keepRunning);
}

// The guide's table of .ini keys and the settings reader name the same keys.
void TestDocs::guideNamesEveryIniKey() {
    QStringList guide;
    for (const auto& row : guideIniKeys())
        guide << row.first;
    QStringList reader = readerIniKeys();
    // Duplicates are removed from the reader's list only, so a key listed twice in the guide's
    // table fails the comparison.
    guide.sort();
    reader.sort();
    reader.removeDuplicates();
    QCOMPARE(guide, reader);
}

void TestDocs::guideIniDefaults_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("guideDefault");
    for (const auto& row : guideIniKeys())
        QTest::newRow(qPrintable(row.first)) << row.first << row.second;
}

// Each key left out of the .ini reads as the default the guide gives it.
void TestDocs::guideIniDefaults() {
    QFETCH(QString, key);
    QFETCH(QString, guideDefault);
    // The standard data folder as the guide names it first.
    qunsetenv("XDG_DATA_HOME");
    // Set before the settings are read, since the standard data folder's path is built from the
    // organization and application names.
    QCoreApplication::setOrganizationName(QStringLiteral("Daxo"));
    QCoreApplication::setApplicationName(QStringLiteral("daxo_ingest"));
    // An empty .ini in the current folder, so every key falls back to its default.
    QFile ini(QStringLiteral("empty.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.close();
    const DIngestSettings settings("empty.ini");
    // Both sides are text: the reader's value as readerDefault writes it, and the guide's default
    // after guideDefaultValue expands ~ and $NAME.
    QCOMPARE(readerDefault(settings, key), guideDefaultValue(guideDefault));
}

// The name patterns the guide writes into an .ini: its plain example admits ASCII names only, the
// one it gives for names beyond ASCII admits them too.
void TestDocs::guideFilenamePatterns() {
    const QString guide = QString::fromUtf8(TestFiles::readFile(docsPath(QStringLiteral("deploying.md"))));
    QStringList lines;
    // Matches each whole quoted setting line the guide writes. The two distinct ones are kept in
    // the order they appear.
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("VALIDATE_FILENAME_REGEX=\"[^\"]+\"")).globalMatch(guide);
    while (it.hasNext())
        lines << it.next().captured(0);
    lines.removeDuplicates();
    // Exactly two distinct patterns. The first is paired with false in admitsAccented and the
    // second with true.
    QCOMPARE(lines.size(), 2);

    const QString folder = QDir::currentPath() + QStringLiteral("/names");
    QVERIFY(QDir().mkpath(folder));
    const QString plain = folder + QStringLiteral("/report_1.pdf");
    // A name with a character outside ASCII, which the plain pattern must refuse.
    const QString accented = folder + QString::fromUtf8("/Caf\xc3\xa9-Notiz.txt");
    QVERIFY(TestFiles::writeFile(plain, QByteArray("a")));
    QVERIFY(TestFiles::writeFile(accented, QByteArray("b")));
    const bool admitsAccented[] = {false, true};
    for (int i = 0; i < lines.size(); ++i) {
        QFile ini(QStringLiteral("names.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // An .ini of that single line, so only the filename pattern differs from the defaults.
        ini.write(lines[i].toUtf8() + '\n');
        ini.close();
        const DIngestSettings settings("names.ini");
        // Builds a fresh list on each call, so adding the plain file has no effect on the accented
        // one.
        const auto admits = [&](const QString& path) {
            DLogScope log("TestDocs::guideFilenamePatterns");
            DIngestFileList list;
            DFileAddition addition(list, settings.getValidateFilenameRegex(), log);
            return addition.add(QStringList{path});
        };
        QVERIFY2(admits(plain), qPrintable(lines[i]));
        QVERIFY2(admits(accented) == admitsAccented[i], qPrintable(lines[i]));
    }
}

// QTEST_MAIN makes a full application object, which the windows and dialogs these tests build
// need.
QTEST_MAIN(TestDocs)
#include "tst_docs.moc"
