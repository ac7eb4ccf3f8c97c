/*
 * Exercises the logging framework through Qt Test, one private slot per behaviour. Most slots
 * build a DErrorMan through ConsoleLog, whose console and current stream are an in-memory string.
 * They open DLogScope objects on it, stream text at a level, and check the exact line layout,
 * threshold and filter decisions, scope naming and the rules for opening a log file. Expected
 * lines are anchored regular expressions built by prefixPattern from the program name, process id,
 * hex thread id and level tag; lines in a log file also start with dateTimePattern. Other slots
 * check the DTimeValue, DTimeTools, errnoText and DSystemTools helpers.
 */
#include "framework/DErrorMan.h"
#include "framework/DLogLevel.h"
#include "framework/DLogScope.h"
#include "framework/DProfileTimer.h"
#include "framework/DSystemTools.h"
#include "framework/DTimeTools.h"
#include "framework/DTimeValue.h"
#include "framework/platform/PlatformTime.h"

#include "tests/support/LogCapture.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

namespace {

// An error manager of its own whose console is a string, so that tests see standard-error output.
struct ConsoleLog {
    // Both console and current point at out, so lines written to either stream land in the string.
    // With the default name, every expected prefix starts with daxo_ingest.
    explicit ConsoleLog(const std::string& name = "daxo_ingest") : man(name) {
        man.console = &out;
        man.current = &out;
    }
    // Holds everything written since the last out.str(""), which several slots call to start a
    // check from empty.
    std::string text() const { return out.str(); }
    // For lines written while the error manager puts its console back in place of a capture.
    std::vector<LogCapture::Entry> entries() const { return LogCapture::parseLines(text()); }
    // The manager under test. Its name begins each line it writes, which is what prefixPattern
    // expects.
    ZRVN::DErrorMan man;
    std::ostringstream out;
};

// Gives the thread id in lowercase hex, padded with zeros to at least five digits, as the line
// prefix shows it; for example, id 0x1a2 gives 001a2. rightJustified does not truncate by default,
// so longer ids stay whole.
QString threadHex() {
    return QString::number(DSystemTools::getThreadId(), 16).rightJustified(5, QLatin1Char('0'));
}

// The exact prefix of a line of this thread, as a regular expression.
QString prefixPattern(const std::string& appName, const char* tag) {
    // escape makes characters such as '[' and '(' in the name or tag match literally. For name
    // app, pid 1234, thread 001a2 and tag " -E- ", the pattern matches "app[PID:1234,0x001a2] -E-
    // ".
    return QRegularExpression::escape(QString::fromStdString(appName)) + QStringLiteral("\\[PID:") +
           QString::number(DSystemTools::getProcessId()) + QStringLiteral(",0x") + threadHex() +
           QStringLiteral("\\]") + QRegularExpression::escape(QLatin1String(tag));
}

// Date, time and one space at the start of each log-file line, such as "2021-10-12 07:05:09 ".
// Console lines have no such part.
const QString dateTimePattern = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");

using TestFiles::readFile;

} // namespace

// Qt Test runs each private slot as one test. A slot named X_data runs first and supplies rows
// that X reads with QFETCH.
class TestLog : public QObject {
    Q_OBJECT

private slots:
    void levels_data();
    void levels();
    void levelNames_data();
    void levelNames();
    void consoleLineLayout();
    void fileLineLayout();
    void scopeNames();
    void scopeSequences();
    void disabledLevelStays();
    void lineFeedNeedsManipulator();
    void nullTextKeepsScopeWorking();
    void prefixIgnoresCallerFormat();
    void inserters();
    void parameterisedManipulators();
    void freshErrorManager();
    void filters_data();
    void filters();
    void indentAndTrace();
    void profileLine();
    void openLogFileSwitching();
    void openLogFileSamePathKeepsContents();
    void openLogFileUnusableFolder_data();
    void openLogFileUnusableFolder();
    void logFileIsPrivate();
    void refusedLogFiles_data();
    void refusedLogFiles();
    void threadsWriteWholeLines();
    void timeValueArithmetic_data();
    void timeValueArithmetic();
    void timeValueWrapsWithoutOverflow();
    void timeTools();
    void errnoTexts();
    void ids();
    void captureRestoresOutput();
};

// Each row gives a level, a threshold, whether a line is expected and the tag it must carry. A
// level above 5 is written with the tag -?-, and level -1 is dropped even at threshold 0.
void TestLog::levels_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("tag");

    QTest::newRow("debug at 0") << 0 << 0 << true << " -D- ";
    QTest::newRow("info at 1") << 1 << 1 << true << " -I- ";
    QTest::newRow("info at 2") << 1 << 2 << false << "";
    QTest::newRow("warning at 3") << 2 << 3 << false << "";
    QTest::newRow("warning at 2") << 2 << 2 << true << " -W- ";
    QTest::newRow("error at 3") << 3 << 3 << true << " -E- ";
    QTest::newRow("error at 4") << 3 << 4 << false << "";
    QTest::newRow("fatal at 4") << 4 << 4 << true << " -F- ";
    QTest::newRow("always at 4") << 5 << 4 << true << " -A- ";
    QTest::newRow("always at 5") << 5 << 5 << true << " -A- ";
    QTest::newRow("always at 0") << 5 << 0 << true << " -A- ";
    QTest::newRow("level 7 at 3") << 7 << 3 << true << " -?- ";
    QTest::newRow("level -1 at 0") << -1 << 0 << false << "";
}

