// The commit script's output protocol, one line at a time, without a script or a window.
#include "app/DCommitOutputLine.h"
#include "app/DCommitStatus.h"
#include "framework/DLogLevel.h"

#include <QtTest>

using namespace ZRVN;

class TestProtocol : public QObject {
    Q_OBJECT

private slots:
    void decide_data();
    void decide();
    void sequences_data();
    void sequences();
};

void TestProtocol::decide_data() {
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

    const int none = COMMIT_STATUS_NONE;
    const int failed = COMMIT_STATUS_FAILED;
    const int ok = COMMIT_STATUS_SUCCEEDED;
    const QByteArray wrong = "Wrong output type, ignoring: ";

    QTest::newRow("SUCCESS") << QByteArray("SUCCESS") << none << ok << true << false << QByteArray() << false
                             << 0 << QByteArray() << -1 << QByteArray();
    QTest::newRow("SUCCESS with words")
        << QByteArray("SUCCESS uploaded 3 files") << failed << ok << true << false << QByteArray() << false
        << 0 << QByteArray() << -1 << QByteArray();
    QTest::newRow("lower case") << QByteArray("success") << none << none << true << false << QByteArray()
                                << false << 0 << QByteArray() << int(LOG_WARNING) << wrong + "success";
    QTest::newRow("leading blank") << QByteArray(" SUCCESS") << none << none << true << false << QByteArray()
                                   << false << 0 << QByteArray() << int(LOG_WARNING) << wrong + " SUCCESS";
    QTest::newRow("empty line") << QByteArray() << failed << failed << true << false << QByteArray() << false
                                << 0 << QByteArray() << -1 << QByteArray();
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
    QTest::newRow("ERROR after SUCCESS") << QByteArray("ERROR a") << ok << ok << true << false << QByteArray()
                                         << false << 0 << QByteArray() << -1 << QByteArray();
    QTest::newRow("PROGRESS") << QByteArray("PROGRESS 40 Copying file 3") << none << none << true << false
                              << QByteArray() << true << 40 << QByteArray("Copying file 3") << -1
                              << QByteArray();
    QTest::newRow("PROGRESS without text")
        << QByteArray("PROGRESS 40") << failed << failed << true << false << QByteArray() << true << 40
        << QByteArray() << -1 << QByteArray();
    QTest::newRow("PROGRESS inner blanks")
        << QByteArray("PROGRESS 5 a  b ") << none << none << true << false << QByteArray() << true << 5
        << QByteArray("a  b") << -1 << QByteArray();
    QTest::newRow("PROGRESS plus sign") << QByteArray("PROGRESS +7 x") << none << none << true << false
                                        << QByteArray() << true << 7 << QByteArray("x") << -1 << QByteArray();
    QTest::newRow("PROGRESS negative") << QByteArray("PROGRESS -3 x") << none << none << true << false
                                       << QByteArray() << true << -3 << QByteArray("x") << -1 << QByteArray();
    QTest::newRow("PROGRESS above 100")
        << QByteArray("PROGRESS 250 x") << none << none << true << false << QByteArray() << true << 250
        << QByteArray("x") << -1 << QByteArray();
    QTest::newRow("PROGRESS beyond 32 bits")
        << QByteArray("PROGRESS 99999999999 x") << none << none << true << false << QByteArray() << true
        << 2147483647 << QByteArray("x") << -1 << QByteArray();
    QTest::newRow("PROGRESS below 32 bits")
        << QByteArray("PROGRESS -99999999999 x") << none << none << true << false << QByteArray() << true
        << int(-2147483647 - 1) << QByteArray("x") << -1 << QByteArray();
    QTest::newRow("PROGRESS word") << QByteArray("PROGRESS forty x") << none << failed << false << false
                                   << QByteArray() << false << 0 << QByteArray() << int(LOG_ERROR)
                                   << QByteArray("Failed to convert percentage: PROGRESS forty x");
    QTest::newRow("PROGRESS hexadecimal")
        << QByteArray("PROGRESS 0x10 x") << none << failed << false << false << QByteArray() << false << 0
        << QByteArray() << int(LOG_ERROR) << QByteArray("Failed to convert percentage: PROGRESS 0x10 x");
    QTest::newRow("PROGRESS number and rest")
        << QByteArray("PROGRESS 40% x") << none << failed << false << false << QByteArray() << false << 0
        << QByteArray() << int(LOG_ERROR) << QByteArray("Failed to convert percentage: PROGRESS 40% x");
    QTest::newRow("PROGRESS alone") << QByteArray("PROGRESS") << none << failed << false << false
                                    << QByteArray() << false << 0 << QByteArray() << int(LOG_ERROR)
                                    << QByteArray("Failed to get percentage from progress: PROGRESS");
    QTest::newRow("PROGRESS two blanks")
        << QByteArray("PROGRESS  40 x") << none << failed << false << false << QByteArray() << false << 0
        << QByteArray() << int(LOG_ERROR) << QByteArray("Failed to convert percentage: PROGRESS  40 x");
    QTest::newRow("bad PROGRESS after SUCCESS")
        << QByteArray("PROGRESS bad") << ok << ok << true << false << QByteArray() << false << 0
        << QByteArray() << -1 << QByteArray();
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

    const DCommitOutputLine::Decision d = DCommitOutputLine::decide(line.toStdString(), before);
    QCOMPARE(d.status, after);
    QCOMPARE(d.keepRunning, keepRunning);
    QCOMPARE(d.messageSet, messageSet);
    QCOMPARE(QByteArray::fromStdString(d.message), message);
    QCOMPARE(d.progressSet, progressSet);
    if (progressSet) {
        QCOMPARE(d.progressValue, value);
        QCOMPARE(QByteArray::fromStdString(d.progressText), text);
    }
    QCOMPARE(d.logLevel, logLevel);
    QCOMPARE(QByteArray::fromStdString(d.logText), logText);
}

void TestProtocol::sequences_data() {
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("ERROR then SUCCESS")
        << QList<QByteArray>{"ERROR a", "SUCCESS"} << int(COMMIT_STATUS_SUCCEEDED) << QByteArray("a");
    QTest::newRow("SUCCESS then ERROR")
        << QList<QByteArray>{"SUCCESS", "ERROR a"} << int(COMMIT_STATUS_SUCCEEDED) << QByteArray();
    QTest::newRow("later ERROR replaces") << QList<QByteArray>{"ERROR a", "PROGRESS 5 x", "ERROR b"}
                                          << int(COMMIT_STATUS_FAILED) << QByteArray("b");
    QTest::newRow("progress only") << QList<QByteArray>{"PROGRESS 5 x", "noise", ""}
                                   << int(COMMIT_STATUS_NONE) << QByteArray();
}

void TestProtocol::sequences() {
    QFETCH(QList<QByteArray>, lines);
    QFETCH(int, status);
    QFETCH(QByteArray, message);

    // The same bookkeeping that the line callback does with the decisions.
    int current = COMMIT_STATUS_NONE;
    std::string last;
    for (const QByteArray& line : lines) {
        const DCommitOutputLine::Decision d = DCommitOutputLine::decide(line.toStdString(), current);
        if (d.messageSet)
            last = d.message;
        if (d.statusSet)
            current = d.status;
        QVERIFY(d.keepRunning);
    }
    QCOMPARE(current, status);
    QCOMPARE(QByteArray::fromStdString(last), message);
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
