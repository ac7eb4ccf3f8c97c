/*
 * Checks the stream inserters and the Qt message handler from DQtLog by sending log output into a
 * LogCapture and comparing what it recorded. The helper written() opens a DLogScope, writes one
 * value at LOG_ERROR and returns the single captured message, so each inserter test only supplies
 * a value and its expected UTF-8 bytes. The handler tests first call qtMessageHandler directly to
 * check how each Qt message type maps to a log level. They then install it through
 * installQtMessageHandler and emit real qWarning and qCritical messages. Slots that install a
 * handler put the one they found back with qInstallMessageHandler, so later slots report through
 * Qt Test again.
 */
#include "framework/DQtLog.h"

#include "support/LogCapture.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <string>

namespace {

// The text part of the one line a scope wrote for the value.
template <typename T> std::string written(const T& value) {
    // Capturing from LOG_DEBUG up means the ERROR line is recorded whatever the capture's default
    // threshold is; the scope sits in its own block so it is gone before the capture is read.
    LogCapture capture(LOG_DEBUG);
    {
        DLogScope scope("Test::write");
        scope(LOG_ERROR) << value << std::endl;
    }
    const std::vector<std::string> messages = capture.messages(LOG_ERROR);
    // If the scope wrote no line or several, the whole captured text comes back between angle
    // brackets, so a failing QCOMPARE shows what was logged; two lines give "<...>", which matches
    // none of the expected values here.
    return messages.size() == 1 ? messages.front() : std::string("<") + capture.text() + ">";
}

QByteArray bytes(const std::string& text) {
    // Copies the exact byte count, so NUL bytes and any replacement sequences reach the comparison
    // unchanged; the int cast suits the QByteArray constructor's size type.
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

} // namespace

// Qt Test fixture: each *_data slot adds rows that the slot of the same name then runs once per
// row, reading the columns with QFETCH.
class TestQtLog : public QObject {
    Q_OBJECT

private slots:
    void stringInserter_data();
    void stringInserter();
    void byteArrayInserter_data();
    void byteArrayInserter();
    void dirInserter_data();
    void dirInserter();
    void stringListInserter_data();
    void stringListInserter();
    void qint64UsesTheNumberInserter();
    void insertersChainAndKeepTheLevel();

    void handlerLevels_data();
    void handlerLevels();
    void installedHandlerTakesQtMessages();
    void restoredHandlerLeavesTheLog();
};

void TestQtLog::stringInserter_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ASCII") << QStringLiteral("plain") << QByteArray("plain");
    // A null QString must log an empty line; QByteArray equality compares content, so the null
    // expected array equals the empty result.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("non-ASCII") << QStringLiteral("Gr\u00FC\u00DFe \u20AC")
                               << QByteArray("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC");
    // Built with fromUtf8 because the four-byte sequence is one code point that QString stores as
    // a surrogate pair; the inserter has to join the pair back into the same four bytes rather
    // than encode each half.
    QTest::newRow("outside the BMP") << QString::fromUtf8("\xF0\x9F\x93\x81")
                                     << QByteArray("\xF0\x9F\x93\x81");
}

void TestQtLog::stringInserter() {
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(written(value)), expected);
}

void TestQtLog::byteArrayInserter_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("UTF-8") << QByteArray("d\xC3\xBCr") << QByteArray("d\xC3\xBCr");
    // The QByteArray inserter stops at the first NUL: "ab\0cd" of size 5 logs only "ab", and a
    // leading NUL logs nothing.
    QTest::newRow("NUL in the middle") << QByteArray("ab\0cd", 5) << QByteArray("ab");
    QTest::newRow("NUL first") << QByteArray("\0cd", 3) << QByteArray();
    // The literal is split after \xFF because a hex escape would otherwise take the following b as
    // another hex digit; the invalid byte becomes the UTF-8 form of U+FFFD while its neighbours
    // stay, so the array is decoded as UTF-8 rather than copied.
    QTest::newRow("invalid UTF-8") << QByteArray("a\xFF"
                                                 "b")
                                   << QByteArray("a\xEF\xBF\xBD"
                                                 "b");
    QTest::newRow("null") << QByteArray() << QByteArray();
}

void TestQtLog::byteArrayInserter() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(written(value)), expected);
}