void TestLog::levels() {
    QFETCH(int, level);
    QFETCH(int, threshold);
    QFETCH(bool, written);
    QFETCH(QString, tag);

    // A fresh ConsoleLog for each row, so text() holds only this row's output.
    ConsoleLog log;
    log.man.threshold = threshold;
    DLogScope scope("S", &log.man);
    // std::endl ends the message and sends it as one line.
    scope(level) << "a" << std::endl;
    if (!written) {
        // A level below the threshold writes nothing at all, not even a prefix.
        QCOMPARE(log.text(), std::string());
        return;
    }
    // The whole output must be exactly one line: the prefix, the scope name with "()", "-> ", the
    // text and a newline.
    const QString expected =
        prefixPattern("daxo_ingest", tag.toLatin1().constData()) + QStringLiteral("S\\(\\)-> a\\n");
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected))
                 .match(QString::fromStdString(log.text()))
                 .hasMatch(),
             log.text().c_str());
}

// Matching ignores case. Text that is not exactly a level name, including an unknown word or a
// name with a leading space, maps to 1.
void TestLog::levelNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("level");

    QTest::newRow("debug") << "debug" << 0;
    QTest::newRow("INFO") << "INFO" << 1;
    QTest::newRow("Warning") << "Warning" << 2;
    QTest::newRow("error") << "error" << 3;
    QTest::newRow("FaTaL") << "FaTaL" << 4;
    QTest::newRow("always") << "always" << 5;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("unknown") << "verbose" << 1;
    QTest::newRow("padded") << " error" << 1;
}

void TestLog::levelNames() {
    QFETCH(QString, text);
    QFETCH(int, level);
    QCOMPARE(logLevelFromString(text.toStdString()), level);

    // Names in level order. logLevelName returns nullptr outside 0..5, as the two checks below
    // require.
    static const char* const names[] = {"DEBUG", "INFO", "WARNING", "ERROR", "FATAL", "ALWAYS"};
    for (int i = 0; i < 6; ++i) {
        // QCOMPARE on C strings compares their text, not the pointers.
        QCOMPARE(logLevelName(i), names[i]);
    }
    QVERIFY(logLevelName(-1) == nullptr);
    QVERIFY(logLevelName(6) == nullptr);
}

void TestLog::consoleLineLayout() {
    ConsoleLog log;
    // A scope name containing "::" is printed whole, followed by "()".
    DLogScope scope("CmdUtilBase::launch", &log.man);
    scope(LOG_ERROR) << "a" << std::endl;
    const QString line = QString::fromStdString(log.text());
    const QString expected =
        prefixPattern("daxo_ingest", " -E- ") + QStringLiteral("CmdUtilBase::launch\\(\\)-> a\\n");
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(line).hasMatch(),
             qPrintable(line));
    // A manager that was never given a log file reports that it is not using one.
    QVERIFY(!log.man.isUsingFile());
}

void TestLog::fileLineLayout() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.log"));
    {
        ZRVN::DErrorMan man("daxo_ingest");
        QVERIFY(man.openLogFile(path.toStdString()));
        // After a successful open, useFile(true) switches output to the file.
        man.useFile(true);
        QVERIFY(man.isUsingFile());
        // The default threshold is 3, so it is lowered to let the INFO line through.
        man.threshold = LOG_INFO;
        DLogScope scope("CmdUtilBase::launch", &man);
        scope(LOG_INFO) << "Session started" << std::endl;
    }
    const QString text = QString::fromUtf8(readFile(path));
    // A file line is the date-time part followed by the same prefix a console line has.
    const QString expected = dateTimePattern + prefixPattern("daxo_ingest", " -I- ") +
                             QStringLiteral("CmdUtilBase::launch\\(\\)-> Session started\\n");
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(text).hasMatch(),
             qPrintable(text));
}

void TestLog::scopeNames() {
    // With an empty program name and an empty scope name, the line starts directly with "[PID:".
    // The scope part, including "()-> ", is left out, so the text follows the tag.
    ConsoleLog log("");
    DLogScope scope("", &log.man);
    scope(LOG_ERROR) << "x" << std::endl;
    const QString expected = prefixPattern("", " -E- ") + QStringLiteral("x\\n");
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected))
                 .match(QString::fromStdString(log.text()))
                 .hasMatch(),
             log.text().c_str());
    QVERIFY(log.text().rfind("[PID:", 0) == 0);

    // Class and method; a name held in an array ends at its NUL; a name from a temporary string.
    LogCapture capture(&log.man);
    // The array holds characters after an embedded NUL. The scope name must stop at the first NUL,
    // giving Held.
    const char held[16] = "Held\0garbage";
    {
        // The two-argument form joins class and method with "::".
        DLogScope two("DPath", "makeDir", &log.man);
        DLogScope array(held, &log.man);
        // The string is a temporary that ends with this statement. The later line still shows
        // Temporary, so the scope must keep its own copy of the name.
        DLogScope temporary(std::string("Temp") + "orary", &log.man);
        two(LOG_ERROR) << "1" << std::endl;
        array(LOG_ERROR) << "2" << std::endl;
        temporary(LOG_ERROR) << "3" << std::endl;
        QCOMPARE(two.getName(), std::string("DPath::makeDir"));
    }
    const std::vector<LogCapture::Entry> entries = capture.entries();
    QCOMPARE(entries.size(), std::size_t(3));
    QCOMPARE(entries[0].scope, std::string("DPath::makeDir"));
    QCOMPARE(entries[1].scope, std::string("Held"));
    QCOMPARE(entries[2].scope, std::string("Temporary"));
}

