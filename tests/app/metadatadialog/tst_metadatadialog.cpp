// The metadata dialogs on real template scripts: template reading, compatibility, the form builder,
// the edit-all page, keyboard order, navigation, saving with validation, and the package dialog.
#include "app/core/DIngestSettings.h"
#include "app/gui/DEditMetadataWindowFile.h"
#include "app/gui/DEditMetadataWindowPackage.h"
#include "framework/DPath.h"
#include "model/DIngestFileList.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MalformedTemplates.h"
#include "tests/support/MetadataDialogPages.h"
#include "tests/support/MetadataValues.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/TemplateLoading.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

using ZRVN::DEditMetadataWindowBase;
using ZRVN::DEditMetadataWindowFile;
using ZRVN::DEditMetadataWindowPackage;

// Registers DMetadataItemGroupList with Qt's meta-type system so isCompatible_data can use it as a
// column type and isCompatible can take it back out with QFETCH.
Q_DECLARE_METATYPE(DMetadataItemGroupList)

namespace {

// Each file-dialog page runs this script once, the edit-all page included, so the run count is one
// more than the number of files.
const char* const fileScript = "metadata-description.php";
// The package dialog runs this script once, for its single page.
const char* const packageScript = "metadata-description-package.php";
// Interpreter path, relative to the test's working folder; readTemplate_data uses "php/none" as
// one that cannot be run.
const std::string php = "php/php";

// The base alone, for reading templates.
class ProbeDialog : public DEditMetadataWindowBase {
public:
    // No parent widget; folder is the per-test temporary directory, where context files for the
    // scripts are written.
    ProbeDialog(const DPath& folder, DIngestSettings* values)
        : DEditMetadataWindowBase(nullptr, folder, values) {}

protected:
    // Returns true without touching anything, so construction never fails at the form-building
    // step.
    bool createForms(const std::string&) override { return true; }
};

// Reads a test template from the metadatadialog subfolder of the data directory; the name is taken
// as Latin-1, so fixture names must stay plain ASCII.
QByteArray fixture(const char* name) {
    return TestFiles::readFile(QString::fromUtf8(TestPaths::dataDir()) + QStringLiteral("/metadatadialog/") +
                               QString::fromLatin1(name));
}

// Turns UTF-8 literals into a QStringList for data rows, such as the expected log messages or the
// titles of editAllFill.
QStringList texts(std::initializer_list<const char*> values) {
    QStringList out;
    for (const char* value : values)
        out << QString::fromUtf8(value);
    return out;
}

// Short form of toStdString, which gives UTF-8, the form the dialog API takes paths and values in.
std::string text(const QString& value) {
    return value.toStdString();
}

// Values that fit basic.xml.
DMetadataItemGroupList basicValues(const std::string& title, const std::string& number = "1",
                                   const std::string& kind = "doc",
                                   const std::string& created = "2021-03-04 05:06") {
    // The default created value matches the "yyyy-MM-dd HH:mm" date format that the tests expect
    // to read back.
    DMetadataItemGroupList out;
    out.addGroup(group("general", {{"title", title}, {"number", number}, {"kind", kind}}));
    out.addGroup(group("dates", {{"created", created}}));
    return out;
}

// From the tests: 0 goes to the first page, 1 to the previous, 2 to the next and 3 to the last.
// value() gives nullptr when the page has no such button, as on the package dialog's only page.
QToolButton* navigationButton(const DEditMetadataWindowBase& dialog, int page, int which) {
    // The page's own four buttons, not the scroll buttons of its tab bar.
    return dialog.getPages()
        ->widget(page)
        ->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)
        .value(which);
}

// page is the form index (0 is the edit-all page in the file dialog, file i is page i+1); item
// counts the page's items across all its tabs, in template order.
QWidget* input(const DEditMetadataWindowBase& dialog, unsigned page, unsigned item) {
    return dialog.getForms()[page].items[item].input;
}

// qobject_cast yields nullptr when the input is not a T, which the tests check before use where
// the widget type matters.
template <typename T> T* inputAs(const DEditMetadataWindowBase& dialog, unsigned page, unsigned item) {
    return qobject_cast<T*>(input(dialog, page, item));
}

// Reads the value the way the dialog itself saves it, e.g. the chosen option's data for a
// drop-down rather than its shown text.
std::string pageValue(const DEditMetadataWindowBase& dialog, unsigned page, unsigned item) {
    return dialog.getForms()[page].items[item].getValue();
}

// What a tool tip shows: Qt reads it as markup when it looks like markup.
QString shownToolTip(const QString& tip) {
    // A tab tool tip that Qt takes for markup is shown rendered. For example, an unescaped
    // "<i>Dates</i>" would show as "Dates", so comparing against "<i>Dates</i>" checks that the
    // dialog escaped it.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// Replaces the whole text through key events, so the line edit's edit signals fire as they do for
// a user. This is what sets off copying from the edit-all page; setText alone would also skip the
// typing filter.
void typeInto(QLineEdit* edit, const QString& value) {
    // Select-all plus Delete empties the field first; keyClicks alone would only append at the
    // cursor.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, value);
}

} // namespace

// Each private slot is one Qt Test case; a slot with a _data partner runs once per row added
// there.
class TestMetadataDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readTemplate_data();
    void readTemplate();
    void scriptArguments();
    void scriptOutputEncoding();
    void malformedScriptOutput_data();
    void malformedScriptOutput();
    void loadingCanceled_data();
    void loadingCanceled();
    void loadingDialogThenForm();
    void isCompatible_data();
    void isCompatible();

    void builderAllTypes();
    void builderFailures_data();
    void builderFailures();
    void rowsLineUp();
    void templateTextsAsWritten();
    void tallForm();
    void dropdownChoices();
    void leadingMarkShown_data();
    void leadingMarkShown();
    void longValues();

    void editAllFill_data();
    void editAllFill();
    void editAllReadOnlyAndHidden();
    void editAllCopiesEdits();
    void focusWalk();
    void navigationAndTitles();
    void failedSaveInSecondOfThree();
    void perFileTemplates();
    void emptyGroupSurvivesReopening();
    void templateWithoutItems();

    void packageDialog();
    void packageIncompatibleValuesEmptied();
    void packageSave_data();
    void packageSave();
    void unstorableValues_data();
    void unstorableValues();

private:
    DMetadataItemGroupList runFileDialogSave(DIngestFileList& files);
    DIngestFileList makeFiles(const QStringList& names);
    void useTemplate(const char* fixtureName, const QString& target = QStringLiteral("template.xml"));

    // Per-test folder holding the interpreter link, the two scripts and the templates; init
    // replaces it and cleanup drops it.
    std::unique_ptr<ScriptFolder> work;
    QString startDir;
    // Created once from the ini that initTestCase writes, and shared by every dialog built in
    // every test.
    std::unique_ptr<DIngestSettings> settings;
    // The tmp folder inside the per-test folder, with a trailing slash; the dialogs write their
    // script context files there.
    DPath tempDir;
};

// Remembers the starting folder, where the ini is written, before any per-test folder is set up.
void TestMetadataDialog::initTestCase() {
    startDir = QDir::currentPath();
    // Language "de" is what the scripts receive as their first argument, as scriptArguments and
    // the missing-interpreter row check.
    ScriptFolder::writeIni(startDir + QStringLiteral("/daxo_ingest.ini"),
                           {{QStringLiteral("APPLICATION_LANGUAGE"), QStringLiteral("de")}});
    settings.reset(new DIngestSettings(text(startDir + QStringLiteral("/daxo_ingest.ini"))));
}

// Every test in a fresh working directory with the interpreter and both template scripts.
void TestMetadataDialog::init() {
    // Templates, scripts and the tmp folder are all reached by relative paths below, so the tests
    // rely on this folder being the working directory.
    work.reset(new ScriptFolder());
    QVERIFY(work->isValid());
    QVERIFY(work->linkInterpreter());
    // The tests then supply the templates these scripts print: template.xml, package.xml, and
    // template-b.txt.xml for the file b.txt in perFileTemplates.
    QVERIFY(work->writePrintingScript(QString::fromLatin1(fileScript), QStringLiteral("template")));
    QVERIFY(work->writePrintingScript(QString::fromLatin1(packageScript), QStringLiteral("package")));
    // readTemplate counts leftover context files in this folder, so it must exist before any
    // dialog runs a script.
    QVERIFY(QDir().mkpath(QStringLiteral("tmp")));
    tempDir = DPath(text(work->path() + QStringLiteral("/tmp/")));
}

void TestMetadataDialog::cleanup() {
    // Dropping the folder here means no template, context file or recorded run can leak into the
    // next test.
    work.reset();
}

// target is relative to the working folder; the default name is the one the file script prints.
void TestMetadataDialog::useTemplate(const char* fixtureName, const QString& target) {
    QVERIFY(TestFiles::writeFile(target, fixture(fixtureName)));
}

// Writes each file under files/ and numbers the entries 0, 1, 2 in list order; that order is also
// the order of the file pages.
DIngestFileList TestMetadataDialog::makeFiles(const QStringList& names) {
    DIngestFileList list;
    int id = 0;
    for (const QString& name : names) {
        const QString path = work->path() + QStringLiteral("/files/") + name;
        TestFiles::writeFile(path, "content");
        // The same list order later decides which page belongs to which file and which file name
        // an error message names.
        list.addFile(DIngestFile(text(path), FILE_TYPE_FILE, id++, -2));
    }
    return list;
}

