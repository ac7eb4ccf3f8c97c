// The commit run end to end: real PHP on small commit and clean-up scripts in a working directory of
// their own, the main window on the offscreen platform, every box through the message-box seam.
#include "app/core/DPhpUtils.h"
#include "app/gui/DDaxoIngestProgressDialog.h"
#include "framework/DScriptContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/OtherUser.h"
#include "tests/support/PlantedFolder.h"
#include "tests/support/ProcessUmask.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using ZRVN::DDaxoIngestMainWindow;
using ZRVN::DDaxoIngestProgressDialog;

namespace {

// Sees every title the progress dialog gets, with the dialog's state at that moment.
class TitleRecorder : public QObject {
public:
    TitleRecorder() { qApp->installEventFilter(this); }
    ~TitleRecorder() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowTitleChange) {
            if (auto* dialog = qobject_cast<DDaxoIngestProgressDialog*>(watched)) {
                titles << dialog->windowTitle();
                // Only the numbered titles of the form "Sending file N of M" are checked against
                // the dialog's state; the plain "Sending file to server" title is recorded but
                // left out of the check. Because sane is combined with && on each title, one bad
                // title keeps it false for the rest of the run.
                if (dialog->windowTitle().startsWith(QLatin1String("Sending file ")) &&
                    dialog->windowTitle() != QLatin1String("Sending file to server")) {
                    // A numbered title counts as sane only if the dialog is visible, window-modal,
                    // neither auto-closing nor auto-resetting, and exactly 300 pixels wide when
                    // the title changes.
                    sane = sane && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal &&
                           !dialog->autoClose() && !dialog->autoReset() && dialog->width() == 300;
                }
            }
        }
        // Returning false lets the event go on to the dialog unchanged, so the recorder only
        // observes and never alters what the run does.
        return false;
    }

    // Titles in the order the events arrived, repeats included, so tests can compare the whole
    // sequence, for example the opening title followed by "Sending file 1 of 3" up to "Sending
    // file 3 of 3".
    QStringList titles;
    // Starts true, so a run that never sets a numbered title (such as an empty selection) still
    // counts as sane.
    bool sane = true;
};

// Hands the progress dialog to onShow as it is shown, before the run goes on.
class ShowWatcher : public QObject {
public:
    // onShow runs inside the Show event, before the dialog's show call returns. A Cancel click
    // made there is therefore in place before the commit run takes its next step.
    explicit ShowWatcher(std::function<void(DDaxoIngestProgressDialog*)> onShowIn)
        : onShow(std::move(onShowIn)) {
        qApp->installEventFilter(this);
    }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Show events of every other widget pass through untouched; only the progress dialog class
        // triggers onShow.
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<DDaxoIngestProgressDialog*>(watched))
                onShow(dialog);
        }
        // Returning false keeps the event flowing to the dialog, so showing still completes
        // normally after onShow returns.
        return false;
    }

private:
    // Called once per Show event of any progress dialog, so a callback that must act only once has
    // to keep its own guard, as the tests do with a press counter.
    std::function<void(DDaxoIngestProgressDialog*)> onShow;
};

// Hands every finished log line to onLine as it is written, then on to the output before it; the
// GUI thread's lines arrive in the middle of the work that writes them.
class LineWatcher : public std::streambuf {
public:
    // Reads the stream that DErrorMan writes to now, then points DErrorMan at an ostream over this
    // buffer. errorMan is declared before previous and out is declared last, so previous is
    // captured before the redirect and out exists before setStream receives its address.
    explicit LineWatcher(std::function<void(const std::string&)> onLineIn)
        : onLine(std::move(onLineIn)), errorMan(ZRVN::DErrorMan::instance()), previous(errorMan->current),
          out(this) {
        errorMan->setStream(&out);
    }
    // Puts back the stream that was current at construction. Watchers and log captures that also
    // redirect DErrorMan must therefore end in the reverse order of their start.
    ~LineWatcher() override { errorMan->setStream(previous); }

protected:
    // Each chunk the ostream hands over is treated as one line. It is first written on to the
    // earlier stream, so captures behind it keep the same text and order, and only then handed to
    // onLine. onLine runs on whichever thread wrote the line, which can be the worker thread.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::string line(text, static_cast<std::size_t>(count));
        // With no earlier stream the text reaches only onLine and is otherwise dropped.
        if (previous != nullptr)
            previous->write(text, count);
        onLine(line);
        return count;
    }
    // No put area is ever set, so characters written one at a time arrive here; each is passed
    // through xsputn as a one-character chunk, which means onLine may also see single characters.
    int overflow(int c) override {
        if (c != traits_type::eof()) {
            const char one = static_cast<char>(c);
            xsputn(&one, 1);
        }
        return c;
    }
    // Flushing the watcher flushes the earlier stream; a failed flush there is reported as -1, and
    // with no earlier stream sync always succeeds.
    int sync() override { return previous != nullptr && !previous->flush() ? -1 : 0; }

private:
    std::function<void(const std::string&)> onLine;
    ZRVN::DErrorMan* errorMan;
    std::ostream* previous;
    // The ostream that DErrorMan writes into; it has no buffer of its own and sends everything
    // through this streambuf.
    std::ostream out;
};

// A window in a working directory of its own, with php/php and the test scripts in it.
class CommitRun {
public:
    // The three flags leave out the commit script, the clean-up script or the interpreter link, so
    // tests can make a piece missing. scripts is built from the fixture's root, which works
    // because fixture is declared first and so is constructed first. The environment variables set
    // here are read by the test scripts: where they record, where to copy the context and how to
    // behave, with "success" as the default behaviour that tests override before pressing Commit.
    explicit CommitRun(bool commitScript = true, bool cleanupScript = true, bool interpreter = true)
        : scripts(fixture.root.path()) {
        if (interpreter)
            scripts.linkInterpreter();
        if (commitScript)
            scripts.copyTestScript(QStringLiteral("commit/commit-transaction.php"));
        if (cleanupScript)
            scripts.copyTestScript(QStringLiteral("commit/cleanup-transaction.php"));
        record = fixture.path(QStringLiteral("record"));
        QDir().mkpath(record);
        qputenv("COMMIT_RECORD", record.toUtf8());
        qputenv("COMMIT_CONTEXT_XML", fixture.contextPath().toUtf8());
        qputenv("COMMIT_MODE", "success");
    }
    // The window is destroyed before the variables are unset, so anything it runs at its end still
    // sees them. Variables a test sets itself, such as CLEANUP_MODE or COMMIT_PROGRESS, are unset
    // by that test.
    ~CommitRun() {
        fixture.destroy();
        qunsetenv("COMMIT_RECORD");
        qunsetenv("COMMIT_CONTEXT_XML");
        qunsetenv("COMMIT_MODE");
    }

    // Called again after fixture.destroy(), this gives a new window that reads back the context
    // the previous one saved, which is how tests check what survives a restart.
    DDaxoIngestMainWindow& create() { return fixture.create(); }

    // The scripts a deployment starts from, in place of the test scripts.
    bool useExampleScripts() {
        // Returns false if any of the three files cannot be copied; tests that use it build the
        // run without the test scripts so the two sets are not mixed.
        return scripts.copyExampleScripts({QStringLiteral("commit-transaction.php"),
                                           QStringLiteral("cleanup-transaction.php"),
                                           QStringLiteral("script-context.inc.php")});
    }

    // count top-level files that exist on disk; their ids are 0 .. count-1.
    void addTopLevelFiles(int count) {
        // Works on a copy of the window's list and writes it back with setFileList. The updateGui
        // call then rebuilds the tree so selectTopLevel can find the new items. A parent of -2
        // makes each entry top level. For example, count 2 on an empty list gives file0.txt with
        // "content 0" under id 0 and file1.txt with "content 1" under id 1.
        DIngestFileList list = fixture.window->getFileList();
        for (int i = 0; i < count; ++i) {
            const QString path = fixture.path(QStringLiteral("in/file%1.txt").arg(i));
            TestFiles::writeFile(path, QByteArray("content ") + QByteArray::number(i));
            list.addFile(DIngestFile(path.toStdString(), FILE_TYPE_FILE, list.getNewId(), -2));
        }
        fixture.window->setFileList(list);
        fixture.window->updateGui();
    }

    // A folder with two files: ids folder, first, second.
    void addFolderWithTwoFiles() {
        // The folder path keeps its trailing slash, the form in which directory entries are
        // listed. The folder takes the next free id and each file gets a following id with the
        // folder's id as parent, so on an empty list the ids are 0, 1 and 2.
        const QString folder = fixture.path(QStringLiteral("in/folder/"));
        TestFiles::writeFile(folder + QStringLiteral("a.txt"), "a");
        TestFiles::writeFile(folder + QStringLiteral("b.txt"), "b");
        DIngestFileList list = fixture.window->getFileList();
        const int id = list.getNewId();
        list.addFile(DIngestFile(folder.toStdString(), FILE_TYPE_DIRECTORY, id, -2));
        for (const char* name : {"a.txt", "b.txt"})
            list.addFile(DIngestFile((folder + QLatin1String(name)).toStdString(), FILE_TYPE_FILE,
                                     list.getNewId(), id));
        fixture.window->setFileList(list);
        fixture.window->updateGui();
    }

    void selectTopLevel() {
        // Only items without a parent are selected. Selecting a folder is enough to send the
        // entries below it, as folderWithTwoFiles shows with three ids from one selected item;
        // null items are skipped.
        for (QTreeWidgetItem* item : fixture.window->getTreeItems()) {
            if (item != nullptr && item->parent() == nullptr)
                item->setSelected(true);
        }
    }

    // Calls the window's commitButtonPressed by name through the meta-object system. The call is
    // direct because it is made on the window's own thread, so the whole run, boxes included, is
    // over when this returns. QVERIFY fails the test if no such invokable method exists.
    void pressCommit() { QVERIFY(QMetaObject::invokeMethod(fixture.window.get(), "commitButtonPressed")); }