void TestLog::scopeSequences() {
    ConsoleLog log;
    LogCapture capture(&log.man);
    {
        DLogScope scope("S", &log.man);
        // Two pieces of one message get one prefix.
        scope(LOG_ERROR) << "a";
        scope(LOG_ERROR) << "b" << std::endl;
        // After a line the level is ERROR again: text without a level is written as ERROR.
        log.man.threshold = LOG_INFO;
        scope(LOG_INFO) << "info" << std::endl;
        // A plain insertion uses ERROR again after the previous line, so it passes the INFO
        // threshold.
        scope << "plain" << std::endl;
        // Text without a line end is dropped with the scope.
        scope(LOG_ERROR) << "unfinished";
    }
    const std::vector<std::string> lines = capture.lines();
    // Only three lines are written: "ab", "info" and "plain".
    QCOMPARE(lines.size(), std::size_t(3));
    QCOMPARE(capture.messages(), (std::vector<std::string>{"ab", "info", "plain"}));
    QVERIFY(capture.hasMessage(LOG_INFO, "info"));
    QVERIFY(capture.hasMessage(LOG_ERROR, "plain"));
    const std::string text = capture.text();
    // The program name here holds no '[', so each '[' marks one prefix. Three means "b" got no
    // prefix of its own.
    QCOMPARE(std::count(text.begin(), text.end(), '['), std::ptrdiff_t(3));
    QVERIFY(!capture.contains("unfinished"));
}

void TestLog::disabledLevelStays() {
    ConsoleLog log;
    log.man.threshold = LOG_FATAL;
    DLogScope scope("S", &log.man);
    scope(LOG_ERROR) << "a" << std::endl;
    QCOMPARE(log.text(), std::string());
    // No line was written, so the level is still ERROR; at threshold 3 it is written.
    log.man.threshold = LOG_ERROR;
    // The text carries no level of its own, so it uses ERROR, which was left by the dropped line
    // and now passes threshold 3.
    scope << "b" << std::endl;
    // Checks only the last seven characters, the tail of the scope part and the text.
    QCOMPARE(log.text().substr(log.text().size() - 7), std::string("()-> b\n"));

    // A disabled INFO message leaves the level at INFO: the next plain text is not written either.
    log.out.str("");
    scope(LOG_INFO) << "c" << std::endl;
    // "d" inherits INFO from the dropped "c" and stays below threshold 3, so nothing is written.
    scope << "d" << std::endl;
    QCOMPARE(log.text(), std::string());
}

void TestLog::lineFeedNeedsManipulator() {
    {
        ConsoleLog log;
        {
            DLogScope scope("S", &log.man);
            // A '\n' inside the text does not end the message; only std::endl or std::flush sends
            // it.
            scope(LOG_ERROR) << "a\nb";
        }
        // The scope was destroyed with text still pending, and nothing was written.
        QCOMPARE(log.text(), std::string());
    }
    ConsoleLog log;
    DLogScope scope("S", &log.man);
    // std::flush writes the pending text, embedded newline included, under one prefix and without
    // adding a newline of its own.
    scope(LOG_ERROR) << "a\nb" << std::flush;
    const std::string text = log.text();
    QCOMPARE(text.substr(text.size() - 8), std::string("()-> a\nb"));
    // One prefix for both parts of the text.
    QCOMPARE(std::count(text.begin(), text.end(), '['), std::ptrdiff_t(1));
}

void TestLog::nullTextKeepsScopeWorking() {
    ConsoleLog log;
    LogCapture capture(&log.man);
    DLogScope scope("S", &log.man);
    const char* nothing = nullptr;
    char* alsoNothing = nullptr;
    // Null char pointers, const or not, add nothing. The message still reads "xy", and the
    // following line is still written.
    scope(LOG_ERROR) << "x" << nothing << alsoNothing << "y" << std::endl;
    scope(LOG_ERROR) << "after" << std::endl;
    QCOMPARE(capture.messages(), (std::vector<std::string>{"xy", "after"}));
}

void TestLog::prefixIgnoresCallerFormat() {
    ConsoleLog log;
    DLogScope scope("S", &log.man);
    // Width, fill, showbase, uppercase and hex are set and then an empty line is ended. The next
    // prefix must not pick them up: the pid stays decimal and nothing is padded.
    scope(LOG_ERROR) << std::setw(12) << std::setfill('*') << std::showbase << std::uppercase << std::hex
                     << std::endl;
    // Discards the empty line so only the next one is checked.
    log.out.str("");
    // The flags set above do not reach this line, so 255 prints as "255", not "0XFF".
    scope(LOG_ERROR) << 255 << std::endl;
    const QString expected = prefixPattern("daxo_ingest", " -E- ") + QStringLiteral("S\\(\\)-> 255\\n");
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected))
                 .match(QString::fromStdString(log.text()))
                 .hasMatch(),
             log.text().c_str());
    // Within a line the caller's base holds.
    log.out.str("");
    DLogScope other("S", &log.man);
    // Within one line the caller's formatting applies. hex turns 255 into ff, and setw(4) with
    // fill '0' pads only the next insertion, 7, to 0007.
    other(LOG_ERROR) << std::hex << 255 << " " << std::setw(4) << std::setfill('0') << 7 << std::endl;
    QVERIFY2(log.text().find("()-> ff 0007\n") != std::string::npos, log.text().c_str());
}

