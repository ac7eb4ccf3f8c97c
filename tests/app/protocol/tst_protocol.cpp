// The commit script's output protocol: the decision for one line, and the line callback over a
// sequence of lines, without a script.
#include "app/core/DCommitOutputLine.h"
#include "app/core/DCommitStatus.h"
#include "app/gui/DDaxoIngestProgressDialog.h"
#include "app/gui/WorkerThread.h"
#include "framework/DLogLevel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainWindowFixture.h"

#include <QtTest>

using namespace ZRVN;

// Each `_data` slot fills a table of named rows, and the slot of the same name without `_data`
// runs once per row, reading the row's columns with `QFETCH` in the order they were added.
class TestProtocol : public QObject {
    Q_OBJECT

private slots:
    void decide_data();
    void decide();
    void sequences_data();
    void sequences();
    void withoutProgressDialog();
    void lineTooLong_data();
    void lineTooLong();
};

void TestProtocol::decide_data() {
    // Columns of a row: the output line, the commit status before it, the expected status after
    // it, and the expected decision fields; a `logLevel` of -1 means no log line is expected.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("keepRunning");
    QTest::addColumn<bool>("messageSet");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("progressSet");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("logLevel");
    QTest::addColumn<QByteArray>("logText");

    // Short names keep each row on few lines; `wrong` is the start of the warning text for a line
    // that is not part of the protocol.
    const int none = COMMIT_STATUS_NONE;
    const int failed = COMMIT_STATUS_FAILED;
    const int ok = COMMIT_STATUS_SUCCEEDED;
    const QByteArray wrong = "Wrong output type, ignoring: ";

    QTest::newRow("SUCCESS") << QByteArray("SUCCESS") << none << ok << true << false << QByteArray() << false
                             << 0 << QByteArray() << -1 << QByteArray();
    // A `SUCCESS` line moves even a failed status to success, and any words after the keyword are
    // ignored.
    QTest::newRow("SUCCESS with words")
        << QByteArray("SUCCESS uploaded 3 files") << failed << ok << true << false << QByteArray() << false
        << 0 << QByteArray() << -1 << QByteArray();
    // The keyword must match exactly and start at the first character, so "success" and " SUCCESS"
    // are only warned about; the status stays as it was and the script keeps running.
    QTest::newRow("lower case") << QByteArray("success") << none << none << true << false << QByteArray()
                                << false << 0 << QByteArray() << int(LOG_WARNING) << wrong + "success";
    QTest::newRow("leading blank") << QByteArray(" SUCCESS") << none << none << true << false << QByteArray()
                                   << false << 0 << QByteArray() << int(LOG_WARNING) << wrong + " SUCCESS";
    // An empty line changes nothing and, unlike other lines outside the protocol, is not logged.
    QTest::newRow("empty line") << QByteArray() << failed << failed << true << false << QByteArray() << false
                                << 0 << QByteArray() << -1 << QByteArray();
    // The message is the text after `ERROR` and one blank. With "ERROR  two  blanks" only the
    // first blank is dropped, which leaves " two  blanks". A trailing blank is trimmed, so "ERROR
    // a " gives "a", and a bare `ERROR` still sets an empty message.
    QTest::newRow("ERROR") << QByteArray("ERROR Disk full") << none << failed << true << true
                           << QByteArray("Disk full") << false << 0 << QByteArray() << -1 << QByteArray();
    QTest::newRow("ERROR with two blanks")
        << QByteArray("ERROR  two  blanks") << none << failed << true << true << QByteArray(" two  blanks")
        << false << 0 << QByteArray() << -1 << QByteArray();
    QTest::newRow("bare ERROR") << QByteArray("ERROR") << none << failed << true << true << QByteArray()
                                << false << 0 << QByteArray() << -1 << QByteArray();
    QTest::newRow("ERROR trailing blank")
        << QByteArray("ERROR a ") << none << failed << true << true << QByteArray("a") << false << 0
        << QByteArray() << -1 << QByteArray();
    // Once the status is success, an `ERROR` line neither changes the status nor sets a message.
    QTest::newRow("ERROR after SUCCESS") << QByteArray("ERROR a") << ok << ok << true << false << QByteArray()
                                         << false << 0 << QByteArray() << -1 << QByteArray();
    // A `PROGRESS` line leaves the status as it was and reports the number and the text after it.
    // Inner blanks in the text are kept and trailing ones are trimmed: "PROGRESS 5 a  b " gives 5
    // and "a  b".
    QTest::newRow("PROGRESS") << QByteArray("PROGRESS 40 Copying file 3") << none << none << true << false
                              << QByteArray() << true << 40 << QByteArray("Copying file 3") << -1
                              << QByteArray();
    QTest::newRow("PROGRESS without text")
        << QByteArray("PROGRESS 40") << failed << failed << true << false << QByteArray() << true << 40
        << QByteArray() << -1 << QByteArray();
    QTest::newRow("PROGRESS inner blanks")
        << QByteArray("PROGRESS 5 a  b ") << none << none << true << false << QByteArray() << true << 5
        << QByteArray("a  b") << -1 << QByteArray();
    // A leading sign is accepted and the number is not limited to 0..100: "+7", "-3" and "250"
    // pass through as they are.
    QTest::newRow("PROGRESS plus sign") << QByteArray("PROGRESS +7 x") << none << none << true << false
                                        << QByteArray() << true << 7 << QByteArray("x") << -1 << QByteArray();
    QTest::newRow("PROGRESS negative") << QByteArray("PROGRESS -3 x") << none << none << true << false
                                       << QByteArray() << true << -3 << QByteArray("x") << -1 << QByteArray();
    QTest::newRow("PROGRESS above 100")
        << QByteArray("PROGRESS 250 x") << none << none << true << false << QByteArray() << true << 250
        << QByteArray("x") << -1 << QByteArray();
    // A number outside the `int` range is clamped rather than rejected: 99999999999 becomes
    // 2147483647, and -99999999999 becomes -2147483648.
    QTest::newRow("PROGRESS beyond 32 bits")
        << QByteArray("PROGRESS 99999999999 x") << none << none << true << false << QByteArray() << true
        << 2147483647 << QByteArray("x") << -1 << QByteArray();
    QTest::newRow("PROGRESS below 32 bits")
        << QByteArray("PROGRESS -99999999999 x") << none << none << true << false << QByteArray() << true
        << int(-2147483647 - 1) << QByteArray("x") << -1 << QByteArray();
    // A percentage that is not a plain decimal number ("forty", "0x10", "40%") fails the commit,
    // stops the script and logs an error that quotes the whole line.
    QTest::newRow("PROGRESS word") << QByteArray("PROGRESS forty x") << none << failed << false << false
                                   << QByteArray() << false << 0 << QByteArray() << int(LOG_ERROR)
                                   << QByteArray("Failed to convert percentage: PROGRESS forty x");
    QTest::newRow("PROGRESS hexadecimal")
        << QByteArray("PROGRESS 0x10 x") << none << failed << false << false << QByteArray() << false << 0
        << QByteArray() << int(LOG_ERROR) << QByteArray("Failed to convert percentage: PROGRESS 0x10 x");
    QTest::newRow("PROGRESS number and rest")
        << QByteArray("PROGRESS 40% x") << none << failed << false << false << QByteArray() << false << 0
        << QByteArray() << int(LOG_ERROR) << QByteArray("Failed to convert percentage: PROGRESS 40% x");
    // With no number at all the error has its own wording.
    QTest::newRow("PROGRESS alone") << QByteArray("PROGRESS") << none << failed << false << false
                                    << QByteArray() << false << 0 << QByteArray() << int(LOG_ERROR)
                                    << QByteArray("Failed to get percentage from progress: PROGRESS");
    // The number must follow exactly one blank: with two blanks the percentage is read as empty
    // and the conversion fails.
    QTest::newRow("PROGRESS two blanks")
        << QByteArray("PROGRESS  40 x") << none << failed << false << false << QByteArray() << false << 0
        << QByteArray() << int(LOG_ERROR) << QByteArray("Failed to convert percentage: PROGRESS  40 x");
    // After success, even a malformed `PROGRESS` line is neither logged nor able to fail the
    // commit.
    QTest::newRow("bad PROGRESS after SUCCESS")
        << QByteArray("PROGRESS bad") << ok << ok << true << false << QByteArray() << false << 0
        << QByteArray() << -1 << QByteArray();
    // After success, lines outside the protocol are no longer warned about.
    QTest::newRow("other line after SUCCESS")
        << QByteArray("hello") << ok << ok << true << false << QByteArray() << false << 0 << QByteArray()
        << -1 << QByteArray();
    QTest::newRow("other line") << QByteArray("Copying...") << failed << failed << true << false
                                << QByteArray() << false << 0 << QByteArray() << int(LOG_WARNING)
                                << wrong + "Copying...";
}