// An error with a '*' is a pattern: the text before it must start the message and the text after
// it must occur in it. contextFilesLeft is the number of tmp/context* files left after the call.
void TestMetadataDialog::readTemplate_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("scriptName");
    QTest::addColumn<QString>("interpreter");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("contextFilesLeft");

    const QString script = QString::fromLatin1(fileScript);
    // No setup, so nothing is written and the script name points at no file.
    QTest::newRow("missing script") << ""
                                    << "missing.php"
                                    << "php/php" << false << "File does not exist: missing.php" << 0;
    // The extension is checked case-sensitively: "XML" and "Php" are refused just like "txt", and
    // the message repeats the extension as given.
    QTest::newRow("wrong extension") << "template.txt"
                                     << "template.txt"
                                     << "php/php" << false << "Metadata template has invalid extension: txt"
                                     << 0;
    QTest::newRow("upper-case XML") << "template.XML"
                                    << "template.XML"
                                    << "php/php" << false << "Metadata template has invalid extension: XML"
                                    << 0;
    QTest::newRow("mixed-case Php") << "script.Php"
                                    << "script.Php"
                                    << "php/php" << false << "Metadata template has invalid extension: Php"
                                    << 0;
    // An .xml name is read directly, without running a script, so no context file is ever written.
    QTest::newRow("xml file") << "template.xml"
                              << "template.xml"
                              << "php/php" << true << "" << 0;
    // readTemplate writes an unclosed document under this name.
    QTest::newRow("broken xml file") << "broken.xml"
                                     << "broken.xml"
                                     << "php/php" << false << "Failed to read metadata template: broken.xml"
                                     << 0;
    // Every failed script run leaves its context file behind (1), while a successful run leaves
    // none.
    QTest::newRow("script printing nothing")
        << "nothing" << script << "php/php" << false << "Failed to read metadata template: " << 1;
    // The script prints two lines; the error quotes the output with its line breaks removed, so
    // "no template" and "here" become "no templatehere".
    QTest::newRow("script printing garbage, lines joined")
        << "garbage" << script << "php/php" << false << "Failed to read metadata template: no templatehere"
        << 1;
    QTest::newRow("valid template from a script") << "valid" << script << "php/php" << true << "" << 0;
    // A warning printed ahead of the template makes the whole output unreadable; the message
    // quotes the warning.
    QTest::newRow("warning before the template")
        << "warning" << script << "php/php" << false
        << "Failed to read metadata template: *Undefined variable" << 1;
    // Its entity would expand past the nesting limit in Qt's reader.
    QTest::newRow("script printing a declared entity")
        << "entities" << script << "php/php" << false << "Failed to read metadata template: <!DOCTYPE*&e;"
        << 1;
    // The message shows the command line: interpreter, -f, the quoted script, "--", the language,
    // then the quoted context path.
    QTest::newRow("missing interpreter")
        << "valid" << script << "php/none" << false
        << "Failed to execute command: php/none -f \"metadata-description.php\" -- \"de\" \"*" << 1;
}

// Builds the setup named by the row, runs readMetadataTemplate once and checks its result, its
// error text, its log and the leftover context files.
void TestMetadataDialog::readTemplate() {
    QFETCH(QString, setup);
    QFETCH(QString, scriptName);
    QFETCH(QString, interpreter);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(int, contextFilesLeft);

    const QString script = QString::fromLatin1(fileScript);
    // An empty PHP script prints nothing at all.
    if (setup == QLatin1String("nothing"))
        TestFiles::writeFile(script, "<?php\n");
    else if (setup == QLatin1String("garbage"))
        TestFiles::writeFile(script, "<?php\necho \"no template\\nhere\\n\";\n");
    else if (setup == QLatin1String("valid"))
        useTemplate("basic.xml");
    else if (setup == QLatin1String("entities"))
        TestFiles::writeFile(script, "<?php\necho '<!DOCTYPE metadata-form [<!ENTITY e \"' . "
                                     "str_repeat('<a>', 1300) . '\">]><metadata-form>' . "
                                     "str_repeat('&e;', 20) . '</metadata-form>';\n");
    else if (setup == QLatin1String("warning"))
        TestFiles::writeFile(script, "<?php\necho $undefined;\nreadfile('t.xml');\n"),
            useTemplate("basic.xml", QStringLiteral("t.xml"));
    else if (setup == QLatin1String("broken.xml"))
        TestFiles::writeFile(setup, "<metadata-form><file-metadata>");
    else if (!setup.isEmpty())
        useTemplate("basic.xml", setup);

    LogCapture capture;
    ProbeDialog dialog(tempDir, settings.get());
    DMetadataTemplate result;
    // The file path is the one handed to the script's context; the result must match the row's ok.
    QCOMPARE(dialog.readMetadataTemplate(&result, text(interpreter), text(scriptName), "/some/file.txt"), ok);
    const QString got = QString::fromStdString(dialog.getError());
    // Split on the first '*' only; the patterns in the data have exactly one.
    if (error.contains(QLatin1Char('*'))) {
        const QStringList parts = error.split(QLatin1Char('*'));
        QVERIFY2(got.startsWith(parts[0]) && got.contains(parts[1]), qPrintable(got));
    } else {
        QCOMPARE(got, error);
    }
    // Every failure must also appear at error level in the log with the same text as getError.
    if (!ok)
        QVERIFY(capture.hasMessage(LOG_ERROR, dialog.getError()));
    else
        QCOMPARE(result.getFileMetadata().size(), 2u);
    QCOMPARE(QDir(QStringLiteral("tmp")).entryList({QStringLiteral("context*")}, QDir::Files).size(),
             contextFilesLeft);
}

// Checks the arguments and the context file passed to the script, with a file path and without
// one.
void TestMetadataDialog::scriptArguments() {
    useTemplate("basic.xml");
    ProbeDialog dialog(tempDir, settings.get());
    DMetadataTemplate result;

    QVERIFY(dialog.readMetadataTemplate(&result, php, fileScript, "/in/a file.txt"));
    QVERIFY(dialog.readMetadataTemplate(&result, php, fileScript, ""));
    // Runs are recorded as JSON arrays of arguments, where '/' is written as "\/"; the prefix is
    // built the same way below.
    const QStringList runs = work->recordedRuns(QString::fromLatin1(fileScript));
    QCOMPARE(runs.size(), 2);
    // The language first, then the context file in the temporary directory.
    const QString prefix = QStringLiteral("[\"de\",\"") +
                           work->path().replace(QLatin1Char('/'), QStringLiteral("\\/")) +
                           QStringLiteral("\\/tmp\\/context");
    QVERIFY2(runs[0].startsWith(prefix), qPrintable(runs[0]));
    QVERIFY2(runs[1].startsWith(prefix), qPrintable(runs[1]));

    // The last run had no file: its context holds no parameter at all.
    QCOMPARE(TestFiles::readFile(QString::fromLatin1(fileScript) + QStringLiteral(".context")),
             QByteArray("<scriptcontext><parameters></parameters></scriptcontext>"));
    // Run again with a path containing a space: the path arrives whole, in CDATA, under the
    // FilePaths key.
    QVERIFY(dialog.readMetadataTemplate(&result, php, fileScript, "/in/a file.txt"));
    QCOMPARE(
        TestFiles::readFile(QString::fromLatin1(fileScript) + QStringLiteral(".context")),
        QByteArray("<scriptcontext><parameters><parameter><key>FilePaths</key><values><value><![CDATA[/in/a "
                   "file.txt]]></value></values></parameter></parameters></scriptcontext>"));
}

// Output is UTF-8 whatever its declaration names: a header copied from elsewhere changes nothing.
void TestMetadataDialog::scriptOutputEncoding() {
    TestFiles::writeFile(QString::fromLatin1(fileScript), "<?php\nreadfile('t.xml');\n");
    TestFiles::writeFile(
        QStringLiteral("t.xml"),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<metadata-form><file-metadata>"
        "<group name=\"g\" description=\"Caf\xc3\xa9\"><item><name>\xc3\xa9t\xc3\xa9</name></item>"
        "</group></file-metadata></metadata-form>\n");
    ProbeDialog dialog(tempDir, settings.get());
    DMetadataTemplate result;
    QVERIFY(dialog.readMetadataTemplate(&result, php, fileScript, ""));
    DMetadataTemplateItemGroup group;
    QVERIFY(result.getFileMetadata().getGroup(group, 0));
    QCOMPARE(QString::fromStdString(group.getDescription()), QStringLiteral("Caf\u00e9"));
    DMetadataTemplateItem item;
    QVERIFY(group.getItem(item, 0));
    QCOMPARE(QString::fromStdString(item.getName()), QStringLiteral("\u00e9t\u00e9"));
}

// Rows shared with the template-file tests: a fixture name and streamDescription, which is null
// for output that must be refused.
void TestMetadataDialog::malformedScriptOutput_data() {
    MalformedTemplates::addRows();
}

// What a script prints is refused where a template file is.
void TestMetadataDialog::malformedScriptOutput() {
    QFETCH(QString, file);
    QFETCH(QString, streamDescription);
    const QByteArray bytes = TestFiles::readFile(MalformedTemplates::fixture(file));
    QVERIFY(!bytes.isEmpty());
    TestFiles::writeFile(QString::fromLatin1(fileScript), "<?php\nreadfile('t.xml');\n");
    TestFiles::writeFile(QStringLiteral("t.xml"), bytes);
    ProbeDialog dialog(tempDir, settings.get());
    DMetadataTemplate result;
    LogCapture capture;
    // readMetadataTemplate must succeed exactly when the row gives an expected group description.
    QCOMPARE(dialog.readMetadataTemplate(&result, php, fileScript, ""), !streamDescription.isNull());
    if (streamDescription.isNull()) {
        // The output's lines are joined without their line breaks.
        QCOMPARE(QByteArray::fromStdString(dialog.getError()),
                 "Failed to read metadata template: " + QByteArray(bytes).replace('\n', QByteArray()));
        return;
    }
    DMetadataTemplateItemGroup group;
    QVERIFY(result.getFileMetadata().getGroup(group, 0));
    QCOMPARE(QString::fromStdString(group.getDescription()), streamDescription);
}

