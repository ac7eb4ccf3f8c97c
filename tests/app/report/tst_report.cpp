// Transaction reports, byte for byte, and the failures that leave no report or a false result.
#include "app/core/DAtomicFileWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ProcessUmask.h"
#include "tests/support/SampleFileList.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TestFiles.h"
#include "tests/support/XmlLint.h"

#include <QFileInfo>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <sys/stat.h>

using ZRVN::DDaxoIngestMainWindow;

namespace {

// Each test takes a fresh copy of the shared sample list.
DIngestFileList sampleList() {
    return sampleFileList();
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    void exactBytes_data();
    void exactBytes();
    void fileNames_data();
    void fileNames();
    void readAlikeByEveryReader();
    void failures_data();
    void failures();
    void modeInSharedFolder_data();
    void modeInSharedFolder();
};

void TestReport::exactBytes_data() {
    // `ok` and `canceled` map to `commitStatus` OK/FAILURE and `wasCanceled` TRUE/FALSE; the
    // expected bytes come after the XML declaration and the `transaction` element.
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("canceled");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("committed") << true << false
                               << QByteArray(" <wasCanceled>FALSE</wasCanceled>\n"
                                             " <commitStatus>OK</commitStatus>\n");
    QTest::newRow("script error") << false << false
                                  << QByteArray(" <wasCanceled>FALSE</wasCanceled>\n"
                                                " <commitStatus>FAILURE</commitStatus>\n");
    QTest::newRow("canceled") << false << true
                              << QByteArray(" <wasCanceled>TRUE</wasCanceled>\n"
                                            " <commitStatus>FAILURE</commitStatus>\n");
}

void TestReport::exactBytes() {
    QFETCH(bool, ok);
    QFETCH(bool, canceled);
    QFETCH(QByteArray, status);

    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    window.setFileList(sampleList());
    LogCapture capture(LOG_INFO);
    // Batch order, not list order.
    QVERIFY(window.writeTransactionReport(12, {2, 3}, ok, canceled));

    // Reports are written under the fixture's `reports` folder as
    // `transaction_report_<number>.xml`.
    const QString path = fixture.path(QStringLiteral("reports/transaction_report_12.xml"));
    // The file name "/in/f/b]]>c.txt" cannot sit in one CDATA section, so it is split after "]]"
    // and the ">" opens the next section. The group name is escaped as an attribute (`&amp;`,
    // `&quot;`), the group's XML has no indentation, and a file without metadata still gets an
    // empty `metadata` element.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<transaction id=\"12\">\n" +
        status +
        "  <files>\n"
        "   <file>\n"
        "    <filename><![CDATA[/in/f/b]]]]><![CDATA[>c.txt]]></filename>\n"
        "    <id>2</id>\n"
        "    <parentId>0</parentId>\n"
        "    <type>1</type>\n"
        "    <metadata>\n"
        "<group name=\"Dublin &amp; &quot;Core&quot;\"><title><![CDATA[T <1>]]></title>"
        "<creator><![CDATA[]]></creator></group>    </metadata>\n"
        "   </file>\n"
        "   <file>\n"
        "    <filename><![CDATA[/in/top.txt]]></filename>\n"
        "    <id>3</id>\n"
        "    <parentId>-2</parentId>\n"
        "    <type>1</type>\n"
        "    <metadata>\n"
        "    </metadata>\n"
        "   </file>\n"
        "  </files>\n"
        "</transaction>\n";
    QCOMPARE(TestFiles::readFile(path), expected);
    QVERIFY(capture.hasMessage(LOG_INFO, "Wrote report to " + path.toStdString()));

    // A report of the same number is replaced.
    QVERIFY(window.writeTransactionReport(12, {3}, ok, canceled));
    // The second report lists only id 3, so the name with "b]]" from id 2 must be gone: the file
    // was replaced, not appended to.
    QVERIFY(!TestFiles::readFile(path).contains("b]]"));
}

void TestReport::fileNames_data() {
    QTest::addColumn<int>("transaction");
    QTest::addColumn<QString>("name");
    // The number is written in decimal without padding, both in the file name and in the `id`
    // attribute.
    QTest::newRow("0") << 0 << QStringLiteral("transaction_report_0.xml");
    QTest::newRow("7") << 7 << QStringLiteral("transaction_report_7.xml");
    QTest::newRow("123") << 123 << QStringLiteral("transaction_report_123.xml");
}

void TestReport::fileNames() {
    QFETCH(int, transaction);
    QFETCH(QString, name);

    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    window.setFileList(sampleList());
    // Two ids give two `file` elements.
    QVERIFY(window.writeTransactionReport(transaction, {0, 1}, true, false));
    const QByteArray report = TestFiles::readFile(fixture.path(QStringLiteral("reports/") + name));
    QVERIFY(report.contains("<transaction id=\"" + QByteArray::number(transaction) + "\">\n"));
    QCOMPARE(report.count("<file>"), 2);
}

// The archive's tooling reads the report with a conforming reader: it must name the file, the
// group and the value the program wrote.
void TestReport::readAlikeByEveryReader() {
    // A conforming reader turns a raw CR or CR LF into LF and a tab in an attribute into a blank,
    // so these values come back unchanged only if the report escapes those characters.
    const std::string path = "/in/a\rb.txt";
    const std::string groupName = "x\ty\r\nz";
    const std::string value = "l1\r\nl2\r";
    DIngestFile file(path, FILE_TYPE_FILE, 0, -2);
    DMetadataItemGroup group(groupName);
    group.addItem(DMetadataItem("note", value));
    DMetadataItemGroupList metadata;
    metadata.addGroup(group);
    file.setMetadata(metadata);
    DIngestFileList list;
    list.addFile(file);

    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    window.setFileList(list);
    QVERIFY(window.writeTransactionReport(4, {0}, true, false));
    const QByteArray report =
        TestFiles::readFile(fixture.path(QStringLiteral("reports/transaction_report_4.xml")));
    const std::vector<std::pair<QString, std::string>> expected{
        {QStringLiteral("/transaction/files/file/filename"), path},
        {QStringLiteral("/transaction/files/file/metadata/group/@name"), groupName},
        {QStringLiteral("/transaction/files/file/metadata/group/note"), value}};
    for (const auto& [xpath, text] : expected) {
        QString read;
        // `stringValue` evaluates the XPath on the report; a failure names the path that could not
        // be read.
        QVERIFY2(XmlLint::stringValue(report, xpath, read), qPrintable(xpath));
        QCOMPARE(read.toStdString(), text);
    }
}

void TestReport::failures_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("reason");  // "-": no reason line; empty: any reason
    QTest::addColumn<QString>("earlier"); // a report of the number before: none, own or foreign