void TestProtocol::decide() {
    QFETCH(QByteArray, line);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, keepRunning);
    QFETCH(bool, messageSet);
    QFETCH(QByteArray, message);
    QFETCH(bool, progressSet);
    QFETCH(int, value);
    QFETCH(QByteArray, text);
    QFETCH(int, logLevel);
    QFETCH(QByteArray, logText);

    // `decide` takes the line as a `std::string` together with the status so far, and returns
    // every effect as a `Decision` without touching the window.
    const DCommitOutputLine::Decision d = DCommitOutputLine::decide(line.toStdString(), before);
    QCOMPARE(d.status, after);
    QCOMPARE(d.keepRunning, keepRunning);
    QCOMPARE(d.messageSet, messageSet);
    QCOMPARE(QByteArray::fromStdString(d.message), message);
    QCOMPARE(d.progressSet, progressSet);
    // Rows whose `progressSet` is false carry 0 and an empty text only as fillers, so those
    // columns are checked only when progress is reported.
    if (progressSet) {
        QCOMPARE(d.progressValue, value);
        QCOMPARE(QByteArray::fromStdString(d.progressText), text);
    }
    QCOMPARE(d.logLevel, logLevel);
    QCOMPARE(QByteArray::fromStdString(d.logText), logText);
}

void TestProtocol::sequences_data() {
    // The lines are fed in order. `keepRunning` holds one expected return value per line, and a
    // `value` of -1 means that no progress is expected to reach the worker.
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QList<bool>>("keepRunning");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("logged");

    const int none = COMMIT_STATUS_NONE;
    // A later `SUCCESS` replaces the failed status, and the message from the earlier `ERROR`
    // stays.
    QTest::newRow("ERROR then SUCCESS")
        << QList<QByteArray>{"ERROR a", "SUCCESS"} << QList<bool>{true, true} << int(COMMIT_STATUS_SUCCEEDED)
        << QByteArray("a") << -1 << QByteArray() << QStringList();
    // The `ERROR` after success is ignored, so no message is kept.
    QTest::newRow("SUCCESS then ERROR")
        << QList<QByteArray>{"SUCCESS", "ERROR a"} << QList<bool>{true, true} << int(COMMIT_STATUS_SUCCEEDED)
        << QByteArray() << -1 << QByteArray() << QStringList();
    // Each `ERROR` replaces the message; the progress shown is the last one reported, here 5 and
    // "x".
    QTest::newRow("later ERROR replaces")
        << QList<QByteArray>{"ERROR a", "PROGRESS 5 x", "ERROR b"} << QList<bool>{true, true, true}
        << int(COMMIT_STATUS_FAILED) << QByteArray("b") << 5 << QByteArray("x") << QStringList();
    // The empty line is dropped silently while "noise" gets a tagged warning, and the later
    // progress replaces the earlier one, inner double blank included.
    QTest::newRow("progress only")
        << QList<QByteArray>{"PROGRESS 5 x", "noise", "", "PROGRESS 60 Copying  two"}
        << QList<bool>{true, true, true, true} << none << QByteArray() << 60 << QByteArray("Copying  two")
        << QStringList{QStringLiteral("-W- DDaxoIngestMainWindow::updateProgress()-> Wrong output type, "
                                      "ignoring: noise")};
    // The bad line returns false and fails the commit, but the last good progress, 5 and "x",
    // stays with the worker.
    QTest::newRow("bad PROGRESS stops the script")
        << QList<QByteArray>{"PROGRESS 5 x", "PROGRESS forty x"} << QList<bool>{true, false}
        << int(COMMIT_STATUS_FAILED) << QByteArray() << 5 << QByteArray("x")
        << QStringList{QStringLiteral("-E- DDaxoIngestMainWindow::updateProgress()-> Failed to convert "
                                      "percentage: PROGRESS forty x")};
    QTest::newRow("bad PROGRESS after SUCCESS")
        << QList<QByteArray>{"SUCCESS", "PROGRESS bad"} << QList<bool>{true, true}
        << int(COMMIT_STATUS_SUCCEEDED) << QByteArray() << -1 << QByteArray() << QStringList();
}