    // Reads reports/transaction_report_N.xml under the fixture. Use hasReport to ask whether the
    // file exists at all.
    QByteArray report(int transaction) const {
        return TestFiles::readFile(
            fixture.path(QStringLiteral("reports/transaction_report_%1.xml").arg(transaction)));
    }
    bool hasReport(int transaction) const {
        return QFileInfo::exists(
            fixture.path(QStringLiteral("reports/transaction_report_%1.xml").arg(transaction)));
    }
    // Parses the JSON array that a test script wrote for its call-th run, for example
    // record/commit-0.args. Each value is taken with toString, so a non-string entry comes back
    // empty.
    QStringList args(const QString& script, int call) const {
        const QByteArray json =
            TestFiles::readFile(record + QStringLiteral("/%1-%2.args").arg(script).arg(call));
        QStringList out;
        for (const QJsonValue& value : QJsonDocument::fromJson(json).array())
            out << value.toString();
        return out;
    }
    int calls(const QString& script) const {
        // Counts the args files a script left, which is how many times it actually ran. A script
        // that could not start records nothing and counts as zero.
        return QDir(record).entryList({script + QStringLiteral("-*.args")}, QDir::Files).size();
    }
    QStringList tempEntries() const {
        // Names in the temporary directory, sorted by name and without the "." and ".." entries.
        return QDir(fixture.tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    MainWindowFixture fixture;
    // Declared after fixture because its constructor needs the fixture's root path.
    ScriptFolder scripts; // the working folder, in the fixture's
    // Folder that the test scripts record their arguments, contexts, pids and marker files into.
    QString record;
};

// Builds the exact two-line fragment a report carries, leading spaces included. For example,
// ("TRUE", "FAILURE") gives " <wasCanceled>TRUE</wasCanceled>\n
// <commitStatus>FAILURE</commitStatus>\n", which tests look for with contains.
QByteArray statusLines(const char* canceled, const char* status) {
    return QByteArray(" <wasCanceled>") + canceled + "</wasCanceled>\n <commitStatus>" + status +
           "</commitStatus>\n";
}

// Collects, in log order, the text after "Progress label: " (16 characters) from every debug
// message that starts with it. These are the labels the dialog was given during the run.
std::vector<std::string> labels(const LogCapture& capture) {
    std::vector<std::string> out;
    for (const std::string& message : capture.messages(LOG_DEBUG)) {
        if (message.rfind("Progress label: ", 0) == 0)
            out.push_back(message.substr(16));
    }
    return out;
}

// True if any element equals text exactly; used to ask whether a given label was ever shown.
bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

// Each slot builds its own CommitRun or process set, so every test starts from a fresh window,
// working folder and environment.
class TestCommit : public QObject {
    Q_OBJECT

private slots:
    void scriptOutput_data();
    void scriptOutput();
    void backgroundProcessHoldingOutput();
    void cancelWhileScriptRuns();
    void cancelEndsTheRun_data();
    void cancelEndsTheRun();
    void cancelWhileScriptIsSilent();
    void cancelAfterScriptEnded_data();
    void cancelAfterScriptEnded();
    void cancelWhileScriptEnds_data();
    void cancelWhileScriptEnds();
    void cancelCleanup_data();
    void cancelCleanup();
    void progressReachesDialog_data();
    void progressReachesDialog();
    void transactions_data();
    void transactions();
    void folderWithTwoFiles_data();
    void folderWithTwoFiles();
    void idsAcrossCommits();
    void deliveredFolderAcrossRuns_data();
    void deliveredFolderAcrossRuns();
    void deliveredMarks_data();
    void deliveredMarks();
    void exampleScriptsAcrossTransactions_data();
    void exampleScriptsAcrossTransactions();
    void failingMiddleTransaction();
    void duplicatesAndEmptySelection();
    void cleanupScriptRun_data();
    void cleanupScriptRun();
    void missingScripts_data();
    void missingScripts();
    void interpreterCannotStart_data();
    void interpreterCannotStart();
    void tempDiskFull_data();
    void tempDiskFull();
    void tempInodesUsedUp();
    void manyTransactionsFewDescriptors();
    void dataDiskFilledDuringScript();
    void counterSavedBeforeScript();
    void counterExhausted();
    void counterPassesReports_data();
    void counterPassesReports();
    void reportNameTakenDuringTransaction_data();
    void reportNameTakenDuringTransaction();
    void reportsFolderUnusable_data();
    void reportsFolderUnusable();
    void reportsFolderReplacedDuringRun_data();
    void reportsFolderReplacedDuringRun();
    void reportsFolderRemoved();
    void reportsFolderRemovedDuringRun();
    void reportsFolderRepairedBeforeNextRun();
    void tempDirNotOurs_data();
    void tempDirNotOurs();
    void tempEntryNamed_data();
    void tempEntryNamed();
    void twoStationsShareReports();
    void killedDuringCommit();
    void scriptArguments_data();
    void scriptArguments();
    void contextFileContent();
    void exampleScripts();
    void findExistingFile();
    void createScriptContext();
    void createScriptContextOnFullDisk_data();
    void createScriptContextOnFullDisk();
    void createScriptContextChecksFolder_data();
    void createScriptContextChecksFolder();
    void scriptCommandLine_data();
    void scriptCommandLine();
    void progressDialog();
    void transactionFolderAndEmptyCommit();
};

void TestCommit::scriptOutput_data() {
    // mode picks how the test commit script behaves; committed is the expected outcome; logged is
    // the error the log must hold when the transaction fails, left empty when it succeeds.
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<QString>("logged");

    QTest::newRow("success with progress") << QByteArray("success") << true << QString();
    QTest::newRow("ERROR then exit") << QByteArray("error") << false
                                     << QStringLiteral("Script error: Disk full");
    // With both an ERROR and a SUCCESS line, the transaction counts as committed in either order,
    // as this row and the next one expect.
    QTest::newRow("ERROR then SUCCESS") << QByteArray("error-success") << true << QString();
    QTest::newRow("SUCCESS then ERROR") << QByteArray("success-error") << true << QString();
    QTest::newRow("PROGRESS without a number")
        << QByteArray("bad-progress") << false
        << QStringLiteral("Failed to convert percentage: PROGRESS forty x");
    // Output without a status line, and a SUCCESS line missing its line end, both end as the same
    // undefined status, so an unterminated last line is never taken as a status.
    QTest::newRow("silence") << QByteArray("silent") << false << QStringLiteral("Undefined commit status: 0");
    QTest::newRow("SUCCESS without line end")
        << QByteArray("no-line-end") << false << QStringLiteral("Undefined commit status: 0");
    QTest::newRow("carriage returns") << QByteArray("crlf") << true << QString();
    QTest::newRow("standard error only") << QByteArray("stderr") << true << QString();
    QTest::newRow("non-zero exit after SUCCESS") << QByteArray("exit-after-success") << true << QString();
    QTest::newRow("thousands of progress lines") << QByteArray("many") << true << QString();
    // The expected error is the reason text followed by the first 100 characters of the line, all
    // 'x'.
    QTest::newRow("line longer than a megabyte")
        << QByteArray("long-line") << false
        << QStringLiteral("Output line too long: ") + QString(100, QLatin1Char('x'));
}

void TestCommit::scriptOutput() {
    QFETCH(QByteArray, mode);
    QFETCH(bool, committed);
    QFETCH(QString, logged);

    CommitRun run;
    // Replaces the "success" default set by CommitRun; it must happen before pressCommit, when the
    // script is started.
    qputenv("COMMIT_MODE", mode);
    run.create();
    run.addTopLevelFiles(1);
    run.selectTopLevel();
    // Started just before the press, so only messages of the commit run are captured.
    LogCapture capture(LOG_DEBUG);
    run.pressCommit();

    // takeBoxes returns the boxes recorded so far, each as "title / text", and clears them, so
    // every check sees only its own run's boxes.
    const QStringList boxes = MainWindowFixture::takeBoxes();
    if (committed) {
        QCOMPARE(boxes,
                 QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
        // A committed file leaves the list and its transaction gets an OK report, while the
        // clean-up script never runs.
        QCOMPARE(run.fixture.window->getFileList().size(), 0u);
        QVERIFY(run.report(0).contains(statusLines("FALSE", "OK")));
        QCOMPARE(run.calls(QStringLiteral("cleanup")), 0);
        QVERIFY(capture.hasMessage(LOG_INFO, "File was committed successfully"));
    } else {
        QCOMPARE(boxes, QStringList{QStringLiteral("Commit failed / Files were not committed")});
        // A failed file stays listed, its report says FAILURE without a cancel, and the clean-up
        // script runs exactly once.
        QCOMPARE(run.fixture.window->getFileList().size(), 1u);
        QVERIFY(run.report(0).contains(statusLines("FALSE", "FAILURE")));
        QCOMPARE(run.calls(QStringLiteral("cleanup")), 1);
        QVERIFY2(capture.hasMessage(LOG_ERROR, logged.toStdString()), capture.text().c_str());
    }
    QCOMPARE(run.calls(QStringLiteral("commit")), 1);
    // The counter advances once in both branches: the transaction takes its number whatever the
    // script reports.
    QCOMPARE(run.fixture.window->getTransactionCounter(), 1);
    // The progress dialog is gone once the run returns, in success and in failure.
    QVERIFY(run.fixture.window->getProgressDialog() == nullptr);
    // Only what the clean-up script was handed stays in the temporary directory.
    const QStringList left = run.tempEntries();
    // After a failure the one entry left is the clean-up script's context file; the commit's own
    // context has been removed by then, as cleanupScriptRun also checks.
    QCOMPARE(left.size(), committed ? 0 : 1);
    if (!committed)
        QVERIFY(left.front().startsWith(QLatin1String("context")));
}

void TestCommit::backgroundProcessHoldingOutput() {
    // In background mode the script leaves a process that keeps the output pipe open and records
    // its pid in record/background.pid.
    CommitRun run;
    qputenv("COMMIT_MODE", "background");
    run.create();
    run.addTopLevelFiles(1);
    run.selectTopLevel();
    run.pressCommit();

    // The run ends although a process of the script still holds the output pipe.
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    // The pid file must be non-empty, showing the background process was started and recorded.
    const QByteArray pid = TestFiles::readFile(run.record + QStringLiteral("/background.pid"));
    QVERIFY(!pid.isEmpty());
    // Kills the leftover process so it does not outlive the test.
    QProcess::execute(QStringLiteral("kill"), {QString::fromLatin1(pid)});
}

void TestCommit::cancelWhileScriptRuns() {
    CommitRun run;
    qputenv("COMMIT_MODE", "wait-cancel");
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(2);
    run.selectTopLevel();

    // Fires every 5 ms while pressCommit is still running, which works only because the run keeps
    // processing events while the script runs.
    QTimer trigger;
    bool pressed = false;
    bool hiddenAfterCancel = false;
    connect(&trigger, &QTimer::timeout, [&]() {
        DDaxoIngestProgressDialog* dialog = window.getProgressDialog();
        // Waits for the label "Waiting for cancel", the text the wait-cancel script shows while it
        // blocks; pressed makes sure Cancel is clicked only once.
        if (dialog == nullptr || pressed || dialog->labelText() != QLatin1String("Waiting for cancel"))
            return;
        pressed = true;
        // The dialog's only push button is its Cancel button, so findChild finds it.
        dialog->findChild<QPushButton*>()->click();
        // Read right after the click: the dialog must still be visible, since the run keeps it
        // shown to report cancelling and cleaning up.
        hiddenAfterCancel = !dialog->isVisible();
    });
    trigger.start(5);

    QString labelAtBox;
    bool visibleAtBox = false;
    // The observer is called as each box is recorded. Events are processed first so that label
    // changes still queued reach the dialog before its label and visibility are read.
    DMessageBox::setObserver([&](const DMessageBox::Record&) {
        // Anything still queued for the dialog would land now.
        QCoreApplication::processEvents();
        if (window.getProgressDialog() != nullptr) {
            labelAtBox = window.getProgressDialog()->labelText();
            visibleAtBox = window.getProgressDialog()->isVisible();
        }
    });
    LogCapture capture(LOG_DEBUG);
    run.pressCommit();
    // Clears the observer so later tests run without it.
    DMessageBox::setObserver(nullptr);

    QVERIFY(pressed);
    QVERIFY(!hiddenAfterCancel);
    // The first of two transactions was canceled: no summary, the second never ran.
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList{QStringLiteral("Cancel / Commit was canceled")});
    QCOMPARE(labelAtBox, QStringLiteral("Cleaning up"));
    QVERIFY(visibleAtBox);
    QCOMPARE(run.calls(QStringLiteral("commit")), 1);
    QCOMPARE(run.calls(QStringLiteral("cleanup")), 1);
    QCOMPARE(window.getFileList().size(), 2u);
    // Transaction 0 ran and was canceled, so its report says TRUE and FAILURE; transaction 1 never
    // took its number's report.
    QVERIFY(run.report(0).contains(statusLines("TRUE", "FAILURE")));
    QVERIFY(!run.hasReport(1));
    QVERIFY(capture.hasMessage(LOG_INFO, "Commit was canceled"));
    // "cancel abort" is logged when the running script is stopped by the cancel.
    QVERIFY(capture.hasMessage(LOG_INFO, "cancel abort"));

    // Label history checks: "Cancelling commit" is shown exactly once, before "Cleaning up", and
    // "Cleaning up" is the last label of the run.
    const std::vector<std::string> shown = labels(capture);
    const auto cancelling = std::find(shown.begin(), shown.end(), "Cancelling commit");
    const auto cleaning = std::find(shown.begin(), shown.end(), "Cleaning up");
    QVERIFY(cancelling != shown.end());
    QVERIFY(cancelling < cleaning);
    QCOMPARE(std::count(shown.begin(), shown.end(), std::string("Cancelling commit")), 1);
    QCOMPARE(shown.back(), std::string("Cleaning up"));
}

void TestCommit::cancelEndsTheRun_data() {
    QTest::addColumn<QByteArray>("mode");
    // An empty pressAt clicks Cancel from the Show event itself, before the first script starts.
    QTest::addColumn<QString>("pressAt"); // the label at which Cancel is pressed; empty: as the dialog shows
    QTest::addColumn<int>("commits");
    // Fragment the first transaction's report must hold, as built by statusLines; an empty value
    // means no report may exist.
    QTest::addColumn<QByteArray>("report"); // of the first transaction; empty: none
    QTest::addColumn<int>("left");
    // With COMMIT_SINGLE_PACKAGE set, all three files go in one transaction.
    QTest::addColumn<bool>("single"); // all three in one transaction
    QTest::addColumn<QString>("box");

    const QString canceled = QStringLiteral("Cancel / Commit was canceled");
    QTest::newRow("before the first script")
        << QByteArray("success") << QString() << 0 << QByteArray() << 3 << false << canceled;
    QTest::newRow("after SUCCESS, more output")
        << QByteArray("success-then-run") << QStringLiteral("Almost done") << 1 << statusLines("FALSE", "OK")
        << 2 << false << canceled;
    QTest::newRow("after SUCCESS, script hangs")
        << QByteArray("success-then-hang") << QStringLiteral("Almost done") << 1 << statusLines("FALSE", "OK")
        << 2 << false << canceled;
    QTest::newRow("after SUCCESS, progress goes on")
        << QByteArray("success-then-progress") << QStringLiteral("Almost done") << 1
        << statusLines("FALSE", "OK") << 2 << false << canceled;
    QTest::newRow("output closed, script runs on")
        << QByteArray("close-output") << QStringLiteral("Closing output") << 1
        << statusLines("TRUE", "FAILURE") << 3 << false << canceled;
    // The only transaction was committed; stopping its script kept nothing from being sent.
    QTest::newRow("the last transaction stopped after SUCCESS")
        << QByteArray("success-then-hang") << QStringLiteral("Almost done") << 1 << statusLines("FALSE", "OK")
        << 0 << true << QStringLiteral("Commit successful / All files were committed successfully");
}

// Three transactions; a Cancel at any moment ends the run before the next one starts.
void TestCommit::cancelEndsTheRun() {
    QFETCH(QByteArray, mode);
    QFETCH(QString, pressAt);
    QFETCH(int, commits);
    QFETCH(QByteArray, report);
    QFETCH(int, left);
    QFETCH(bool, single);
    QFETCH(QString, box);

    CommitRun run;
    qputenv("COMMIT_MODE", mode);
    if (single)
        run.fixture.set(QStringLiteral("COMMIT_SINGLE_PACKAGE"), QStringLiteral("true"));
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(3);
    run.selectTopLevel();

    int presses = 0;
    // Shared by the Show watcher and the timer. It clicks once, either as soon as the dialog shows
    // (empty pressAt) or when its label equals pressAt.
    const auto press = [&](DDaxoIngestProgressDialog* dialog) {
        if (dialog != nullptr && presses == 0 && (pressAt.isEmpty() || dialog->labelText() == pressAt)) {
            ++presses;
            dialog->findChild<QPushButton*>()->click();
        }
    };
    // Always installed; with a non-empty pressAt, its calls click only if the label already
    // matches at show time.
    ShowWatcher shown(press);
    QTimer trigger;
    // The timer polls the label only for rows that wait for a particular text.
    if (!pressAt.isEmpty()) {
        connect(&trigger, &QTimer::timeout, [&]() { press(window.getProgressDialog()); });
        trigger.start(5);
    }
    run.pressCommit();

    // Exactly one click, whichever of the two paths made it.
    QCOMPARE(presses, 1);
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList{box});
    QCOMPARE(run.calls(QStringLiteral("commit")), commits);
    // The counter equals the number of scripts run: a transaction canceled before its script takes
    // no number.
    QCOMPARE(window.getTransactionCounter(), commits);
    QCOMPARE(window.getFileList().size(), unsigned(left));
    QCOMPARE(run.hasReport(0), !report.isEmpty());
    if (!report.isEmpty())
        QVERIFY(run.report(0).contains(report));
    QVERIFY(!run.hasReport(1));
    // A script that was still running was stopped.
    QVERIFY(!QFileInfo::exists(run.record + QStringLiteral("/finished")));
    // What left the list was saved.
    if (commits > 0)
        QCOMPARE(TestFiles::readFile(run.fixture.contextPath()).count("<file>"), left);
}

void TestCommit::cancelWhileScriptIsSilent() {
    CommitRun run;
    qputenv("COMMIT_MODE", "silent-cancel");
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(1);
    run.selectTopLevel();

    // Cancel is pressed while the script writes nothing; nobody lets it go on.
    QTimer trigger;
    // Cancel is pressed at the label "Silent now", while the silent-cancel script writes nothing;
    // the run must stop it without waiting for more output.
    bool pressed = false;
    LogCapture capture(LOG_DEBUG);
    connect(&trigger, &QTimer::timeout, [&]() {
        DDaxoIngestProgressDialog* dialog = window.getProgressDialog();
        if (dialog != nullptr && !pressed && dialog->labelText() == QLatin1String("Silent now")) {
            dialog->findChild<QPushButton*>()->click();
            pressed = true;
        }
    });
    trigger.start(5);
    run.pressCommit();

    QVERIFY(pressed);
    // The script was stopped in its silence.
    QVERIFY(!QFileInfo::exists(run.record + QStringLiteral("/woke")));
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList{QStringLiteral("Cancel / Commit was canceled")});
    QVERIFY(capture.hasMessage(LOG_INFO, "cancel abort"));
    QVERIFY(contains(labels(capture), "Cancelling commit"));
    QVERIFY(run.report(0).contains(statusLines("TRUE", "FAILURE")));
    QCOMPARE(window.getFileList().size(), 1u);
}

void TestCommit::cancelAfterScriptEnded_data() {
    // The row "after the last" presses after all three scripts have ended, so the run still ends
    // as a full success with no "Commit was canceled" message.
    QTest::addColumn<int>("pressAfter"); // Cancel once this many scripts have ended on their own
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("left");
    QTest::newRow("after the last") << 3
                                    << QStringLiteral(
                                           "Commit successful / All files were committed successfully")
                                    << 0;
    QTest::newRow("after the second, the third skipped")
        << 2 << QStringLiteral("Cancel / Commit was canceled") << 1;
}

// Three quick transactions; the Cancel comes once a script has reported and ended, before the
// transaction is done.
void TestCommit::cancelAfterScriptEnded() {
    QFETCH(int, pressAfter);
    QFETCH(QString, box);
    QFETCH(int, left);

    CommitRun run;
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(3);
    run.selectTopLevel();

    LogCapture capture(LOG_INFO);
    int ended = 0;
    int presses = 0;
    // Counts the "File was committed successfully" lines as they are logged and clicks Cancel at
    // the pressAfter-th one, after that script has ended but before its transaction is done.
    LineWatcher watcher([&](const std::string& line) {
        if (line.find("commit()-> File was committed successfully") == std::string::npos ||
            ++ended != pressAfter)
            return;
        ++presses;
        window.getProgressDialog()->findChild<QPushButton*>()->click();
    });
    run.pressCommit();

    QCOMPARE(presses, 1);
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList{box});
    QCOMPARE(run.calls(QStringLiteral("commit")), pressAfter);
    // No clean-up runs, because every transaction that ran ended OK.
    QCOMPARE(run.calls(QStringLiteral("cleanup")), 0);
    QCOMPARE(window.getFileList().size(), unsigned(left));
    for (int t = 0; t < pressAfter; ++t)
        QVERIFY(run.report(t).contains(statusLines("FALSE", "OK")));
    // The transaction after the last one that ran never wrote a report.
    QCOMPARE(run.hasReport(pressAfter), false);
    // "Commit was canceled" is logged only when the cancel skipped something, that is when files
    // are left.
    QCOMPARE(capture.hasMessage(LOG_INFO, "Commit was canceled"), left != 0);
}

void TestCommit::cancelWhileScriptEnds_data() {
    QTest::addColumn<QByteArray>("mode");
    // The script's last line, as it appears after the updateProgress scope in the log; Cancel
    // comes once it is logged.
    QTest::addColumn<QByteArray>("line"); // the script's last line, after which Cancel is pressed
    QTest::addColumn<QString>("box");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<int>("left");
    QTest::newRow("after SUCCESS") << QByteArray("exit-after-success") << QByteArray("SUCCESS")
                                   << QStringLiteral(
                                          "Commit successful / All files were committed successfully")
                                   << statusLines("FALSE", "OK") << 0;
    QTest::newRow("after ERROR") << QByteArray("error") << QByteArray("ERROR Disk full")
                                 << QStringLiteral("Cancel / Commit was canceled")
                                 << statusLines("TRUE", "FAILURE") << 1;
}

