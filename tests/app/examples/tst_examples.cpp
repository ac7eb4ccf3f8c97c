// The example PHP scripts of examples/ run by the real interpreter on script contexts written by the
// program's own writers.
#include "framework/DScriptContext.h"
#include "model/DMetadataItemGroupList.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <sstream>

namespace {

QString examplesDir() {
    return QString::fromUtf8(TestPaths::sourceDir()) + QStringLiteral("/examples/");
}

// The "metadata" element as the commit hands it to the script.
std::string metadataText(const DMetadataItemGroupList& list) {
    std::ostringstream out;
    return list.write(out, false) ? out.str() : std::string("<write failed>");
}

DMetadataItemGroupList metadataOf(const QStringList& values) {
    DMetadataItemGroup archive("archive");
    for (int i = 0; i < values.size(); ++i)
        archive.addItem(DMetadataItem("item" + std::to_string(i), values[i].toStdString()));
    // A group name that the writer escapes, and items named like the context's own elements.
    DMetadataItemGroup other("a \"quoted\" & <odd> name");
    other.addItem(DMetadataItem("value", values.isEmpty() ? std::string() : values.last().toStdString()));
    other.addItem(DMetadataItem("values", "v"));
    DMetadataItemGroupList list;
    list.addGroup(archive);
    list.addGroup(other);
    return list;
}

// Runs php in folder; standard output and error together.
bool runPhp(const QString& folder, const QStringList& arguments, QByteArray& output) {
    QProcess php;
    php.setWorkingDirectory(folder);
    php.setProcessChannelMode(QProcess::MergedChannels);
    php.start(QStandardPaths::findExecutable(QStringLiteral("php")), arguments);
    if (!php.waitForFinished(60000))
        return false;
    output = php.readAll();
    return php.exitStatus() == QProcess::NormalExit;
}

QJsonArray jsonValues(const std::vector<std::string>& values) {
    QJsonArray out;
    for (const std::string& value : values)
        out.append(QString::fromStdString(value));
    return out;
}

// A folder with the example commit script, running it on one transaction's entries.
class CommitWork {
public:
    struct Entry {
        std::string relative; // a folder ends with "/"
        std::string metadata;
    };

    CommitWork() {
        ok = ok &&
             work.copyExampleScripts(
                 {QStringLiteral("commit-transaction.php"), QStringLiteral("script-context.inc.php")}) &&
             QDir().mkpath(path(QStringLiteral("tmp/transaction_3/")));
    }
    QString path(const QString& relative) const { return work.path(relative); }

    // Entries lie below in/, as added by the folder in/.
    QByteArray run(const std::vector<Entry>& entries, const std::string& packageMetadata) {
        DScriptContext context;
        context.addParameterValue("TempFileDirectory",
                                  path(QStringLiteral("tmp/transaction_3/")).toStdString());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string& relative = entries[i].relative;
            const bool folder = relative.back() == '/';
            context.addParameterValue("FilePaths", path(QString::fromStdString(relative)).toStdString());
            context.addParameterValue("RelativeFilePaths", relative);
            context.addParameterValue("FileItemTypes", folder ? "directory" : "file");
            context.addParameterValue("FileIds", std::to_string(i));
            context.addParameterValue("ParentFileIds", i == 0 ? "-2" : "0");
            context.addParameterValue("FileMetadata", entries[i].metadata);
        }
        context.addParameterValue("PackageMetadata", packageMetadata);
        const QString contextPath = path(QStringLiteral("tmp/context"));
        QByteArray output;
        if (!context.write(contextPath.toStdString()) ||
            !runPhp(work.path(),
                    {QStringLiteral("-f"), QStringLiteral("commit-transaction.php"), QStringLiteral("--"),
                     QString(), contextPath},
                    output))
            return QByteArray("<not run>");
        return output;
    }

    ScriptFolder work;
    bool ok = work.isValid();
};

} // namespace

class TestExamples : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsContext_data();
    void readsContext();
    void metadataOfSameNamedFile();
    void sameNameTwice();
    void linkedFolder();
};

void TestExamples::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("php")).isEmpty())
        QFAIL("php is not installed");
}

void TestExamples::readsContext_data() {
    QTest::addColumn<QStringList>("values"); // item values of the metadata

    QTest::newRow("plain") << QStringList{QStringLiteral("Annual report")};
    QTest::newRow("empty") << QStringList{QString()};
    QTest::newRow("cdata start") << QStringList{QStringLiteral("a <![CDATA[ b")};
    QTest::newRow("cdata end") << QStringList{QStringLiteral("x]]>y")};
    QTest::newRow("value end tag") << QStringList{QStringLiteral("</value>")};
    QTest::newRow("metadata end tag") << QStringList{QStringLiteral("</metadata>")};
    QTest::newRow("split look-alike") << QStringList{QStringLiteral("]]><![CDATA[")};
    QTest::newRow("all in one value") << QStringList{QStringLiteral("<![CDATA[ ]]> </value> </metadata>")};
    QTest::newRow("tails of the layout")
        << QStringList{QStringLiteral("<![CDATA["), QStringLiteral("]]></value></values></parameter>"),
                       QStringLiteral("    </metadata>\n]]></value>"), QStringLiteral("]]]]>>")};
    // The writer puts these between two sections as references.
    QTest::newRow("carriage returns") << QStringList{QStringLiteral("\rl1\r\nl2\r\r"), QStringLiteral("\r")};
    QTest::newRow("carriage return next to ]]>") << QStringList{QStringLiteral("]]>\r]]\r>")};
}