void TestProtocol::sequences() {
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<bool>, keepRunning);
    QFETCH(int, status);
    QFETCH(QByteArray, message);
    QFETCH(int, value);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, logged);

    // The real line callback, as the worker thread calls it during a transaction.
    MainWindowFixture fixture;
    // `updateProgress` acts only while the window has a progress dialog (see
    // `withoutProgressDialog`), so one is attached and the status and message are reset to their
    // start values.
    DDaxoIngestMainWindow& window = fixture.create();
    DDaxoIngestProgressDialog dialog(QString(), QString(), 0, 100, &window);
    window.setProgressDialog(&dialog);
    window.setCommitStatus(COMMIT_STATUS_NONE);
    window.setCommitMessage(std::string());
    WorkerThread worker(&window, "commit");
    // Only warnings and errors are captured, which matches the `logged` column.
    LogCapture capture(LOG_WARNING);
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(DDaxoIngestMainWindow::updateProgress(lines[i].toStdString(), &worker), keepRunning[i]);
    // The window must not keep a pointer to the local dialog, which is destroyed before the
    // fixture.
    window.setProgressDialog(nullptr);

    QCOMPARE(window.getCommitStatus(), status);
    QCOMPARE(QByteArray::fromStdString(window.getCommitMessage()), message);
    int shownValue = -1;
    std::string shownText;
    // `getProgress` reports whether any progress reached the worker and fills both out-parameters;
    // a row with `value` -1 expects false and leaves `shownValue` at -1.
    QCOMPARE(worker.getProgress(shownValue, shownText), value >= 0);
    QCOMPARE(shownValue, value);
    QCOMPARE(QByteArray::fromStdString(shownText), text);
    QCOMPARE(capture.taggedLines(), logged);
}