void TestQtLog::dirInserter_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("relative") << QStringLiteral("sub/dir") << QByteArray("sub/dir");
    // The expected text is the path as given, not resolved against the working directory, so "."
    // stays "." and a relative path stays relative.
    QTest::newRow("dot") << QStringLiteral(".") << QByteArray(".");
    QTest::newRow("absolute") << QStringLiteral("/data/in") << QByteArray("/data/in");
    QTest::newRow("non-ASCII") << QStringLiteral("d\u00FCr") << QByteArray("d\xC3\xBCr");
}

void TestQtLog::dirInserter() {
    QFETCH(QString, path);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(written(QDir(path))), expected);
}

void TestQtLog::stringListInserter_data() {
    QTest::addColumn<QStringList>("value");
    QTest::addColumn<QByteArray>("expected");
    // Items are joined with ", " and nothing is put around the list: three items give "a, b, c".
    QTest::newRow("three") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                           << QByteArray("a, b, c");
    QTest::newRow("one") << QStringList{QStringLiteral("only")} << QByteArray("only");
    QTest::newRow("empty") << QStringList() << QByteArray();
    // Two null strings still produce their separator, so empty items are kept rather than skipped.
    QTest::newRow("empty elements") << QStringList{QString(), QString()} << QByteArray(", ");
    QTest::newRow("non-ASCII") << QStringList{QStringLiteral("\u00E9"), QStringLiteral("x")}
                               << QByteArray("\xC3\xA9, x");
}

void TestQtLog::stringListInserter() {
    QFETCH(QStringList, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(written(value)), expected);
}

void TestQtLog::qint64UsesTheNumberInserter() {
    QCOMPARE(written(qint64(-5)), std::string("-5"));
    QCOMPARE(written(qint64(9000000000LL)), std::string("9000000000"));
    // The minimum has no positive counterpart in qint64, so printing it must not go through
    // negation.
    QCOMPARE(written(std::numeric_limits<qint64>::min()), std::string("-9223372036854775808"));

    // Decimal whatever base an earlier value of the scope left in its stream.
    LogCapture capture;
    // The scope is not in a block here: the capture is read while it is still alive, after
    // std::endl has ended the line.
    DLogScope scope("Test::write");
    // std::hex stays in force for the plain ints on both sides, giving ff; only the qint64 between
    // them prints 255, and the last ff shows that inserter did not reset the stream's base either.
    scope(LOG_ERROR) << std::hex << 255 << " " << qint64(255) << " " << 255 << std::endl;
    QCOMPARE(capture.messages(), std::vector<std::string>{"ff 255 ff"});
}

void TestQtLog::insertersChainAndKeepTheLevel() {
    // A WARNING threshold puts the INFO line below it while the WARNING and ERROR lines pass.
    LogCapture capture(LOG_WARNING);
    {
        DLogScope scope("Test::chain");
        // Mixes C strings with every Qt inserter and the qint64 one in one statement; each
        // inserter has to hand back the same stream so the level chosen by scope(LOG_WARNING)
        // still applies at std::endl.
        scope(LOG_WARNING) << "File " << QStringLiteral("a.txt") << " in " << QDir(QStringLiteral("in"))
                           << ": " << QStringList{QStringLiteral("x"), QStringLiteral("y")} << " "
                           << qint64(7) << std::endl;
        // Below the threshold nothing is written, and a following line at ERROR is whole.
        scope(LOG_INFO) << QStringLiteral("hidden") << QByteArray("hidden") << std::endl;
        scope(LOG_ERROR) << QStringLiteral("shown") << std::endl;
    }
    // Entries keep level, scope name and text per line, so the scope name can be checked as well
    // as the level.
    const std::vector<LogCapture::Entry> entries = capture.entries();
    QCOMPARE(entries.size(), size_t(2));
    QCOMPARE(entries[0].level, int(LOG_WARNING));
    QCOMPARE(entries[0].scope, std::string("Test::chain"));
    // QDir("in") prints as in, hence the doubled word before the colon.
    QCOMPARE(entries[0].text, std::string("File a.txt in in: x, y 7"));
    QCOMPARE(entries[1].level, int(LOG_ERROR));
    QCOMPARE(entries[1].text, std::string("shown"));
    // contains searches the whole captured text, so neither the QString nor the QByteArray of the
    // hidden line may appear anywhere.
    QVERIFY(!capture.contains("hidden"));
}