void TestLog::inserters() {
    ConsoleLog log;
    LogCapture capture(&log.man);
    DLogScope scope("S", &log.man);
    std::ostringstream os;
    os << "os" << 1;
    std::stringstream ss;
    ss << "ss" << 2;
    DTimeValue t(2, 345678);
    scope(LOG_ERROR) << std::string("str") << "|" << std::wstring(L"\u00e4") << "|" << os << "|" << ss << "|"
                     << std::vector<unsigned char>{0x0a, 0xff} << "|" << -1 << "|" << 4294967295u << "|"
                     << -2L << "|" << 18446744073709551615ull << "|" << 1.5f << "|" << 3.14159265 << "|"
                     << true << "|" << t << std::endl;
    QCOMPARE(capture.messages(),
             (std::vector<std::string>{
                 "str|\xc3\xa4|os1|ss2|aff|-1|4294967295|-2|18446744073709551615|1.5|3.14159|1|"
                 "2345 ms"}));
    // A wide text ends at its first NUL.
    capture.clear();
    // A five-character wide string with a NUL at index 2: only "ab" is written.
    scope(LOG_ERROR) << std::wstring(L"ab\0cd", 5) << std::endl;
    QCOMPARE(capture.messages(), (std::vector<std::string>{"ab"}));
    // Pointers as the standard inserter writes them.
    capture.clear();
    int value = 0;
    std::ostringstream expected;
    // The text for a pointer depends on the library, so the expected value is made with the same
    // standard inserter.
    expected << static_cast<const void*>(&value);
    scope(LOG_ERROR) << static_cast<const void*>(&value) << std::endl;
    QCOMPARE(capture.messages(), (std::vector<std::string>{expected.str()}));
    // Nothing at all is collected at a disabled level, manipulators included.
    capture.clear();
    // DEBUG is below threshold 3, so even the hex manipulator is ignored, and 16 on the next line
    // prints as "16", not "10".
    scope(LOG_DEBUG) << std::hex << "x" << std::endl;
    scope(LOG_ERROR) << 16 << std::endl;
    QCOMPARE(capture.messages(), (std::vector<std::string>{"16"}));
}

void TestLog::parameterisedManipulators() {
    ConsoleLog log;
    LogCapture capture(&log.man);
    DLogScope scope("S", &log.man);
    std::string text = "b c";
    const std::string constText = "d";
    std::tm time{};
    time.tm_year = 121;
    time.tm_mon = 9;
    time.tm_mday = 12;
    // std::quoted adds quotes and escapes inner quotes with a backslash, or uses the given
    // delimiter such as '\''. The std::tm fields count years from 1900 and months from zero, so
    // 121 and 9 with day 12 give 2021-10-12. put_money is expected to write the amounts as the
    // digits 1234 and 567.
    scope(LOG_ERROR) << std::quoted("a \"q\"") << "|" << std::quoted(text) << "|" << std::quoted(constText)
                     << "|" << std::quoted(std::string_view("e"), '\'') << "|"
                     << std::put_time(&time, "%Y-%m-%d") << "|" << std::put_money(1234.0L) << "|"
                     << std::put_money(std::string("567")) << std::endl;
    QCOMPARE(capture.messages(),
             (std::vector<std::string>{"\"a \\\"q\\\"\"|\"b c\"|\"d\"|'e'|2021-10-12|1234|567"}));
}

void TestLog::freshErrorManager() {
    ZRVN::DErrorMan man("");
    // The defaults for a new manager: enabled, threshold 3, console and current both std::cerr, no
    // file, empty name, and indent and trace off.
    QVERIFY(man.enabled);
    QCOMPARE(man.threshold, 3);
    QVERIFY(man.console == &std::cerr);
    QVERIFY(man.current == man.console);
    QVERIFY(man.file == nullptr);
    QVERIFY(man.name.empty());
    QVERIFY(!man.hasLogFile());
    QVERIFY(!man.indentOn && !man.traceOn);
    DLogScope scope("S", &man);
    for (int level = 0; level <= 5; ++level) {
        scope.setLevel(level);
        // With the default threshold, only levels 3 to 5 are enabled.
        QCOMPARE(man.isEnabled(scope), level >= 3);
    }
    // Turning enabled off silences every level, ALWAYS included.
    man.enabled = false;
    scope.setLevel(LOG_ALWAYS);
    QVERIFY(!man.isEnabled(scope));

    // useFile before any log file keeps standard error.
    man.useFile(true);
    QVERIFY(!man.isUsingFile());
    QVERIFY(man.current == &std::cerr);

    // instance returns the same shared manager on every call.
    QVERIFY(ZRVN::DErrorMan::instance() == ZRVN::DErrorMan::instance());
}

// Character i of expected is '1' when level i was written. An exclude filter {"DPath", 2} drops
// levels 0 to 2 for a matching scope, giving "000111". An include filter {"Commit", 1} found
// inside "DaxoIngest::doCommit" lets levels 1 to 5 through, giving "011111". A scope that an
// include filter does not match gets nothing written, not even ALWAYS.
void TestLog::filters_data() {
    QTest::addColumn<bool>("include");
    QTest::addColumn<QString>("scopeName");
    QTest::addColumn<QString>("expected"); // levels 0..5 written: 1 or 0 each

    QTest::newRow("exclude, matching") << false << "DPath::makeDir"
                                       << "000111";
    QTest::newRow("exclude, other") << false << "DApplication::run"
                                    << "111111";
    QTest::newRow("include, matching") << true << "DaxoIngest::doCommit"
                                       << "011111";
    QTest::newRow("include, other") << true << "DPath::makeDir"
                                    << "000000";
}

void TestLog::filters() {
    QFETCH(bool, include);
    QFETCH(QString, scopeName);
    QFETCH(QString, expected);

    ConsoleLog log;
    // Threshold 0 lets every level pass, so only the filters decide.
    log.man.threshold = 0;
    if (include) {
        log.man.addIncludeFilter(DLogFilter{"Commit", 1});
    } else {
        log.man.addExcludeFilter(DLogFilter{"DPath", 2});
    }
    DLogScope scope(scopeName.toStdString(), &log.man);
    QString written;
    for (int level = 0; level <= 5; ++level) {
        // Empties the console before each level, so an empty text shows that this level was
        // dropped.
        log.out.str("");
        scope(level) << "m" << std::endl;
        written += log.text().empty() ? QLatin1Char('0') : QLatin1Char('1');
    }
    QCOMPARE(written, expected);

    // Both kinds of filter can be cleared, leaving the public lists empty.
    log.man.clearIncludeFilters();
    log.man.clearExcludeFilters();
    QVERIFY(log.man.includeFilters.empty() && log.man.excludeFilters.empty());
}