    const QString notWritten = QStringLiteral("Failed to write context to %1");
    // An id missing from the list is logged with no `Reason:` line after it, and no report file is
    // claimed.
    QTest::newRow("entry no longer in the list")
        << QStringLiteral("missing id") << QStringLiteral("Failed to get file from list")
        << QStringLiteral("-") << QStringLiteral("none");
    // Removing the reports folder makes the system's "No such file or directory" the reason.
    QTest::newRow("reports folder removed")
        << QStringLiteral("no folder") << notWritten << QStringLiteral("No such file or directory")
        << QStringLiteral("none");
    // `full` makes `DAtomicFileWriter` fail after 20 bytes, so the reason is the writer's own
    // text.
    QTest::newRow("disk full") << QStringLiteral("full") << notWritten
                               << QStringLiteral("write failed after 20 bytes") << QStringLiteral("none");
    QTest::newRow("disk full over its own earlier report")
        << QStringLiteral("full") << notWritten << QStringLiteral("write failed after 20 bytes")
        << QStringLiteral("own");
    // `tmpfs` fills a real small file system; an empty reason accepts whatever text the system
    // gives.
    QTest::newRow("real full disk") << QStringLiteral("tmpfs") << notWritten << QString()
                                    << QStringLiteral("none");
    QTest::newRow("real full disk over its own earlier report")
        << QStringLiteral("tmpfs") << notWritten << QString() << QStringLiteral("own");
    // A file of that number that this program did not write makes the claim fail with "File
    // exists", and the file is left as it was.
    QTest::newRow("another program's report of the number")
        << QStringLiteral("taken") << notWritten << QStringLiteral("File exists")
        << QStringLiteral("foreign");
}