void TestQtLog::handlerLevels_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("level");
    QTest::newRow("debug") << int(QtDebugMsg) << int(LOG_DEBUG);
    QTest::newRow("info") << int(QtInfoMsg) << int(LOG_INFO);
    QTest::newRow("warning") << int(QtWarningMsg) << int(LOG_WARNING);
    // Critical and system messages both map to LOG_ERROR.
    QTest::newRow("critical") << int(QtCriticalMsg) << int(LOG_ERROR);
    QTest::newRow("system") << int(QtSystemMsg) << int(LOG_ERROR);
    // A fatal message is only mapped here: Qt ends the process after the handler returns.
    QTest::newRow("fatal") << int(QtFatalMsg) << int(LOG_FATAL);
    // 42 is no QtMsgType value; an unknown type falls back to LOG_DEBUG.
    QTest::newRow("unknown") << 42 << int(LOG_DEBUG);
}

void TestQtLog::handlerLevels() {
    QFETCH(int, type);
    QFETCH(int, level);

    LogCapture capture(LOG_DEBUG);
    // Calls the handler as Qt would, with a hand-made context; file, line, function and category
    // do not appear in the expected text, which is only the message converted to UTF-8.
    qtMessageHandler(static_cast<QtMsgType>(type), QMessageLogContext("file.cpp", 12, "f()", "category"),
                     QStringLiteral("message \u00E9"));
    const std::vector<LogCapture::Entry> entries = capture.entries();
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries[0].level, level);
    // The scope name is "Qt log", not the context's category.
    QCOMPARE(entries[0].scope, std::string("Qt log"));
    QCOMPARE(entries[0].text, std::string("message \xC3\xA9"));
    // Exactly one raw line as well as one entry, so the handler writes no extra line for the
    // context.
    QCOMPARE(capture.lines().size(), size_t(1));
}

void TestQtLog::installedHandlerTakesQtMessages() {
    // installQtMessageHandler hands back the handler it replaced, here the one Qt Test installed,
    // so it can be put back at the end.
    const QtMessageHandler testHandler = installQtMessageHandler();
    {
        LogCapture capture(LOG_DEBUG);
        // Qt formats the printf arguments before the handler sees the text, giving "disk 2 is
        // full".
        qWarning("disk %d is full", 2);
        // The stream form arrives as the bare word, without quotes around the C string.
        qCritical() << "critical";
        const std::vector<LogCapture::Entry> entries = capture.entries();
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(entries[0].level, int(LOG_WARNING));
        QCOMPARE(entries[0].scope, std::string("Qt log"));
        QCOMPARE(entries[0].text, std::string("disk 2 is full"));
        QCOMPARE(entries[1].level, int(LOG_ERROR));
        QCOMPARE(entries[1].text, std::string("critical"));
    }
    {
        // At the default threshold a warning is dropped.
        LogCapture capture(LOG_ERROR);
        qWarning("dropped");
        QCOMPARE(capture.text(), std::string());
    }
    // Installing again hands back our own handler.
    const QtMessageHandler previous = installQtMessageHandler();
    // The test's handler goes back before the check, so a failing QVERIFY still reports through Qt
    // Test.
    qInstallMessageHandler(testHandler);
    QVERIFY(previous == &qtMessageHandler);
}

void TestQtLog::restoredHandlerLeavesTheLog() {
    const QtMessageHandler testHandler = installQtMessageHandler();
    // restoreQtMessageHandler hands back the handler it removed, which must be the
    // qtMessageHandler just installed.
    QVERIFY(restoreQtMessageHandler() == &qtMessageHandler);
    {
        LogCapture capture(LOG_DEBUG);
        qWarning("to the default output");
        // An empty capture shows the warning no longer passes through the log after restoring.
        QCOMPARE(capture.text(), std::string());
    }
    // Reinstalls the handler found at the start, so the state after this slot does not depend on
    // what restoring put back.
    qInstallMessageHandler(testHandler);
}

// QTEST_GUILESS_MAIN builds main around a QCoreApplication; the .moc include supplies the
// meta-object code for the Q_OBJECT class defined in this source.
QTEST_GUILESS_MAIN(TestQtLog)
#include "tst_qtlog.moc"