void TestLog::indentAndTrace() {
    ConsoleLog log;
    log.man.indentOn = true;
    // Lowering an indent that is already empty leaves it empty.
    log.man.decIndent();
    QCOMPARE(log.man.indent, std::string());

    // With tracing on, each scope writes a DEBUG "Entry" line when made and an "Exit" line when
    // destroyed.
    log.man.traceOn = true;
    log.man.threshold = LOG_DEBUG;
    LogCapture capture(&log.man);
    {
        DLogScope outer("Outer", &log.man);
        {
            DLogScope inner("Inner", &log.man);
            inner << "plain" << std::endl; // the trace line left the level at ERROR
        }
        outer(LOG_INFO) << "back" << std::endl;
    }
    // The indent is back to empty once both scopes are closed.
    QCOMPARE(log.man.indent, std::string());
    const std::vector<std::string> lines = capture.lines();
    QCOMPARE(lines.size(), std::size_t(6));
    // The indent adds one space per open scope in front of the scope name. Outer shows two spaces
    // after the tag (the separator plus one), and Inner shows three.
    const char* const expectedEnds[] = {"] -D-  Outer()-> Entry",  "] -D-   Inner()-> Entry",
                                        "] -E-   Inner()-> plain", "] -D-   Inner()-> Exit",
                                        "] -I-  Outer()-> back",   "] -D-  Outer()-> Exit"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string end = expectedEnds[i];
        QVERIFY2(lines[i].size() > end.size() &&
                     lines[i].compare(lines[i].size() - end.size(), end.size(), end) == 0,
                 lines[i].c_str());
    }
    // Tracing lines pass the threshold like other DEBUG lines.
    capture.clear();
    // With threshold INFO, the DEBUG Entry and Exit lines of the scope below are both dropped.
    log.man.threshold = LOG_INFO;
    { DLogScope quiet("Quiet", &log.man); }
    QCOMPARE(capture.text(), std::string());
}

void TestLog::profileLine() {
    ConsoleLog log;
    log.man.threshold = LOG_INFO;
    LogCapture capture(&log.man);
    {
        // The third argument makes the scope write one INFO line, "PROFILE:<n> ms", when it is
        // destroyed. The unfinished ERROR text is dropped, so exactly one entry remains.
        DLogScope scope("P", &log.man, true);
        scope(LOG_ERROR) << "left over without a line end";
    }
    const std::vector<LogCapture::Entry> entries = capture.entries();
    QCOMPARE(entries.size(), std::size_t(1));
    QCOMPARE(entries[0].level, int(LOG_INFO));
    QVERIFY2(QRegularExpression(QStringLiteral("^PROFILE:\\d+ ms$"))
                 .match(QString::fromStdString(entries[0].text))
                 .hasMatch(),
             entries[0].text.c_str());

    DProfileTimer timer("T");
    QCOMPARE(timer.label, std::string("T"));
    capture.clear();
    DLogScope scope("P", &log.man);
    // Inserting a DProfileTimer writes its label, a colon and the elapsed milliseconds.
    scope(LOG_ERROR) << timer << std::endl;
    QVERIFY(QRegularExpression(QStringLiteral("^T:\\d+ ms$"))
                .match(QString::fromStdString(capture.messages().at(0)))
                .hasMatch());
}

void TestLog::openLogFileSwitching() {
    QTemporaryDir dir;
    const std::string first = dir.filePath(QStringLiteral("first.log")).toStdString();
    const std::string second = dir.filePath(QStringLiteral("second.log")).toStdString();
    ConsoleLog log;
    // Opening a file records it but does not switch output: useFile must be called as well.
    QVERIFY(log.man.openLogFile(first));
    QVERIFY(log.man.hasLogFile());
    QVERIFY(!log.man.isUsingFile());
    log.man.useFile(true);
    QVERIFY(log.man.isUsingFile());
    log.man.useFile(false);
    QVERIFY(!log.man.isUsingFile());
    log.man.useFile(true);

    // Opening a second path switches output back to the console until useFile is called again, and
    // logFilePath now holds the new path.
    QVERIFY(log.man.openLogFile(second));
    QVERIFY(!log.man.isUsingFile());
    QVERIFY(log.man.current == log.man.console);
    QCOMPARE(log.man.logFilePath, second);

    // Closing drops the file and the console stays current, but logFilePath keeps the last path.
    log.man.closeLogFile();
    QVERIFY(log.man.file == nullptr);
    QVERIFY(log.man.current == log.man.console);
    QCOMPARE(log.man.logFilePath, second);
}

void TestLog::openLogFileSamePathKeepsContents() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.log"));
    {
        ZRVN::DErrorMan man("app");
        QVERIFY(man.openLogFile(path.toStdString()));
        man.useFile(true);
        DLogScope scope("S", &man);
        scope(LOG_ERROR) << "one" << std::endl;
        // Reopening the path already open neither empties the file nor stops its use, so "one"
        // survives.
        QVERIFY(man.openLogFile(path.toStdString()));
        QVERIFY(man.isUsingFile());
        scope(LOG_ERROR) << "two" << std::endl;
    }
    const QList<QByteArray> lines = readFile(path).split('\n');
    // Splitting on '\n' gives the two lines plus an empty part after the final newline.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].endsWith("S()-> one"));
    QVERIFY(lines[1].endsWith("S()-> two"));

    // A new error manager opening it truncates it.
    ZRVN::DErrorMan other("app");
    // A manager that did not have the file open starts it empty.
    QVERIFY(other.openLogFile(path.toStdString()));
    QCOMPARE(readFile(path), QByteArray());
}

