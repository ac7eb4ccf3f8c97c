// The commit's rules without a window: transactions cut from the selection, what leaves the list
// after each, the scripts' contexts and the transaction report.
#include "app/core/DCommitScriptContext.h"
#include "app/core/DTransactionBatches.h"
#include "app/core/DTransactionReport.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"
#include "model/DMetadataItem.h"
#include "model/DMetadataItemGroup.h"
#include "model/DMetadataItemGroupList.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SampleFileList.h"
#include "tests/support/TestFiles.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cstdio>
#include <sstream>

using namespace ZRVN;

// Registers std::vector<int> as a metatype. QTest::addColumn only accepts registered types, and
// the data slots need it to hold id lists in a column that QFETCH later takes back out.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// The sample entries 0 to 3, and folder 4 inside 0 with file 5.
DIngestFileList sampleList() {
    DIngestFileList list = sampleFileList();
    // Folder 4 has parent 0 and file 5 has parent 4, so folder 0 holds a folder of its own. The
    // leaving orders in leavingAndSummary, such as 5, then 4, then 0, depend on this two-level
    // nesting.
    list.addFile(DIngestFile("/in/f/g/", FILE_TYPE_DIRECTORY, 4, 0));
    list.addFile(DIngestFile("/in/f/g/d.txt", FILE_TYPE_FILE, 5, 4));
    return list;
}

// Holds one group, "package", with name = P1. commitContext passes it only for rows whose fixture
// includes package metadata.
DMetadataItemGroupList packageMetadata() {
    DMetadataItemGroupList metadata;
    DMetadataItemGroup group("package");
    group.addItem(DMetadataItem("name", "P1"));
    metadata.addGroup(group);
    return metadata;
}

// Batches written as "1,2|3": ids joined with commas, transactions with bars.
QString batchesText(const DTransactionBatches& batches) {
    QStringList parts;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        QStringList ids;
        for (int id : batches.batch(i))
            ids << QString::number(id);
        parts << ids.join(QLatin1Char(','));
    }
    // With no batches the join gives an empty string. QCOMPARE treats that as equal to the null
    // QString that the "no ids" rows expect.
    return parts.join(QLatin1Char('|'));
}

// How many descriptors of this process lead to a file in folder.
int openFilesIn(const QString& folder) {
    int count = 0;
    // Each entry of /proc/self/fd is a link to what that descriptor has open, so the count reads
    // the process's own open files. It works only where /proc is mounted, as on Linux.
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // QDir::System keeps links whose target is no path, such as pipes and sockets. QDir would
    // otherwise drop them as broken links; they never match the folder anyway.
    for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        // The appended slash stops a sibling whose name only begins with the folder's, say
        // /tmp/abc2 for /tmp/abc, from counting. A removed file that is still open keeps its old
        // path in the link, so it still counts.
        if (QFile::symLinkTarget(descriptors.filePath(fd)).startsWith(folder + QLatin1Char('/')))
            ++count;
    }
    return count;
}

QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(DAXO_TEST_DATA_DIR "/commitcore/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing fixture ") + name;
    return file.readAll();
}

QByteArray contextBytes(const DScriptContext& context) {
    std::ostringstream out;
    // The written bytes are compared whole, so any change in element order or whitespace made by
    // write shows up against the fixtures.
    context.write(out);
    return QByteArray::fromStdString(out.str());
}