// The only transaction; Cancel comes after the script's last line, and the script ends on its own
// before the runner next asks whether to stop it. The outcome is the same as when the runner
// stopped it first.
void TestCommit::cancelWhileScriptEnds() {
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, line);
    QFETCH(QString, box);
    QFETCH(QByteArray, report);
    QFETCH(int, left);

    CommitRun run;
    qputenv("COMMIT_MODE", mode);
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(1);
    run.selectTopLevel();

    LogCapture capture(LOG_DEBUG);
    // Matches the log line written for the script's last output line, for example
    // "DDaxoIngestMainWindow::updateProgress()-> SUCCESS".
    const std::string seen = "DDaxoIngestMainWindow::updateProgress()-> " + line.toStdString();
    bool ended = false;
    LineWatcher watcher([&](const std::string& logged) {
        if (logged.find(seen) == std::string::npos)
            return;
        // On the worker thread, between the line and the runner's next question: what the Cancel
        // button's slot does, then the script's own end.
        window.setCommitCanceled(true);
        const QByteArray pid = TestFiles::readFile(run.record + QStringLiteral("/commit-0.pid"));
        // Polls /proc/<pid>/stat up to 60000 times with 1 ms sleeps until the state field is Z.
        // Blocking the worker here keeps the runner from asking about stopping until the script
        // has ended. The state is taken after the last ')' because the process name may itself
        // contain one, for example "4242 (php) Z 1 ..." gives "Z".
        for (int wait = 0; wait < 60000 && !ended; ++wait) {
            const QByteArray stat =
                TestFiles::readFile(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
            // Ended, not yet reaped: "pid (name) Z ...".
            ended = stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
            if (!ended)
                ::usleep(1000);
        }
    });
    run.pressCommit();

    // Fails if the wait ran out before the script ended, in which case the row would not test what
    // it claims.
    QVERIFY(ended);
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList{box});
    QVERIFY(run.report(0).contains(report));
    QCOMPARE(window.getFileList().size(), unsigned(left));
    // The clean-up runs only in the ERROR row, so its count equals the number of files left: 0 or
    // 1.
    QCOMPARE(run.calls(QStringLiteral("cleanup")), left);
}

void TestCommit::cancelCleanup_data() {
    QTest::addColumn<QByteArray>("mode");
    // Number of 'y' characters the log must keep before "TAIL"; the script's output ends with
    // "TAIL".
    QTest::addColumn<int>("logged"); // how many of the printed y the log keeps
    QTest::addColumn<int>("files");  // one transaction each
    QTest::newRow("clean-up never ends") << QByteArray("hang") << 1000 << 2;
    QTest::newRow("clean-up closes its output and runs on") << QByteArray("close-output") << 1000 << 2;
    // Only the last megabyte of its output is kept, "TAIL" included.
    QTest::newRow("clean-up prints three megabytes") << QByteArray("hang-long") << 1024 * 1024 - 4 << 2;
    // Nothing is left to skip: the stopped clean-up alone makes the run a canceled one.
    QTest::newRow("clean-up of the only transaction") << QByteArray("hang") << 1000 << 1;
}

// The clean-up script of a failed first transaction runs until it is canceled.
void TestCommit::cancelCleanup() {
    QFETCH(QByteArray, mode);
    QFETCH(int, logged);
    QFETCH(int, files);
    CommitRun run;
    // The commit script fails so the clean-up script runs; CLEANUP_MODE picks how the clean-up
    // behaves.
    qputenv("COMMIT_MODE", "error");
    qputenv("CLEANUP_MODE", mode);
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(files);
    run.selectTopLevel();

    QTimer trigger;
    int presses = 0;
    connect(&trigger, &QTimer::timeout, [&]() {
        DDaxoIngestProgressDialog* dialog = window.getProgressDialog();
        // Waits for both the "Cleaning up" label and the cleanup-waiting file the clean-up script
        // writes, so the click lands while the clean-up is running and not before it starts.
        if (dialog != nullptr && presses == 0 && dialog->labelText() == QLatin1String("Cleaning up") &&
            QFileInfo::exists(run.record + QStringLiteral("/cleanup-waiting"))) {
            ++presses;
            dialog->findChild<QPushButton*>()->click();
        }
    });
    trigger.start(5);
    LogCapture capture(LOG_DEBUG);
    run.pressCommit();
    // Unset only after the run, since the clean-up script reads it while it runs.
    qunsetenv("CLEANUP_MODE");

    QCOMPARE(presses, 1);
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList{QStringLiteral("Cancel / Commit was canceled")});
    QCOMPARE(run.calls(QStringLiteral("commit")), 1);
    QCOMPARE(run.calls(QStringLiteral("cleanup")), 1);
    // The clean-up script writes "cleanup-finished" only at its normal end, so its absence shows
    // it was stopped.
    QVERIFY(!QFileInfo::exists(run.record + QStringLiteral("/cleanup-finished")));
    // The commit had already failed on its own before Cancel was pressed, so the report says FALSE
    // for canceled and FAILURE for status.
    QVERIFY(run.report(0).contains(statusLines("FALSE", "FAILURE")));
    QVERIFY(!run.hasReport(1));
    QCOMPARE(window.getFileList().size(), unsigned(files));
    QVERIFY(capture.hasMessage(LOG_INFO, "cancel abort"));
    // What it printed before it was stopped is in the log.
    QVERIFY(capture.hasMessage(
        LOG_ERROR, "Script error message: " + std::string(static_cast<std::size_t>(logged), 'y') + "TAIL"));
}

void TestCommit::progressReachesDialog_data() {
    // Each line is printed only after the test has seen the previous line's text on the label.
    QTest::addColumn<QStringList>("lines"); // the script's progress lines, each seen before the next
    QTest::addColumn<int>("value");         // the bar's value once the last line's text shows

    QTest::newRow("within the range") << QStringList{QStringLiteral("PROGRESS 37 Halfway")} << 37;
    // 100 is accepted as the top of the range and reaches the bar.
    QTest::newRow("end of the range") << QStringList{QStringLiteral("PROGRESS 100 Halfway")} << 100;
    // A value outside 0 to 100 leaves the bar as it was; its text is shown all the same.
    for (const char* outside : {"250", "101", "-3", "99999999999"})
        QTest::newRow(qPrintable(QStringLiteral("%1 after 37").arg(QLatin1String(outside))))
            << QStringList{QStringLiteral("PROGRESS 37 Before"),
                           QStringLiteral("PROGRESS %1 Halfway").arg(QLatin1String(outside))}
            << 37;
    // The bar starts empty (value -1, no percentage shown) and stays so.
    QTest::newRow("250 first") << QStringList{QStringLiteral("PROGRESS 250 Halfway")} << -1;
    // The text starts with U+FEFF; the expected label, cut from the same line, keeps that
    // character, so it must reach the label unchanged.
    QTest::newRow("text beginning with U+FEFF")
        << QStringList{QStringLiteral("PROGRESS 37 \uFEFFHalfway")} << 37;
}

void TestCommit::progressReachesDialog() {
    QFETCH(QStringList, lines);
    QFETCH(int, value);
    CommitRun run;
    // In progress-wait mode the script takes its lines from COMMIT_PROGRESS, joined with newlines,
    // and waits for record/go before each next step.
    qputenv("COMMIT_MODE", "progress-wait");
    qputenv("COMMIT_PROGRESS", lines.join(QLatin1Char('\n')).toUtf8());
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(1);
    run.selectTopLevel();

    // The text of each line, in order: what the label shows while the script waits.
    QStringList texts;
    for (const QString& line : lines)
        texts << line.section(QLatin1Char(' '), 2);
    QTimer trigger;
    // -2 is a sentinel the bar never shows here, so a value that was never read cannot pass for
    // -1.
    int valueSeen = -2;
    int step = 0;
    connect(&trigger, &QTimer::timeout, [&]() {
        DDaxoIngestProgressDialog* dialog = window.getProgressDialog();
        // Waits until the label shows the current step's text and ignores earlier or stale labels.
        if (dialog == nullptr || step >= texts.size() || dialog->labelText() != texts[step])
            return;
        // The bar's value is read only when the last line's text is shown, which is the moment the
        // row's value column describes.
        if (++step == texts.size())
            valueSeen = dialog->value();
        // Writing record/go releases the script to print its next line or to finish.
        TestFiles::writeFile(run.record + QStringLiteral("/go"), "go");
    });
    trigger.start(5);
    run.pressCommit();
    // Unset after the run, since the script reads it while it runs.
    qunsetenv("COMMIT_PROGRESS");

    QCOMPARE(step, texts.size());
    QCOMPARE(valueSeen, value);
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
}

void TestCommit::transactions_data() {
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<bool>("warning");

    // Title list for a run of total transactions, for example titles(2) gives "Sending file to
    // server", "Sending file 1 of 2" and "Sending file 2 of 2". The count is of transactions, not
    // files.
    const auto titles = [](int total) {
        QStringList out{QStringLiteral("Sending file to server")};
        for (int i = 1; i <= total; ++i)
            out << QStringLiteral("Sending file %1 of %2").arg(i).arg(total);
        return out;
    };
    // A bundle size of 2 with five files makes transactions of 2, 2 and 1 files.
    QTest::newRow("bundle 2") << QStringLiteral("2") << false << titles(3) << QList<int>{2, 2, 1} << false;
    // Without MAX_BUNDLE_SIZE each file goes in a transaction of its own.
    QTest::newRow("default bundle") << QString() << false << titles(5) << QList<int>{1, 1, 1, 1, 1} << false;
    QTest::newRow("bundle 5") << QStringLiteral("5") << false << titles(1) << QList<int>{5} << false;
    QTest::newRow("bundle larger than the selection")
        << QStringLiteral("9") << false << titles(1) << QList<int>{5} << false;
    // COMMIT_SINGLE_PACKAGE overrides the bundle size and puts all five files in one transaction.
    QTest::newRow("single package") << QStringLiteral("2") << true << titles(1) << QList<int>{5} << false;
    // Values below 1 are taken as 1 and logged as a warning, so 0 and -3 give the same split as
    // the default.
    QTest::newRow("bundle 0") << QStringLiteral("0") << false << titles(5) << QList<int>{1, 1, 1, 1, 1}
                              << true;
    QTest::newRow("negative bundle") << QStringLiteral("-3") << false << titles(5)
                                     << QList<int>{1, 1, 1, 1, 1} << true;
}

void TestCommit::transactions() {
    QFETCH(QString, bundle);
    QFETCH(bool, single);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, sizes);
    QFETCH(bool, warning);

    CommitRun run;
    if (!bundle.isEmpty())
        run.fixture.set(QStringLiteral("MAX_BUNDLE_SIZE"), bundle);
    run.fixture.set(QStringLiteral("COMMIT_SINGLE_PACKAGE"),
                    single ? QStringLiteral("true") : QStringLiteral("false"));
    DDaxoIngestMainWindow& window = run.create();
    // Starting at 4 shows that report numbers follow the counter and do not start from 0.
    window.setTransactionCounter(4);
    run.addTopLevelFiles(5);
    run.selectTopLevel();
    // Created after the files are added so that it records only the titles of this run.
    TitleRecorder recorder;
    LogCapture capture(LOG_WARNING);
    run.pressCommit();

    QCOMPARE(recorder.titles, titles);
    QVERIFY(recorder.sane);
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    QCOMPARE(window.getFileList().size(), 0u);
    QCOMPARE(window.getTransactionCounter(), 4 + sizes.size());
    QCOMPARE(run.calls(QStringLiteral("commit")), sizes.size());
    int firstId = 0;
    // Walks the transactions in order and checks each report's exact header, its number of file
    // entries and that it holds the next consecutive files. With bundle 2, report 4 holds file0
    // and file1, report 5 holds file2 and file3, and report 6 holds file4.
    for (int t = 0; t < sizes.size(); ++t) {
        const QByteArray report = run.report(4 + t);
        QVERIFY(report.startsWith(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                             "<transaction id=\"") +
                                  QByteArray::number(4 + t) + "\">\n" + statusLines("FALSE", "OK")));
        QCOMPARE(report.count("<file>"), sizes[t]);
        for (int id = firstId; id < firstId + sizes[t]; ++id)
            QVERIFY(report.contains("file" + QByteArray::number(id) + ".txt"));
        firstId += sizes[t];
    }
    // No report past the last transaction.
    QVERIFY(!run.hasReport(4 + sizes.size()));
    // The warning appears only for the rows with a bundle size below 1.
    QCOMPARE(capture.contains("is below 1, taking 1"), warning);
}

void TestCommit::folderWithTwoFiles_data() {
    QTest::addColumn<QString>("bundle");
    // Comma-separated script behaviours, one per transaction in order.
    QTest::addColumn<QByteArray>("modes");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("runs");
    // Ids still listed after the run, in list order.
    QTest::addColumn<QList<int>>("left");

    const QString all = QStringLiteral("Commit successful / All files were committed successfully");
    QTest::newRow("one transaction") << QStringLiteral("3") << QByteArray("success") << all << 1
                                     << QList<int>{};
    QTest::newRow("bundle 1, all committed")
        << QStringLiteral("1") << QByteArray("success") << all << 3 << QList<int>{};
    // With bundle 1 the folder itself goes first; when it fails it alone stays, and the summary
    // still counts its two files as committed.
    QTest::newRow("bundle 1, folder failed")
        << QStringLiteral("1") << QByteArray("error,success,success")
        << QStringLiteral("Commit completed / 2 out of 3 files were committed successfully") << 3
        << QList<int>{0};
    // a.txt (id 1) fails and stays together with its folder (id 0), which is kept as its parent
    // even though its own transaction succeeded.
    QTest::newRow("bundle 1, middle failed")
        << QStringLiteral("1") << QByteArray("success,error,success")
        << QStringLiteral("Commit completed / 2 out of 3 files were committed successfully") << 3
        << QList<int>{0, 1};
    // The first transaction carries the folder and a.txt; b.txt (id 2) fails in the second and
    // stays with its folder.
    QTest::newRow("bundle 2, last failed")
        << QStringLiteral("2") << QByteArray("success,error")
        << QStringLiteral("Commit completed / 2 out of 3 files were committed successfully") << 2
        << QList<int>{0, 2};
}

void TestCommit::folderWithTwoFiles() {
    QFETCH(QString, bundle);
    QFETCH(QByteArray, modes);
    QFETCH(QString, summary);
    QFETCH(int, runs);
    QFETCH(QList<int>, left);

    CommitRun run;
    qputenv("COMMIT_MODE", modes);
    // Set before create, since the window reads its settings when it is made.
    run.fixture.set(QStringLiteral("MAX_BUNDLE_SIZE"), bundle);
    DDaxoIngestMainWindow& window = run.create();
    run.addFolderWithTwoFiles();
    run.selectTopLevel();
    run.pressCommit();

    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList{summary});
    QCOMPARE(run.calls(QStringLiteral("commit")), runs);
    // Every transaction handed its own entries to the script, and its report holds them.
    int id = 0;
    for (int t = 0; t < runs; ++t) {
        const QByteArray context =
            TestFiles::readFile(run.record + QStringLiteral("/commit-%1.context").arg(t));
        const QByteArray report = run.report(t);
        // Files per transaction, a ceiling division clipped to what remains. For example, with two
        // runs each transaction takes up to ceil(3 / 2) = 2 files, giving 2 then min(1, 2) = 1.
        // This matches the bundle sizes of these rows only.
        const int size = std::min(3 - id, (3 + runs - 1) / runs);
        for (int n = 0; n < size; ++n, ++id) {
            // The context handed to the script lists each id as a CDATA value, and the report of
            // the same transaction lists it as an id element.
            QVERIFY(context.contains("<value><![CDATA[" + QByteArray::number(id) + "]]></value>"));
            QVERIFY(report.contains("<id>" + QByteArray::number(id) + "</id>"));
        }
    }
    // Every one of the three entries was handed over exactly once across all transactions.
    QCOMPARE(id, 3);
    QList<int> listed;
    // Collects the ids of what is still listed, in list order, to compare with the row's left
    // column.
    for (unsigned int i = 0; i < window.getFileList().size(); ++i) {
        DIngestFile file;
        QVERIFY(window.getFileList().getFileByIndex(file, i));
        listed << file.getId();
    }
    QCOMPARE(listed, left);
    // What stays was saved, and a failed file keeps its place below its folder.
    run.fixture.destroy();
    QCOMPARE(static_cast<int>(run.create().getFileList().size()), left.size());
    // Where two entries stay, the failed file's tree item must hang below the folder's item (id 0)
    // after the reload.
    if (left.size() == 2)
        QVERIFY(treeItemOf(*run.fixture.window, left[1])->parent() == treeItemOf(*run.fixture.window, 0));
}