void TestLog::openLogFileUnusableFolder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "missing"
                                    << "No such file or directory";
    QTest::newRow("a file where the folder should be") << "file"
                                                       << "Not a directory";
    QTest::newRow("a folder the user may not write into") << "other user"
                                                          << "Permission denied";
}

// The log stays on standard error, and one line there says why the file was not used.
void TestLog::openLogFileUnusableFolder() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // The expected error text. The path that failed is appended to it.
    const std::string line = "Log file not used, it cannot be opened (" + reason.toStdString() + "): ";
    if (kind == QLatin1String("other user")) {
        // The child starts in the test's own folder, which only root may write into.
        const OtherUser::Result result = OtherUser::run(dir.path().toStdString(), [&line]() {
            ConsoleLog log;
            // Must be empty: making a ConsoleLog writes nothing.
            const std::vector<LogCapture::Entry> before = log.entries();
            // A relative path, resolved in the child's working folder.
            const bool opened = log.man.openLogFile("app.log");
            const std::vector<LogCapture::Entry> entries = log.entries();
            return before.empty() && !opened && entries.size() == 1 && entries[0].level == LOG_ERROR &&
                   entries[0].text == line + "app.log";
        });
        if (!result.ran)
            QSKIP("needs root to act as another user");
        QVERIFY(result.value);
        // The refused open created no file.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("app.log"))));
        return;
    }
    if (kind == QLatin1String("file"))
        QVERIFY(TestFiles::writeFile(dir.filePath(QStringLiteral("plain")), "a file"));
    const std::string path = dir.filePath(kind == QLatin1String("file") ? QStringLiteral("plain/app.log")
                                                                        : QStringLiteral("missing/app.log"))
                                 .toStdString();
    ConsoleLog log;
    QVERIFY(!log.man.openLogFile(path));
    QVERIFY(log.man.file == nullptr);
    // The path is recorded even when opening fails.
    QCOMPARE(log.man.logFilePath, path);
    log.man.useFile(true);
    QVERIFY(!log.man.isUsingFile());
    DLogScope scope("S", &log.man);
    scope(LOG_ERROR) << "still here" << std::endl;
    // On the console: no date-time in front.
    QVERIFY2(log.text().rfind("daxo_ingest[PID:", 0) == 0, log.text().c_str());
    const std::vector<LogCapture::Entry> entries = log.entries();
    // Two entries: the reason for the refusal and the message written afterwards.
    QCOMPARE(entries.size(), std::size_t(2));
    QCOMPARE(entries[0].level, int(LOG_ERROR));
    // The reason is written under the scope DErrorMan::openLogFile.
    QCOMPARE(entries[0].scope, std::string("DErrorMan::openLogFile"));
    QCOMPARE(entries[0].text, line + path);
    QCOMPARE(entries[1].text, std::string("still here"));
}

void TestLog::logFileIsPrivate() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.log"));
    ConsoleLog log;
    QVERIFY(log.man.openLogFile(path.toStdString()));
    // A newly created log file has no group or other permissions and no owner execute bit, but it
    // is writable by its owner.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                              QFile::WriteOther | QFile::ExeOwner),
             QFileDevice::Permissions());
    QVERIFY(QFileInfo(path).permissions() & QFile::WriteOwner);
    // A successful open writes nothing to the console.
    QCOMPARE(log.text(), std::string());
}

void TestLog::refusedLogFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    // Each row gives what is put at the log path and the reason text that is expected before the
    // path.
    QTest::newRow("symbolic link") << "link"
                                   << "Log file not used, it is a symbolic link: ";
    QTest::newRow("FIFO without a reader") << "fifo"
                                           << "Log file not used, it is not a regular file: ";
    QTest::newRow("FIFO with a reader") << "fifo with reader"
                                        << "Log file not used, it is not a regular file: ";
    QTest::newRow("folder") << "folder"
                            << "Log file not used, it is not a regular file: ";
    QTest::newRow("another user's file open to all") << "foreign"
                                                     << "Log file not used, it is owned by another user: ";
    QTest::newRow("another user's second name of the user's file")
        << "hard link"
        << "Log file not used, it has another name (a hard link): ";
}

// Whatever stands at the log path in place of our own file is left as it is, and the log stays
// on standard error with the reason.
void TestLog::refusedLogFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.log"));
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    QVERIFY(TestFiles::writeFile(target, "keep me"));
    int reader = -1;
    if (kind == QLatin1String("link")) {
        // A symbolic link at the log path that points to the target.
        QVERIFY(QFile::link(target, path));
    } else if (kind.startsWith(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
        if (kind.endsWith(QLatin1String("reader"))) {
            // A non-blocking reader is opened so that this open returns at once even without a
            // writer. It is closed only after openLogFile has run.
            reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(reader >= 0);
        }
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("hard link")) {
        // A report of the user's that others may write, in a folder others may write into.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0666), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        const OtherUser::Result linked =
            OtherUser::run(dir.path().toStdString(), []() { return ::link("target.txt", "app.log") == 0; });
        if (!linked.ran)
            QSKIP("needs root to act as another user");
        QVERIFY(linked.value);
    } else {
        // The target itself becomes the log path and is then handed to another user id. Without
        // root, chown fails and the row is skipped.
        QVERIFY(QFile::rename(target, path));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0) {
            QSKIP("Giving a file to another user needs root");
        }
    }

    ConsoleLog log;
    const bool opened = log.man.openLogFile(path.toStdString());
    if (reader >= 0) {
        ::close(reader);
    }
    QVERIFY(!opened);
    QVERIFY(log.man.file == nullptr);
    log.man.useFile(true);
    QVERIFY(!log.man.isUsingFile());

    const std::vector<LogCapture::Entry> entries = log.entries();
    QCOMPARE(entries.size(), std::size_t(1));
    QCOMPARE(entries[0].level, int(LOG_ERROR));
    QCOMPARE(entries[0].scope, std::string("DErrorMan::openLogFile"));
    QCOMPARE(entries[0].text, reason.toStdString() + path.toStdString());
    // For foreign, the target was renamed to the log path, so that is the file to check. In every
    // case the refused file keeps its contents.
    QCOMPARE(readFile(kind == QLatin1String("foreign") ? path : target), QByteArray("keep me"));
}