// The lines in the window's scopes, which the core writes for its caller; the model's own lines
// are left out.
QStringList callerLines(const LogCapture& capture) {
    // The leading space matches the scope name only where it follows a level tag such as "-E- ",
    // as in the expected lines. Lines from other scopes are dropped.
    return capture.taggedLines().filter(QStringLiteral(" DDaxoIngestMainWindow::"));
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data is the row table of the slot
// with the same name, and that slot runs once per row.
class TestCommitCore : public QObject {
    Q_OBJECT

private slots:
    void batches_data();
    void batches();
    void leavingAndSummary_data();
    void leavingAndSummary();
    void deliveredAcrossRuns_data();
    void deliveredAcrossRuns();
    void commitContext_data();
    void commitContext();
    void commitContextFailures();
    void cleanupContext();
    void report_data();
    void report();
    void reportFailures();
    void claimedReport_data();
    void claimedReport();
};

void TestCommitCore::batches_data() {
    QTest::addColumn<std::vector<int>>("ids");
    QTest::addColumn<bool>("single");
    QTest::addColumn<int>("bundle");
    QTest::addColumn<QString>("expected");
    // warned tells whether the single below-1 warning line is expected; otherwise the captured log
    // must be empty.
    QTest::addColumn<bool>("warned");

    const std::vector<int> five{1, 2, 3, 4, 5};
    QTest::newRow("five by two") << five << false << 2 << QStringLiteral("1,2|3,4|5") << false;
    QTest::newRow("five by one") << five << false << 1 << QStringLiteral("1|2|3|4|5") << false;
    QTest::newRow("five by five") << five << false << 5 << QStringLiteral("1,2,3,4,5") << false;
    // A bundle larger than the id count leaves one transaction holding all five ids.
    QTest::newRow("bundle above the count") << five << false << 9 << QStringLiteral("1,2,3,4,5") << false;
    QTest::newRow("single package") << five << true << 2 << QStringLiteral("1,2,3,4,5") << false;
    // In single-package mode the bundle size is never read: even 0 gives one transaction and logs
    // no warning.
    QTest::newRow("single ignores a bad bundle") << five << true << 0 << QStringLiteral("1,2,3,4,5") << false;
    // Zero and negative bundles are both taken as 1, one id per transaction. Each logs the warning
    // with the value as given, for example "-3".
    QTest::newRow("bundle 0 counts as 1")
        << std::vector<int>{7, 8} << false << 0 << QStringLiteral("7|8") << true;
    QTest::newRow("negative bundle counts as 1")
        << std::vector<int>{7, 8} << false << -3 << QStringLiteral("7|8") << true;
    // The folder stays first and its files follow it. When the bundle fits, they share one
    // transaction.
    QTest::newRow("folder first, in one")
        << std::vector<int>{0, 1, 2} << false << 3 << QStringLiteral("0,1,2") << false;
    QTest::newRow("folder first, one each")
        << std::vector<int>{0, 1, 2} << false << 1 << QStringLiteral("0|1|2") << false;
    // Ids are not sorted: 5, 0, 3 with bundle 2 is cut into 5,0 and then 3.
    QTest::newRow("order kept") << std::vector<int>{5, 0, 3} << false << 2 << QStringLiteral("5,0|3")
                                << false;
    // An empty selection gives no transaction at all, in single mode too, so size and idCount are
    // both 0.
    QTest::newRow("no ids") << std::vector<int>() << false << 2 << QString() << false;
    QTest::newRow("no ids, single") << std::vector<int>() << true << 2 << QString() << false;
}

void TestCommitCore::batches() {
    QFETCH(std::vector<int>, ids);
    QFETCH(bool, single);
    QFETCH(int, bundle);
    QFETCH(QString, expected);
    QFETCH(bool, warned);

    // LOG_DEBUG captures every level. The whole-list comparison at the end therefore demands that
    // the below-1 warning be the only line the cut writes.
    LogCapture capture(LOG_DEBUG);
    // The scope's name is the one the warning carries after its level tag.
    DLogScope log("DDaxoIngestMainWindow::commitButtonPressed");
    const DTransactionBatches batches(ids, sampleList(), single, bundle, log);
    QCOMPARE(batchesText(batches), expected);
    // idCount counts the selected ids, five in the five-id rows however they are cut.
    QCOMPARE(batches.idCount(), ids.size());
    // isLast is true for the final transaction only. With no transactions the loop does not run.
    for (std::size_t i = 0; i < batches.size(); ++i)
        QCOMPARE(batches.isLast(i), i + 1 == batches.size());
    const QStringList warning{
        QStringLiteral("-W- DDaxoIngestMainWindow::commitButtonPressed()-> MAX_BUNDLE_SIZE ") +
        QString::number(bundle) + QStringLiteral(" is below 1, taking 1")};
    QCOMPARE(capture.taggedLines(), warned ? warning : QStringList());
}

void TestCommitCore::leavingAndSummary_data() {
    QTest::addColumn<std::vector<int>>("ids");
    QTest::addColumn<int>("bundle");
    QTest::addColumn<QString>("succeeding"); // per transaction: 1 committed, 0 failed
    QTest::addColumn<QString>("leaving");    // per committed transaction, as in batchesText
    QTest::addColumn<int>("summary");

    const std::vector<int> folder{0, 1, 2, 4, 5};
    // With bundle 5 all ids form one transaction and every entry leaves in it. Files leave before
    // the folders that hold them: 1, 2, 5, then 4, then 0.
    QTest::newRow("folder in one") << folder << 5 << QStringLiteral("1") << QStringLiteral("1,2,5,4,0")
                                   << int(DTransactionBatches::ALL_COMMITTED);
    // The folders wait for their content; the last file takes them along.
    QTest::newRow("folder one by one")
        << folder << 1 << QStringLiteral("11111") << QStringLiteral("|1|2||5,4,0")
        << int(DTransactionBatches::ALL_COMMITTED);
    // Folder 0's transaction fails, so 0 never leaves. File 5 still takes folder 4 along, because
    // 4 was committed.
    QTest::newRow("folder failed, files committed")
        << folder << 1 << QStringLiteral("01111") << QStringLiteral("1|2||5,4")
        << int(DTransactionBatches::SOME_COMMITTED);
    // Folder 0 is committed together with 3 yet stays: its folder 4 and file 5 were not selected
    // and remain in the list. Only 3 leaves in the second transaction.
    QTest::newRow("files then folder by two")
        << std::vector<int>{1, 2, 3, 0} << 2 << QStringLiteral("11") << QStringLiteral("1,2|3")
        << int(DTransactionBatches::ALL_COMMITTED);
    // No transaction commits, so nothing leaves and the summary is NONE_COMMITTED.
    QTest::newRow("nothing committed") << std::vector<int>{3, 1} << 1 << QStringLiteral("00") << QString()
                                       << int(DTransactionBatches::NONE_COMMITTED);
}

void TestCommitCore::leavingAndSummary() {
    QFETCH(std::vector<int>, ids);
    QFETCH(int, bundle);
    QFETCH(QString, succeeding);
    QFETCH(QString, leaving);
    QFETCH(int, summary);

    DLogScope log("test");
    DIngestFileList list = sampleList();
    DTransactionBatches batches(ids, list, false, bundle, log);
    // The succeeding string gives one flag per transaction, so its length must equal the number of
    // transactions cut.
    QCOMPARE(batches.size(), static_cast<std::size_t>(succeeding.size()));
    QStringList left;
    std::size_t committed = 0;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        // A failed transaction is neither counted nor removed from the list.
        if (succeeding.at(static_cast<int>(i)) != QLatin1Char('1'))
            continue;
        // committedCount counts the ids of committed transactions, not the entries that left. In
        // "files then folder by two" it is 4, although only 3 entries leave.
        committed += batches.batch(i).size();
        // commitBatch reads the list as the earlier removals left it, so each removal must come
        // before the next commitBatch. A folder leaves only once its content is gone.
        const std::vector<int> leavingIds = batches.commitBatch(i, list);
        QStringList texts;
        for (int id : leavingIds)
            texts << QString::number(id);
        left << texts.join(QLatin1Char(','));
        // removeFilesById returns true here for every id that commitBatch hands back, so each
        // returned id is still in the list.
        QVERIFY(list.removeFilesById(leavingIds));
    }
    QCOMPARE(left.join(QLatin1Char('|')), leaving);
    QCOMPARE(batches.committedCount(), committed);
    QCOMPARE(int(batches.summary()), summary);
}