// "FileIds" are the entries' places in the list as it stands: an id set free when its entry left is
// the next new entry's, so a later commit sends another file under the same id.
void TestCommit::idsAcrossCommits() {
    CommitRun run;
    DDaxoIngestMainWindow& window = run.create();
    // Two commits, each of a single freshly added file into an empty list; both must be sent under
    // FileIds 0.
    for (int commit = 0; commit < 2; ++commit) {
        const QString path = run.fixture.path(QStringLiteral("in/file-of-commit-%1.txt").arg(commit));
        QVERIFY(TestFiles::writeFile(path, "content"));
        // addFiles returns false if the file cannot be added, which fails the test before the
        // commit.
        QVERIFY(window.addFiles({path}));
        run.selectTopLevel();
        run.pressCommit();
        QCOMPARE(MainWindowFixture::takeBoxes(),
                 QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
        QCOMPARE(window.getFileList().size(), 0u);
        const QByteArray context =
            TestFiles::readFile(run.record + QStringLiteral("/commit-%1.context").arg(commit));
        QVERIFY(context.contains("<key>FilePaths</key><values><value><![CDATA[" + path.toUtf8() + "]]>"));
        QVERIFY(context.contains("<key>FileIds</key><values><value><![CDATA[0]]></value></values>"));
    }
}

void TestCommit::deliveredFolderAcrossRuns_data() {
    // The id selected after the restart: 1 is the failed a.txt and 0 is the delivered folder.
    QTest::addColumn<int>("selected"); // the id selected in the second run
    QTest::newRow("the failed file") << 1;
    QTest::newRow("the delivered folder") << 0;
}

void TestCommit::deliveredFolderAcrossRuns() {
    QFETCH(int, selected);

    // The folder is delivered in the first run while a.txt fails; a.txt goes in a run after a restart.
    CommitRun run;
    // First run, bundle default 1: the folder succeeds, a.txt fails and b.txt succeeds. The fourth
    // behaviour is for the single transaction of the second run.
    qputenv("COMMIT_MODE", "success,error,success,success");
    run.create();
    run.addFolderWithTwoFiles();
    run.selectTopLevel();
    run.pressCommit();
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit completed / 2 out of 3 files were committed successfully")});
    // The delivered folder stays listed as a.txt's parent, so two entries remain.
    QCOMPARE(run.fixture.window->getFileList().size(), 2u);

    run.fixture.destroy();
    DDaxoIngestMainWindow& again = run.create();
    // Both entries survive the restart.
    QCOMPARE(again.getFileList().size(), 2u);
    QTreeWidgetItem* item = treeItemOf(again, selected);
    QVERIFY(item != nullptr);
    item->setSelected(true);
    run.pressCommit();

    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    QCOMPARE(again.getFileList().size(), 0u);
    // Three scripts in the first run plus one in the second.
    QCOMPARE(run.calls(QStringLiteral("commit")), 4);
    int withFolder = 0;
    // Only one of the four contexts ever named the folder: it is not sent again in the second run,
    // whichever id is selected.
    for (int t = 0; t < 4; ++t) {
        const QByteArray context =
            TestFiles::readFile(run.record + QStringLiteral("/commit-%1.context").arg(t));
        if (context.contains("<![CDATA[directory]]>"))
            ++withFolder;
    }
    QCOMPARE(withFolder, 1);
    // The second run's only transaction sends a.txt.
    QVERIFY(TestFiles::readFile(run.record + QStringLiteral("/commit-3.context")).contains("a.txt"));
    run.fixture.destroy();
    // After that run nothing is saved: the folder left the list with its last child.
    QCOMPARE(run.create().getFileList().size(), 0u);
}

void TestCommit::deliveredMarks_data() {
    // The single entry is a file or a folder, as FILE_TYPE_FILE or FILE_TYPE_DIRECTORY.
    QTest::addColumn<int>("type");      // of the one entry, marked delivered
    QTest::addColumn<bool>("reloaded"); // the entry comes from the context file
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QStringList>("lines"); // among the captured ones; %1: the entry's path
    // A file is reloaded from the saved context, where a delivered mark on a non-folder is
    // dropped, so the file is sent once as a normal entry.
    QTest::newRow("file, from the context file")
        << int(FILE_TYPE_FILE) << true
        << QStringLiteral("Commit successful / All files were committed successfully") << 1
        << QStringList{QStringLiteral(
               "-W- DIngestFile::Read()-> Delivered mark dropped from an entry that is no folder: %1")};
    // A delivered folder with nothing listed below it is not sent; it leaves the list and the run
    // reports that nothing was sent.
    QTest::newRow("folder with nothing below")
        << int(FILE_TYPE_DIRECTORY) << false
        << QStringLiteral("Commit / Nothing was sent: the selected entries were delivered before") << 0
        << QStringList{QStringLiteral("-I- DDaxoIngestMainWindow::commitButtonPressed()-> Already delivered, "
                                      "not sent again: %1"),
                       QStringLiteral("-I- DIngestFileList::removeEmptyDeliveredFolders()-> Delivered folder "
                                      "leaves the list, nothing below it is listed: %1"),
                       QStringLiteral("-I- DDaxoIngestMainWindow::commitButtonPressed()-> Nothing was sent, "
                                      "the selected entries were delivered before")};
}

// One entry carrying the delivered mark: it is never hidden for good.
void TestCommit::deliveredMarks() {
    QFETCH(int, type);
    QFETCH(bool, reloaded);
    QFETCH(QString, box);
    QFETCH(int, calls);
    QFETCH(QStringList, lines);

    CommitRun run;
    LogCapture capture(LOG_INFO);
    run.create();
    const QString path =
        run.fixture.path(type == FILE_TYPE_FILE ? QStringLiteral("in/a.txt") : QStringLiteral("in/folder/"));
    // For a folder the written file x is inside it, so the folder exists on disk while the list
    // holds no entry below it.
    QVERIFY(TestFiles::writeFile(type == FILE_TYPE_FILE ? path : path + QStringLiteral("x"), "x"));
    // Id 0 with parent -2 makes it the only, top-level entry.
    DIngestFile entry(path.toStdString(), type, 0, -2);
    entry.setDelivered(true);
    DIngestFileList list;
    list.addFile(entry);
    run.fixture.window->setFileList(list);
    // Saved first, so the reloaded row reads the mark back from the context file.
    QVERIFY(run.fixture.window->saveContext());
    if (reloaded)
        run.create();
    DDaxoIngestMainWindow& window = *run.fixture.window;
    window.updateGui();
    // Before the press the entry is shown, so a delivered mark alone does not hide it.
    QCOMPARE(window.getTreeItems().size(), std::size_t(1));
    run.selectTopLevel();
    run.pressCommit();

    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList{box});
    QCOMPARE(run.calls(QStringLiteral("commit")), calls);
    QCOMPARE(run.hasReport(0), calls != 0);
    QCOMPARE(window.getFileList().size(), 0u);
    // The saved context no longer names any file.
    QVERIFY(!TestFiles::readFile(run.fixture.contextPath()).contains("<filename>"));
    // The next press finds nothing left to send.
    QCOMPARE(window.getTreeItems().size(), std::size_t(0));
    const QStringList captured = capture.taggedLines();
    // Each expected tagged line, with the entry's path substituted for %1, must be among the
    // captured ones.
    for (const QString& line : lines)
        QVERIFY2(captured.contains(line.arg(path)), qPrintable(line.arg(path)));
}

void TestCommit::exampleScriptsAcrossTransactions_data() {
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("transactions");
    // Bundle 1 with a folder and two files makes three transactions: the folder, then each file.
    QTest::newRow("bundle 1, two files") << QStringLiteral("1") << 2 << 3;
    // A folder plus 25 files is 26 entries, so bundle 10 gives transactions of 10, 10 and 6.
    QTest::newRow("bundle 10, 25 files") << QStringLiteral("10") << 25 << 3;
}

void TestCommit::exampleScriptsAcrossTransactions() {
    QFETCH(QString, bundle);
    QFETCH(int, files);
    QFETCH(int, transactions);

    // Only the interpreter is linked; the example scripts are copied by useExampleScripts.
    CommitRun run(false, false, true);
    QVERIFY(run.useExampleScripts());
    run.fixture.set(QStringLiteral("MAX_BUNDLE_SIZE"), bundle);
    DDaxoIngestMainWindow& window = run.create();
    for (int i = 0; i < files; ++i)
        TestFiles::writeFile(
            run.fixture.path(QStringLiteral("in/folder/f%1.txt").arg(i, 2, 10, QLatin1Char('0'))),
            "content " + QByteArray::number(i));
    // The folder is added as a whole; its files become entries below it.
    QVERIFY(window.addFiles({run.fixture.path(QStringLiteral("in/folder"))}));
    // Each file carries its own metadata.
    DIngestFileList list = window.getFileList();
    // Skips the entry at index 0 and gives every other entry a Work group whose title names its
    // file, so each file's metadata can be told apart in the archive.
    for (unsigned int i = 1; i < list.size(); ++i) {
        DIngestFile file;
        QVERIFY(list.getFileByIndex(file, i));
        DMetadataItemGroupList metadata;
        DMetadataItemGroup group;
        group.setName("Work");
        group.addItem(DMetadataItem("title", "title of " + file.getFileName(false)));
        metadata.addGroup(group);
        file.setMetadata(metadata);
        QVERIFY(list.setFileByIndex(file, i));
    }
    // The edited copy must be written back and the tree rebuilt before selecting.
    window.setFileList(list);
    window.updateGui();
    run.selectTopLevel();
    run.pressCommit();

    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    QCOMPARE(window.getFileList().size(), 0u);
    int delivered = 0;
    // Each transaction archives under archive/<number>/files and archive/<number>/metadata.
    // Counting the files found checks that every file was delivered once with its own content and
    // title.
    for (int t = 0; t < transactions; ++t) {
        const QString folder = run.fixture.path(QStringLiteral("archive/%1/files/folder/").arg(t));
        const QString metadata = run.fixture.path(QStringLiteral("archive/%1/metadata/folder/").arg(t));
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        for (const QString& name : QDir(folder).entryList({QStringLiteral("f??.txt")}, QDir::Files)) {
            ++delivered;
            // Reads the index back from the name, for example "f07.txt" gives 7.
            const int i = name.mid(1, 2).toInt();
            QCOMPARE(TestFiles::readFile(folder + name), "content " + QByteArray::number(i));
            QVERIFY(TestFiles::readFile(metadata + name)
                        .contains("<title><![CDATA[title of " + name.toUtf8() + "]]></title>"));
        }
    }
    QCOMPARE(delivered, files);
    // No archive exists for a number past the last transaction.
    QVERIFY(!QFileInfo::exists(run.fixture.path(QStringLiteral("archive/%1").arg(transactions))));
}

void TestCommit::failingMiddleTransaction() {
    CommitRun run;
    // One behaviour per transaction: the second of three fails.
    qputenv("COMMIT_MODE", "success,error,success");
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(3);
    run.selectTopLevel();
    run.pressCommit();

    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit completed / 2 out of 3 files were committed successfully")});
    QCOMPARE(window.getFileList().size(), 1u);
    DIngestFile file;
    // The file left is the one with id 1, the second transaction's.
    QVERIFY(window.getFileList().getFileById(file, 1));
    QVERIFY(run.report(0).contains(statusLines("FALSE", "OK")));
    QVERIFY(run.report(1).contains(statusLines("FALSE", "FAILURE")));
    QVERIFY(run.report(2).contains(statusLines("FALSE", "OK")));
    // Only the failed transaction runs the clean-up script.
    QCOMPARE(run.calls(QStringLiteral("cleanup")), 1);
    // What is left was saved: a new window reads it back.
    run.fixture.destroy();
    DDaxoIngestMainWindow& again = run.create();
    QCOMPARE(again.getFileList().size(), 1u);
    // The counter of three taken numbers is saved and read back along with the list.
    QCOMPARE(again.getTransactionCounter(), 3);
}

void TestCommit::duplicatesAndEmptySelection() {
    CommitRun run;
    DDaxoIngestMainWindow& window = run.create();
    run.addFolderWithTwoFiles();
    TitleRecorder recorder;

    // A folder together with one of its files.
    for (QTreeWidgetItem* item : window.getTreeItems())
        item->setSelected(item->parent() == nullptr || item->text(0) == QLatin1String("a.txt"));
    LogCapture capture(LOG_INFO);
    run.pressCommit();
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit error / Some files are selected more than once")});
    QVERIFY(capture.hasMessage(LOG_INFO, "Selected files contain duplicates"));
    // The duplicate check comes before the progress dialog, which never got a title.
    QVERIFY(recorder.titles.isEmpty());

    // Nothing selected: the dialog opens and closes, and no box is shown.
    window.updateGui();
    run.pressCommit();
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());
    // With no selection the dialog opens with its first title only and then closes.
    QCOMPARE(recorder.titles, QStringList{QStringLiteral("Sending file to server")});
    QVERIFY(window.getProgressDialog() == nullptr);
    // No number is taken and no script runs for an empty selection.
    QCOMPARE(window.getTransactionCounter(), 0);
    QCOMPARE(run.calls(QStringLiteral("commit")), 0);
}

void TestCommit::cleanupScriptRun_data() {
    QTest::addColumn<bool>("deleteTempFiles");
    QTest::newRow("temporary files deleted") << true;
    QTest::newRow("DELETE_TEMP_FILES false") << false;
}

void TestCommit::cleanupScriptRun() {
    QFETCH(bool, deleteTempFiles);

    CommitRun run;
    qputenv("COMMIT_MODE", "error");
    run.fixture.set(QStringLiteral("DELETE_TEMP_FILES"),
                    deleteTempFiles ? QStringLiteral("true") : QStringLiteral("false"));
    DDaxoIngestMainWindow& window = run.create();
    // Counter 12 makes this transaction's folder transaction_12, which the clean-up context must
    // name.
    window.setTransactionCounter(12);
    run.addTopLevelFiles(1);
    run.selectTopLevel();
    run.pressCommit();

    const QString folder = run.fixture.tempDir() + QStringLiteral("/transaction_12/");
    QCOMPARE(run.calls(QStringLiteral("cleanup")), 1);
    // The clean-up context carries only TempFileDirectory, the folder of the failed transaction
    // with its trailing slash.
    QCOMPARE(
        TestFiles::readFile(run.record + QStringLiteral("/cleanup-0.context")),
        QByteArray(
            "<scriptcontext><parameters><parameter><key>TempFileDirectory</key><values><value><![CDATA[") +
            folder.toUtf8() + "]]></value></values></parameter></parameters></scriptcontext>");
    // The clean-up script recorded "exists": the transaction's folder was still there when it ran,
    // whatever DELETE_TEMP_FILES says.
    QCOMPARE(TestFiles::readFile(run.record + QStringLiteral("/cleanup-0.folder")), QByteArray("exists"));

    const QStringList cleanupArgs = run.args(QStringLiteral("cleanup"), 0);
    // The clean-up gets the same two arguments as the commit script: the language and its own
    // context path.
    QCOMPARE(cleanupArgs.size(), 2);
    const QString commitContext = run.args(QStringLiteral("commit"), 0).value(1);
    QVERIFY(QFileInfo(commitContext).fileName().startsWith(QLatin1String("context")));
    QVERIFY(QFileInfo(cleanupArgs[1]).fileName().startsWith(QLatin1String("context")));
    // The two scripts get separate context files.
    QVERIFY(commitContext != cleanupArgs[1]);

    // The commit's own context file is always removed; the clean-up's stays.
    QVERIFY(!QFileInfo::exists(commitContext));
    QVERIFY(QFileInfo::exists(cleanupArgs[1]));
    // The transaction's folder remains afterwards only when DELETE_TEMP_FILES is false.
    QCOMPARE(QFileInfo::exists(folder), !deleteTempFiles);
}

void TestCommit::missingScripts_data() {
    QTest::addColumn<bool>("commitScript");
    QTest::addColumn<bool>("cleanupScript");
    QTest::addColumn<bool>("interpreter");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("logged");
    // Whether tmp's transaction_0 folder is still there after the run.
    QTest::addColumn<bool>("folderLeft");

    const QString failed = QStringLiteral("Commit failed / Files were not committed");
    const QString cleanupBox = QStringLiteral("Cleanup error / Failed server cleanup");
    // Without a commit script only the failed box is shown, and the transaction folder is left in
    // place.
    QTest::newRow("no commit script")
        << false << true << true << QByteArray("success") << QStringList{failed}
        << QStringLiteral("File does not exist: commit-transaction.php") << true;
    // The commit script fails; the missing clean-up script adds its own box before the summary.
    QTest::newRow("no clean-up script")
        << true << false << true << QByteArray("error") << QStringList{cleanupBox, failed}
        << QStringLiteral("Failed to run script: cleanup-transaction.php") << false;
    const QString notStarted = QStringLiteral("Failed to start: php/php (No such file or directory)");
    // Without an interpreter neither script starts, so there is a commit box, a clean-up box and
    // the summary, and the status stays undefined.
    QTest::newRow("no interpreter") << true << true << false << QByteArray("success")
                                    << QStringList{QStringLiteral("Failed to commit / ") + notStarted,
                                                   cleanupBox + QLatin1Char('\n') + notStarted, failed}
                                    << QStringLiteral("Undefined commit status: 0") << false;
}