void TestLog::threadsWriteWholeLines() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("threads.log"));
    const int threadCount = 8;
    const int linesPerThread = 400;
    // 8 threads each write 400 lines of more than 700 characters to one file at once.
    const std::string filler(700, 'x');
    {
        ZRVN::DErrorMan man("daxo_ingest");
        QVERIFY(man.openLogFile(path.toStdString()));
        man.useFile(true);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&man, &filler, t] {
                DLogScope scope("Worker::run", &man);
                for (int i = 0; i < linesPerThread; ++i) {
                    scope(LOG_ERROR) << "thread " << t << " line " << i << " " << filler << std::endl;
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    const QByteArray content = readFile(path);
    // The final newline is dropped before splitting, so the count is exactly one per written line.
    QVERIFY(content.endsWith('\n'));
    const QList<QByteArray> lines = content.left(content.size() - 1).split('\n');
    QCOMPARE(lines.size(), threadCount * linesPerThread);
    // Other threads' ids can have more than five hex digits, hence {5,}. The full anchored match
    // shows no line was cut or mixed with another.
    const QRegularExpression layout(QRegularExpression::anchoredPattern(
        dateTimePattern + QStringLiteral("daxo_ingest\\[PID:") +
        QString::number(DSystemTools::getProcessId()) +
        QStringLiteral(",0x[0-9a-f]{5,}\\] -E- Worker::run\\(\\)-> thread (\\d+) line (\\d+) x{700}")));
    // next[t] holds the line number expected next from thread t.
    std::vector<int> next(threadCount, 0);
    std::set<QString> threadIds;
    for (const QByteArray& line : lines) {
        const QRegularExpressionMatch m = layout.match(QString::fromLatin1(line));
        QVERIFY2(m.hasMatch(), line.left(120).constData());
        const int t = m.captured(1).toInt();
        QVERIFY(t >= 0 && t < threadCount);
        // Each thread's lines arrive in its own order, none missing.
        QCOMPARE(m.captured(2).toInt(), next[t]);
        ++next[t];
    }
}

// Worked rows: 1.8 s + 0.3 s carries to 2.1 s, and 2.1 s - 0.3 s borrows to 1.8 s. 0 - 1.000001 s
// gives -2 s plus 999999 µs, which keeps the microseconds non-negative after arithmetic.
void TestLog::timeValueArithmetic_data() {
    QTest::addColumn<int>("as");
    QTest::addColumn<int>("aus");
    QTest::addColumn<char>("op");
    QTest::addColumn<int>("bs");
    QTest::addColumn<int>("bus");
    QTest::addColumn<int>("rs");
    QTest::addColumn<int>("rus");

    QTest::newRow("plus carries") << 1 << 800000 << '+' << 0 << 300000 << 2 << 100000;
    QTest::newRow("minus borrows") << 2 << 100000 << '-' << 0 << 300000 << 1 << 800000;
    QTest::newRow("plus exact") << 1 << 0 << '+' << 2 << 999999 << 3 << 999999;
    QTest::newRow("minus plain") << 5 << 500000 << '-' << 2 << 200000 << 3 << 300000;
    QTest::newRow("minus to negative") << 0 << 0 << '-' << 1 << 1 << -2 << 999999;
}

void TestLog::timeValueArithmetic() {
    QFETCH(int, as);
    QFETCH(int, aus);
    QFETCH(char, op);
    QFETCH(int, bs);
    QFETCH(int, bus);
    QFETCH(int, rs);
    QFETCH(int, rus);

    const DTimeValue a(as, aus);
    const DTimeValue b(bs, bus);
    // A copy for += or -=, which must equal the result of the binary operator.
    DTimeValue inPlace = a;
    const DTimeValue r = op == '+' ? a + b : a - b;
    if (op == '+') {
        inPlace += b;
    } else {
        inPlace -= b;
    }
    QCOMPARE(r.seconds, rs);
    QCOMPARE(r.microseconds, rus);
    QCOMPARE(inPlace.compare(r), 0);
    // The binary operator leaves its left operand unchanged.
    QCOMPARE(a.seconds, as);
}

void TestLog::timeValueWrapsWithoutOverflow() {
    // Constructor normalising, truncating division.
    const DTimeValue n(1, 2500000);
    QCOMPARE(n.seconds, 3);
    QCOMPARE(n.microseconds, 500000);
    // The constructor divides with truncation toward zero: -1500000 µs gives -1 s and -500000 µs,
    // with the sign kept in both parts.
    const DTimeValue negative(0, -1500000);
    QCOMPARE(negative.seconds, -1);
    QCOMPARE(negative.microseconds, -500000);

    DTimeValue m;
    // 2147483 ms splits into 2147 s and 483 ms, stored as 483000 µs.
    m.fromMilliseconds(2147483);
    QCOMPARE(m.seconds, 2147);
    QCOMPARE(m.microseconds, 483000);
    m.fromMilliseconds(-1500);
    QCOMPARE(m.seconds, -1);
    QCOMPARE(m.microseconds, -500000);

    // compare weighs seconds first, then microseconds, returning 1, 0 or -1.
    QCOMPARE(DTimeValue(1, 0).compare(DTimeValue(0, 999999)), 1);
    QCOMPARE(DTimeValue(1, 5).compare(DTimeValue(1, 6)), -1);

    // Past the 32-bit range the values wrap (the sanitizer build checks no signed overflow happens).
    DTimeValue big(INT_MAX, 999999);
    // Adding 1 µs carries a whole second, and INT_MAX seconds wraps to INT_MIN.
    big += DTimeValue(0, 1);
    QCOMPARE(big.seconds, INT_MIN);
    QCOMPARE(big.microseconds, 0);
    // Borrowing a second from INT_MIN wraps to INT_MAX and leaves 999999 µs.
    const DTimeValue low = DTimeValue(INT_MIN, 0) - DTimeValue(0, 1);
    QCOMPARE(low.seconds, INT_MAX);
    QCOMPARE(low.microseconds, 999999);
    // A carry made by the constructor wraps the same way.
    const DTimeValue ctor(INT_MAX, 1000000);
    QCOMPARE(ctor.seconds, INT_MIN);
    // The product in milliseconds times 1000 wraps to -1000 microseconds, as in 32 bits.
    m.fromMilliseconds(INT_MAX);
    QCOMPARE(m.seconds, 0);
    QCOMPARE(m.microseconds, -1000);
    // INT_MAX seconds times 1000 wraps in 32 bits to -1000 milliseconds.
    QCOMPARE(DTimeValue(INT_MAX, 0).totalMilliseconds(), -1000);

    // The clock gives milliseconds.
    DTimeValue now;
    now.now();
    QCOMPARE(now.microseconds % 1000, 0);
    QVERIFY(now.seconds > 1600000000);
}

void TestLog::timeTools() {
    // Date-time texts have the form YYYY-MM-DD HH:MM:SS; timestamps are 14 digits.
    const QRegularExpression dateTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    const QRegularExpression stamp(QStringLiteral("^\\d{14}$"));
    QVERIFY(dateTime.match(QString::fromStdString(DTimeTools::localDateTime())).hasMatch());
    QVERIFY(dateTime.match(QString::fromStdString(DTimeTools::utcDateTime())).hasMatch());
    QVERIFY(stamp.match(QString::fromStdString(DTimeTools::localTimestamp())).hasMatch());
    QVERIFY(stamp.match(QString::fromStdString(DTimeTools::utcTimestamp())).hasMatch());

    std::tm time{};
    time.tm_year = 121;
    time.tm_mon = 9;
    time.tm_mday = 12;
    time.tm_hour = 7;
    time.tm_min = 5;
    time.tm_sec = 9;
    // Each field is zero-padded to two digits, so 7:5:9 becomes 07:05:09.
    QCOMPARE(DTimeTools::formatDateTime(time), std::string("2021-10-12 07:05:09"));

    // A time the calendar cannot hold is a failure, not a crash.
    std::tm untouched{};
    untouched.tm_year = 77;
    // Both conversions report failure and leave the std::tm as it was, which tm_year 77 shows.
    QVERIFY(!platform::localCalendarTime(INT64_MAX, untouched));
    QVERIFY(!platform::utcCalendarTime(INT64_MAX, untouched));
    QCOMPARE(untouched.tm_year, 77);
}

void TestLog::errnoTexts() {
    // The form is "(errno=N) ", the strerror text and "; ". With no argument, the current errno is
    // used.
    QCOMPARE(errnoText(2), "(errno=2) " + std::string(std::strerror(2)) + "; ");
    errno = ENOENT;
    QCOMPARE(errnoText(), "(errno=2) " + std::string(std::strerror(ENOENT)) + "; ");

    // Texts from several threads at once stay each thread's own.
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&results, t] {
            const int number = t % 2 == 0 ? ENOENT : EACCES;
            for (int i = 0; i < 200; ++i) {
                // Each thread repeats its own number 200 times while others do the same. The
                // result must still match the text the main thread gets for that number.
                results[t] = errnoText(number);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 8; ++t) {
        QCOMPARE(results[t], errnoText(t % 2 == 0 ? ENOENT : EACCES));
    }
}

void TestLog::ids() {
    // DSystemTools reports the same process id as Qt.
    QCOMPARE(static_cast<qint64>(DSystemTools::getProcessId()), QCoreApplication::applicationPid());
    const unsigned long mine = DSystemTools::getThreadId();
    unsigned long other = mine;
    // A thread started here must report a different id from the main thread.
    std::thread([&other] { other = DSystemTools::getThreadId(); }).join();
    QVERIFY(other != mine);
    // The system's thread id: the main thread's equals the process id.
    QCOMPARE(static_cast<qint64>(mine), QCoreApplication::applicationPid());
}

void TestLog::captureRestoresOutput() {
    ZRVN::DErrorMan* man = ZRVN::DErrorMan::instance();
    std::ostream* before = man->current;
    const int threshold = man->threshold;
    {
        // Given only a level, the capture sees lines from a scope made without a manager.
        // Afterwards the shared instance must have its former stream and threshold back.
        LogCapture capture(LOG_DEBUG);
        DLogScope scope("Captured");
        scope(LOG_DEBUG) << "seen" << std::endl;
        QVERIFY(capture.hasMessage(LOG_DEBUG, "seen"));
        QCOMPARE(capture.entries().at(0).scope, std::string("Captured"));
    }
    QVERIFY(man->current == before);
    QCOMPARE(man->threshold, threshold);
}

// Builds main with a QCoreApplication and no GUI, then runs every slot of TestLog.
QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