// how is passed to cancelLoading: the dialog's Cancel button, the Escape key, or closing the
// loading window.
void TestMetadataDialog::loadingCanceled_data() {
    QTest::addColumn<bool>("package");
    QTest::addColumn<QString>("how");
    QTest::newRow("file form, Cancel button") << false << QStringLiteral("Cancel button");
    QTest::newRow("file form, Escape") << false << QStringLiteral("Escape");
    QTest::newRow("file form, loading window closed") << false << QStringLiteral("window closed");
    QTest::newRow("package form, Cancel button") << true << QStringLiteral("Cancel button");
}

// A template script that does not end: the loading dialog comes up while it runs, and cancelling it
// ends the script with everything it started; the form is not built.
void TestMetadataDialog::loadingCanceled() {
    QFETCH(bool, package);
    QFETCH(QString, how);
    const QString script = QString::fromLatin1(package ? packageScript : fileScript);
    // This script keeps running until it is released, which keeps the loading dialog up.
    QVERIFY(
        work->writeWaitingScript(script, package ? QStringLiteral("package") : QStringLiteral("template")));
    useTemplate("basic.xml");
    useTemplate("package.xml", QStringLiteral("package.xml"));
    // Hands over the script's process ids so that any still running are dealt with when the test
    // ends, even after a failed check.
    EndsAtTestEnd leftovers([&]() { return work->waitingScriptPids(script); });

    QString label;
    // Called repeatedly while the constructor blocks; it returns true once it has cancelled, and
    // that sets done.
    WhileScriptRuns watcher([&]() {
        QDialog* loading = shownLoadingDialog();
        // Waits until the loading dialog is shown and the script has reported its processes, so
        // cancelling hits a running script.
        if (loading == nullptr || work->waitingScriptPids(script).isEmpty())
            return false;
        // The label is read before cancelling, while the loading dialog still exists.
        label = loading->findChild<QLabel*>()->text();
        cancelLoading(loading, how);
        return true;
    });
    LogCapture capture(LOG_INFO);
    DIngestFileList files = makeFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    // Values the package template does not fit: read, it would have emptied them.
    DMetadataItemGroupList metadata = basicValues("Kept");
    std::unique_ptr<DEditMetadataWindowBase> dialog;
    // Construction starts the script, shows the loading dialog and returns after the watcher has
    // cancelled.
    if (package)
        dialog.reset(new DEditMetadataWindowPackage(nullptr, &metadata, php, tempDir, settings.get()));
    else
        dialog.reset(new DEditMetadataWindowFile(nullptr, &files, php, tempDir, settings.get()));

    QVERIFY(watcher.done);
    QCOMPARE(label, QStringLiteral("Loading the metadata form"));
    // A cancelled load reports the same error text as a failed read, naming the script.
    QCOMPARE(dialog->getError(), "Error reading metadata template: " + script.toStdString());
    QVERIFY(dialog->wasLoadingCanceled());
    QVERIFY(capture.hasMessage(LOG_INFO, "cancel abort"));
    QVERIFY(shownLoadingDialog() == nullptr);
    // group(0), item 0 of the stored values, still the title passed to basicValues.
    QCOMPARE(valueOf(metadata, 0, 0), std::string("Kept"));
    // One run, ended before its end: no later page's script was started.
    const QList<qint64> pids = work->waitingScriptPids(script);
    // Each run reports two process ids (loadingDialogThenForm sees four for two runs), so two
    // means the edit-all page's run was the only one.
    QCOMPARE(pids.size(), 2);
    // The script writes this marker when it reaches its end; its absence shows the run was ended
    // early.
    QVERIFY(!QFileInfo::exists(work->path(script + QStringLiteral(".finished"))));
    QVERIFY(processEnded(pids[0]));
    // The second process may take longer to go, so it gets up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(processEnded(pids[1]), 20000);
}

// A slow script that does end: the loading dialog shows meanwhile and goes with the loading, and the
// form is built from every page's run.
void TestMetadataDialog::loadingDialogThenForm() {
    // Like loadingCanceled, except that the watcher releases the waiting script instead of
    // cancelling.
    const QString script = QString::fromLatin1(fileScript);
    QVERIFY(work->writeWaitingScript(script, QStringLiteral("template")));
    useTemplate("basic.xml");
    EndsAtTestEnd leftovers([&]() { return work->waitingScriptPids(script); });
    WhileScriptRuns watcher([&]() {
        if (shownLoadingDialog() == nullptr)
            return false;
        // Writing the .release file lets the waiting run finish; the write's success becomes the
        // watcher's result.
        return TestFiles::writeFile(work->path(script + QStringLiteral(".release")), QByteArray());
    });
    DIngestFileList files = makeFiles({QStringLiteral("a.txt")});
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());

    QVERIFY(watcher.done);
    QCOMPARE(dialog.getError(), std::string());
    QVERIFY(!dialog.wasLoadingCanceled());
    // Two pages: the edit-all page plus the single file's page.
    QCOMPARE(dialog.getForms().size(), std::size_t(2));
    // Four ids, two per run, show that both pages' scripts ran.
    QCOMPARE(work->waitingScriptPids(script).size(), 4);
    QVERIFY(shownLoadingDialog() == nullptr);
    // No modal window is left open once loading has ended.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// Compatibility is judged by group and item names, in order and with case, for the rows below.
void TestMetadataDialog::isCompatible_data() {
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<DMetadataItemGroupList>("values");
    QTest::addColumn<bool>("compatible");

    QTest::newRow("same groups and items") << "basic.xml" << basicValues("t") << true;
    // Values with no groups do not fit a template that has groups, yet two empty lists fit.
    QTest::newRow("no values") << "basic.xml" << DMetadataItemGroupList() << false;
    QTest::newRow("two empty lists") << "no-items.xml" << DMetadataItemGroupList() << true;
    DMetadataItemGroupList swapped;
    swapped.addGroup(group("dates", {{"created", "x"}}));
    swapped.addGroup(group("general", {{"title", "t"}, {"number", "1"}, {"kind", "doc"}}));
    QTest::newRow("groups in another order") << "basic.xml" << swapped << false;
    DMetadataItemGroupList reordered;
    reordered.addGroup(group("general", {{"number", "1"}, {"title", "t"}, {"kind", "doc"}}));
    reordered.addGroup(group("dates", {{"created", "x"}}));
    QTest::newRow("items in another order") << "basic.xml" << reordered << false;
    // Starts from filled values and clears them, so the row also checks that clear leaves nothing
    // behind.
    DMetadataItemGroupList extra = basicValues("t");
    extra.clear();
    extra.addGroup(group("general", {{"title", "t"}, {"number", "1"}, {"kind", "doc"}, {"more", "m"}}));
    extra.addGroup(group("dates", {{"created", "x"}}));
    QTest::newRow("one extra item") << "basic.xml" << extra << false;
    DMetadataItemGroupList renamed;
    renamed.addGroup(group("General", {{"title", "t"}, {"number", "1"}, {"kind", "doc"}}));
    renamed.addGroup(group("dates", {{"created", "x"}}));
    QTest::newRow("group name differs in case") << "basic.xml" << renamed << false;
    DMetadataItemGroupList withEmpty;
    withEmpty.addGroup(group("first", {{"title", "t"}}));
    withEmpty.addGroup(group("nothing", {}));
    withEmpty.addGroup(group("last", {{"note", "n"}}));
    // A template group with no items must still match a stored group with no items, the case
    // emptyGroupSurvivesReopening relies on.
    QTest::newRow("empty template group kept") << "empty-group.xml" << withEmpty << true;
}

// Calls the static check directly with the template's file metadata; no dialog or script is
// involved.
void TestMetadataDialog::isCompatible() {
    QFETCH(QString, fixtureName);
    QFETCH(DMetadataItemGroupList, values);
    QFETCH(bool, compatible);
    useTemplate(qPrintable(fixtureName));
    DMetadataTemplate metadataTemplate;
    QVERIFY(metadataTemplate.read(std::string("template.xml")));
    QCOMPARE(DEditMetadataWindowBase::isCompatible(values, metadataTemplate.getFileMetadata()), compatible);
}