void TestCommit::missingScripts() {
    QFETCH(bool, commitScript);
    QFETCH(bool, cleanupScript);
    QFETCH(bool, interpreter);
    QFETCH(QByteArray, mode);
    QFETCH(QStringList, boxes);
    QFETCH(QString, logged);
    QFETCH(bool, folderLeft);

    CommitRun run(commitScript, cleanupScript, interpreter);
    qputenv("COMMIT_MODE", mode);
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(1);
    run.selectTopLevel();
    LogCapture capture;
    run.pressCommit();

    QCOMPARE(MainWindowFixture::takeBoxes(), boxes);
    QVERIFY2(capture.hasMessage(LOG_ERROR, logged.toStdString()), capture.text().c_str());
    QVERIFY(run.report(0).contains(statusLines("FALSE", "FAILURE")));
    // The number is taken in every row, even when no script could run.
    QCOMPARE(window.getTransactionCounter(), 1);
    // In no row does a clean-up script run far enough to record its arguments.
    QCOMPARE(run.calls(QStringLiteral("cleanup")), 0);
    QCOMPARE(QFileInfo::exists(run.fixture.tempDir() + QStringLiteral("/transaction_0/")), folderLeft);
}

// An interpreter that cannot be started: the commit's box and the clean-up's say why, in the
// system's words, and so does the log after each "Failed to start: " line.
void TestCommit::interpreterCannotStart_data() {
    QTest::addColumn<QString>("interpreter");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing" << QStringLiteral("No such file or directory");
    QTest::newRow("not executable") << "not executable" << QStringLiteral("Permission denied");
    QTest::newRow("argument list too long") << "long language" << QStringLiteral("Argument list too long");
}

void TestCommit::interpreterCannotStart() {
    QFETCH(QString, interpreter);
    QFETCH(QString, reason);
    // The interpreter is linked only for the long-language row; "missing" leaves php/php absent
    // and "not executable" writes its own.
    CommitRun run(true, true, interpreter == QLatin1String("long language"));
    if (interpreter == QLatin1String("not executable")) {
        QVERIFY(QDir().mkpath(run.scripts.path(QStringLiteral("php"))));
        // A shell script given only owner read and write permission, so starting it fails with
        // Permission denied.
        QVERIFY(TestFiles::writeFile(run.scripts.path(QStringLiteral("php/php")), "#!/bin/sh\n"));
        QVERIFY(QFile::setPermissions(run.scripts.path(QStringLiteral("php/php")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // One argument of 1 MiB: more than the system passes to a program.
    if (interpreter == QLatin1String("long language"))
        run.fixture.set(QStringLiteral("APPLICATION_LANGUAGE"), QString(1024 * 1024, QLatin1Char('x')));
    run.create();
    run.addTopLevelFiles(2);
    run.selectTopLevel();
    LogCapture capture;
    run.pressCommit();

    // The commit script's box comes once in the run; each transaction's clean-up has its own.
    const QString notStarted = QStringLiteral("Failed to start: php/php (%1)").arg(reason);
    const QString cleanupBox = QStringLiteral("Cleanup error / Failed server cleanup\n") + notStarted;
    // With two files in separate transactions: the commit box once for the run, one clean-up box
    // for each transaction, then the summary.
    QCOMPARE(MainWindowFixture::takeBoxes(),
             (QStringList{QStringLiteral("Failed to commit / ") + notStarted, cleanupBox, cleanupBox,
                          QStringLiteral("Commit failed / Files were not committed")}));
    // The commit script's start, then the clean-up script's, each with its reason.
    std::vector<std::string> started;
    // Keeps error messages of DSystemTools::doShellCommand only. Each command line is cut just
    // after the script's quoted name, for example "Failed to start: php/php -f
    // \"commit-transaction.php\"", dropping the varying arguments; reason lines are kept whole.
    for (const LogCapture::Entry& entry : capture.entries()) {
        if (entry.scope != "DSystemTools::doShellCommand" || entry.level != LOG_ERROR)
            continue;
        const std::size_t script = entry.text.find(".php\"");
        started.push_back(script == std::string::npos ? entry.text : entry.text.substr(0, script + 5));
    }
    const std::string because = "Reason: " + reason.toStdString();
    const std::vector<std::string> transaction{
        "Failed to start: php/php -f \"commit-transaction.php\"", because,
        "Failed to start: php/php -f \"cleanup-transaction.php\"", because};
    // The sequence of one transaction, commit start and reason then clean-up start and reason,
    // repeated for the second transaction.
    std::vector<std::string> both = transaction;
    both.insert(both.end(), transaction.begin(), transaction.end());
    QCOMPARE(started, both);
    QVERIFY(run.report(0).contains(statusLines("FALSE", "FAILURE")));
    QVERIFY(run.report(1).contains(statusLines("FALSE", "FAILURE")));
    // Neither script ever ran, so nothing was recorded.
    QCOMPARE(run.calls(QStringLiteral("commit")), 0);
    QCOMPARE(run.calls(QStringLiteral("cleanup")), 0);
}

// The temporary files' disk is full when a script context is to be written there: the box says so
// in the system's words, and what the transaction made there still goes.
void TestCommit::tempDiskFull_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("fullBefore");
    QTest::addColumn<QString>("box");
    // The fill-temp script fills the temporary files' disk, so the failing transaction's clean-up
    // context cannot be written.
    QTest::newRow("filled by the failing commit script")
        << QByteArray("fill-temp") << false << QStringLiteral("Cleanup error / Failed server cleanup");
    // The disk is already full, so the commit's own context cannot be written.
    QTest::newRow("full before the transaction")
        << QByteArray("success") << true << QStringLiteral("Failed to commit / Failed to create context");
}

void TestCommit::tempDiskFull() {
    QFETCH(QByteArray, mode);
    QFETCH(bool, fullBefore);
    QFETCH(QString, box);
    CommitRun run;
    // Mounts a 256 KiB tmpfs at the fixture's tmp folder, or skips the test where that is not
    // possible.
    SMALL_TMPFS_AT_OR_SKIP(disk, 256 * 1024, run.fixture.path(QStringLiteral("tmp")));
    qputenv("COMMIT_MODE", mode);
    run.create();
    run.addTopLevelFiles(1);
    run.selectTopLevel();
    // Filled after the window is made and the file added, so only the commit run meets the full
    // disk.
    if (fullBefore)
        QVERIFY(disk.fill());
    LogCapture capture;
    run.pressCommit();

    QCOMPARE(
        MainWindowFixture::takeBoxes(),
        (QStringList{box + QStringLiteral("\nThe temporary directory %1/ cannot be used: No space left on "
                                          "device")
                               .arg(run.fixture.tempDir()),
                     QStringLiteral("Commit failed / Files were not committed")}));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to create context"));
    QVERIFY(run.report(0).contains(statusLines("FALSE", "FAILURE")));
    QCOMPARE(run.calls(QStringLiteral("cleanup")), 0);
    // A context that could not be written whole is not left behind either.
    QCOMPARE(run.tempEntries().filter(QRegularExpression(QStringLiteral("^context"))), QStringList());
    // In the fill-temp row the commit's context file and the transaction_0 folder were still
    // removed.
    if (!fullBefore) {
        QVERIFY(!QFileInfo::exists(run.args(QStringLiteral("commit"), 0).value(1)));
        QVERIFY(!run.tempEntries().contains(QStringLiteral("transaction_0")));
    }
    // disk was declared after run and is destroyed first, so the window is closed here while the
    // tmpfs is still mounted.
    run.fixture.destroy();
}

// The commit script took every free inode of the temporary files' disk: the clean-up's context
// cannot be made, and the box says so in the system's words.
void TestCommit::tempInodesUsedUp() {
    CommitRun run;
    const QString temp = run.fixture.path(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    // A 1 MiB tmpfs with only 64 inodes, which the fill-inodes script uses up.
    SmallTmpfs disk(1024 * 1024, temp, 64);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    qputenv("COMMIT_MODE", "fill-inodes");
    run.create();
    run.addTopLevelFiles(1);
    run.selectTopLevel();
    LogCapture capture;
    run.pressCommit();

    QCOMPARE(MainWindowFixture::takeBoxes(),
             (QStringList{QStringLiteral("Cleanup error / Failed server cleanup\nThe temporary directory %1/ "
                                         "cannot be used: No space left on device")
                              .arg(run.fixture.tempDir()),
                          QStringLiteral("Commit failed / Files were not committed")}));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to create context"));
    QCOMPARE(run.calls(QStringLiteral("cleanup")), 0);
    QVERIFY(run.report(0).contains(statusLines("FALSE", "FAILURE")));
    // Neither a context file nor a transaction folder is left.
    QCOMPARE(run.tempEntries().filter(QRegularExpression(QStringLiteral("^(context|transaction_)"))),
             QStringList());
}

namespace {
// Lowers the limit of open files of this process for as long as it lives.
class DescriptorLimit {
public:
    // Lowers only the soft limit, to the smaller of files and the hard limit, so it can be raised
    // back. lowered stays false if either the read or the set fails.
    explicit DescriptorLimit(rlim_t files) {
        lowered = ::getrlimit(RLIMIT_NOFILE, &previous) == 0;
        struct rlimit low = previous;
        low.rlim_cur = std::min(files, previous.rlim_max);
        lowered = lowered && ::setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~DescriptorLimit() {
        // Restores the old limits only if they were changed.
        if (lowered)
            ::setrlimit(RLIMIT_NOFILE, &previous);
    }
    bool lowered = false;

private:
    struct rlimit previous = {};
};
} // namespace

// Every transaction gives back the descriptors it took: a long run under a low limit of open files
// commits every one of its files.
void TestCommit::manyTransactionsFewDescriptors() {
    CommitRun run;
    DDaxoIngestMainWindow& window = run.create();
    // 60 transactions under a limit of 48 open files: a run that kept even one descriptor per
    // transaction would run out before its end.
    const int count = 60;
    run.addTopLevelFiles(count);
    run.selectTopLevel();
    LogCapture capture;
    {
        // Scoped to the press alone, so the checks after it run under the normal limit.
        const DescriptorLimit limit(48);
        QVERIFY(limit.lowered);
        run.pressCommit();
    }
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    // Prints the captured text if any error was logged.
    QVERIFY2(capture.messages(LOG_ERROR).empty(), capture.text().c_str());
    QCOMPARE(window.getFileList().size(), 0u);
    QCOMPARE(window.getTransactionCounter(), count);
    QCOMPARE(run.calls(QStringLiteral("commit")), count);
    // The last of the 60 numbers wrote its report.
    QVERIFY(run.hasReport(count - 1));
}

// The data folder's disk fills while the first script runs: the operator hears of it once in the
// run, and the list that could not be saved is saved at the close once there is room again, so the
// next start lists nothing that was delivered and sends nothing twice. (Read-only it cannot become
// meanwhile: the folder's lock file is open for writing.)
void TestCommit::dataDiskFilledDuringScript() {
    CommitRun run;
    SMALL_TMPFS_AT_OR_SKIP(disk, 256 * 1024, run.fixture.path(QStringLiteral("data")));
    // The first script waits at await-replace for the disk to be filled; the second behaviour is
    // never used, since the second transaction stops before its script.
    qputenv("COMMIT_MODE", "await-replace,success");
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(2);
    run.selectTopLevel();

    bool filled = false;
    // Waits up to about a minute for record/replace, written by the script, then fills the disk
    // and writes record/replaced to release the script.
    std::thread filler([&]() {
        for (int wait = 0; wait < 60000 && !QFileInfo::exists(run.record + QStringLiteral("/replace"));
             ++wait)
            ::usleep(1000);
        // filled is read only after join, which orders it after this write.
        filled = disk.fill();
        TestFiles::writeFile(run.record + QStringLiteral("/replaced"), "");
    });
    LogCapture capture;
    run.pressCommit();
    // Written again after the run so the thread ends even if the script never wrote it; join then
    // waits for it.
    TestFiles::writeFile(run.record + QStringLiteral("/replace"), "");
    filler.join();
    QVERIFY(filled);

    // The second transaction's save fails too, and stops it, without a second box.
    QCOMPARE(
        MainWindowFixture::takeBoxes(),
        (QStringList{QStringLiteral("Error / Failed to update context"),
                     QStringLiteral("Commit completed / 1 out of 2 files were committed successfully")}));
    const std::vector<std::string> errors = capture.messages(LOG_ERROR);
    // Logged once per failed save: once after the first transaction and once for the second, which
    // shows no box of its own.
    QCOMPARE(std::count(errors.begin(), errors.end(), std::string("Failed to update context")),
             std::ptrdiff_t(2));
    QCOMPARE(run.calls(QStringLiteral("commit")), 1);
    // The second transaction took number 1 and reports a failure without having run its script.
    QVERIFY(run.report(1).contains(statusLines("FALSE", "FAILURE")));
    QCOMPARE(window.getFileList().size(), 1u);
    const QString contextPath = run.fixture.contextPath();
    // The context on disk still lists file0, because saving the list without it failed.
    QVERIFY(TestFiles::readFile(contextPath).contains("file0.txt"));

    QVERIFY(disk.release());
    // With room again, closing the window saves the list without the delivered file and the
    // counter at 2, and shows no box.
    QVERIFY(window.close());
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());
    const QByteArray saved = TestFiles::readFile(contextPath);
    QVERIFY2(!saved.contains("file0.txt") && saved.contains("file1.txt"), saved.constData());
    QVERIFY(saved.contains("<transaction>2</transaction>"));

    DDaxoIngestMainWindow& again = run.create();
    QCOMPARE(again.getFileList().size(), 1u);
    run.selectTopLevel();
    run.pressCommit();
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    QCOMPARE(run.calls(QStringLiteral("commit")), 2);
    const QByteArray second = TestFiles::readFile(run.record + QStringLiteral("/commit-1.context"));
    // After the restart only file1 is sent, so file0 is not delivered twice.
    QVERIFY2(second.contains("file1.txt") && !second.contains("file0.txt"), second.constData());
}

void TestCommit::counterSavedBeforeScript() {
    CommitRun run;
    DDaxoIngestMainWindow& window = run.create();
    // The script copies the context it sees to commit-0.context.xml, so the check shows the state
    // saved before the script started.
    window.setTransactionCounter(7);
    run.addTopLevelFiles(1);
    run.selectTopLevel();
    run.pressCommit();

    // As the script saw the context file, the counter was already raised and the entry still there.
    const QByteArray seen = TestFiles::readFile(run.record + QStringLiteral("/commit-0.context.xml"));
    // The counter was raised to 8 for taking number 7, while the entry was still listed.
    QVERIFY2(seen.contains("<transaction>8</transaction>"), seen.constData());
    QVERIFY(seen.contains("file0.txt"));
    QVERIFY(run.hasReport(7));
}

void TestCommit::counterExhausted() {
    CommitRun run;
    DDaxoIngestMainWindow& window = run.create();
    // The counter already stands at the largest int, so no number is left to take.
    const int last = std::numeric_limits<int>::max();
    window.setTransactionCounter(last);
    const QString previous =
        run.fixture.path(QStringLiteral("reports/transaction_report_%1.xml").arg(last - 1));
    // A report under the number just below must not be touched by the failed run.
    QVERIFY(TestFiles::writeFile(previous, "the real report"));
    run.addTopLevelFiles(2);
    run.selectTopLevel();
    LogCapture capture;
    run.pressCommit();

    // The first transaction took no number and the run ends there, with one box saying why: no
    // report is written, over another one or at all.
    const QString exhausted = QStringLiteral(
        "Failed to commit / No transaction number is left: the transaction counter has reached its end");
    QCOMPARE(MainWindowFixture::takeBoxes(),
             (QStringList{exhausted, QStringLiteral("Commit failed / Files were not committed")}));
    QCOMPARE(TestFiles::readFile(previous), QByteArray("the real report"));
    // The reports folder still holds only that one report.
    QCOMPARE(QDir(run.fixture.path(QStringLiteral("reports"))).entryList(QDir::Files).size(), 1);
    QCOMPARE(run.calls(QStringLiteral("commit")), 0);
    // Counter and list are both unchanged: the run stopped before sending anything.
    QCOMPARE(window.getTransactionCounter(), last);
    QCOMPARE(window.getFileList().size(), 2u);
    QVERIFY(capture.hasMessage(LOG_ERROR, "Transaction counter is exhausted"));
}

void TestCommit::counterPassesReports_data() {
    QTest::addColumn<int>("counter");
    QTest::addColumn<QStringList>("present"); // names in the reports folder before the run
    QTest::addColumn<int>("first");           // the number the first of two transactions takes

    // Builds report names from numbers, for example {0, 4} gives transaction_report_0.xml and
    // transaction_report_4.xml.
    const auto names = [](std::initializer_list<int> numbers) {
        QStringList out;
        for (int n : numbers)
            out << QStringLiteral("transaction_report_%1.xml").arg(n);
        return out;
    };
    // Report 0 exists, so the first transaction moves on to 1 and the second takes 2; report 4 is
    // not in the way of two transactions.
    QTest::newRow("context started over") << 0 << names({0, 4}) << 1;
    QTest::newRow("another station's report at the counter") << 3 << names({3}) << 4;
    // The counter is already past every report, so no move happens.
    QTest::newRow("counter past the reports") << 7 << names({0, 4}) << 7;
    // "007" is not read as the number 7, and it does not block 0.
    QTest::newRow("leading zeros") << 0 << QStringList{QStringLiteral("transaction_report_007.xml")} << 0;
    QTest::newRow("a stray name at the end of the range")
        << 0 << names({std::numeric_limits<int>::max()}) << 0;
    // None of these names is a report of the number 0, so numbering starts at 0.
    QTest::newRow("names of no report") << 0
                                        << QStringList{QStringLiteral("transaction_report_.xml"),
                                                       QStringLiteral("transaction_report_1x.xml"),
                                                       QStringLiteral("transaction_report_-3.xml"),
                                                       QStringLiteral("transaction_report_2.xml~"),
                                                       QStringLiteral("transaction_report_99999999999.xml"),
                                                       QStringLiteral("report_6.xml")}
                                        << 0;
}

// A context that starts again below the reports folder never writes over a report.
void TestCommit::counterPassesReports() {
    QFETCH(int, counter);
    QFETCH(QStringList, present);
    QFETCH(int, first);

    CommitRun run;
    // Bundle 1 makes two transactions out of two files.
    run.fixture.set(QStringLiteral("MAX_BUNDLE_SIZE"), QStringLiteral("1"));
    DDaxoIngestMainWindow& window = run.create();
    window.setTransactionCounter(counter);
    const QString reports = run.fixture.path(QStringLiteral("reports/"));
    // Each planted file holds its own name, so any overwrite would show in the check after the
    // run.
    for (const QString& name : present)
        QVERIFY(TestFiles::writeFile(reports + name, name.toUtf8()));
    run.addTopLevelFiles(2);
    run.selectTopLevel();
    LogCapture capture(LOG_INFO);
    run.pressCommit();

    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    for (const QString& name : present)
        QCOMPARE(TestFiles::readFile(reports + name), name.toUtf8());
    for (int t = 0; t < 2; ++t) {
        QVERIFY(run.report(first + t).contains("<transaction id=\"" + QByteArray::number(first + t) + "\">"));
        QVERIFY(run.report(first + t).contains("file" + QByteArray::number(t) + ".txt"));
    }
    // Exactly two new files appeared.
    QCOMPARE(QDir(reports).entryList(QDir::Files).size(), present.size() + 2);
    // Saved before the script, as any number taken.
    const QByteArray seen = TestFiles::readFile(run.record + QStringLiteral("/commit-0.context.xml"));
    // The saved counter already counted the first transaction's number when its script started.
    QVERIFY2(seen.contains("<transaction>" + QByteArray::number(first + 1) + "</transaction>"),
             seen.constData());
    QCOMPARE(window.getTransactionCounter(), first + 2);
    // "Transaction counter moved" is logged only when the counter had to skip.
    QCOMPARE(capture.contains("Transaction counter moved from " + std::to_string(counter) + " to " +
                              std::to_string(first)),
             first != counter);
}

void TestCommit::reportNameTakenDuringTransaction_data() {
    QTest::addColumn<bool>("otherUser"); // else a tool of the user, the commit script itself
    QTest::newRow("a tool of the user") << false;
    QTest::newRow("another user, reports folder open to all") << true;
}

// While the transaction runs, its claimed report name is deleted and a file made anew in its place:
// the report is refused and that file stays as it is.
void TestCommit::reportNameTakenDuringTransaction() {
    QFETCH(bool, otherUser);
    // Acting as another user is possible only when running as root.
    if (otherUser && ::geteuid() != 0)
        QSKIP("needs root to act as another user");
    CommitRun run;
    const QString reports = run.fixture.path(QStringLiteral("reports"));
    const QString name = reports + QStringLiteral("/transaction_report_0.xml");
    // In replace-report mode the script itself replaces the report; await-replace waits while the
    // other user does it.
    qputenv("COMMIT_MODE", otherUser ? "await-replace" : "replace-report");
    qputenv("COMMIT_REPORTS", reports.toUtf8());
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(1);
    run.selectTopLevel();

    OtherUser::Result replaced;
    std::thread other;
    if (otherUser) {
        // Makes reports and record writable by everyone and the root folder traversable, so the
        // other user can reach and change them.
        for (const QString& open : {reports, run.record})
            QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(run.fixture.root.path()).constData(), 0755) == 0);
        other = std::thread([&]() {
            // OtherUser::run works in the fixture root, hence the relative paths. After
            // record/replace appears, the other user removes the claimed report name and makes a
            // new file there exclusively, with fchmod setting 0666 regardless of its umask, then
            // writes record/replaced.
            replaced = OtherUser::run(run.fixture.root.path().toStdString(), []() {
                for (int wait = 0; wait < 60000 && ::access("record/replace", F_OK) != 0; ++wait)
                    ::usleep(1000);
                const char* const claimed = "reports/transaction_report_0.xml";
                if (::unlink(claimed) != 0)
                    return false;
                const int fd = ::open(claimed, O_WRONLY | O_CREAT | O_EXCL, 0666);
                const bool made = fd >= 0 && ::fchmod(fd, 0666) == 0 && ::write(fd, "theirs", 6) == 6;
                ::close(fd);
                const int done = ::open("record/replaced", O_WRONLY | O_CREAT, 0666);
                ::close(done);
                return made && done >= 0;
            });
        });
    }
    LogCapture capture;
    run.pressCommit();
    if (otherUser) {
        // Written after the run so the other user's wait ends even if the script never wrote it.
        TestFiles::writeFile(run.record + QStringLiteral("/replace"), "");
        other.join();
        // ran is false when switching user did not happen, which counts as a skip, not a failure.
        if (!replaced.ran)
            QSKIP("needs root to act as another user");
        QVERIFY2(replaced.value, replaced.log.c_str());
    }
    qunsetenv("COMMIT_REPORTS");

    // The report is refused with its own box, while the transaction stays committed.
    QCOMPARE(MainWindowFixture::takeBoxes(),
             (QStringList{QStringLiteral("Error / Failed to write report"),
                          QStringLiteral("Commit successful / All files were committed successfully")}));
    QCOMPARE(TestFiles::readFile(name), otherUser ? QByteArray("theirs") : QByteArray("the tool's file"));
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(name).constData(), &info) == 0);
    if (otherUser) {
        // The replacing file keeps its owner and 0666 mode, so the program did not write into it
        // or recreate it.
        QCOMPARE(info.st_uid, static_cast<uid_t>(OtherUser::Id));
        QCOMPARE(info.st_mode & 07777, static_cast<mode_t>(0666));
    }
    // Only the one name is in the reports folder: no hidden or temporary files are left behind.
    QCOMPARE(QDir(reports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("transaction_report_0.xml")});
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to write context to " + name.toStdString()));
    QVERIFY(capture.hasMessage(LOG_ERROR,
                               "Reason: the report's name no longer holds the file that took its number"));
    QCOMPARE(window.getFileList().size(), 0u);
    // The name is held open by the program, never by the script it starts.
    QVERIFY(
        !TestFiles::readFile(run.record + QStringLiteral("/commit-0.fds")).contains("transaction_report"));
}