void TestCommitCore::deliveredAcrossRuns_data() {
    QTest::addColumn<std::vector<int>>("selected"); // in the second run
    QTest::addColumn<QStringList>("lines");
    // In the second run, the failed file alone gives no line. With its folder selected too, the
    // folder is dropped from the cut and one info line names it.
    QTest::newRow("the failed file") << std::vector<int>{1} << QStringList();
    QTest::newRow("its delivered folder")
        << std::vector<int>{0, 1}
        << QStringList{QStringLiteral("-I- DDaxoIngestMainWindow::commitButtonPressed()-> Already delivered, "
                                      "not sent again: /in/f/")};
}

void TestCommitCore::deliveredAcrossRuns() {
    QFETCH(std::vector<int>, selected);
    QFETCH(QStringList, lines);

    // First run: the folders succeed, a.txt (1) fails; the outer folder stays for it, delivered.
    DIngestFileList list = sampleList();
    {
        DLogScope log("test");
        // Bundle 1 cuts ids 0,1,2,4,5 into transactions 0 to 4. Committing all but index 1 (id 1)
        // leaves entries 0, 1 and 3, which is the count checked after the restart.
        DTransactionBatches batches({0, 1, 2, 4, 5}, list, false, 1, log);
        for (std::size_t i : {0, 2, 3, 4})
            QVERIFY(list.removeFilesById(batches.commitBatch(i, list)));
    }
    // A restart: the list as the context file keeps it.
    std::ostringstream saved;
    // Writing the list out and reading it into a fresh list carries what the first run left on
    // folder 0 through the context file's XML.
    QVERIFY(list.write(saved, false));
    QDomDocument doc;
    QVERIFY(doc.setContent(QByteArray::fromStdString(saved.str())));
    DIngestFileList restarted;
    QVERIFY(restarted.Read(doc.documentElement()));
    QCOMPARE(restarted.size(), 3u);

    LogCapture capture(LOG_INFO);
    DLogScope log("DDaxoIngestMainWindow::commitButtonPressed");
    // Selecting folder 0 again, it is cut out, so only 1 forms a transaction. idCount counts that
    // one id, not the two selected.
    DTransactionBatches batches(selected, restarted, false, 1, log);
    QCOMPARE(batchesText(batches), QStringLiteral("1"));
    QCOMPARE(batches.idCount(), std::size_t(1));
    // Committing 1 lets folder 0 leave right after it, since 1 was the last content it waited for.
    QCOMPARE(batches.commitBatch(0, restarted), (std::vector<int>{1, 0}));
    QCOMPARE(callerLines(capture), lines);
    QCOMPARE(int(batches.summary()), int(DTransactionBatches::ALL_COMMITTED));
}