// all-types.xml holds one item of each kind; page 1 is the file's page, page 0 the edit-all page.
void TestMetadataDialog::builderAllTypes() {
    useTemplate("all-types.xml");
    DIngestFileList files = makeFiles({QStringLiteral("a.txt")});
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(QString::fromStdString(dialog.getError()), QString());
    QCOMPARE(dialog.getForms().size(), std::size_t(2));

    const DEditMetadataForm& form = dialog.getForms()[1];
    QTabWidget* tabs = form.tabs;
    QCOMPARE(tabs->count(), 2);
    // Scroll buttons keep a long tab label from widening the dialog; the full text stays in the
    // tab's tool tip.
    QVERIFY(tabs->usesScrollButtons());
    QCOMPARE(tabs->tabText(0), QStringLiteral("General things"));
    QCOMPARE(tabs->tabToolTip(0), QStringLiteral("General things"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Dates and a much longer label text than the others"));
    auto* box = qobject_cast<QGroupBox*>(tabs->widget(0));
    QVERIFY(box != nullptr);
    QVERIFY(box->isFlat());
    // The flat box with this negative margin takes away the space a group box keeps for its title.
    QCOMPARE(box->styleSheet(), QStringLiteral("QGroupBox{padding-top:15px; margin-top:-15px}"));

    std::vector<std::string> keys;
    std::vector<int> groupIndices;
    for (const DEditMetadataWindowGuiItem& item : form.items) {
        keys.push_back(item.key);
        groupIndices.push_back(item.groupIndex);
    }
    // Items follow the template across tabs; groupIndex is the tab each one sits on.
    QCOMPARE(keys, (std::vector<std::string>{"title", "source", "hidden_id", "checksum", "kind", "created",
                                             "plain_date"}));
    QCOMPARE(groupIndices, (std::vector<int>{0, 0, 0, 0, 0, 1, 1}));
    QCOMPARE(form.items[6].groupName, std::string("dates"));

    // STRING with width, input font size and label font size.
    auto* title = inputAs<QLineEdit>(dialog, 1, 0);
    QVERIFY(title != nullptr);
    QCOMPARE(title->minimumWidth(), 150);
    QCOMPARE(title->maximumWidth(), 150);
    QCOMPARE(title->text(), QStringLiteral("Untitled"));
    QCOMPARE(title->styleSheet(), QStringLiteral("QLineEdit { background-color: white; font-size: 14px;}"));
    QLabel* titleLabel = nullptr;
    QLabel* longLabel = nullptr;
    QLabel* hiddenLabel = nullptr;
    // Searched on page 1 only, since page 0 has the same labels.
    for (QLabel* label : dialog.getPages()->widget(1)->findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("Title"))
            titleLabel = label;
        if (label->text().startsWith(QLatin1String("Created on")))
            longLabel = label;
    }
    // The hidden item's label is searched in the whole dialog, because it belongs to the dialog
    // and not to the page.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("Hidden identifier"))
            hiddenLabel = label;
    }
    QVERIFY(titleLabel && longLabel);
    QCOMPARE(titleLabel->styleSheet(), QStringLiteral("font: 12px;"));
    // One label width for the whole page, set by its longest label on the other tab.
    QCOMPARE(titleLabel->width(), longLabel->minimumSizeHint().width());
    QCOMPARE(titleLabel->minimumWidth(), titleLabel->maximumWidth());
    QCOMPARE(longLabel->width(), titleLabel->width());

    // Read-only: disabled, Qt's own look unless it has a font size.
    QWidget* source = input(dialog, 1, 1);
    QVERIFY(!source->isEnabled());
    QVERIFY(form.items[1].isReadOnly());
    QCOMPARE(source->styleSheet(), QString());
    // The checksum item is also read-only (it is absent from the focus order below), but its font
    // size gets it the white style with 11px.
    QCOMPARE(input(dialog, 1, 3)->styleSheet(),
             QStringLiteral("QLineEdit { background-color: white; font-size: 11px;}"));

    // Hidden: built with its value, not shown, its label owned by the dialog.
    QVERIFY(!form.items[2].isShown());
    QVERIFY(input(dialog, 1, 2)->isHidden());
    QCOMPARE(pageValue(dialog, 1, 2), std::string("h-1"));
    QVERIFY(hiddenLabel != nullptr);
    QVERIFY(hiddenLabel->isHidden());

    // DROPDOWN: names shown, values kept, default chosen.
    auto* kind = inputAs<QComboBox>(dialog, 1, 4);
    QVERIFY(kind != nullptr);
    QCOMPARE(kind->count(), 3);
    QCOMPARE(kind->itemText(0), QStringLiteral("Image"));
    // Options show their names while the item data holds the stored value; index 1 is the
    // template's default.
    QCOMPARE(kind->itemData(1, Qt::UserRole).toString(), QStringLiteral("doc"));
    QCOMPARE(kind->currentIndex(), 1);
    QVERIFY(!kind->isEditable());
    QCOMPARE(kind->minimumWidth(), 120);

    // DATETIME: format, calendar, limits moved field by field.
    auto* created = inputAs<QDateTimeEdit>(dialog, 1, 5);
    QVERIFY(created != nullptr);
    QCOMPARE(created->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm"));
    QVERIFY(created->calendarPopup());
    QCOMPARE(pageValue(dialog, 1, 5), std::string("2020-01-02 03:04"));
    // A default QDateTimeEdit provides the values that the template does not change.
    QDateTimeEdit defaults;
    // The template sets only the year of the maximum date and the hour of the maximum time; the
    // other fields stay Qt's defaults.
    QCOMPARE(created->maximumDate(),
             QDate(2030, defaults.maximumDate().month(), defaults.maximumDate().day()));
    QCOMPARE(created->maximumTime(),
             QTime(20, defaults.maximumTime().minute(), defaults.maximumTime().second()));
    QCOMPARE(created->minimumDate(), QDate(1990, 6, 15));
    // Month 2 on day 31 names no date: the limit is ignored.
    auto* plain = inputAs<QDateTimeEdit>(dialog, 1, 6);
    // An impossible limit is ignored outright: range, format and value all stay as a default
    // QDateTimeEdit has them.
    QCOMPARE(plain->maximumDate(), defaults.maximumDate());
    QCOMPARE(plain->displayFormat(), defaults.displayFormat());
    QCOMPARE(plain->dateTime(), defaults.dateTime());

    // Focus order: visible, editable inputs page by page, then the last page's Save and Cancel.
    const DFocusOrderList& order = dialog.getFocusOrder();
    // Four inputs from each page plus Save and Cancel of the last page make ten; read-only and
    // hidden items are left out.
    QCOMPARE(order.widgets.size(), std::size_t(10));
    QCOMPARE(order.widgets[4], input(dialog, 1, 0));
    QCOMPARE(order.widgets[5], input(dialog, 1, 4));
    QCOMPARE(order.widgets[6], input(dialog, 1, 5));
    // tabIndices gives each entry's tab and formIndices its page; the buttons carry the last tab
    // of their page.
    QCOMPARE(order.tabIndices, (std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1, 1, 1}));
    QCOMPARE(order.formIndices, (std::vector<unsigned>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    QCOMPARE(order.widgets[8], static_cast<QWidget*>(pageButton(dialog, 1, QStringLiteral("Save"))));
    QCOMPARE(order.widgets[9], static_cast<QWidget*>(pageButton(dialog, 1, QStringLiteral("Cancel"))));
    // When built, the focus sits on the edit-all page's first input.
    QCOMPARE(dialog.focusWidget(), input(dialog, 0, 0));
    QCOMPARE(dialog.getTemplateGroups().size(), 2u);
}

// Each row lists the errors logged along the chain, from the failing item out to the group layout.
void TestMetadataDialog::builderFailures_data() {
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("item without type") << "illegal-type.xml"
                                       << texts({"Illegal item type", "Get input field element error",
                                                 "Create gui item error", "Create group layout item error"});
    QTest::newRow("dropdown without data")
        << "dropdown-no-data.xml"
        << texts({"Failed to get options for dropdown box", "Create group layout item error"});
}

// A failed build must leave a usable error, no layout and no half-built window.
void TestMetadataDialog::builderFailures() {
    QFETCH(QString, fixtureName);
    QFETCH(QStringList, logged);
    useTemplate(qPrintable(fixtureName));
    DIngestFileList files = makeFiles({QStringLiteral("a.txt")});
    LogCapture capture;
    std::unique_ptr<DEditMetadataWindowFile> dialog(
        new DEditMetadataWindowFile(nullptr, &files, php, tempDir, settings.get()));
    QCOMPARE(dialog->getError(), std::string("Error creating metadata form"));
    for (const QString& message : logged)
        QVERIFY2(capture.hasMessage(LOG_ERROR, text(message)), qPrintable(message));
    QVERIFY(dialog->layout() == nullptr);
    // The window title stays "-" because the build stopped before titles were set.
    QCOMPARE(dialog->windowTitle(), QStringLiteral("-"));
    // Only the first page was tried.
    QCOMPARE(work->recordedRuns(QString::fromLatin1(fileScript)).size(), 1);
    // The page stack never joined the dialog's layout, yet goes with the dialog.
    QPointer<QStackedWidget> pages = dialog->getPages();
    // QPointer turns null when the stack is deleted, which proves the dialog deletes the
    // unparented stack on destruction.
    QVERIFY(pages && pages->parent() == nullptr);
    dialog.reset();
    QVERIFY(pages.isNull());
}

// Labels share one width and every input of a page starts where the labels end, whatever its width.
void TestMetadataDialog::rowsLineUp() {
    useTemplate("layout.xml");
    DIngestFileList files = makeFiles({QStringLiteral("a.txt")});
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(QString::fromStdString(dialog.getError()), QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTabWidget* tabs = dialog.getForms()[1].tabs;
    // Widths come from the template: 300, 120 and 200.
    QCOMPARE(std::vector<int>(
                 {input(dialog, 1, 0)->width(), input(dialog, 1, 1)->width(), input(dialog, 1, 2)->width()}),
             std::vector<int>({300, 120, 200}));

    navigationButton(dialog, 0, 2)->click();
    QCOMPARE(dialog.getFormIndex(), 1u);
    std::vector<int> inputX;
    std::vector<int> labelX;
    for (unsigned item = 0; item < 3; ++item) {
        // Switching to the item's tab makes its widgets visible; processEvents lets the layout
        // settle before positions are read.
        tabs->setCurrentIndex(dialog.getForms()[1].items[item].groupIndex);
        QCoreApplication::processEvents();
        QWidget* field = input(dialog, 1, item);
        QLabel* label = nullptr;
        // The label of a row is the visible one whose vertical span overlaps the input's; hidden
        // labels on other tabs are skipped.
        for (QLabel* candidate : tabs->currentWidget()->findChildren<QLabel*>()) {
            if (candidate->y() <= field->y() + field->height() &&
                field->y() <= candidate->y() + candidate->height() && candidate->isVisible())
                label = candidate;
        }
        QVERIFY(label != nullptr);
        // Positions are mapped to the tab widget, so rows on different tabs are compared in one
        // coordinate space.
        inputX.push_back(field->mapTo(tabs, QPoint()).x());
        labelX.push_back(label->mapTo(tabs, QPoint()).x());
        QVERIFY(label->mapTo(tabs, QPoint()).x() + label->width() <= inputX.back());
    }
    // All inputs start at the same x and so do all labels, whatever the input widths.
    QCOMPARE(inputX, std::vector<int>(3, inputX[0]));
    QCOMPARE(labelX, std::vector<int>(3, labelX[0]));
}

// Descriptions are text, not markup: no mnemonic in a tab, no bold in a label or a tab's tool tip.
void TestMetadataDialog::templateTextsAsWritten() {
    useTemplate("layout.xml");
    DIngestFileList files = makeFiles({QStringLiteral("a.txt")});
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QTabWidget* tabs = dialog.getForms()[1].tabs;
    // An '&' in a tab text would make a mnemonic; the dialog doubles it, so none is made.
    QVERIFY(QKeySequence::mnemonic(tabs->tabText(0)).isEmpty());
    QCOMPARE(tabs->tabText(0).replace(QStringLiteral("&&"), QStringLiteral("&")), QStringLiteral("R&D"));
    QCOMPARE(shownToolTip(tabs->tabToolTip(0)), QStringLiteral("R&D"));
    // A description that looks like markup must be shown as written, so the dialog escapes it in
    // the tool tip.
    QCOMPARE(shownToolTip(tabs->tabToolTip(1)), QStringLiteral("<i>Dates</i>"));

    QLabel* label = nullptr;
    for (QLabel* candidate : dialog.getPages()->widget(1)->findChildren<QLabel*>()) {
        if (candidate->text() == QLatin1String("<b>x</b> & y"))
            label = candidate;
    }
    QVERIFY(label != nullptr);
    // Plain-text format keeps the label's tags from being rendered.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The shared label width must still fit this label's full text.
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
}

// A page taller than the screen scrolls in its tab; navigation and Save/Cancel stay on screen.
void TestMetadataDialog::tallForm() {
    // 300 single-line items in one group make a page far taller than any screen.
    QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata-form><file-metadata>"
                   "<group name=\"many\" description=\"Many\">");
    for (int i = 0; i < 300; ++i)
        xml += QStringLiteral("<item><name>f%1</name><description>Field %1</description><default>v</default>"
                              "<type>STRING</type></item>")
                   .arg(i)
                   .toUtf8();
    xml += "</group></file-metadata></metadata-form>\n";
    QVERIFY(TestFiles::writeFile(QStringLiteral("template.xml"), xml));
    // Two files give three pages: edit-all, a.txt and b.txt.
    DIngestFileList files = makeFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(QString::fromStdString(dialog.getError()), QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QRect available = dialog.screen()->availableGeometry();
    // The whole window, frame included, must fit the screen's available area.
    QVERIFY2(
        dialog.frameGeometry().height() <= available.height(),
        qPrintable(QStringLiteral("%1 > %2").arg(dialog.frameGeometry().height()).arg(available.height())));
    // A widget counts as on screen when it lies fully inside the available area and no part of it
    // is clipped or covered.
    const auto onScreen = [&](QWidget* widget) {
        return available.contains(QRect(widget->mapToGlobal(QPoint()), widget->size())) &&
               widget->visibleRegion().boundingRect() == widget->rect();
    };
    QVERIFY(onScreen(pageButton(dialog, 0, QStringLiteral("Save"))));
    QVERIFY(onScreen(pageButton(dialog, 0, QStringLiteral("Cancel"))));
    QVERIFY(onScreen(navigationButton(dialog, 0, 3)));
    QVERIFY(onScreen(dialog.getForms()[0].pageLabel));
    QVERIFY(onScreen(input(dialog, 0, 0)));
    // The last row starts scrolled out of view.
    QVERIFY(input(dialog, 0, 299)->visibleRegion().isEmpty());

    // The key order brings a row below the fold into view.
    navigationButton(dialog, 0, 3)->click();
    QTest::keyClick(pageButton(dialog, 2, QStringLiteral("Save")), Qt::Key_Backtab);
    // Backtab from Save lands on the last item, and the scroll area brings it into view.
    QCOMPARE(dialog.focusWidget(), input(dialog, 2, 299));
    QVERIFY(onScreen(input(dialog, 2, 299)));
    QVERIFY(onScreen(pageButton(dialog, 2, QStringLiteral("Save"))));
}

// Uses a drop-down with no options and stored values that are not valid options.
void TestMetadataDialog::dropdownChoices() {
    useTemplate("dropdowns.xml");
    DIngestFileList files = makeFiles({QStringLiteral("a.txt")});
    DIngestFile file;
    QVERIFY(files.getFileByIndex(file, 0));
    DMetadataItemGroupList stored;
    // empty_choice holds "x" although it has no options; choice holds "9", which is no option.
    stored.addGroup(group("general", {{"empty_choice", "x"}, {"choice", "9"}}));
    file.setMetadata(stored);
    QVERIFY(files.setFileByIndex(file, 0));

    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(dialog.getError(), std::string());
    // A drop-down without options stays empty, and its value is an empty string.
    QCOMPARE(inputAs<QComboBox>(dialog, 1, 0)->count(), 0);
    QCOMPARE(pageValue(dialog, 1, 0), std::string());
    // A stored value that is no option leaves the first option chosen, and that is what is saved.
    QCOMPARE(inputAs<QComboBox>(dialog, 1, 1)->currentText(), QStringLiteral("One"));
    // Save on the edit-all page also saves the file pages.
    pageButton(dialog, 0, QStringLiteral("Save"))->click();
    QVERIFY(files.getFileByIndex(file, 0));
    // "One" is stored by its value "1", not by its shown text.
    QCOMPARE(valueOf(file.getMetadata(), 0, 1), std::string("1"));
    QCOMPARE(valueOf(file.getMetadata(), 0, 0), std::string());
}

void TestMetadataDialog::leadingMarkShown_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("shown");
    // Qt's own UTF-8 conversion would take the first U+FEFF for a byte order mark and drop it.
    QTest::newRow("tab title") << "tab" << QStringLiteral("\uFEFFGeneral");
    QTest::newRow("field label") << "label" << QStringLiteral("\uFEFFTitle");
    QTest::newRow("drop-down option") << "dropdown" << QStringLiteral("\uFEFFOne");
    QTest::newRow("file name in the title") << "title" << QStringLiteral("Edit metadata - \uFEFFa.txt");
}

// Template texts and file names are shown with every character they have, a leading U+FEFF included.
void TestMetadataDialog::leadingMarkShown() {
    QFETCH(QString, widget);
    QFETCH(QString, shown);
    useTemplate("leading-mark.xml");
    // The file name itself starts with U+FEFF, so the window title has to keep it.
    DIngestFileList files = makeFiles({QStringLiteral("\uFEFFa.txt")});
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(dialog.getError(), std::string());
    // Moves to the file page, where the title names the file.
    navigationButton(dialog, 0, 2)->click();
    QCOMPARE(dialog.getFormIndex(), 1u);

    QString text;
    if (widget == QLatin1String("tab")) {
        text = dialog.getForms()[1].tabs->tabText(0);
    } else if (widget == QLatin1String("label")) {
        for (QLabel* label : dialog.getPages()->widget(1)->findChildren<QLabel*>()) {
            if (label->text().endsWith(QLatin1String("Title")))
                text = label->text();
        }
    } else if (widget == QLatin1String("dropdown")) {
        text = inputAs<QComboBox>(dialog, 1, 1)->currentText();
    } else {
        text = dialog.windowTitle();
    }
    QCOMPARE(text, shown);
}

// QLineEdit's default maximum length is 32767, so 40000 characters only survive if the builder
// lifts that limit.
void TestMetadataDialog::longValues() {
    useTemplate("basic.xml");
    DIngestFileList files = makeFiles({QStringLiteral("a.txt")});
    DIngestFile file;
    QVERIFY(files.getFileByIndex(file, 0));
    const std::string longTitle(40000, 'x');
    file.setMetadata(basicValues(longTitle));
    QVERIFY(files.setFileByIndex(file, 0));

    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    // A shortened value would be saved shortened as well.
    QCOMPARE(inputAs<QLineEdit>(dialog, 1, 0)->text().size(), 40000);
    // Typing appends at the cursor, which setText leaves at the end: 40000 plus 2.
    QTest::keyClicks(inputAs<QLineEdit>(dialog, 1, 0), QStringLiteral("yz"));
    pageButton(dialog, 1, QStringLiteral("Save"))->click();
    QVERIFY(files.getFileByIndex(file, 0));
    QCOMPARE(valueOf(file.getMetadata(), 0, 0).size(), std::size_t(40002));
}

// shown and white describe the edit-all page's title: the common value on a white field, or empty
// on grey when the files differ.
void TestMetadataDialog::editAllFill_data() {
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("white");
    QTest::newRow("one file") << texts({"x"}) << "x" << true;
    QTest::newRow("two files differ") << texts({"A", "B"}) << "" << false;
    QTest::newRow("two files agree") << texts({"A", "A"}) << "A" << true;
    // Both positions of a differing file are covered, so the comparison cannot stop after the
    // first pair.
    QTest::newRow("three files, last differs") << texts({"x", "x", "y"}) << "" << false;
    QTest::newRow("three files, first differs") << texts({"y", "x", "x"}) << "" << false;
    QTest::newRow("three files agree") << texts({"x", "x", "x"}) << "x" << true;
}

void TestMetadataDialog::editAllFill() {
    QFETCH(QStringList, titles);
    QFETCH(QString, shown);
    QFETCH(bool, white);
    useTemplate("basic.xml");
    QStringList names;
    for (int i = 0; i < titles.size(); ++i)
        names << QStringLiteral("f%1.txt").arg(i);
    DIngestFileList files = makeFiles(names);
    for (int i = 0; i < titles.size(); ++i) {
        DIngestFile file;
        QVERIFY(files.getFileByIndex(file, static_cast<unsigned>(i)));
        file.setMetadata(basicValues(text(titles[i])));
        QVERIFY(files.setFileByIndex(file, static_cast<unsigned>(i)));
    }
    // Each file gets its stored title; the other items stay identical.
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(dialog.getError(), std::string());
    QCOMPARE(dialog.getForms().size(), static_cast<std::size_t>(titles.size() + 1));
    // One script run per page, the edit-all page included.
    QCOMPARE(work->recordedRuns(QString::fromLatin1(fileScript)).size(), titles.size() + 1);

    QCOMPARE(QString::fromStdString(pageValue(dialog, 0, 0)), shown);
    QCOMPARE(input(dialog, 0, 0)->styleSheet(),
             white ? QStringLiteral("QLineEdit { background-color: white; }")
                   : QStringLiteral("QLineEdit { background-color: #C8C8C8; }"));
    // originalValue keeps what was filled in, as the reference for later edits.
    QCOMPARE(QString::fromStdString(dialog.getForms()[0].items[0].originalValue), shown);
    // The other items agree on every page.
    QCOMPARE(pageValue(dialog, 0, 1), std::string("1"));
    QCOMPARE(pageValue(dialog, 0, 3), std::string("2021-03-04 05:06"));
}

// Items that are read-only or hidden are filled on the edit-all page but never copied from it.
void TestMetadataDialog::editAllReadOnlyAndHidden() {
    useTemplate("all-types.xml");
    DIngestFileList files = makeFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    // source and hidden_id differ between the two files; the rest agree.
    for (unsigned i = 0; i < 2; ++i) {
        DIngestFile file;
        QVERIFY(files.getFileByIndex(file, i));
        DMetadataItemGroupList values;
        values.addGroup(group("general", {{"title", "t"},
                                          {"source", i == 0 ? "s1" : "s2"},
                                          {"hidden_id", i == 0 ? "h1" : "h2"},
                                          {"checksum", "c"},
                                          {"kind", "img"}}));
        values.addGroup(group("dates", {{"created", "2020-01-02 03:04"}, {"plain_date", ""}}));
        file.setMetadata(values);
        QVERIFY(files.setFileByIndex(file, i));
    }
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(dialog.getError(), std::string());
    // A read-only item that differs is cleared but keeps its look.
    QCOMPARE(pageValue(dialog, 0, 1), std::string());
    // Unlike an editable item, a differing read-only one does not turn grey.
    QCOMPARE(input(dialog, 0, 1)->styleSheet(), QString());
    // A hidden one is filled like any other...
    QCOMPARE(pageValue(dialog, 0, 2), std::string());
    // ...but never copied, and neither is a read-only one.
    dialog.getForms()[0].items[2].input->setProperty("text", QStringLiteral("forced"));
    QTest::keyClicks(inputAs<QLineEdit>(dialog, 0, 0), QStringLiteral("x"));
    QCOMPARE(pageValue(dialog, 1, 2), std::string("h1"));
    QCOMPARE(pageValue(dialog, 2, 2), std::string("h2"));
    QCOMPARE(pageValue(dialog, 1, 1), std::string("s1"));
    // The title edit "x" was copied, making page 2's title "tx".
    QCOMPARE(pageValue(dialog, 2, 0), std::string("tx"));
}

// Walks through copying from the edit-all page, edits on file pages, refilling page 0 and saving.
void TestMetadataDialog::editAllCopiesEdits() {
    useTemplate("basic.xml");
    DIngestFileList files = makeFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    for (unsigned i = 0; i < 2; ++i) {
        DIngestFile file;
        QVERIFY(files.getFileByIndex(file, i));
        // The files differ in title and kind and agree on the number "7".
        file.setMetadata(basicValues(i == 0 ? "A" : "B", "7", i == 0 ? "img" : "doc"));
        QVERIFY(files.setFileByIndex(file, i));
    }
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto* title = inputAs<QLineEdit>(dialog, 0, 0);
    QCOMPARE(title->text(), QString());
    // Typing into a differing, empty field copies the new text to every file page and turns it
    // white.
    QTest::keyClicks(title, QStringLiteral("C"));
    QCOMPARE(pageValue(dialog, 1, 0), std::string("C"));
    QCOMPARE(pageValue(dialog, 2, 0), std::string("C"));
    QCOMPARE(title->styleSheet(), QStringLiteral("QLineEdit { background-color: white; }"));

    // The differing drop-down shows its first entry in grey; choosing another copies it.
    auto* kind = inputAs<QComboBox>(dialog, 0, 2);
    QCOMPARE(kind->currentIndex(), 0);
    QCOMPARE(kind->styleSheet(), QStringLiteral("QComboBox { background-color: #C8C8C8; }"));
    // Key_Down moves to the next option, index 1, whose value is "doc".
    QTest::keyClick(kind, Qt::Key_Down);
    QCOMPARE(pageValue(dialog, 1, 2), std::string("doc"));
    QCOMPARE(pageValue(dialog, 2, 2), std::string("doc"));
    QCOMPARE(kind->styleSheet(), QStringLiteral("QComboBox { background-color: white; }"));

    // Edits on a file page are not copied anywhere.
    typeInto(inputAs<QLineEdit>(dialog, 1, 1), QStringLiteral("99"));
    QCOMPARE(pageValue(dialog, 2, 1), std::string("7"));
    QCOMPARE(pageValue(dialog, 0, 1), std::string("7"));
    // Nor do they set off the copying of page 0: a change waiting there (made without its signal)
    // stays where it is while a file page is edited.
    {
        // QSignalBlocker stops the signal for the block's duration, so "55" sits on page 0 unseen
        // by the copying.
        const QSignalBlocker quiet(input(dialog, 0, 1));
        inputAs<QLineEdit>(dialog, 0, 1)->setText(QStringLiteral("55"));
    }
    // If editing a file page set off page 0's copying, page 2 would now hold "55".
    typeInto(inputAs<QLineEdit>(dialog, 1, 1), QStringLiteral("99"));
    QCOMPARE(pageValue(dialog, 1, 1), std::string("99"));
    QCOMPARE(pageValue(dialog, 2, 1), std::string("7"));

    // Coming back to page 0 refills it from the file pages.
    navigationButton(dialog, 0, 3)->click();
    navigationButton(dialog, 2, 0)->click();
    // The numbers now differ (99 against 7), so the field is empty; the titles agree on "C".
    QCOMPARE(pageValue(dialog, 0, 1), std::string());
    QCOMPARE(pageValue(dialog, 0, 0), std::string("C"));

    // A value refilled empty on page 0 is not written over the files: b.txt keeps "7".
    pageButton(dialog, 0, QStringLiteral("Save"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    DIngestFile file;
    QVERIFY(files.getFileByIndex(file, 1));
    QCOMPARE(valueOf(file.getMetadata(), 0, 0), std::string("C"));
    QCOMPARE(valueOf(file.getMetadata(), 0, 1), std::string("7"));
    QVERIFY(files.getFileByIndex(file, 0));
    QCOMPARE(valueOf(file.getMetadata(), 0, 1), std::string("99"));
}

// Walks Tab and Backtab across pages through the dialog's focus order.
void TestMetadataDialog::focusWalk() {
    useTemplate("basic.xml");
    DIngestFileList files = makeFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.focusWidget(), input(dialog, 0, 0));

    // Buttons of the last page, the only page whose Save and Cancel are in the focus order.
    QPushButton* save = pageButton(dialog, 2, QStringLiteral("Save"));
    QPushButton* cancel = pageButton(dialog, 2, QStringLiteral("Cancel"));
    navigationButton(dialog, 0, 3)->click();
    QCOMPARE(dialog.getFormIndex(), 2u);

    QTest::keyClick(save, Qt::Key_Tab);
    QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(cancel));
    // Tab from the last entry wraps to the first: the dialog switches to page 0, updates the title
    // and focuses its first input.
    QTest::keyClick(cancel, Qt::Key_Tab);
    QCOMPARE(dialog.getFormIndex(), 0u);
    QCOMPARE(dialog.getPages()->currentIndex(), 0);
    QCOMPARE(dialog.focusWidget(), input(dialog, 0, 0));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit metadata - All"));

    // Backtab from Save of the last page goes to its last input, on the second tab.
    dialog.getForms()[2].tabs->setCurrentIndex(0);
    QTest::keyClick(save, Qt::Key_Backtab);
    QCOMPARE(dialog.getFormIndex(), 2u);
    QCOMPARE(dialog.getPages()->currentIndex(), 2);
    QCOMPARE(dialog.getForms()[2].tabs->currentIndex(), 1);
    // Item 3, created, is the last input and sits on the second tab.
    QCOMPARE(dialog.focusWidget(), input(dialog, 2, 3));
    // Shift+Tab is handled like Backtab, so it lands on the same input.
    QTest::keyClick(save, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(dialog.focusWidget(), input(dialog, 2, 3));

    // Buttons of other pages have no entry: the page stays, and Qt moves the focus on from where it
    // was, on the page shown.
    for (int page = 0; page < 2; ++page) {
        for (const char* label : {"Save", "Cancel"}) {
            QWidget* other = pageButton(dialog, page, QString::fromLatin1(label));
            const std::vector<QWidget*>& widgets = dialog.getFocusOrder().widgets;
            QVERIFY(std::find(widgets.begin(), widgets.end(), other) == widgets.end());
        }
    }
    QWidget* before = dialog.focusWidget();
    // page 1's Save is not in the order, so the dialog stays on page 2 and Qt moves the focus
    // within it.
    QTest::keyClick(pageButton(dialog, 1, QStringLiteral("Save")), Qt::Key_Tab);
    QCOMPARE(dialog.getFormIndex(), 2u);
    QVERIFY(dialog.focusWidget() != before);
    QVERIFY(dialog.getPages()->widget(2)->isAncestorOf(dialog.focusWidget()));

    // Lookups on a list of one entry wrap onto the entry itself.
    DFocusOrderList one;
    QWidget widget;
    // One entry on tab 3 of form 4.
    one.append(&widget, 3, 4);
    int tab = 0;
    unsigned form = 0;
    // next and previous of the only entry return that entry and set tab and form to its values.
    QCOMPARE(one.next(tab, form, &widget), &widget);
    QCOMPARE(one.previous(tab, form, &widget), &widget);
    QCOMPARE(tab, 3);
    QCOMPARE(form, 4u);
    // A widget that is not in the list gives nullptr, and so does an index past the end.
    QVERIFY(one.next(tab, form, nullptr) == nullptr);
    QVERIFY(one.at(1) == nullptr);
}

// Checks page labels, window titles and the navigation buttons at both ends.
void TestMetadataDialog::navigationAndTitles() {
    useTemplate("basic.xml");
    DIngestFileList files = makeFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit metadata - All"));
    QCOMPARE(dialog.getForms()[0].pageLabel->text(), QStringLiteral("Edit all 2 files"));
    QCOMPARE(dialog.getForms()[1].pageLabel->text(), QStringLiteral("Edit file 1 of 2"));
    QCOMPARE(dialog.getForms()[2].pageLabel->text(), QStringLiteral("Edit file 2 of 2"));

    LogCapture capture;
    // Previous on the first page logs the index and the page count, and stays.
    navigationButton(dialog, 0, 1)->click();
    QVERIFY(capture.hasMessage(LOG_ERROR, "Out of index: 0 of 3"));
    QCOMPARE(dialog.getFormIndex(), 0u);

    navigationButton(dialog, 0, 2)->click();
    QCOMPARE(dialog.getFormIndex(), 1u);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit metadata - a.txt"));
    navigationButton(dialog, 1, 2)->click();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit metadata - b.txt"));
    QCOMPARE(dialog.getPages()->currentIndex(), 2);
    navigationButton(dialog, 2, 2)->click();
    // Next on the last page logs the same way and stays on page 2.
    QVERIFY(capture.hasMessage(LOG_ERROR, "Out of index: 2 of 3"));
    QCOMPARE(dialog.getFormIndex(), 2u);

    navigationButton(dialog, 2, 1)->click();
    QCOMPARE(dialog.getFormIndex(), 1u);
    navigationButton(dialog, 1, 0)->click();
    QCOMPARE(dialog.getFormIndex(), 0u);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit metadata - All"));
    // Last from page 0 goes straight to page 2.
    navigationButton(dialog, 0, 3)->click();
    QCOMPARE(dialog.getFormIndex(), 2u);
    QCOMPARE(dialog.getError(), std::string());
}

// Three files; only b.txt gets a number that fails validation.
void TestMetadataDialog::failedSaveInSecondOfThree() {
    useTemplate("basic.xml");
    DIngestFileList files =
        makeFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    typeInto(inputAs<QLineEdit>(dialog, 1, 0), QStringLiteral("first"));
    // Page 2 is b.txt; "12a" is not a valid inventory number.
    typeInto(inputAs<QLineEdit>(dialog, 2, 1), QStringLiteral("12a"));

    LogCapture capture;
    pageButton(dialog, 2, QStringLiteral("Save"))->click();
    // The dialog still ends as Accepted; the failure shows in getError and validate instead.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.getError(), std::string("Invalid value of item 'Inventory number' for file 'b.txt'"));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Custom validation failed"));
    QVERIFY(!dialog.validate());
    DIngestFile file;
    // Files are saved in page order until the first failure: a.txt is stored, b.txt and c.txt are
    // not.
    QVERIFY(files.getFileByIndex(file, 0));
    QCOMPARE(valueOf(file.getMetadata(), 0, 0), std::string("first"));
    QVERIFY(files.getFileByIndex(file, 1));
    QCOMPARE(file.getMetadata().size(), 0u);
    QVERIFY(files.getFileByIndex(file, 2));
    QCOMPARE(file.getMetadata().size(), 0u);

    // Fixed and saved again without clearing: the old error is not reported a second time.
    typeInto(inputAs<QLineEdit>(dialog, 2, 1), QStringLiteral("12"));
    pageButton(dialog, 2, QStringLiteral("Save"))->click();
    QCOMPARE(dialog.getError(), std::string());
    QVERIFY(dialog.validate());
    QVERIFY(files.getFileByIndex(file, 1));
    QCOMPARE(valueOf(file.getMetadata(), 0, 1), std::string("12"));
    QVERIFY(files.getFileByIndex(file, 2));
    QCOMPARE(file.getMetadata().size(), 2u);

    // A file gone from disk makes the list invalid, without an error text.
    QVERIFY(QFile::remove(QString::fromStdString(file.getFileName(true))));
    // validate also checks that the files still exist, and logs instead of setting an error text.
    QVERIFY(!dialog.validate());
    QVERIFY(capture.hasMessage(LOG_ERROR, "Ingest files contain errors"));
}

// b.txt has its own template, named after the file, with two items whose first defaults to "300".
void TestMetadataDialog::perFileTemplates() {
    useTemplate("basic.xml");
    useTemplate("extra-item.xml", QStringLiteral("template-b.txt.xml"));
    DIngestFileList files = makeFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(dialog.getError(), std::string());
    QCOMPARE(dialog.getForms()[0].items.size(), std::size_t(4));
    QCOMPARE(dialog.getForms()[2].items.size(), std::size_t(2));
    QCOMPARE(pageValue(dialog, 2, 0), std::string("300"));

    // Page 0 pairs nothing with a page whose items differ: edits there stay on page 0.
    typeInto(inputAs<QLineEdit>(dialog, 0, 0), QStringLiteral("all"));
    QCOMPARE(pageValue(dialog, 1, 0), std::string("Untitled"));
    QCOMPARE(pageValue(dialog, 2, 0), std::string("300"));
    QCOMPARE(pageValue(dialog, 2, 1), std::string("Untitled"));

    // Each page is checked against its own template: the number on the first file's page fails.
    typeInto(inputAs<QLineEdit>(dialog, 1, 1), QStringLiteral("x"));
    // Each page is validated against its own template, and the error names the file.
    pageButton(dialog, 0, QStringLiteral("Save"))->click();
    QCOMPARE(dialog.getError(), std::string("Invalid value of item 'Inventory number' for file 'a.txt'"));

    typeInto(inputAs<QLineEdit>(dialog, 1, 1), QStringLiteral("5"));
    pageButton(dialog, 0, QStringLiteral("Save"))->click();
    QCOMPARE(dialog.getError(), std::string());
    DIngestFile file;
    QVERIFY(files.getFileByIndex(file, 1));
    // b.txt stores the one group of its own template.
    QCOMPARE(file.getMetadata().size(), 1u);
    QCOMPARE(valueOf(file.getMetadata(), 0, 0), std::string("300"));
    QVERIFY(files.getFileByIndex(file, 0));
    QCOMPARE(file.getMetadata().size(), 2u);
    QCOMPARE(valueOf(file.getMetadata(), 0, 1), std::string("5"));
}

// A group without items must be stored and must match the template again when the dialog reopens.
void TestMetadataDialog::emptyGroupSurvivesReopening() {
    useTemplate("empty-group.xml");
    DIngestFileList files = makeFiles({QStringLiteral("a.txt")});
    {
        DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
        QCOMPARE(dialog.getForms()[1].tabs->count(), 3);
        typeInto(inputAs<QLineEdit>(dialog, 1, 1), QStringLiteral("changed"));
        pageButton(dialog, 1, QStringLiteral("Save"))->click();
        QCOMPARE(dialog.getError(), std::string());
    }
    DIngestFile file;
    QVERIFY(files.getFileByIndex(file, 0));
    // Three groups, the empty middle one included.
    QCOMPARE(file.getMetadata().size(), 3u);
    DMetadataItemGroup middle;
    QVERIFY(file.getMetadata().getGroup(middle, 1));
    QCOMPARE(middle.getName(), std::string("nothing"));
    QCOMPARE(middle.size(), 0u);

    // "changed" comes back only if the stored values, with their empty group, are judged
    // compatible.
    DEditMetadataWindowFile again(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(pageValue(again, 1, 1), std::string("changed"));
}

// A template with no items gives no tabs, yet the page can still be saved.
void TestMetadataDialog::templateWithoutItems() {
    useTemplate("no-items.xml");
    DIngestFileList files = makeFiles({QStringLiteral("a.txt")});
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(dialog.getError(), std::string());
    QCOMPARE(dialog.getForms()[1].tabs->count(), 0);
    // Only Save and Cancel are in the focus order, with tab -1 because there is no tab.
    QCOMPARE(dialog.getFocusOrder().tabIndices, (std::vector<int>{-1, -1}));
    pageButton(dialog, 1, QStringLiteral("Save"))->click();
    DIngestFile file;
    QVERIFY(files.getFileByIndex(file, 0));
    // No group with an empty name, which could not be read back.
    QCOMPARE(file.getMetadata().size(), 0u);
    QVERIFY(dialog.validate());
}

// The package dialog has one page: no page label, no navigation buttons, one script run without a
// file parameter.
void TestMetadataDialog::packageDialog() {
    useTemplate("package.xml", QStringLiteral("package.xml"));
    DMetadataItemGroupList metadata;
    DEditMetadataWindowPackage dialog(nullptr, &metadata, php, tempDir, settings.get());
    QCOMPARE(dialog.getError(), std::string());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit package metadata"));
    QCOMPARE(dialog.getForms().size(), std::size_t(1));
    QVERIFY(dialog.getForms()[0].pageLabel == nullptr);
    QVERIFY(navigationButton(dialog, 0, 0) == nullptr);
    QCOMPARE(work->recordedRuns(QString::fromLatin1(packageScript)).size(), 1);
    QCOMPARE(TestFiles::readFile(QString::fromLatin1(packageScript) + QStringLiteral(".context")),
             QByteArray("<scriptcontext><parameters></parameters></scriptcontext>"));
    // Two entries, the package's two inputs; with a single page there is no wrap to handle, and
    // the buttons are not listed.
    QVERIFY(dialog.getFocusOrder().widgets.size() == 2u);
    QCOMPARE(dialog.focusWidget(), input(dialog, 0, 0));

    // Its only page is page 0: edits only keep the reference value and the white look.
    typeInto(inputAs<QLineEdit>(dialog, 0, 0), QStringLiteral("Box 1"));
    // Acting as the page-0 page, the dialog updates the reference value on each edit, with nothing
    // to copy to.
    QCOMPARE(dialog.getForms()[0].items[0].originalValue, std::string("Box 1"));
    // Tab on its buttons is left to Qt: the focus moves along the window's own chain.
    dialog.show();
    // Focus changes by key need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QPushButton* save = pageButton(dialog, 0, QStringLiteral("Save"));
    QPushButton* cancel = pageButton(dialog, 0, QStringLiteral("Cancel"));
    save->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(save, Qt::Key_Tab);
    QCOMPARE(dialog.getFormIndex(), 0u);
    QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(cancel));
    QTest::keyClick(cancel, Qt::Key_Backtab);
    QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(save));

    pageButton(dialog, 0, QStringLiteral("Save"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.validate());
    QCOMPARE(metadata.size(), 1u);
    // Saved values include the default "42" of the item left untouched.
    QCOMPARE(valueOf(metadata, 0, 0), std::string("Box 1"));
    QCOMPARE(valueOf(metadata, 0, 1), std::string("42"));
}

// Stored package values that do not fit the template are emptied in the constructor, before any
// Save.
void TestMetadataDialog::packageIncompatibleValuesEmptied() {
    useTemplate("package.xml", QStringLiteral("package.xml"));
    DMetadataItemGroupList metadata;
    metadata.addGroup(group("other", {{"x", "y"}}));
    DEditMetadataWindowPackage dialog(nullptr, &metadata, php, tempDir, settings.get());
    QCOMPARE(metadata.size(), 0u);
    // The emptied values are replaced by the template's default.
    QCOMPARE(pageValue(dialog, 0, 0), std::string("Delivery"));
    pageButton(dialog, 0, QStringLiteral("Cancel"))->click();
    // Cancel rejects and does not bring the old values back.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(metadata.size(), 0u);

    // Without its script the dialog cannot be built, and it says so.
    QVERIFY(QFile::remove(QString::fromLatin1(packageScript)));
    DEditMetadataWindowPackage broken(nullptr, &metadata, php, tempDir, settings.get());
    QCOMPARE(broken.getError(),
             std::string("Error reading metadata template: metadata-description-package.php"));
    // Without a template no layout is set, just as in builderFailures.
    QVERIFY(broken.layout() == nullptr);
}

// The pattern must match the whole value, so a leading space fails; a pattern that cannot compile
// fails every value.
void TestMetadataDialog::packageSave_data() {
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("valid number") << "package.xml"
                                  << "12"
                                  << "";
    QTest::newRow("letter in a number") << "package.xml"
                                        << "1x"
                                        << "Invalid value of item 'Order number' for package";
    QTest::newRow("number must match as a whole") << "package.xml"
                                                  << " 12"
                                                  << "Invalid value of item 'Order number' for package";
    QTest::newRow("pattern that does not compile") << "bad-regex.xml"
                                                   << "abc"
                                                   << "Invalid value of item 'Code' for package";
}

void TestMetadataDialog::packageSave() {
    QFETCH(QString, fixtureName);
    QFETCH(QString, value);
    QFETCH(QString, error);
    useTemplate(qPrintable(fixtureName), QStringLiteral("package.xml"));
    // package.xml's item 1 (order) is edited; in bad-regex.xml the code is item 0.
    const bool orderTemplate = fixtureName == QLatin1String("package.xml");
    DMetadataItemGroupList metadata;
    if (orderTemplate)
        metadata.addGroup(group("package", {{"package_title", "Old"}, {"order", "7"}}));
    else
        metadata.addGroup(group("package", {{"code", "old"}}));
    // A copy to compare against after a failed Save.
    const DMetadataItemGroupList before = metadata;

    DEditMetadataWindowPackage dialog(nullptr, &metadata, php, tempDir, settings.get());
    QCOMPARE(pageValue(dialog, 0, 0), std::string(orderTemplate ? "Old" : "old"));
    LogCapture capture;
    // typeInto goes through key events, as a user would.
    typeInto(inputAs<QLineEdit>(dialog, 0, orderTemplate ? 1 : 0), value);
    pageButton(dialog, 0, QStringLiteral("Save"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(dialog.getError()), error);
    QCOMPARE(dialog.validate(), error.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(valueOf(metadata, 0, 1), text(value));
        return;
    }
    QVERIFY(capture.hasMessage(LOG_ERROR, "Custom validation failed"));
    // Nothing of a failed Save is stored.
    QCOMPARE(valueOf(metadata, 0, 0), valueOf(before, 0, 0));
    QCOMPARE(valueOf(metadata, 0, 1), valueOf(before, 0, 1));
    // A pattern that does not compile fails every value; a valid one passes once corrected.
    if (orderTemplate) {
        // The same dialog accepts a valid value on the next Save.
        typeInto(inputAs<QLineEdit>(dialog, 0, 1), QStringLiteral("8"));
        pageButton(dialog, 0, QStringLiteral("Save"))->click();
        QCOMPARE(dialog.getError(), std::string());
        QCOMPARE(valueOf(metadata, 0, 1), std::string("8"));
    }
}

// Control characters and non-characters are refused; a tab is accepted.
void TestMetadataDialog::unstorableValues_data() {
    QTest::addColumn<bool>("package");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("control character, file")
        << false << QStringLiteral("a\u0001b") << "Invalid value of item 'Title' for file 'a.txt'";
    QTest::newRow("non-character, file")
        << false << QStringLiteral("a\uFFFF") << "Invalid value of item 'Title' for file 'a.txt'";
    QTest::newRow("tab, file") << false << QStringLiteral("a\tb") << "";
    QTest::newRow("control character, package")
        << true << QStringLiteral("\u001B[0m") << "Invalid value of item 'Package title' for package";
}

// A value the context writer refuses would make every later save of the list fail.
void TestMetadataDialog::unstorableValues() {
    QFETCH(bool, package);
    QFETCH(QString, value);
    QFETCH(QString, error);
    useTemplate(package ? "package.xml" : "basic.xml",
                package ? QStringLiteral("package.xml") : QStringLiteral("template.xml"));
    DIngestFileList files = makeFiles({QStringLiteral("a.txt")});
    DMetadataItemGroupList metadata;
    // Package values that fit package.xml, so that emptying cannot hide the check on "Old".
    metadata.addGroup(group("package", {{"package_title", "Old"}, {"order", "7"}}));
    std::unique_ptr<DEditMetadataWindowBase> dialog;
    if (package)
        dialog.reset(new DEditMetadataWindowPackage(nullptr, &metadata, php, tempDir, settings.get()));
    else
        dialog.reset(new DEditMetadataWindowFile(nullptr, &files, php, tempDir, settings.get()));
    const unsigned page = package ? 0 : 1;
    // Pasted: typing filters control characters out.
    inputAs<QLineEdit>(*dialog, page, 0)->setText(value);

    LogCapture capture;
    pageButton(*dialog, static_cast<int>(page), QStringLiteral("Save"))->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(dialog->getError()), error);
    DIngestFile file;
    QVERIFY(files.getFileByIndex(file, 0));
    if (error.isEmpty()) {
        // An accepted value is stored unchanged, tab included.
        QVERIFY(dialog->validate());
        QCOMPARE(valueOf(file.getMetadata(), 0, 0), text(value));
        return;
    }
    QVERIFY(capture.hasMessage(LOG_ERROR, "Value cannot be stored"));
    QVERIFY(!dialog->validate());
    // A refused value stores nothing, so the file keeps no groups and the package keeps "Old".
    QCOMPARE(file.getMetadata().size(), 0u);
    QCOMPARE(valueOf(metadata, 0, 0), std::string("Old"));
}

// Creates the application object that the widgets need, then runs every test slot in order.
QTEST_MAIN(TestMetadataDialog)
#include "tst_metadatadialog.moc"