void TestReport::failures() {
    QFETCH(QString, situation);
    QFETCH(QString, logged);
    QFETCH(QString, reason);
    QFETCH(QString, earlier);

    MainWindowFixture fixture;
    std::unique_ptr<SmallTmpfs> disk;
    // A 100 KiB tmpfs is mounted when possible, otherwise the row is skipped; `REPORTS_DIRECTORY`
    // has to be set before `create` for the window to use it.
    if (situation == QLatin1String("tmpfs")) {
        disk = std::make_unique<SmallTmpfs>(100 * 1024);
        if (!disk->mounted())
            QSKIP(qPrintable(disk->whyNot()));
        fixture.set(QStringLiteral("REPORTS_DIRECTORY"), disk->path());
    }
    DDaxoIngestMainWindow& window = fixture.create();
    window.setFileList(sampleList());
    const QString reports = disk ? disk->path() : fixture.path(QStringLiteral("reports"));
    const QString path = reports + QStringLiteral("/transaction_report_5.xml");
    // An earlier report is written before the disk is filled or the failure is set up, so the
    // check below can show that it survives.
    if (earlier == QLatin1String("own"))
        QVERIFY(window.writeTransactionReport(5, {0}, true, false));
    else if (earlier == QLatin1String("foreign"))
        QVERIFY(TestFiles::writeFile(path, "earlier"));
    // The file's content before the failing write; the same path must read back the same
    // afterwards.
    const QByteArray before = TestFiles::readFile(path);
    if (disk)
        QVERIFY(disk->fill());
    std::vector<int> ids{0, 1};
    if (situation == QLatin1String("missing id"))
        ids.push_back(9);
    else if (situation == QLatin1String("no folder"))
        QVERIFY(QDir(reports).removeRecursively());
    else if (situation == QLatin1String("full"))
        DAtomicFileWriter::setFailAfterBytes(20);

    LogCapture capture;
    const bool written = window.writeTransactionReport(5, ids, true, false);
    // The byte limit is a static setting and is reset straight after the write, so later writes in
    // this process are not affected.
    DAtomicFileWriter::setFailAfterBytes(-1);
    if (disk)
        QVERIFY(disk->release());
    QVERIFY(!written);
    const std::vector<std::string> errors = capture.messages(LOG_ERROR);
    // Messages with `%1` name the report path.
    const std::string message =
        (logged.contains(QLatin1String("%1")) ? logged.arg(path) : logged).toStdString();
    const auto at = std::find(errors.begin(), errors.end(), message);
    QVERIFY2(at != errors.end(), capture.text().c_str());
    // The log line straight after the matched error, or empty when it is the last one.
    const std::string next = at + 1 != errors.end() ? at[1] : std::string();
    if (reason == QLatin1String("-")) {
        QCOMPARE(next, std::string());
    } else {
        // The system's reason follows on a line of its own.
        QVERIFY2(next.rfind("Reason: ", 0) == 0 && next.size() > 8, capture.text().c_str());
        if (!reason.isEmpty())
            QCOMPARE(QString::fromStdString(next), QStringLiteral("Reason: ") + reason);
    }
    // No partial report and no temporary file stays behind: an earlier report is kept as it was, and a
    // number taken for the report keeps its name, empty.
    const bool claimed = situation == QLatin1String("full") || situation == QLatin1String("tmpfs");
    // Hidden entries are listed too, so a leftover temporary file would show up. Only the report's
    // own name may remain, and only when there was an earlier report or the number was claimed.
    QCOMPARE(QDir(reports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             earlier != QLatin1String("none") || claimed
                 ? QStringList{QStringLiteral("transaction_report_5.xml")}
                 : QStringList());
    QCOMPARE(TestFiles::readFile(path), before);
}

// In a reports folder that a group shares, a report keeps the mode its claimed file was made with,
// so the umask decides what the group may do with it.
void TestReport::modeInSharedFolder_data() {
    // The expected mode is 0666 without the umask bits: 0666 & ~002 = 0664, and 0666 & ~022 =
    // 0644.
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    QTest::newRow("umask 002") << 002 << 0664;
    QTest::newRow("umask 022") << 022 << 0644;
}

void TestReport::modeInSharedFolder() {
    QFETCH(int, mask);
    QFETCH(int, mode);
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    window.setFileList(sampleList());
    const QByteArray reports = QFile::encodeName(fixture.path(QStringLiteral("reports")));
    // 03770 sets setgid and sticky on a folder that only its owner and group can use.
    QCOMPARE(::chmod(reports.constData(), 03770), 0);
    const ProcessUmask umask(static_cast<mode_t>(mask));
    QVERIFY(window.writeTransactionReport(3, {0}, true, false));
    struct stat info;
    QCOMPARE(::stat((reports + "/transaction_report_3.xml").constData(), &info), 0);
    // Only the permission bits are compared; 07777 masks off the file type.
    QCOMPARE(static_cast<int>(info.st_mode & 07777), mode);
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