void TestCommitCore::commitContext_data() {
    QTest::addColumn<std::vector<int>>("ids");
    QTest::addColumn<bool>("withPackage");
    QTest::addColumn<QString>("fixture");

    QTest::newRow("folder and files, package")
        << std::vector<int>{0, 2, 5} << true << QStringLiteral("context-package.xml");
    // The ids are out of list order, 3 before 1, so the fixture shows the context keeps the order
    // it is given.
    QTest::newRow("batch order, no package")
        << std::vector<int>{3, 1} << false << QStringLiteral("context-plain.xml");
}

void TestCommitCore::commitContext() {
    QFETCH(std::vector<int>, ids);
    QFETCH(bool, withPackage);
    QFETCH(QString, fixture);

    const DIngestFileList list = sampleList();
    const DMetadataItemGroupList package = packageMetadata();
    LogCapture capture;
    DLogScope log("DDaxoIngestMainWindow::commit");
    DScriptContext context;
    QString error;
    // On success, error stays empty, nothing is logged, and the whole context must match the
    // fixture byte for byte.
    QVERIFY(DCommitScriptContext::commitContext(context, error, list, ids, DPath("/tmp/d/transaction_4/"),
                                                withPackage ? &package : nullptr, log));
    QVERIFY(error.isEmpty());
    QCOMPARE(contextBytes(context), ::fixture(fixture.toLatin1().constData()));
    QVERIFY(capture.text().empty());
}

void TestCommitCore::commitContextFailures() {
    // An id that names no entry stops the context; the reason is the operator's, the line the caller's.
    const DIngestFileList list = sampleList();
    LogCapture capture;
    DLogScope log("DDaxoIngestMainWindow::commit");
    DScriptContext context;
    QString error;
    // Entry 1 exists and 9 does not, so building the context fails on the second id.
    QVERIFY(
        !DCommitScriptContext::commitContext(context, error, list, {1, 9}, DPath("/tmp/d/"), nullptr, log));
    QCOMPARE(error, QStringLiteral("Failed to get file from list"));
    QCOMPARE(
        callerLines(capture),
        QStringList{QStringLiteral("-E- DDaxoIngestMainWindow::commit()-> Failed to get file from list")});
}

