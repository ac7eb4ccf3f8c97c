// The examples of the deployer's guide: the template parses, the commit script commits, and the
// guide quotes both exactly as they are.
#include "app/core/DCommitOutputLine.h"
#include "app/core/DCommitStatus.h"
#include "model/DMetadataTemplate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidgetItem>
#include <QtTest>

#include <algorithm>
#include <sstream>

namespace {

QString docsPath(const QString& relative) {
    return QString::fromUtf8(TestPaths::sourceDir()) + QStringLiteral("/docs/") + relative;
}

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
    if (!group.getItem(item, index) || !item.getSetting(value, name))
        return "(none)";
    return value;
}

} // namespace

class TestDocs : public QObject {
    Q_OBJECT

private slots:
    void examplesQuotedInGuide_data();
    void examplesQuotedInGuide();
    void templateExample();
    void protocolExampleCommits();
    void protocolExampleWithoutContext();
};

void TestDocs::examplesQuotedInGuide_data() {
    QTest::addColumn<QString>("example");
    QTest::newRow("template") << QStringLiteral("examples/template.xml");
    QTest::newRow("commit protocol") << QStringLiteral("examples/commit-protocol.php");
}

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
    QVERIFY(fromFile.read(path.toStdString()));

    // A template script's output is read from a stream: the same document must pass there too.
    std::istringstream output(TestFiles::readFile(path).toStdString());
    DMetadataTemplate fromScript;
    QVERIFY(fromScript.read(output));
    QCOMPARE(fromScript.getFileMetadata().size(), fromFile.getFileMetadata().size());

    const DMetadataTemplateItemGroupList& groups = fromFile.getFileMetadata();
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
    QVERIFY(kind.getOptions(names, values));
    QCOMPARE(names, (std::vector<std::string>{"Text document", "Image"}));
    QCOMPARE(values, (std::vector<std::string>{"text", "image"}));

    DMetadataTemplateItem source;
    QVERIFY(description.getItem(source, 2));
    QVERIFY(source.getReadonly());
    QVERIFY(!source.getVisible());
    QCOMPARE(source.getWidth(), 200);

    DMetadataTemplateItem created;
    QVERIFY(archive.getItem(created, 0));
    QCOMPARE(created.getLabelFontsize(), 12);
    QCOMPARE(setting(archive, 0, "format"), std::string("yyyy-MM-dd HH:mm"));
    QCOMPARE(setting(archive, 1, "validateregex"), std::string("[A-Z]{2}-[0-9]{4}"));
}

void TestDocs::protocolExampleCommits() {
    MainWindowFixture fixture;
    ScriptFolder folder(fixture.root.path());
    QVERIFY(folder.linkInterpreter());
    QVERIFY(folder.copyScript(docsPath(QStringLiteral("examples/commit-protocol.php")),
                              QStringLiteral("commit-transaction.php")));
    fixture.set(QStringLiteral("MAX_BUNDLE_SIZE"), QStringLiteral("10"));
    ZRVN::DDaxoIngestMainWindow& window = fixture.create();

    TestFiles::writeFile(fixture.path(QStringLiteral("in/folder/a.txt")), "a");
    TestFiles::writeFile(fixture.path(QStringLiteral("in/folder/b.txt")), "b");
    TestFiles::writeFile(fixture.path(QStringLiteral("in/single.txt")), "single");
    QVERIFY(window.addFiles(
        {fixture.path(QStringLiteral("in/folder")), fixture.path(QStringLiteral("in/single.txt"))}));
    QCOMPARE(window.getFileList().size(), 4u);
    for (QTreeWidgetItem* item : window.getTreeItems()) {
        if (item != nullptr && item->parent() == nullptr)
            item->setSelected(true);
    }

    LogCapture capture(LOG_DEBUG);
    QVERIFY(QMetaObject::invokeMethod(&window, "commitButtonPressed"));

    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    QCOMPARE(window.getFileList().size(), 0u);
    const std::vector<std::string> debug = capture.messages(LOG_DEBUG);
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
    php.start(QStandardPaths::findExecutable(QStringLiteral("php")),
              {QStringLiteral("-f"), docsPath(QStringLiteral("examples/commit-protocol.php")),
               QStringLiteral("--"), QString(), QStringLiteral("/nonexistent/context")});
    QVERIFY(php.waitForFinished(60000));
    const QByteArray output = php.readAll();
    QCOMPARE(output, QByteArray("ERROR Cannot read the script context file\n"));

    const DCommitOutputLine::Decision decision =
        DCommitOutputLine::decide(output.trimmed().toStdString(), ZRVN::COMMIT_STATUS_NONE);
    QCOMPARE(decision.status, static_cast<int>(ZRVN::COMMIT_STATUS_FAILED));
    QCOMPARE(decision.message, std::string("Cannot read the script context file"));
    QVERIFY(decision.keepRunning);
}

QTEST_MAIN(TestDocs)
#include "tst_docs.moc"