void TestProtocol::withoutProgressDialog() {
    // Outside a commit run every line stops the script, and nothing is logged or changed.
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();
    window.setCommitStatus(COMMIT_STATUS_NONE);
    WorkerThread worker(&window, "commit");
    // Debug level is captured as well, so the empty check also rules out quieter messages.
    LogCapture capture(LOG_DEBUG);
    // A `SUCCESS` line would keep a commit running; here it returns false.
    QVERIFY(!DDaxoIngestMainWindow::updateProgress("SUCCESS", &worker));
    QCOMPARE(window.getCommitStatus(), int(COMMIT_STATUS_NONE));
    QVERIFY(capture.messages().empty());
}

void TestProtocol::lineTooLong_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("before any report") << int(COMMIT_STATUS_NONE) << int(COMMIT_STATUS_FAILED);
    QTest::newRow("after an error") << int(COMMIT_STATUS_FAILED) << int(COMMIT_STATUS_FAILED);
    // Success stays final: the script has delivered.
    QTest::newRow("after success") << int(COMMIT_STATUS_SUCCEEDED) << int(COMMIT_STATUS_SUCCEEDED);
}

void TestProtocol::lineTooLong() {
    QFETCH(int, before);
    QFETCH(int, after);
    const DCommitOutputLine::Decision d = DCommitOutputLine::decideTooLong("PROGRESS 1 xx", before);
    QCOMPARE(d.status, after);
    // `statusSet` is true whenever the status was not already success, including the case where a
    // failed status stays failed; a successful status is not touched.
    QCOMPARE(d.statusSet, before != int(COMMIT_STATUS_SUCCEEDED));
    QVERIFY(!d.keepRunning);
    QCOMPARE(d.logLevel, int(LOG_ERROR));
    // The error quotes the line that was too long after a fixed prefix.
    QCOMPARE(d.logText, std::string("Output line too long: PROGRESS 1 xx"));
    QVERIFY(!d.progressSet && !d.messageSet);
}

QTEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