void TestCommitCore::cleanupContext() {
    // The cleanup context holds a single parameter, TempFileDirectory, with the transaction folder
    // as a CDATA value. Its bytes are therefore spelled out here rather than read from a fixture.
    QCOMPARE(contextBytes(DCommitScriptContext::cleanupContext(DPath("/tmp/d/transaction_4/"))),
             QByteArray("<scriptcontext><parameters><parameter><key>TempFileDirectory</key><values>"
                        "<value><![CDATA[/tmp/d/transaction_4/]]></value></values></parameter>"
                        "</parameters></scriptcontext>"));
}

void TestCommitCore::report_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("canceled");
    QTest::addColumn<QString>("fixture");
    // There are three outcomes, each with its own fixture: committed, failed in the script, and
    // canceled.
    QTest::newRow("committed") << true << false << QStringLiteral("report-committed.xml");
    QTest::newRow("script error") << false << false << QStringLiteral("report-failed.xml");
    QTest::newRow("canceled") << false << true << QStringLiteral("report-canceled.xml");
}

void TestCommitCore::report() {
    QFETCH(bool, ok);
    QFETCH(bool, canceled);
    QFETCH(QString, fixture);

    LogCapture capture;
    DLogScope log("DDaxoIngestMainWindow::writeTransactionReport");
    std::string xml;
    // Batch order, not list order.
    QVERIFY(DTransactionReport::compose(xml, 12, sampleList(), {2, 3}, ok, canceled, log));
    QCOMPARE(QByteArray::fromStdString(xml), ::fixture(fixture.toLatin1().constData()));
    QVERIFY(capture.text().empty());
}

void TestCommitCore::reportFailures() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string reports = folder.path().toStdString() + "/";
    LogCapture capture(LOG_INFO);
    DLogScope log("DDaxoIngestMainWindow::writeTransactionReport");

    // A default Claim that holds no number is passed to each write below.
    DTransactionReport::Claim claimed;
    // An entry that already left the list: no report at all.
    QVERIFY(
        !DTransactionReport::write(DPath(reports, ""), 3, sampleList(), {1, 9}, true, false, claimed, log));
    QVERIFY(QDir(folder.path()).isEmpty());
    // A folder that is gone.
    QVERIFY(!DTransactionReport::write(DPath(reports + "gone/", ""), 3, sampleList(), {1}, true, false,
                                       claimed, log));
    // Written, with its number in the name.
    QVERIFY(DTransactionReport::write(DPath(reports, ""), 7, sampleList(), {1}, true, false, claimed, log));
    const std::string written = reports + "transaction_report_7.xml";
    QVERIFY(QFile::exists(QString::fromStdString(written)));

    const QString prefix = QStringLiteral("DDaxoIngestMainWindow::writeTransactionReport()-> ");
    // LOG_INFO keeps the info line too. The four lines come in call order: one from the first
    // write, two from the second, one from the third.
    QCOMPARE(
        callerLines(capture),
        (QStringList{QStringLiteral("-E- ") + prefix + QStringLiteral("Failed to get file from list"),
                     QStringLiteral("-E- ") + prefix + QStringLiteral("Failed to write context to ") +
                         QString::fromStdString(reports + "gone/transaction_report_3.xml"),
                     QStringLiteral("-E- ") + prefix + QStringLiteral("Reason: No such file or directory"),
                     QStringLiteral("-I- ") + prefix + QStringLiteral("Wrote report to ") +
                         QString::fromStdString(written)}));
}

void TestCommitCore::claimedReport_data() {
    QTest::addColumn<QString>("meanwhile"); // what happens to the claimed name before the report
    QTest::addColumn<bool>("written");
    // The claimed empty file is still in place, so write replaces it with the report.
    QTest::newRow("still the claimed file") << QStringLiteral("nothing") << true;
    QTest::newRow("replaced by another program's file") << QStringLiteral("replaced") << false;
    QTest::newRow("removed") << QStringLiteral("removed") << false;
    // The file system may give the removed file's inode number to the next new file.
    QTest::newRow("removed and made anew") << QStringLiteral("made anew") << false;
    // An entry left the list: the file keeps the number, so that no other station takes it.
    QTest::newRow("the report cannot be composed") << QStringLiteral("entry gone") << false;
}