void TestExamples::readsContext() {
    QFETCH(QStringList, values);
    ScriptFolder folder;
    QVERIFY(folder.isValid());

    const std::string fileMetadata = metadataText(metadataOf(values));
    const std::string emptyMetadata = metadataText(DMetadataItemGroupList());
    const std::string packageMetadata = metadataText(metadataOf(QStringList(values.mid(0, 1))));
    DScriptContext context;
    context.addParameterValue("TempFileDirectory", "/t/transaction_1/");
    for (const char* path : {"/in/a.txt", "/in/b</value>.txt"})
        context.addParameterValue("FilePaths", path);
    context.addParameterValue("FileMetadata", fileMetadata);
    context.addParameterValue("FileMetadata", emptyMetadata);
    context.addParameterValue("PackageMetadata", packageMetadata);
    const QString contextPath = folder.path(QStringLiteral("context"));
    QVERIFY(context.write(contextPath.toStdString()));

    QVERIFY(TestFiles::writeFile(folder.path(QStringLiteral("probe.php")),
                                 "<?php\nrequire $argv[1];\n"
                                 "echo json_encode(daxo_read_script_context($argv[2]));\n"));
    QByteArray output;
    QVERIFY(runPhp(folder.path(),
                   {QStringLiteral("-f"), QStringLiteral("probe.php"), QStringLiteral("--"),
                    examplesDir() + QStringLiteral("script-context.inc.php"), contextPath},
                   output));

    QJsonObject expected;
    for (std::size_t k = 0; k < context.keys.size(); ++k)
        expected.insert(QString::fromStdString(context.keys[k]), jsonValues(context.values[k]));
    const QJsonDocument read = QJsonDocument::fromJson(output);
    QVERIFY2(read.isObject(), output.constData());
    QCOMPARE(read.object(), expected);
}

void TestExamples::metadataOfSameNamedFile() {
    // A folder that holds report.txt and report.txt.metadata.xml, both with metadata of their own.
    CommitWork work;
    QVERIFY(work.ok);
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("in/report.txt")), "report"));
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("in/report.txt.metadata.xml")), "<mine/>"));
    const std::string reportMetadata = metadataText(metadataOf({QStringLiteral("of the report")}));
    const std::string ownMetadata = metadataText(metadataOf({QStringLiteral("of the XML file")}));
    const std::string packageMetadata = metadataText(metadataOf({QStringLiteral("of the package")}));

    const QByteArray output = work.run({{"in/", metadataText(DMetadataItemGroupList())},
                                        {"in/report.txt", reportMetadata},
                                        {"in/report.txt.metadata.xml", ownMetadata}},
                                       packageMetadata);
    QVERIFY2(output.endsWith("SUCCESS 3 entries archived in archive/3\n"), output.constData());

    const auto stored = [](const std::string& element) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
               QByteArray::fromStdString(element).trimmed() + '\n';
    };
    const QString archive = work.path(QStringLiteral("archive/3/"));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("files/in/report.txt")), QByteArray("report"));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("files/in/report.txt.metadata.xml")),
             QByteArray("<mine/>"));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("metadata/in/report.txt")), stored(reportMetadata));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("metadata/in/report.txt.metadata.xml")),
             stored(ownMetadata));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("package.metadata.xml")), stored(packageMetadata));
    QCOMPARE(QDir(archive).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({QStringLiteral("files"), QStringLiteral("metadata"),
                          QStringLiteral("package.metadata.xml")}));
}

void TestExamples::sameNameTwice() {
    // Two entries that arrive under one relative path: the second does not overwrite the first.
    CommitWork work;
    QVERIFY(work.ok);
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("in/a.txt")), "first"));
    const QByteArray output = work.run({{"in/", metadataText(DMetadataItemGroupList())},
                                        {"in/a.txt", metadataText(DMetadataItemGroupList())},
                                        {"in/a.txt", metadataText(DMetadataItemGroupList())}},
                                       metadataText(DMetadataItemGroupList()));
    QVERIFY2(output.endsWith("ERROR in/a.txt is delivered twice\n"), output.constData());
    QVERIFY(!output.contains("SUCCESS"));
}

void TestExamples::linkedFolder() {
    // in/more leads to extra/: its content is read through the link and delivered under its name.
    CommitWork work;
    QVERIFY(work.ok);
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("extra/c.txt")), "linked"));
    QVERIFY(QDir().mkpath(work.path(QStringLiteral("in"))));
    QVERIFY(QFile::link(QStringLiteral("../extra"), work.path(QStringLiteral("in/more"))));
    const std::string none = metadataText(DMetadataItemGroupList());
    const QByteArray output = work.run({{"in/", none}, {"in/more/", none}, {"in/more/c.txt", none}}, none);
    QVERIFY2(output.endsWith("SUCCESS 3 entries archived in archive/3\n"), output.constData());
    const QString files = work.path(QStringLiteral("archive/3/files/"));
    QCOMPARE(TestFiles::readFile(files + QStringLiteral("in/more/c.txt")), QByteArray("linked"));
    QVERIFY(!QFileInfo(files + QStringLiteral("in/more")).isSymLink());
}

QTEST_GUILESS_MAIN(TestExamples)
#include "tst_examples.moc"