void TestCommit::reportsFolderUnusable_data() {
    QTest::addColumn<QString>("planted"); // in the folder's place after the start
    QTest::addColumn<QString>("reason");
    // A file where the folder was fails with the system's reason, Not a directory.
    QTest::newRow("a file") << QStringLiteral("file") << QStringLiteral("Not a directory");
    // Missing, the folder cannot be made again.
    QTest::newRow("a link that leads nowhere")
        << QStringLiteral("link") << QStringLiteral("is a link that leads nowhere");
}

// Without a reports folder that takes names no number is safe to take: the run stops at the first
// transaction with one box that names the folder and the system's reason, and nothing is sent.
void TestCommit::reportsFolderUnusable() {
    QFETCH(QString, planted);
    QFETCH(QString, reason);
    CommitRun run;
    const QString reports = run.fixture.path(QStringLiteral("reports"));
    DDaxoIngestMainWindow& window = run.create();
    window.setTransactionCounter(2);
    // The folder is removed after the window started, then a file or a dangling link is planted in
    // its place.
    QVERIFY(QDir(reports).removeRecursively());
    if (planted == QLatin1String("file"))
        QVERIFY(TestFiles::writeFile(reports, "a file where the folder was"));
    else
        QVERIFY(QFile::link(run.fixture.path(QStringLiteral("gone/reports")), reports));
    run.addTopLevelFiles(3);
    run.selectTopLevel();
    LogCapture capture;
    run.pressCommit();

    QCOMPARE(MainWindowFixture::takeBoxes(),
             (QStringList{QStringLiteral("Failed to commit / The reports folder %1/ cannot be used: %2")
                              .arg(reports, reason),
                          QStringLiteral("Commit failed / Files were not committed")}));
    QCOMPARE(run.calls(QStringLiteral("commit")), 0);
    // The counter stays at 2 and all three files stay listed.
    QCOMPARE(window.getTransactionCounter(), 2);
    QCOMPARE(window.getFileList().size(), 3u);
    QVERIFY(capture.hasMessage(LOG_ERROR, "Reason: " + reason.toStdString()));
}

// The reports folder gives way to a file during the first of three transactions: the transaction
// stays committed, one box names the folder, the others are not sent and take no number, also when
// the operator repairs the folder while the box is shown; the clean-ups of the transaction and of
// the window's end blame the reports folder, not the temporary files.
void TestCommit::reportsFolderReplacedDuringRun_data() {
    QTest::addColumn<bool>("repaired");
    QTest::newRow("left as it is") << false;
    QTest::newRow("repaired while its box is shown") << true;
}

void TestCommit::reportsFolderReplacedDuringRun() {
    QFETCH(bool, repaired);
    CommitRun run;
    const QString reports = run.fixture.path(QStringLiteral("reports"));
    // The first script replaces the reports folder with a file.
    qputenv("COMMIT_MODE", "replace-reports-folder,success");
    qputenv("COMMIT_REPORTS", reports.toUtf8());
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(3);
    run.selectTopLevel();
    if (repaired)
        DMessageBox::setObserver([&reports](const DMessageBox::Record& record) {
            if (record.text.startsWith(QLatin1String("The reports folder ")) && QFile::remove(reports))
                QDir().mkpath(reports);
        });
    LogCapture capture;
    run.pressCommit();
    DMessageBox::setObserver(nullptr);
    qunsetenv("COMMIT_REPORTS");

    const QString refused =
        QStringLiteral("The reports folder %1/ cannot be used: Not a directory").arg(reports);
    // One box names the folder, then the summary counts only the first transaction's file.
    QCOMPARE(
        MainWindowFixture::takeBoxes(),
        (QStringList{QStringLiteral("Failed to commit / ") + refused,
                     QStringLiteral("Commit completed / 1 out of 3 files were committed successfully")}));
    QCOMPARE(run.calls(QStringLiteral("commit")), 1);
    // Only the first transaction took a number; the other two took none.
    QCOMPARE(window.getTransactionCounter(), 1);
    QCOMPARE(window.getFileList().size(), 2u);
    QCOMPARE(TestFiles::readFile(run.fixture.contextPath()).count("<file>"), 2);
    QVERIFY(
        capture.hasMessage(LOG_ERROR, "Failed to create reports directory: " + reports.toStdString() + "/"));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to write report for transaction 0"));
    // The transaction's clean-up left the temporary directory empty.
    QVERIFY(run.tempEntries().isEmpty());
    if (repaired)
        QVERIFY(QDir(reports).isEmpty());

    // A left-over transaction folder shows that the window's end still empties the temporary
    // directory.
    QVERIFY(TestFiles::writeFile(run.fixture.tempDir() + QStringLiteral("/transaction_9/file"), "left"));
    run.fixture.destroy();
    // At the end only the unrepaired folder gives another box, which blames the reports folder.
    QCOMPARE(MainWindowFixture::takeBoxes(),
             repaired ? QStringList()
                      : QStringList{QStringLiteral("Failed to create reports folder / ") + refused});
    QVERIFY(run.tempEntries().isEmpty());
}

// A reports folder removed while the program runs is made again by the next transaction, as the
// user's alone whatever the umask lets others have.
void TestCommit::reportsFolderRemoved() {
    CommitRun run;
    DDaxoIngestMainWindow& window = run.create();
    window.setTransactionCounter(2);
    const QString reports = run.fixture.path(QStringLiteral("reports"));
    QVERIFY(QDir(reports).removeRecursively());
    run.addTopLevelFiles(1);
    run.selectTopLevel();
    // A umask of 022 would let others read; the remade folder must be 0700 all the same.
    const mode_t mask = ::umask(022);
    run.pressCommit();
    ::umask(mask);

    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    QVERIFY(run.report(2).contains(statusLines("FALSE", "OK")));
    QCOMPARE(window.getTransactionCounter(), 3);
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(reports).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, static_cast<mode_t>(0700));
}

// The reports folder goes away while the first of three transactions runs: that transaction stays
// committed without its report, and the next one makes the folder again, the user's alone, and the
// commit goes on.
void TestCommit::reportsFolderRemovedDuringRun() {
    CommitRun run;
    const QString reports = run.fixture.path(QStringLiteral("reports"));
    qputenv("COMMIT_MODE", "remove-reports-folder,success");
    qputenv("COMMIT_REPORTS", reports.toUtf8());
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(3);
    run.selectTopLevel();
    LogCapture capture;
    // Keeps a group-writable umask for the run; the folder remade by the second transaction must
    // still be 0700.
    const ProcessUmask groupWritable(002);
    run.pressCommit();
    qunsetenv("COMMIT_REPORTS");

    QCOMPARE(MainWindowFixture::takeBoxes(),
             (QStringList{QStringLiteral("Error / Failed to write report"),
                          QStringLiteral("Commit successful / All files were committed successfully")}));
    QCOMPARE(run.calls(QStringLiteral("commit")), 3);
    QCOMPARE(window.getFileList().size(), 0u);
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to write report for transaction 0"));
    // Only reports 1 and 2 exist; transaction 0 stays committed without its report.
    QCOMPARE(QDir(reports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("transaction_report_1.xml"),
                          QStringLiteral("transaction_report_2.xml")}));
    for (int transaction = 1; transaction < 3; ++transaction)
        QVERIFY(run.report(transaction).contains(statusLines("FALSE", "OK")));
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(reports).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, static_cast<mode_t>(0700));
}

// A run that was stopped by the reports folder leaves nothing behind for the next one: once the
// operator has repaired the folder, the next run sends everything.
void TestCommit::reportsFolderRepairedBeforeNextRun() {
    CommitRun run;
    const QString reports = run.fixture.path(QStringLiteral("reports"));
    DDaxoIngestMainWindow& window = run.create();
    QVERIFY(QDir(reports).removeRecursively());
    QVERIFY(TestFiles::writeFile(reports, "a file where the folder was"));
    run.addTopLevelFiles(3);
    run.selectTopLevel();
    // The first run fails at the first transaction, with no number taken and nothing sent.
    run.pressCommit();
    QCOMPARE(MainWindowFixture::takeBoxes(),
             (QStringList{QStringLiteral("Failed to commit / The reports folder %1/ cannot be used: Not a "
                                         "directory")
                              .arg(reports),
                          QStringLiteral("Commit failed / Files were not committed")}));

    // Removing the file lets the next run make the folder again.
    QVERIFY(QFile::remove(reports));
    run.selectTopLevel();
    run.pressCommit();
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    // The second run sends all three files under reports 0 to 2, so the failed run used up no
    // number.
    QCOMPARE(run.calls(QStringLiteral("commit")), 3);
    QCOMPARE(window.getFileList().size(), 0u);
    for (int transaction = 0; transaction < 3; ++transaction)
        QVERIFY(run.report(transaction).contains(statusLines("FALSE", "OK")));
}