// The report replaces only the empty file that took its number, never what stands there instead.
void TestCommitCore::claimedReport() {
    QFETCH(QString, meanwhile);
    QFETCH(bool, written);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const DPath reports(folder.path().toStdString() + "/", "");
    const QString path = folder.path() + QStringLiteral("/transaction_report_4.xml");
    // Report 3 already exists, so a claim starting at counter 3 skips it. It takes 4 and leaves
    // the counter at 5, the next number to try.
    QVERIFY(TestFiles::writeFile(folder.path() + QStringLiteral("/transaction_report_3.xml"), "another's"));
    LogCapture capture(LOG_INFO);
    DLogScope log("DDaxoIngestMainWindow::commit");
    int counter = 3;
    // exhausted starts true, so the check after the claim shows that claim cleared it.
    bool exhausted = true;
    std::string reason;
    DTransactionReport::Claim claimed;
    QVERIFY(DTransactionReport::claim(reports, counter, claimed, exhausted, reason, log));
    QCOMPARE(claimed.number, 4);
    QCOMPARE(counter, 5);
    QVERIFY(!exhausted);
    // The claim holds its number as an empty file under the report's name.
    QCOMPARE(TestFiles::readFile(path), QByteArray());

    const QString other = folder.path() + QStringLiteral("/other");
    if (meanwhile == QLatin1String("replaced")) {
        // Saved beside it and renamed over it, as an atomic save of another program does.
        QVERIFY(TestFiles::writeFile(other, "theirs"));
        // std::rename puts a different file under the name in one step, so the name is never free
        // in between.
        QVERIFY(std::rename(other.toLocal8Bit().constData(), path.toLocal8Bit().constData()) == 0);
    } else if (meanwhile == QLatin1String("removed")) {
        QVERIFY(QFile::remove(path));
    } else if (meanwhile == QLatin1String("made anew")) {
        // Removing and writing again gives the name a new file, which may even get the old inode
        // number.
        QVERIFY(QFile::remove(path));
        QVERIFY(TestFiles::writeFile(path, "theirs"));
    }
    const bool composable = meanwhile != QLatin1String("entry gone");
    // Id 9 is in no entry, so these ids make composing fail before anything is written.
    const std::vector<int> ids = composable ? std::vector<int>{1} : std::vector<int>{1, 9};
    QCOMPARE(DTransactionReport::write(reports, 4, sampleList(), ids, true, false, claimed, log), written);
    if (written) {
        QVERIFY(TestFiles::readFile(path).startsWith("<?xml"));
    } else if (!composable) {
        QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to get file from list"));
        QCOMPARE(TestFiles::readFile(path), QByteArray());
        int otherCounter = 4;
        DTransactionReport::Claim station;
        QVERIFY(DTransactionReport::claim(reports, otherCounter, station, exhausted, reason, log));
        QCOMPARE(station.number, 5);
        // Releasing and removing report 5 leaves the folder as the other branches leave it, for
        // the count below.
        station.release();
        QVERIFY(QFile::remove(folder.path() + QStringLiteral("/transaction_report_5.xml")));
    } else {
        // In the swapped cases write refuses and leaves whatever stands at the name: nothing after
        // a removal, otherwise the other program's "theirs".
        QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to write context to " + path.toStdString()));
        QVERIFY(capture.hasMessage(
            LOG_ERROR, "Reason: the report's name no longer holds the file that took its number"));
        QCOMPARE(QFileInfo::exists(path), meanwhile != QLatin1String("removed"));
        if (meanwhile != QLatin1String("removed"))
            QCOMPARE(TestFiles::readFile(path), QByteArray("theirs"));
    }
    // Listing hidden entries too shows that no temporary file of the write remains beside report 3
    // and, when present, report 4.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
             QFileInfo::exists(path) ? 2 : 1);
    // Nothing of the claim stays open once the report is written or refused.
    QCOMPARE(openFilesIn(folder.path()), 0);
}

// QTEST_GUILESS_MAIN creates only a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestCommitCore)
#include "tst_commitcore.moc"