// Something not ours at the temporary directory's name, before the run or put there while its first
// transaction runs: every box names the folder and why it cannot be used, nothing is handed to a
// script there, and what was not sent stays in the list.
void TestCommit::tempDirNotOurs_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("duringRun");
    QTest::addColumn<QString>("reason");
    const QString link = QStringLiteral("is a link");
    const QString file = QStringLiteral("Not a directory");
    const QString other = QStringLiteral("belongs to another user");
    QTest::newRow("link before the run") << QStringLiteral("link") << false << link;
    QTest::newRow("file before the run") << QStringLiteral("file") << false << file;
    QTest::newRow("another user's folder before the run") << QStringLiteral("other user") << false << other;
    QTest::newRow("link during the run") << QStringLiteral("link") << true << link;
    QTest::newRow("file during the run") << QStringLiteral("file") << true << file;
    QTest::newRow("another user's folder during the run") << QStringLiteral("other user") << true << other;
}

void TestCommit::tempDirNotOurs() {
    QFETCH(QString, kind);
    QFETCH(bool, duringRun);
    QFETCH(QString, reason);
    CommitRun run;
    const QString root = run.fixture.root.path();
    // The temporary directory relative to the fixture root; PlantedFolder puts its object at this
    // path.
    const QString relative = QStringLiteral("tmp/daxo_ingest");
    qputenv("COMMIT_MODE", duringRun ? "await-replace,success" : "success");
    DDaxoIngestMainWindow& window = run.create();
    run.addTopLevelFiles(2);
    run.selectTopLevel();
    // Starts as Failed, so a replacement that never happened fails the compare below.
    PlantedFolder::Result planted = PlantedFolder::Failed;
    const auto replace = [&]() {
        // The planting happens only if the real directory could be removed first.
        if (QDir(run.fixture.tempDir()).removeRecursively())
            planted = PlantedFolder::plant(kind, root, relative);
    };
    std::thread replacer;
    if (duringRun) {
        // As in the other during-run tests, the thread waits for the script's record/replace
        // marker, plants, and releases the script with record/replaced.
        replacer = std::thread([&]() {
            for (int wait = 0; wait < 60000 && !QFileInfo::exists(run.record + QStringLiteral("/replace"));
                 ++wait)
                ::usleep(1000);
            replace();
            TestFiles::writeFile(run.record + QStringLiteral("/replaced"), "");
        });
    } else {
        replace();
    }
    LogCapture capture;
    run.pressCommit();
    if (duringRun) {
        TestFiles::writeFile(run.record + QStringLiteral("/replace"), "");
        replacer.join();
    }
    // The skip is checked only after the thread has been joined.
    if (planted == PlantedFolder::NeedsRoot)
        QSKIP("needs root to act as another user");
    QCOMPARE(planted, PlantedFolder::Planted);

    const QString unusable =
        QStringLiteral("\nThe temporary directory %1/ cannot be used: %2").arg(run.fixture.tempDir(), reason);
    const QString notMade =
        QStringLiteral("Failed to commit / Failed to create directory for temporary files") + unusable;
    // During the run: the first transaction cannot empty its temporary files, the second cannot
    // make its folder, and one of two files is committed. Before the run: both transactions fail
    // to make their folder and nothing is committed.
    const QStringList boxes =
        duringRun
            ? QStringList{QStringLiteral("Failed to commit / Failed to delete temporary files") + unusable,
                          notMade,
                          QStringLiteral("Commit completed / 1 out of 2 files were committed successfully")}
            : QStringList{notMade, notMade, QStringLiteral("Commit failed / Files were not committed")};
    QCOMPARE(MainWindowFixture::takeBoxes(), boxes);
    QCOMPARE(run.calls(QStringLiteral("commit")), duringRun ? 1 : 0);
    QCOMPARE(window.getFileList().size(), duringRun ? 1u : 2u);
    // In both cases transaction 1 took a number and reports a failure.
    QVERIFY(run.report(1).contains(statusLines("FALSE", "FAILURE")));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Reason: " + reason.toStdString()));

    // The file kept in the planted object must keep its content through the window's end. The
    // link's target or the other user's folder must hold only that file afterwards, so nothing was
    // removed from or added to it.
    const QString kept = PlantedFolder::keptFile(kind, root, relative);
    const QByteArray keptContent = TestFiles::readFile(kept);
    QVERIFY(!keptContent.isEmpty());
    run.fixture.destroy();
    QCOMPARE(
        MainWindowFixture::takeBoxes(),
        QStringList{QStringLiteral("Failed to delete files / Failed to delete temporary files") + unusable});
    QCOMPARE(TestFiles::readFile(kept), keptContent);
    if (kind != QLatin1String("file")) {
        const QString looked =
            kind == QLatin1String("link") ? PlantedFolder::linkTarget(root) : run.fixture.tempDir();
        QCOMPARE(QDir(looked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(kept).fileName()});
    }
}

// A program killed while its commit script runs: the clean-up script never runs for that transaction,
// not at the next start and not with the next commit, which sends the entry under a new number.
void TestCommit::killedDuringCommit() {
    // A working folder made by hand with its own ini, because the station runs as a separate
    // process.
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/killed-XXXXXX"));
    QVERIFY(root.isValid());
    const QString folder = root.path();
    const QString record = folder + QStringLiteral("/record");
    QVERIFY(QDir().mkpath(record));
    ScriptFolder scripts(folder);
    QVERIFY(scripts.linkInterpreter());
    QVERIFY(scripts.copyTestScript(QStringLiteral("commit/commit-transaction.php")));
    QVERIFY(scripts.copyTestScript(QStringLiteral("commit/cleanup-transaction.php")));
    QMap<QString, QString> keys;
    keys[QStringLiteral("TEMP_FILES_DIRECTORY")] = folder + QStringLiteral("/tmp");
    keys[QStringLiteral("USER_DATA_DIRECTORY")] = folder + QStringLiteral("/data");
    keys[QStringLiteral("REPORTS_DIRECTORY")] = folder + QStringLiteral("/reports");
    keys[QStringLiteral("AUTO_OPEN_METADATA_EDIT")] = QStringLiteral("false");
    keys[QStringLiteral("HIDE_CONSOLE_WINDOW")] = QStringLiteral("false");
    const QString ini = folder + QStringLiteral("/daxo_ingest.ini");
    QVERIFY(ScriptFolder::writeIni(ini, keys));
    const QString start = folder + QStringLiteral("/start");
    // The start file exists before the station starts, so it begins its commit right away.
    QVERIFY(TestFiles::writeFile(start, "go"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("COMMIT_MODE"), QStringLiteral("wait-cancel"));
    environment.insert(QStringLiteral("COMMIT_RECORD"), record);
    // The station inherits this environment without COMMIT_CONTEXT_XML.
    environment.remove(QStringLiteral("COMMIT_CONTEXT_XML"));
    QProcess station;
    station.setProcessEnvironment(environment);
    station.setWorkingDirectory(folder);
    station.setProcessChannelMode(QProcess::ForwardedChannels);
    station.start(QStringLiteral(HELPER_STATION), {ini, start, folder + QStringLiteral("/result.txt"),
                                                   QStringLiteral("a"), QStringLiteral("1")});
    QVERIFY(station.waitForStarted());
    const QString pidFile = record + QStringLiteral("/commit-0.pid");
    // Waits up to about a minute for the commit script's pid in steps of 10 ms.
    for (int wait = 0; wait < 60000 && TestFiles::readFile(pidFile).isEmpty(); wait += 10)
        QTest::qWait(10);
    const int script = TestFiles::readFile(pidFile).toInt();
    QVERIFY(script > 0);
    // The station is killed while its script waits in wait-cancel mode.
    station.kill();
    QVERIFY(station.waitForFinished(-1));
    // The script ends at its next line, with nobody left to read it.
    for (int wait = 0; wait < 60000 && ::kill(script, 0) == 0; wait += 10)
        QTest::qWait(10);
    QVERIFY(::kill(script, 0) != 0);

    qputenv("COMMIT_RECORD", record.toUtf8());
    qputenv("COMMIT_MODE", "success");
    // Boxes go through the test seam, so takeBoxes sees them for this hand-made window too.
    DMessageBox::setTestMode(true);
    {
        // The window lives only in this block, so it is gone before the environment is unset and
        // the files are checked.
        DIngestSettings settings(ini.toStdString());
        DDaxoIngestMainWindow window(&settings);
        QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());
        // The interrupted entry is still listed, the killed transaction's folder is gone and its
        // report is an empty file.
        QCOMPARE(window.getFileList().size(), 1u);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/tmp/daxo_ingest/transaction_0")));
        QCOMPARE(QFileInfo(folder + QStringLiteral("/reports/transaction_report_0.xml")).size(), qint64(0));
        for (QTreeWidgetItem* item : window.getTreeItems())
            item->setSelected(true);
        QVERIFY(QMetaObject::invokeMethod(&window, "commitButtonPressed"));
        QCOMPARE(MainWindowFixture::takeBoxes(),
                 QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    }
    qunsetenv("COMMIT_RECORD");
    qunsetenv("COMMIT_MODE");
    // The new commit sends under number 1, not the killed transaction's 0.
    QVERIFY(TestFiles::readFile(record + QStringLiteral("/commit-1.context")).contains("/transaction_1/"));
    QVERIFY(TestFiles::readFile(folder + QStringLiteral("/reports/transaction_report_1.xml"))
                .contains(statusLines("FALSE", "OK")));
    // No clean-up script ran at any time.
    QCOMPARE(QDir(record).entryList({QStringLiteral("cleanup-*")}, QDir::Files), QStringList());
}

// What stands in the way inside the temporary directory is named in the box: a file at the name of
// the transaction's folder when the transaction makes it, and a folder that cannot be removed when
// the directory is emptied at start and at the end.
void TestCommit::tempEntryNamed_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("reason");
    // With temporary files kept, the transaction finds a file where it wants to make
    // transaction_0.
    QTest::newRow("a file at the transaction folder's name")
        << QStringLiteral("file") << QStringLiteral("transaction_0: Not a directory");
    // A left-over transaction_7 that is a mount point cannot be removed, which the box names with
    // the system's reason.
    QTest::newRow("a mount point where a transaction folder was left")
        << QStringLiteral("mount") << QStringLiteral("transaction_7: cannot remove: Device or resource busy");
}

void TestCommit::tempEntryNamed() {
    QFETCH(QString, planted);
    QFETCH(QString, reason);
    CommitRun run;
    const QString unusable =
        QStringLiteral("\nThe temporary directory %1/ cannot be used: %2").arg(run.fixture.tempDir(), reason);
    const QString left = run.fixture.tempDir() + QStringLiteral("/transaction_7");
    std::unique_ptr<SmallTmpfs> mounted;
    if (planted == QLatin1String("mount")) {
        QVERIFY(QDir().mkpath(left));
        // A 64 KiB tmpfs mounted on the left-over folder; the file written into it keeps it from
        // being empty.
        mounted = std::make_unique<SmallTmpfs>(64 * 1024, left);
        if (!mounted->mounted())
            QSKIP(qPrintable(mounted->whyNot()));
        QVERIFY(TestFiles::writeFile(left + QStringLiteral("/file"), "x"));
        const QString emptied = QStringLiteral("Failed to delete files / Failed to delete temporary files");
        // Emptying fails both at start and at the window's end, each time with the same box.
        run.create();
        QCOMPARE(MainWindowFixture::takeBoxes(), QStringList{emptied + unusable});
        run.fixture.destroy();
        QCOMPARE(MainWindowFixture::takeBoxes(), QStringList{emptied + unusable});
        // The mount row ends here; mounted was declared after run, so it is unmounted before the
        // run is destroyed.
        return;
    }
    // Kept, so the transaction does not remove what it finds at its folder's name first.
    run.fixture.set(QStringLiteral("DELETE_TEMP_FILES"), QStringLiteral("false"));
    run.create();
    QVERIFY(TestFiles::writeFile(run.fixture.tempDir() + QStringLiteral("/transaction_0"), "planted"));
    run.addTopLevelFiles(1);
    run.selectTopLevel();
    run.pressCommit();
    QCOMPARE(
        MainWindowFixture::takeBoxes(),
        (QStringList{QStringLiteral("Failed to commit / Failed to create directory for temporary files") +
                         unusable,
                     QStringLiteral("Commit failed / Files were not committed")}));
    // The commit script never ran.
    QCOMPARE(run.calls(QStringLiteral("commit")), 0);
}

// Two programs in working folders of their own commit into one reports folder at the same moment:
// every transaction keeps a report of its own.
void TestCommit::twoStationsShareReports() {
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/stations-XXXXXX"));
    QVERIFY(root.isValid());
    const QString reports = root.path() + QStringLiteral("/reports");
    const QString start = root.path() + QStringLiteral("/start");
    // With bundle 1, each station runs six transactions, twelve in all, into the shared reports
    // folder.
    const int count = 6;
    const QStringList names{QStringLiteral("a"), QStringLiteral("b")};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("COMMIT_MODE"), QStringLiteral("success"));
    environment.remove(QStringLiteral("COMMIT_RECORD"));
    environment.remove(QStringLiteral("COMMIT_CONTEXT_XML"));

    std::vector<std::unique_ptr<QProcess>> stations;
    for (const QString& name : names) {
        const QString folder = root.path() + QLatin1Char('/') + name;
        {
            ScriptFolder scripts(folder);
            QVERIFY(scripts.linkInterpreter());
            QVERIFY(scripts.copyTestScript(QStringLiteral("commit/commit-transaction.php")));
        }
        QMap<QString, QString> keys;
        keys[QStringLiteral("TEMP_FILES_DIRECTORY")] = folder + QStringLiteral("/tmp");
        keys[QStringLiteral("USER_DATA_DIRECTORY")] = folder + QStringLiteral("/data");
        keys[QStringLiteral("REPORTS_DIRECTORY")] = reports;
        keys[QStringLiteral("AUTO_OPEN_METADATA_EDIT")] = QStringLiteral("false");
        keys[QStringLiteral("HIDE_CONSOLE_WINDOW")] = QStringLiteral("false");
        keys[QStringLiteral("MAX_BUNDLE_SIZE")] = QStringLiteral("1");
        QVERIFY(ScriptFolder::writeIni(folder + QStringLiteral("/daxo_ingest.ini"), keys));

        stations.push_back(std::make_unique<QProcess>());
        QProcess& station = *stations.back();
        station.setProcessEnvironment(environment);
        station.setWorkingDirectory(folder);
        station.setProcessChannelMode(QProcess::ForwardedChannels);
        station.start(QStringLiteral(HELPER_STATION),
                      {folder + QStringLiteral("/daxo_ingest.ini"), start,
                       folder + QStringLiteral("/result.txt"), name, QString::number(count)});
        QVERIFY(station.waitForStarted());
    }
    // The start file is written only after both stations have started, so they commit at the same
    // moment.
    QVERIFY(TestFiles::writeFile(start, "go"));
    for (const std::unique_ptr<QProcess>& station : stations) {
        QVERIFY(station->waitForFinished(-1));
        QCOMPARE(station->exitCode(), 0);
    }

    for (const QString& name : names)
        QCOMPARE(TestFiles::readFile(root.path() + QLatin1Char('/') + name + QStringLiteral("/result.txt")),
                 QByteArray("Commit successful / All files were committed successfully\n"));
    // Every delivered file is in exactly one report, and every report holds one file under its own number.
    const QStringList present =
        QDir(reports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Twelve reports: one for each transaction of either station.
    QCOMPARE(present.size(), 2 * count);
    QStringList reported;
    for (const QString& report : present) {
        const QByteArray xml = TestFiles::readFile(reports + QLatin1Char('/') + report);
        // Each name must be a report name, the id inside it must match the number in the name, and
        // it must hold exactly one file.
        const QRegularExpression name(QStringLiteral("^transaction_report_(\\d+)\\.xml$"));
        const QRegularExpressionMatch match = name.match(report);
        QVERIFY2(match.hasMatch(), qPrintable(report));
        QVERIFY(xml.contains("<transaction id=\"" + match.captured(1).toLatin1() + "\">"));
        QCOMPARE(xml.count("<file>"), 1);
        const QRegularExpression file(QStringLiteral("/in/([ab]\\d+)\\.txt"));
        reported << file.match(QString::fromUtf8(xml)).captured(1);
    }
    // Sorted, the list must be exactly a0 to a5 followed by b0 to b5, so no file is missing or
    // reported twice.
    reported.sort();
    QStringList delivered;
    for (const QString& name : names) {
        for (int i = 0; i < count; ++i)
            delivered << name + QString::number(i);
    }
    QCOMPARE(reported, delivered);
}

void TestCommit::scriptArguments_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("set");
    QTest::newRow("unset") << QString() << false;
    QTest::newRow("de") << QStringLiteral("de") << true;
    // A language starting with a dash is passed as a value and is not read as an option.
    QTest::newRow("starts with a dash") << QStringLiteral("-n") << true;
    QTest::newRow("with blanks") << QStringLiteral("en GB") << true;
}

void TestCommit::scriptArguments() {
    QFETCH(QString, language);
    QFETCH(bool, set);

    CommitRun run;
    // The commit fails so the clean-up script runs too, and both scripts' arguments can be
    // checked.
    qputenv("COMMIT_MODE", "error");
    if (set)
        run.fixture.set(QStringLiteral("APPLICATION_LANGUAGE"), language);
    run.create();
    run.addTopLevelFiles(1);
    run.selectTopLevel();
    run.pressCommit();

    for (const QString& script : {QStringLiteral("commit"), QStringLiteral("cleanup")}) {
        const QStringList args = run.args(script, 0);
        QCOMPARE(args.size(), 2);
        // The first argument is the language verbatim, empty when unset.
        QCOMPARE(args[0], language);
        // The second argument is a context file inside the temporary directory.
        QVERIFY(args[1].startsWith(run.fixture.tempDir() + QLatin1Char('/')));
    }
}

void TestCommit::contextFileContent() {
    CommitRun run;
    run.fixture.set(QStringLiteral("MAX_BUNDLE_SIZE"), QStringLiteral("3"));
    DDaxoIngestMainWindow& window = run.create();
    // Counter 3 makes the TempFileDirectory transaction_3.
    window.setTransactionCounter(3);
    run.addFolderWithTwoFiles();
    DIngestFileList list = window.getFileList();
    DIngestFile file;
    QVERIFY(list.getFileById(file, 2));
    DMetadataItemGroupList metadata;
    DMetadataItemGroup group;
    group.setName("Work");
    // The title holds "]]>", the end marker of a CDATA section.
    group.addItem(DMetadataItem("title", "A]]>B"));
    metadata.addGroup(group);
    file.setMetadata(metadata);
    QVERIFY(list.setFileById(file, 2));
    window.setFileList(list);
    window.updateGui();
    run.selectTopLevel();
    run.pressCommit();

    const QByteArray folder = run.fixture.path(QStringLiteral("in/folder/")).toUtf8();
    const QByteArray empty = "    <metadata>\n    </metadata>\n";
    // Builds one parameter element; each value sits in its own CDATA value.
    const auto parameter = [](const QByteArray& key, const QList<QByteArray>& values) {
        QByteArray out = "<parameter><key>" + key + "</key><values>";
        for (const QByteArray& value : values)
            out += "<value><![CDATA[" + value + "]]></value>";
        return out + "</values></parameter>";
    };
    const QByteArray expected =
        "<scriptcontext><parameters>" +
        parameter("TempFileDirectory", {run.fixture.tempDir().toUtf8() + "/transaction_3/"}) +
        parameter("FilePaths", {folder, folder + "a.txt", folder + "b.txt"}) +
        parameter("RelativeFilePaths", {"folder", "folder/a.txt", "folder/b.txt"}) +
        parameter("FileItemTypes", {"directory", "file", "file"}) + parameter("FileIds", {"0", "1", "2"}) +
        parameter("ParentFileIds", {"-2", "0", "0"}) +
        parameter(
            "FileMetadata",
            {empty, empty,
             "    <metadata>\n<group name=\"Work\"><title><![CDATA[A]]]]><![CDATA[>B]]></title></group>    "
             "</metadata>\n"}) +
        "</parameters></scriptcontext>";
    QCOMPARE(TestFiles::readFile(run.record + QStringLiteral("/commit-0.context")), expected);
}

void TestCommit::exampleScripts() {
    // What a new user of the demo does: add a folder and a file, commit them, find them delivered.
    CommitRun run(false, false, true);
    QVERIFY(run.useExampleScripts());
    run.fixture.set(QStringLiteral("MAX_BUNDLE_SIZE"), QStringLiteral("10"));
    DDaxoIngestMainWindow& window = run.create();
    TestFiles::writeFile(run.fixture.path(QStringLiteral("in/folder/a.txt")), "alpha");
    TestFiles::writeFile(run.fixture.path(QStringLiteral("in/folder/sub/b.txt")), "beta");
    TestFiles::writeFile(run.fixture.path(QStringLiteral("in/single.txt")), "single");
    QVERIFY(window.addFiles(
        {run.fixture.path(QStringLiteral("in/folder")), run.fixture.path(QStringLiteral("in/single.txt"))}));
    run.selectTopLevel();
    LogCapture capture(LOG_DEBUG);
    run.pressCommit();

    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    const QString archive = run.fixture.path(QStringLiteral("archive/0/files/"));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("folder/a.txt")), QByteArray("alpha"));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("folder/sub/b.txt")), QByteArray("beta"));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("single.txt")), QByteArray("single"));
    QVERIFY(capture.contains("PROGRESS 100 Archived "));
    // Five entries: the folder, a.txt, sub, b.txt and single.txt, all in archive 0.
    QVERIFY(capture.contains("SUCCESS 5 entries archived in archive/0"));
    QCOMPARE(window.getFileList().size(), 0u);

    // A second transaction whose archive folder is taken fails, and its clean-up leaves the first
    // transaction's delivery alone.
    TestFiles::writeFile(run.fixture.path(QStringLiteral("in/late.txt")), "late");
    QVERIFY(QDir().mkpath(run.fixture.path(QStringLiteral("archive/1"))));
    TestFiles::writeFile(run.fixture.path(QStringLiteral("archive/1/keep.txt")), "keep");
    QVERIFY(window.addFiles({run.fixture.path(QStringLiteral("in/late.txt"))}));
    run.selectTopLevel();
    capture.clear();
    run.pressCommit();
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit failed / Files were not committed")});
    QVERIFY(capture.hasMessage(LOG_ERROR, "Script error: Archive folder for transaction 1 exists already"));
    QCOMPARE(TestFiles::readFile(run.fixture.path(QStringLiteral("archive/1/keep.txt"))), QByteArray("keep"));

    // A transaction that fails half way is removed from the archive by the clean-up script.
    QFile::remove(run.fixture.path(QStringLiteral("in/late.txt")));
    TestFiles::writeFile(run.fixture.path(QStringLiteral("in/early.txt")), "early");
    QVERIFY(window.addFiles({run.fixture.path(QStringLiteral("in/early.txt"))}));
    run.selectTopLevel();
    capture.clear();
    run.pressCommit();
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit failed / Files were not committed")});
    QVERIFY(capture.contains("Cannot copy"));
    // The clean-up script removed the half-made archive/2.
    QVERIFY(!QFileInfo::exists(run.fixture.path(QStringLiteral("archive/2"))));
}

void TestCommit::findExistingFile() {
    // Only the commit script is in the working folder, which is the current directory.
    CommitRun run(true, false, false);
    QCOMPARE(DPhpUtils::findExistingFile("commit-transaction.php"), std::string("commit-transaction.php"));
    QCOMPARE(DPhpUtils::findExistingFile("cleanup-transaction.php"), std::string());
    // An empty name finds nothing.
    QCOMPARE(DPhpUtils::findExistingFile(""), std::string());
    // Anything of that name counts, a folder too.
    QVERIFY(QDir().mkdir(QStringLiteral("cleanup-transaction.php")));
    // A folder of that name counts too.
    QCOMPARE(DPhpUtils::findExistingFile("cleanup-transaction.php"), std::string("cleanup-transaction.php"));
}

void TestCommit::createScriptContext() {
    CommitRun run(false, false, false);
    const DPath folder(run.fixture.path(QStringLiteral("ctx/")).toStdString());
    QVERIFY(folder.makeDir(true));
    DScriptContext context;
    context.addParameterValue("TempFileDirectory", "/t/");
    DPath first;
    DPath second;
    // Two contexts from one DScriptContext into the same folder get different names, both starting
    // with "context".
    QVERIFY(DPhpUtils::CreateScriptContext(first, context, folder));
    QVERIFY(DPhpUtils::CreateScriptContext(second, context, folder));
    QVERIFY(first.toString() != second.toString());
    for (const DPath* file : {&first, &second}) {
        QCOMPARE(file->dir, folder.dir);
        QVERIFY(file->getFileName().rfind("context", 0) == 0);
        QCOMPARE(
            TestFiles::readFile(QString::fromStdString(file->toString())),
            QByteArray("<scriptcontext><parameters><parameter><key>TempFileDirectory</key><values><value><!["
                       "CDATA[/t/]]></value></values></parameter></parameters></scriptcontext>"));
    }

    LogCapture capture;
    DPath third;
    // A folder that does not exist gives false and logs the reason.
    QVERIFY(!DPhpUtils::CreateScriptContext(third, context,
                                            DPath(run.fixture.path(QStringLiteral("none/")).toStdString())));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to create temp file for context"));
}

// The file is made, but its bytes find no room: whether they fail at once or only when flushed.
void TestCommit::createScriptContextOnFullDisk_data() {
    QTest::addColumn<int>("valueSize");
    // 40 bytes stay in the buffer, so the failure appears only when the buffer is flushed.
    QTest::newRow("short context, kept in the buffer") << 40;
    // 200 KiB is more than the 100 KiB disk, so the write fails at once.
    QTest::newRow("context larger than the disk") << 200 * 1024;
}

void TestCommit::createScriptContextOnFullDisk() {
    QFETCH(int, valueSize);
    SMALL_TMPFS_OR_SKIP(disk, 100 * 1024);
    // Filled first, so no byte of the context finds room.
    QVERIFY(disk.fill());
    DScriptContext context;
    context.addParameterValue("FilePaths", std::string(std::size_t(valueSize), 'a'));
    DPath file;
    std::string reason;
    LogCapture capture;
    QVERIFY(!DPhpUtils::CreateScriptContext(file, context,
                                            DPath((disk.path() + QLatin1Char('/')).toStdString()), reason));
    QCOMPARE(reason, std::string("No space left on device"));
    // Exactly these two error messages, the failure and its reason.
    QCOMPARE(capture.messages(LOG_ERROR),
             (std::vector<std::string>{"Failed to write context", "Reason: No space left on device"}));
}

// Every script's context (the dialogs' template scripts too) goes through the check the commit
// makes on the temporary directory.
void TestCommit::createScriptContextChecksFolder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    // A link to a folder is refused.
    QTest::newRow("link to a folder") << "link" << false;
    // A folder owned by another user is refused.
    QTest::newRow("made by another user") << "other user" << false;
    // Our own folder with write rights for others is accepted, and its rights are narrowed to the
    // owner.
    QTest::newRow("ours, others may write") << "open" << true;
}

void TestCommit::createScriptContextChecksFolder() {
    QFETCH(QString, kind);
    QFETCH(bool, written);
    CommitRun run(false, false, false);
    const QString target = run.fixture.path(QStringLiteral("target"));
    const QString folder = run.fixture.path(QStringLiteral("ctx"));
    QVERIFY(QDir().mkpath(target));
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(target, folder));
    } else {
        QVERIFY(QDir().mkpath(folder));
        // Write and search rights for group and others, which the accepted case must remove.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::WriteGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::WriteOther |
                                                  QFileDevice::ExeOther));
        if (kind == QLatin1String("other user") &&
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("65534"), folder}) != 0)
            QSKIP("needs root to give a folder to another user");
    }

    DScriptContext context;
    context.addParameterValue("TempFileDirectory", "/t/");
    DPath file;
    LogCapture capture;
    QCOMPARE(DPhpUtils::CreateScriptContext(file, context, DPath((folder + QLatin1Char('/')).toStdString())),
             written);
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    if (!written) {
        QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to create temp file for context"));
        // The refused folder is left empty.
        QVERIFY(entries.isEmpty());
        return;
    }
    QCOMPARE(entries.size(), 1);
    const QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The user bits are masked out; the owner must keep full rights, and group and others must
    // keep none.
    QCOMPARE(QFile::permissions(folder) &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             ownerOnly);
    // The context file is readable and writable by its owner only, without execute rights.
    QCOMPARE(QFile::permissions(QString::fromStdString(file.toString())) &
                 (ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestCommit::scriptCommandLine_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("command");

    QTest::newRow("empty language") << QString() << QStringLiteral("/t/context1")
                                    << QStringLiteral("php/php -f \"s.php\" -- \"\" \"/t/context1\"");
    QTest::newRow("language") << QStringLiteral("de") << QStringLiteral("/t/c")
                              << QStringLiteral("php/php -f \"s.php\" -- \"de\" \"/t/c\"");
    // After "--" the interpreter does not read "-d x=1" as one of its own options.
    QTest::newRow("dash") << QStringLiteral("-d x=1") << QStringLiteral("/t/c")
                          << QStringLiteral("php/php -f \"s.php\" -- \"-d x=1\" \"/t/c\"");
    // A double quote cannot be quoted, so no command line is made.
    QTest::newRow("quote in language") << QStringLiteral("de\" \"x") << QStringLiteral("/t/c") << QString();
    QTest::newRow("backslash at the end") << QStringLiteral("de\\") << QStringLiteral("/t/c") << QString();
    QTest::newRow("quote in path") << QString() << QStringLiteral("/t/\"c") << QString();
}

void TestCommit::scriptCommandLine() {
    QFETCH(QString, language);
    QFETCH(QString, context);
    QFETCH(QString, command);

    std::string line = "unchanged";
    LogCapture capture;
    // line starts as "unchanged", so a failed call can be seen if it writes into it.
    const bool ok = DPhpUtils::getScriptCommandLine(line, "php/php", "s.php", language.toStdString(),
                                                    context.toStdString());
    // Succeeds exactly for the rows with an expected command.
    QCOMPARE(ok, !command.isEmpty());
    if (ok)
        QCOMPARE(QString::fromStdString(line), command);
    else
        QVERIFY(capture.contains("Script argument cannot be quoted: "));
}

void TestCommit::progressDialog() {
    QWidget parent;
    parent.show();
    // The label text holds markup that must be shown as written.
    DDaxoIngestProgressDialog dialog(QStringLiteral("<b>bold</b>"), QStringLiteral("Cancel"), 0, 100,
                                     &parent);
    QCOMPARE(dialog.labelText(), QStringLiteral("<b>bold</b>"));
    QLabel* label = dialog.findChild<QLabel*>();
    QVERIFY(label != nullptr);
    // The label uses plain text, so the tags show as characters.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.show();
    QVERIFY(dialog.isVisible());

    // Nothing hides it: not the cancel button, a close request or an explicit hide.
    dialog.findChild<QPushButton*>()->click();
    QVERIFY(dialog.wasCanceled());
    QVERIFY(dialog.isVisible());
    dialog.close();
    QVERIFY(dialog.isVisible());
    dialog.hide();
    dialog.setVisible(false);
    QVERIFY(dialog.isVisible());
}

void TestCommit::transactionFolderAndEmptyCommit() {
    CommitRun run;
    DDaxoIngestMainWindow& window = run.create();
    // With the counter at 5, folders are accepted for numbers from 0 to 5.
    window.setTransactionCounter(5);

    LogCapture capture(LOG_DEBUG);
    DPath folder;
    // -1 and 6 are refused without logging anything.
    QVERIFY(!window.createTempDir(folder, -1));
    QVERIFY(!window.createTempDir(folder, 6));
    QVERIFY(capture.entries().empty());
    QVERIFY(window.createTempDir(folder, 5));
    // The folder's path ends with a slash.
    QCOMPARE(QString::fromStdString(folder.toString()),
             run.fixture.tempDir() + QStringLiteral("/transaction_5/"));
    QVERIFY(QFileInfo(run.fixture.tempDir() + QStringLiteral("/transaction_5")).isDir());
    QVERIFY(window.createTempDir(folder, 0));

    bool canceled = false;
    QString error;
    // An empty id list gives false and the error text, with no cancel and no number taken.
    QVERIFY(!window.commit(&canceled, error, {}, false));
    QCOMPARE(error, QStringLiteral("No files are selected for commit"));
    QVERIFY(!canceled);
    QCOMPARE(window.getTransactionCounter(), 5);
    QVERIFY(capture.hasMessage(LOG_ERROR, "ID list is empty"));
}

// With the widgets module included, QTEST_MAIN creates a QApplication, which the windows and
// dialogs need.
QTEST_MAIN(TestCommit)
#include "tst_commit.moc"
