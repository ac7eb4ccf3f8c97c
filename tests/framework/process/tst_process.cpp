/*
 * Tests the shell-command runners in DSystemTools and platform::splitCommandLine, mostly against a
 * helper program driven by space-separated action words. Recorder logs the line and cancel
 * callbacks in call order, so each test can compare the exact sequence of what was reported and
 * asked. LogCapture checks what each form logs and at which level. The cases cover line splitting
 * across reads, carriage returns, line and output limits, stop and cancel ending the child's
 * process group, start failures with their reasons, descriptor and child leaks, and thread
 * isolation. The interpreter form that returns an exit value and a few smaller DSystemTools
 * helpers are checked last.
 */
#include "framework/DSystemTools.h"
#include "framework/platform/PlatformSpawn.h"
#include "support/LogCapture.h"
#include "tests/support/ProcessState.h"
#include "tests/support/TestFiles.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The helper path is quoted so that a path with blanks stays one argument, while the actions go in
// unquoted so each space-separated action becomes its own argument. For example, "out:a%0a exit:3"
// becomes "\"<helper>\" out:a%0a exit:3".
std::string helperCommand(const QByteArray& actions) {
    return std::string("\"") + HELPER_SHELL + "\" " + actions.toStdString();
}

// The length is passed explicitly so embedded NUL bytes survive, which the "NUL kept" row needs.
// Building from the char pointer alone would stop at the first NUL.
QByteArray toBytes(const std::string& text) {
    return QByteArray(text.data(), int(text.size()));
}

// Converts to a QByteArrayList so QCOMPARE can print both sides readably when a comparison fails.
QByteArrayList toList(const std::vector<std::string>& texts) {
    QByteArrayList list;
    for (const std::string& text : texts)
        list << toBytes(text);
    return list;
}

// Records both callbacks in the order they were called and answers as told.
struct Recorder {
    // Both callbacks append here, so a test can check that the cancel question comes after the
    // lines of a chunk.
    std::vector<std::string> events; // "line:<text>" or "cancel"
    std::vector<std::string> lines;
    // The default of -1 never matches, because line indices start at 0.
    int stopAtLine = -1;   // the line (counted from 0) whose callback says stop
    // The default of -1 never matches, so every question is answered with false.
    int cancelAtCall = -1; // the cancel question (counted from 0) answered with true
    // Counts the cancel questions asked so far; isCanceled compares against it.
    int cancelCalls = 0;

    static bool onLine(const std::string& line, void* user) {
        Recorder* self = static_cast<Recorder*>(user);
        self->events.push_back("line:" + line);
        self->lines.push_back(line);
        // Returns true to keep reading and false only for the line whose index equals stopAtLine.
        // With stopAtLine 1, the first line (index 0) gets true and the second (index 1) gets
        // false.
        return int(self->lines.size()) - 1 != self->stopAtLine;
    }
    static bool isCanceled(void* user) {
        Recorder* self = static_cast<Recorder*>(user);
        self->events.push_back("cancel");
        // The post-increment compares the count from before this call, so cancelAtCall 0 answers
        // true on the very first question.
        return self->cancelCalls++ == self->cancelAtCall;
    }

    bool run(const std::string& command) {
        // Passes this as the user pointer, which the static callbacks cast back to a Recorder.
        return DSystemTools::doShellCommand(&Recorder::onLine, &Recorder::isCanceled, command, this);
    }
    bool run(const std::string& command, const DShellOptions& options) {
        // tooLong is the out-parameter for an over-long line. Its "left over" start value shows
        // whether the call overwrote it.
        return DSystemTools::doShellCommand(&Recorder::onLine, &Recorder::isCanceled, command, this, options,
                                            tooLong);
    }
    // The collecting form that keeps only the end of the output.
    bool collect(const std::string& command, std::size_t keepLast) {
        // output receives the kept end of the output, and isCanceled is asked with this as its
        // user pointer.
        return DSystemTools::doShellCommand(output, command, &Recorder::isCanceled, this, keepLast);
    }

    // Both fields start as sentinels so tests can tell whether a call cleared or wrote them.
    std::string tooLong = "left over";
    std::string output = "left over";
};

// Points standard input at a pipe holding a few bytes, and back again when it goes.
class StdinFromPipe {
public:
    // Keeps a copy of descriptor 0 and writes three bytes into a new pipe before moving its read
    // end onto descriptor 0. Both pipe ends can then be closed, because descriptor 0 still holds
    // the read end. With the write end closed, a reader gets the bytes and then end of file. If
    // any step fails, ready stays false.
    StdinFromPipe() {
        saved = ::dup(0);
        int fds[2];
        if (saved < 0 || ::pipe(fds) != 0)
            return;
        // The write happens before dup2 and is far smaller than a pipe's buffer, so it cannot
        // block.
        ready = ::write(fds[1], "abc", 3) == 3 && ::dup2(fds[0], 0) == 0;
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // Restores descriptor 0 from the saved copy whenever dup succeeded, even if ready is false.
    ~StdinFromPipe() {
        if (saved >= 0) {
            ::dup2(saved, 0);
            ::close(saved);
        }
    }
    // Copying is deleted because two copies would restore and close the same saved descriptor
    // twice.
    StdinFromPipe(const StdinFromPipe&) = delete;
    StdinFromPipe& operator=(const StdinFromPipe&) = delete;

    // Tests check this before relying on the redirected input.
    bool ready = false;

private:
    // A value of -1 means dup failed and there is nothing to restore.
    int saved = -1;
};

// Lists /proc/self/fd with QDir::System so entries that are not plain files or directories, such
// as links to pipes, are counted too. Tests compare two counts taken the same way.
int openDescriptorCount() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

// Children of this process that have not been released (running or zombie).
int childProcessCount() {
    // This process's pid as text, compared against the parent-pid field of each stat file.
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    int count = 0;
    // Only directories are listed; a process's /proc entry is a directory named by its pid.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Skips non-numeric entries, and skips processes that ended between the listing and the
        // open.
        if (!entry.at(0).isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...
        const QByteArray text = stat.readAll();
        // A process name may contain blanks or parentheses, so the text is cut two bytes after the
        // last ')'. Then fields[0] is the state and fields[1] is the parent pid. For example, "42
        // (a b) S 7 ..." becomes "S 7 ...", giving fields[1] = "7".
        const QByteArrayList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self)
            ++count;
    }
    return count;
}

} // namespace

// The test cases; each *_data slot supplies the rows for the slot of the same name without the
// suffix.
class TestProcess : public QObject {
    Q_OBJECT

private slots:
    // In the expected splits, blank and tab runs separate words, and quotes group text without
    // being kept. Backslashes are literal unless they come before a quote: an even run is halved
    // and the quote still acts as a quote, while an odd run is halved and the quote becomes
    // literal.
    void splitCommandLine_data() {
        QTest::addColumn<QByteArray>("commandLine");
        QTest::addColumn<QByteArrayList>("arguments");

        QTest::newRow("empty") << QByteArray() << QByteArrayList();
        QTest::newRow("blanks only") << QByteArray(" \t  ") << QByteArrayList();
        QTest::newRow("words") << QByteArray("prog a b") << QByteArrayList{"prog", "a", "b"};
        QTest::newRow("runs of blanks and tabs")
            << QByteArray("  prog  a\t\tb \t") << QByteArrayList{"prog", "a", "b"};
        QTest::newRow("quoted blank") << QByteArray("prog \"a b\" c") << QByteArrayList{"prog", "a b", "c"};
        // A quoted empty string still counts as an argument, holding its position.
        QTest::newRow("empty argument") << QByteArray("prog \"\" b") << QByteArrayList{"prog", "", "b"};
        QTest::newRow("empty arguments last")
            << QByteArray("prog a \"\" \"\"") << QByteArrayList{"prog", "a", "", ""};
        QTest::newRow("script line") << QByteArray(
                                            "php/php -f \"commit-transaction.php\" \"\" \"/tmp/t/context.1\"")
                                     << QByteArrayList{"php/php", "-f", "commit-transaction.php", "",
                                                       "/tmp/t/context.1"};
        QTest::newRow("quotes inside a word")
            << QByteArray("prog a\"b c\"d") << QByteArrayList{"prog", "ab cd"};
        // An unclosed quote runs to the end and keeps the inner blanks as they are.
        QTest::newRow("unbalanced quote") << QByteArray("prog \"a  b") << QByteArrayList{"prog", "a  b"};
        // A quote with nothing after it still yields one empty argument.
        QTest::newRow("lone quote last") << QByteArray("prog a \"") << QByteArrayList{"prog", "a", ""};
        QTest::newRow("quoted program")
            << QByteArray("\"/opt/my tools/prog\" a") << QByteArrayList{"/opt/my tools/prog", "a"};
        // The program name keeps its backslash as well, since no quote follows it.
        QTest::newRow("program keeps backslashes")
            << QByteArray("php\\php.exe x") << QByteArrayList{"php\\php.exe", "x"};
        QTest::newRow("literal backslashes")
            << QByteArray("prog a\\b c\\\\d e\\") << QByteArrayList{"prog", "a\\b", "c\\\\d", "e\\"};
        // Written in C++ escapes; the input is prog a\"b, so one backslash makes the quote
        // literal.
        QTest::newRow("escaped quote") << QByteArray("prog a\\\"b") << QByteArrayList{"prog", "a\"b"};
        QTest::newRow("backslash pair before quote")
            << QByteArray("prog \"a\\\\\" b") << QByteArrayList{"prog", "a\\", "b"};
        // The input is prog a\\\"b: three backslashes before a quote give one backslash plus a
        // literal quote, so the result is a\"b.
        QTest::newRow("three backslashes before quote")
            << QByteArray("prog a\\\\\\\"b") << QByteArrayList{"prog", "a\\\"b"};
        // Inside quotes, a doubled quote yields one literal quote.
        QTest::newRow("doubled quote inside quotes")
            << QByteArray("prog \"a\"\"b\"") << QByteArrayList{"prog", "a\"b"};
        // The length of 8 keeps the NUL inside the data, and everything after it is ignored.
        QTest::newRow("ends at NUL") << QByteArray("prog a\0b", 8) << QByteArrayList{"prog", "a"};
    }

    void splitCommandLine() {
        QFETCH(QByteArray, commandLine);
        QFETCH(QByteArrayList, arguments);
        // toStdString keeps any embedded NUL, so the splitter itself sees it.
        QCOMPARE(toList(platform::splitCommandLine(commandLine.toStdString())), arguments);
    }

    // Each row gives the lines the callback form must report and the text the collecting form must
    // return. As the rows show, carriage returns are dropped, line feeds end lines, the collected
    // text joins lines without line feeds, and stdout and stderr feed one stream.
    void output_data() {
        QTest::addColumn<QByteArray>("actions");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArray>("captured");

        QTest::newRow("carriage return before line feed")
            << QByteArray("out:a%0d%0ab%0a") << QByteArrayList{"a", "b"} << QByteArray("ab");
        // Only the collected output keeps a last piece that no line feed ends.
        QTest::newRow("partial last line") << QByteArray("out:x") << QByteArrayList() << QByteArray("x");
        QTest::newRow("partial line after lines")
            << QByteArray("out:a%0ab") << QByteArrayList{"a"} << QByteArray("ab");
        // The sleep makes the two writes arrive separately, so the unfinished "b" must be carried
        // over to join "c". The trailing carriage return alone does not end a line.
        QTest::newRow("partial line across writes")
            << QByteArray("out:a%0ab sleep:30 out:c%0d") << QByteArrayList{"a"} << QByteArray("abc");
        QTest::newRow("carriage return inside a line")
            << QByteArray("out:a%0db%0a") << QByteArrayList{"ab"} << QByteArray("ab");
        // Only one line feed appears, so exactly one empty line is reported, and the trailing
        // carriage return adds nothing.
        QTest::newRow("lone carriage returns")
            << QByteArray("out:%0d%0d%0a%0d") << QByteArrayList{""} << QByteArray();
        QTest::newRow("NUL kept") << QByteArray("out:a%00b%0a") << QByteArrayList{QByteArray("a\0b", 3)}
                                  << QByteArray("a\0b", 3);
        QTest::newRow("empty lines") << QByteArray("out:%0a%0a") << QByteArrayList{"", ""} << QByteArray();
        QTest::newRow("no output") << QByteArray("exit:0") << QByteArrayList() << QByteArray();
        QTest::newRow("non-zero exit code")
            << QByteArray("out:a%0a exit:3") << QByteArrayList{"a"} << QByteArray("a");
        QTest::newRow("stderr only") << QByteArray("err:e%0d%0a") << QByteArrayList{"e"} << QByteArray("e");
        // "3" has no line feed before stderr's "4", so the two join into the line "34".
        QTest::newRow("stdout and stderr in order") << QByteArray("out:1%0a err:2%0a out:3 err:4%0a")
                                                    << QByteArrayList{"1", "2", "34"} << QByteArray("1234");
        QTest::newRow("line across writes")
            << QByteArray("out:ab sleep:30 out:c%0a") << QByteArrayList{"abc"} << QByteArray("abc");

        // Ten thousand bytes with one line feed, so the line has to be assembled across reads.
        const QByteArray longLine(10000, 'x');
        QTest::newRow("line longer than a chunk")
            << QByteArray("out:" + longLine + "%0a") << QByteArrayList{longLine} << longLine;

        // Builds the lines "t 0" to "t 4999" together with their concatenation without line feeds,
        // which is what the collecting form returns.
        QByteArrayList many;
        QByteArray manyJoined;
        for (int i = 0; i < 5000; ++i) {
            many << "t " + QByteArray::number(i);
            manyJoined += many.last();
        }
        QTest::newRow("more than the pipe holds") << QByteArray("lines:5000:t") << many << manyJoined;

        // The loop ends with the child even though its child keeps the pipe open.
        QTest::newRow("grandchild holds the pipe") << QByteArray("out:a%0a grandchild:600000 out:b%0a")
                                                   << QByteArrayList{"a", "b"} << QByteArray("ab");
        // The child closes its output and then sleeps, and the call still succeeds with the one
        // line written before the close.
        QTest::newRow("output closed before exit")
            << QByteArray("out:a%0a close sleep:200") << QByteArrayList{"a"} << QByteArray("a");
    }

    // Runs each row twice, once through the callback form and once through the collecting form.
    void output() {
        QFETCH(QByteArray, actions);
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, captured);

        Recorder recorder;
        QVERIFY(recorder.run(helperCommand(actions)));
        QCOMPARE(toList(recorder.lines), lines);
        // The cancel question follows every chunk, so it comes last whenever output arrived.
        if (!recorder.events.empty())
            QCOMPARE(recorder.events.back(), std::string("cancel"));

        std::string output = "left over";
        // output starts as "left over", so rows with no output confirm that the call replaces the
        // text rather than appending to it.
        QVERIFY(DSystemTools::doShellCommand(output, helperCommand(actions)));
        QCOMPARE(toBytes(output), captured);
    }

    // Needs a real php binary and skips otherwise.
    void templateScriptWithoutFinalLineFeed() {
        if (QStandardPaths::findExecutable(QStringLiteral("php")).isEmpty())
            QSKIP("php is not installed");
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("metadata-description.php"));
        // The line feed right after "?>" is not printed.
        QVERIFY(TestFiles::writeFile(script, "<metadata-form>\n<?php echo \"</metadata-form>\"; ?>\n"));
        std::string output;
        QVERIFY(DSystemTools::doShellCommand(output, "php -f \"" + script.toStdString() + "\""));
        // The collected form keeps the unterminated last piece and joins it to the first line
        // without a line feed.
        QCOMPARE(output, std::string("<metadata-form></metadata-form>"));
    }

    // A child that cannot be started is told with the system's reason, in the log and to the caller,
    // by every form that runs one.
    void missingProgram_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reason");
        const QByteArray missing("No such file or directory");
        QTest::newRow("absolute path") << QByteArray("/nonexistent/prog a") << missing;
        QTest::newRow("name not on PATH") << QByteArray("no-such-program-here \"\"") << missing;
        // An empty command still fails as a start failure, not with a crash or an empty success.
        QTest::newRow("empty command") << QByteArray("") << missing;
        QTest::newRow("a folder") << QByteArray("/") << QByteArray("Permission denied");
        // NOT_EXECUTABLE is replaced in missingProgram by the path of a freshly written script,
        // which this row expects to be refused with "Permission denied".
        QTest::newRow("not executable") << QByteArray("NOT_EXECUTABLE a") << QByteArray("Permission denied");
        // One argument beyond what the system takes (128 KiB on Linux).
        QTest::newRow("argument list too long")
            << QByteArray(helperCommand("out:a%0a").c_str()) + " " + QByteArray(1024 * 1024, 'x')
            << QByteArray("Argument list too long");
    }

    // Checks every form that starts a child: the callback form, the collecting form, both with and
    // without a start reason, and the keep-the-end form.
    void missingProgram() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reason);
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("plain"));
        QVERIFY(TestFiles::writeFile(plain, "#!/bin/sh\necho a\n"));
        // encodeName gives the path in the local 8-bit encoding that the command line is passed
        // in.
        command.replace("NOT_EXECUTABLE", QFile::encodeName(plain));
        const std::string line = command.toStdString();

        LogCapture capture;
        Recorder recorder;
        // A start failure returns false before either callback is called.
        QVERIFY(!recorder.run(line));
        QVERIFY(recorder.events.empty());
        const std::vector<LogCapture::Entry> entries = capture.entries();
        // Exactly two entries are logged, both errors scoped to doShellCommand: the command line
        // first, then the reason.
        QCOMPARE(entries.size(), std::size_t(2));
        for (const LogCapture::Entry& entry : entries) {
            QCOMPARE(entry.level, int(LOG_ERROR));
            QCOMPARE(entry.scope, std::string("DSystemTools::doShellCommand"));
        }
        QVERIFY(entries[0].text == "Failed to start: " + line);
        QCOMPARE(entries[1].text, "Reason: " + reason.toStdString());

        std::string output = "left over";
        QVERIFY(!DSystemTools::doShellCommand(output, line));
        // Even on failure, the collecting form clears the "left over" text.
        QCOMPARE(output, std::string());

        std::string startReason = "left over";
        QVERIFY(!DSystemTools::doShellCommand(output, line, startReason));
        QCOMPARE(startReason, reason.toStdString());
        startReason = "left over";
        QVERIFY(
            !DSystemTools::doShellCommand(output, line, &Recorder::isCanceled, &recorder, 10, startReason));
        QCOMPARE(startReason, reason.toStdString());
        startReason = "left over";
        QVERIFY(!DSystemTools::doShellCommand(&Recorder::onLine, &Recorder::isCanceled, line, &recorder,
                                              DShellOptions(), recorder.tooLong, startReason));
        QCOMPARE(startReason, reason.toStdString());
        QVERIFY(recorder.events.empty());

        // A child that starts leaves no reason behind.
        startReason = "left over";
        // A successful start resets the reason to empty.
        QVERIFY(DSystemTools::doShellCommand(output, helperCommand("out:a%0a"), startReason));
        QCOMPARE(startReason, std::string());
    }

    // The events column is the expected callback sequence, result is the call's return value, and
    // messages are the INFO lines logged. Per the rows, a stopping line callback logs "progress
    // abort" and a cancel answered true logs "cancel abort".
    void stop_data() {
        QTest::addColumn<QByteArray>("actions");
        QTest::addColumn<int>("stopAtLine");
        QTest::addColumn<int>("cancelAtCall");
        QTest::addColumn<QByteArrayList>("events");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QByteArrayList>("messages");

        // The helper sleeps after writing, so each of these only returns if the child was stopped.
        QTest::newRow("line stop drops the rest of the chunk")
            << QByteArray("out:a%0ab%0a sleep:600000") << 0 << -1 << QByteArrayList{"line:a", "cancel"}
            << false << QByteArrayList{"progress abort"};
        // Both answers stop the run, and both messages are logged in that order.
        QTest::newRow("line stop then cancel")
            << QByteArray("out:a%0ab%0a sleep:600000") << 0 << 0 << QByteArrayList{"line:a", "cancel"}
            << false << QByteArrayList{"progress abort", "cancel abort"};
        QTest::newRow("line stop on a later line")
            << QByteArray("out:a%0ab%0ac%0a sleep:600000") << 1 << -1
            << QByteArrayList{"line:a", "line:b", "cancel"} << false << QByteArrayList{"progress abort"};
        QTest::newRow("cancel after a chunk")
            << QByteArray("out:a%0ab sleep:600000") << -1 << 0 << QByteArrayList{"line:a", "cancel"} << false
            << QByteArrayList{"cancel abort"};
        QTest::newRow("cancel after a chunk without a line")
            << QByteArray("out:ab sleep:600000") << -1 << 0 << QByteArrayList{"cancel"} << false
            << QByteArrayList{"cancel abort"};
        // The cancel question is asked only after the first output, which arrives after 200 ms.
        QTest::newRow("cancel waits for output")
            << QByteArray("sleep:200 out:a%0a sleep:600000") << -1 << 0 << QByteArrayList{"line:a", "cancel"}
            << false << QByteArrayList{"cancel abort"};
        // cancelAtCall 1 answers true at the second question, after line b's chunk. The sleep of
        // 100 keeps the two chunks apart.
        QTest::newRow("cancel on a later chunk")
            << QByteArray("out:a%0a sleep:100 out:b%0a sleep:600000") << -1 << 1
            << QByteArrayList{"line:a", "cancel", "line:b", "cancel"} << false
            << QByteArrayList{"cancel abort"};
        // No output means the cancel question is never asked, and exit code 4 still yields true,
        // so a non-zero exit is not a failure for this form.
        QTest::newRow("silent child is never asked")
            << QByteArray("sleep:100 exit:4") << -1 << 0 << QByteArrayList() << true << QByteArrayList();
    }

    // Also checks that stopping or canceling logs no warning or error.
    void stop() {
        QFETCH(QByteArray, actions);
        QFETCH(int, stopAtLine);
        QFETCH(int, cancelAtCall);
        QFETCH(QByteArrayList, events);
        QFETCH(bool, result);

        QFETCH(QByteArrayList, messages);

        LogCapture capture(LOG_INFO);
        Recorder recorder;
        recorder.stopAtLine = stopAtLine;
        recorder.cancelAtCall = cancelAtCall;
        QCOMPARE(recorder.run(helperCommand(actions)), result);
        QCOMPARE(toList(recorder.events), events);
        QCOMPARE(toList(capture.messages(LOG_INFO)), messages);
        QVERIFY(capture.messages(LOG_WARNING).empty() && capture.messages(LOG_ERROR).empty());
    }

    void stopKillsProcessGroup_data() {
        QTest::addColumn<QByteArray>("actions");
        QTest::addColumn<int>("stopAtLine");
        QTest::addColumn<int>("cancelAtCall");
        // A grandchild on the pipe would also end when the pipe closes; one off it ends only with its group.
        QTest::newRow("line stop, grandchild on the pipe")
            << QByteArray("pids:600000 sleep:600000") << 0 << -1;
        QTest::newRow("line stop, grandchild off the pipe")
            << QByteArray("pidsoff:600000 sleep:600000") << 0 << -1;
        QTest::newRow("cancel, grandchild off the pipe")
            << QByteArray("pidsoff:600000 sleep:600000") << -1 << 0;
    }

    // The helper's first line has three fields, of which fields 1 and 2 are the child and
    // grandchild pids.
    void stopKillsProcessGroup() {
        QFETCH(QByteArray, actions);
        QFETCH(int, stopAtLine);
        QFETCH(int, cancelAtCall);
        Recorder recorder;
        recorder.stopAtLine = stopAtLine;
        recorder.cancelAtCall = cancelAtCall;
        QVERIFY(!recorder.run(helperCommand(actions)));
        QCOMPARE(recorder.lines.size(), std::size_t(1));
        const QByteArrayList pids = toBytes(recorder.lines[0]).split(' ');
        QCOMPARE(pids.size(), 3);
        const qint64 child = pids[1].toLongLong();
        const qint64 grandchild = pids[2].toLongLong();
        QVERIFY(child > 0 && grandchild > 0);
        // The child is released before the call returns; the grandchild dies with the group.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(child)));
        // The grandchild is not this process's child, so its end is polled for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(grandchild), 20000);
    }

    // In every row the helper sleeps 3000 ms, and cancelWhileSilent appends a marker write after
    // that.
    void cancelWhileSilent_data() {
        QTest::addColumn<QByteArray>("actions");
        QTest::newRow("silent from the start") << QByteArray("sleep:3000");
        QTest::newRow("silent after a line") << QByteArray("out:a%0a sleep:3000");
        QTest::newRow("output closed") << QByteArray("close sleep:3000");
        QTest::newRow("grandchild off the pipe") << QByteArray("pidsoff:600000 close sleep:3000");
    }

    // Left alone, each child ends by itself after a while and leaves a marker.
    void cancelWhileSilent() {
        QFETCH(QByteArray, actions);
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("survived"));
        // The touch action is last, so the marker appears only if the child outlives its sleep.
        const std::string command = helperCommand(actions + " touch:" + marker.toUtf8());
        DShellOptions options;
        // With this option the cancel question is asked even before any output, unlike the default
        // shown in silentChildStillAskedOnlyAfterOutputByDefault.
        options.cancelWhileSilent = true;

        LogCapture capture(LOG_INFO);
        Recorder lines;
        lines.cancelAtCall = 0;
        QVERIFY(!lines.run(command, options));
        Recorder collected;
        collected.cancelAtCall = 0;
        // The keep-the-end form must honor the same cancel, and 100 is its keepLast size.
        QVERIFY(!collected.collect(command, 100));

        QVERIFY(!QFileInfo::exists(marker));
        // Each form logs one "cancel abort", two in all.
        QCOMPARE(toList(capture.messages(LOG_INFO)), (QByteArrayList{"cancel abort", "cancel abort"}));
        // A cancel while silent ends the group as well.
        for (const std::string& line : lines.lines) {
            const QByteArrayList pids = toBytes(line).split(' ');
            // Only the row with a grandchild prints a pids line, and its third field is the
            // grandchild's pid.
            if (pids.size() == 3 && pids[0] == "pids")
                QTRY_VERIFY_WITH_TIMEOUT(processEnded(pids[2].toLongLong()), 20000);
        }
    }

    void endsWithProgram_data() {
        // Non-zero values are signals sent to the runner; 0 makes the runner end through exit()
        // instead.
        QTest::addColumn<int>("signal"); // 0: the program ends through exit()
        QTest::newRow("TERM") << int(SIGTERM);
        QTest::newRow("INT") << int(SIGINT);
        QTest::newRow("HUP") << int(SIGHUP);
        QTest::newRow("QUIT") << int(SIGQUIT);
        QTest::newRow("exit") << 0;
    }

    // A child whose group is to end with the program: the program ends while the child and a process
    // of its group that let go of the pipe still run; both end with it.
    void endsWithProgram() {
        // For the exit row, the runner gets a file path as its first argument, and the test
        // creates that file instead of sending a signal.
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString release = dir.filePath(QStringLiteral("exit"));
        QStringList arguments;
        if (signal == 0)
            arguments << QStringLiteral("exit-on:") + release;
        arguments << QStringLiteral(HELPER_SHELL) << QStringLiteral("pidsoff:600000")
                  << QStringLiteral("sleep:600000");
        QProcess runner;
        runner.start(QStringLiteral(HELPER_RUNNER), arguments);
        QVERIFY(runner.waitForStarted(20000));
        QByteArray line;
        // Reads until a full line has arrived, or until 20 seconds pass without output.
        while (!line.endsWith('\n') && runner.waitForReadyRead(20000))
            line += runner.readAllStandardOutput();
        const QByteArrayList pids = line.trimmed().split(' ');
        QCOMPARE(pids.size(), 3);
        const qint64 child = pids[1].toLongLong();
        const qint64 grandchild = pids[2].toLongLong();
        QVERIFY(child > 0 && grandchild > 0);
        // Hands both pids to EndsAtTestEnd from the test support code.
        EndsAtTestEnd leftovers([&]() { return QList<qint64>{child, grandchild}; });

        if (signal != 0)
            QCOMPARE(::kill(pid_t(runner.processId()), signal), 0);
        else
            QVERIFY(TestFiles::writeFile(release, QByteArray()));
        QVERIFY(runner.waitForFinished(20000));
        // The program itself still ends as the signal or exit() ends it.
        QCOMPARE(runner.exitStatus(), signal != 0 ? QProcess::CrashExit : QProcess::NormalExit);
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(child), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(grandchild), 20000);
    }

    // With default options and a child that prints nothing, the cancel question is never asked, so
    // cancelAtCall 0 has no effect and the run succeeds.
    void silentChildStillAskedOnlyAfterOutputByDefault() {
        // Without the option, a silent child is never asked about, as before.
        Recorder recorder;
        recorder.cancelAtCall = 0;
        QVERIFY(recorder.run(helperCommand("close sleep:100 exit:4"), DShellOptions()));
        QVERIFY(recorder.events.empty());
        // A normal run also clears tooLong from its "left over" start value.
        QCOMPARE(recorder.tooLong, std::string());
    }

    // maxLine counts line bytes without carriage returns or the line feed. A line of exactly
    // maxLine bytes passes, and one byte more fails. An unterminated run past the limit fails
    // without waiting for a line feed, since the sleep would otherwise hold the call.
    void lineLimit_data() {
        QTest::addColumn<QByteArray>("actions");
        QTest::addColumn<int>("maxLine");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArray>("tooLong");

        QTest::newRow("line of the limit")
            << QByteArray("out:0123456789%0a") << 10 << QByteArrayList{"0123456789"} << QByteArray();
        QTest::newRow("carriage returns do not count") << QByteArray("out:01234%0d%0d%0d56789%0d%0a") << 10
                                                       << QByteArrayList{"0123456789"} << QByteArray();
        QTest::newRow("one byte more") << QByteArray("out:0123456789A%0a sleep:600000") << 10
                                       << QByteArrayList() << QByteArray("0123456789A");
        QTest::newRow("no line feed at all") << QByteArray("out:ab%0a0123456789AB sleep:600000") << 10
                                             << QByteArrayList{"ab"} << QByteArray("0123456789AB");
        // Grows chunk by chunk; only its start comes back.
        QTest::newRow("a megabyte and more") << QByteArray("repeat:300000:abcd sleep:600000") << (1 << 20)
                                             << QByteArrayList() << QByteArray("abcd").repeated(25);
    }

    // The call succeeds exactly when no over-long line is expected, and a failure logs "line too
    // long abort" at INFO.
    void lineLimit() {
        QFETCH(QByteArray, actions);
        QFETCH(int, maxLine);
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, tooLong);

        DShellOptions options;
        options.maxLineLength = std::size_t(maxLine);
        LogCapture capture(LOG_INFO);
        Recorder recorder;
        QCOMPARE(recorder.run(helperCommand(actions), options), tooLong.isEmpty());
        QCOMPARE(toList(recorder.lines), lines);
        QCOMPARE(toBytes(recorder.tooLong), tooLong);
        QCOMPARE(toList(capture.messages(LOG_INFO)),
                 tooLong.isEmpty() ? QByteArrayList() : QByteArrayList{"line too long abort"});
    }

    void capturedOutputLimit_data() {
        QTest::addColumn<QByteArray>("actions");
        QTest::addColumn<bool>("result");
        // The rows are built from the library's own constant, so they follow it if it changes.
        const QByteArray limit = QByteArray::number(qulonglong(DSystemTools::MAX_CAPTURED_OUTPUT));
        QTest::newRow("up to the limit") << QByteArray("repeat:" + limit + ":x") << true;
        // One byte past the limit must fail; the sleep ensures only the limit can end the call.
        QTest::newRow("one byte more") << QByteArray("repeat:" + limit + ":x out:y sleep:600000") << false;
    }

    void capturedOutputLimit() {
        QFETCH(QByteArray, actions);
        QFETCH(bool, result);
        LogCapture capture;
        std::string output;
        QCOMPARE(DSystemTools::doShellCommand(output, helperCommand(actions)), result);
        if (result) {
            // Exactly the limit passes whole and logs nothing.
            QCOMPARE(output.size(), DSystemTools::MAX_CAPTURED_OUTPUT);
            QVERIFY(capture.entries().empty());
        } else {
            QVERIFY(capture.hasMessage(LOG_ERROR, "Output longer than 67108864 bytes"));
        }
    }

    // The expected output is the last keepLast bytes of the collected text, with line ends
    // dropped.
    void collectKeepsTheEnd_data() {
        QTest::addColumn<QByteArray>("actions");
        QTest::addColumn<int>("keepLast");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("shorter than kept") << QByteArray("out:ab%0d%0acd") << 8 << QByteArray("abcd");
        // The joined text is "0123456789abcdef" (16 bytes), so the last 8 bytes are "89abcdef".
        QTest::newRow("only the end")
            << QByteArray("out:0123456789ab%0acd%0aef") << 8 << QByteArray("89abcdef");
        // 3,000,003 bytes in one line, of which the last 1,048,576 are expected.
        QTest::newRow("one long line") << QByteArray("repeat:1000000:abc out:END") << (1 << 20)
                                       << (QByteArray("abc").repeated(1000000) + "END").right(1 << 20);
    }

    void collectKeepsTheEnd() {
        QFETCH(QByteArray, actions);
        QFETCH(int, keepLast);
        QFETCH(QByteArray, output);
        Recorder recorder;
        QVERIFY(recorder.collect(helperCommand(actions), std::size_t(keepLast)));
        QCOMPARE(toBytes(recorder.output), output);
    }

    void stopKillsChildThatLeftItsGroup_data() {
        QTest::addColumn<int>("stopAtLine");
        QTest::addColumn<int>("cancelAtCall");
        QTest::newRow("line stop") << 0 << -1;
        QTest::newRow("cancel") << -1 << 0;
    }

    // The helper moves itself out of its process group first, and stop or cancel must still end
    // it.
    void stopKillsChildThatLeftItsGroup() {
        QFETCH(int, stopAtLine);
        QFETCH(int, cancelAtCall);
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("survived"));
        Recorder recorder;
        recorder.stopAtLine = stopAtLine;
        recorder.cancelAtCall = cancelAtCall;
        // Left alive, the child would leave the marker before the call could release it.
        QVERIFY(!recorder.run(helperCommand("leavegroup out:left%0a sleep:3000 touch:" + marker.toUtf8())));
        QCOMPARE(toList(recorder.lines), QByteArrayList{"left"});
        QVERIFY(!QFileInfo::exists(marker));
    }

    // The child must see only descriptors 0, 1 and 2, must not read this process's input, and must
    // run in its own group.
    void childSeesOnlyItsStandardStreams() {
        // A descriptor this process leaves inheritable must not reach the child.
        const int stray = ::open("/dev/null", O_RDONLY);
        // Above 2, so the descriptor is not one of the standard streams.
        QVERIFY(stray > 2);
        // What this process has on its input must not reach the child either.
        StdinFromPipe input;
        QVERIFY(input.ready);
        Recorder recorder;
        // The stray descriptor is closed before the checks, because a failing QVERIFY returns
        // early and would leave it open.
        const bool ran = recorder.run(helperCommand("fds stdin pgid"));
        ::close(stray);
        QVERIFY(ran);
        QCOMPARE(toList(recorder.lines), (QByteArrayList{"fds 0 1 2", "stdin 0", "pgid own"}));
    }

    // Each round starts one child that succeeds, one that fails to start, and one that is stopped.
    // Afterward, the descriptor and child counts must equal those from before.
    void noLeaksAfterManyRuns() {
        const int descriptors = openDescriptorCount();
        const int children = childProcessCount();
        for (int i = 0; i < 100; ++i) {
            std::string output;
            QVERIFY(DSystemTools::doShellCommand(output, helperCommand("out:a%0a")));
            QCOMPARE(output, std::string("a"));
            QVERIFY(!DSystemTools::doShellCommand(output, "/nonexistent/prog"));
            Recorder recorder;
            recorder.stopAtLine = 0;
            QVERIFY(!recorder.run(helperCommand("out:a%0a sleep:600000")));
        }
        QCOMPARE(openDescriptorCount(), descriptors);
        QCOMPARE(childProcessCount(), children);
    }

    // Each thread owns its Recorder, and checks run only after both joins, on the test thread.
    void twoThreadsSeeOnlyTheirOwnOutput() {
        Recorder first;
        Recorder second;
        bool firstResult = false;
        bool secondResult = false;
        std::thread a([&]() { firstResult = first.run(helperCommand("lines:3000:A")); });
        std::thread b([&]() { secondResult = second.run(helperCommand("lines:3000:B")); });
        a.join();
        b.join();
        QVERIFY(firstResult);
        QVERIFY(secondResult);
        QCOMPARE(first.lines.size(), std::size_t(3000));
        QCOMPARE(second.lines.size(), std::size_t(3000));
        for (int i = 0; i < 3000; ++i) {
            // The lines must arrive in order and without the other thread's lines mixed in.
            QCOMPARE(first.lines[std::size_t(i)], "A " + std::to_string(i));
            QCOMPARE(second.lines[std::size_t(i)], "B " + std::to_string(i));
        }
    }

    // The one-argument form runs the text through a shell and returns its exit value, and 127 is a
    // shell's value for a command it cannot find.
    void interpreterForm_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("value");
        QTest::newRow("success") << QByteArray("true") << 0;
        QTest::newRow("exit value") << QByteArray("exit 7") << 7;
        // The redirect keeps the shell's error message out of the test output.
        QTest::newRow("missing command") << QByteArray("no-such-program-here 2>/dev/null") << 127;
    }

    void interpreterForm() {
        QFETCH(QByteArray, command);
        QFETCH(int, value);
        LogCapture capture(LOG_DEBUG);
        QCOMPARE(DSystemTools::doShellCommand(command.toStdString()), value);
        // At DEBUG, this form logs the command and then the return value, and nothing else.
        QCOMPARE(toList(capture.messages()),
                 (QByteArrayList{"Command='" + command + "'", "Return value=" + QByteArray::number(value)}));
    }

    // The stray descriptor must not reach a child started through the interpreter either.
    void interpreterSeesOnlyItsStandardStreams() {
        QTemporaryDir dir;
        const QString listing = dir.filePath(QStringLiteral("fds"));
        const int stray = ::open("/dev/null", O_RDONLY);
        QVERIFY(stray > 2);
        const int value = DSystemTools::doShellCommand(std::string("\"") + HELPER_SHELL + "\" fds > '" +
                                                       listing.toStdString() + "'");
        ::close(stray);
        QCOMPARE(value, 0);
        // The helper's listing goes through the shell redirect into a file, which is then read
        // back.
        QCOMPARE(TestFiles::readFile(listing), QByteArray("fds 0 1 2\n"));
    }

    // The collecting form logs only the command at DEBUG, not the output it reads.
    void commandLoggedAtDebug() {
        LogCapture capture(LOG_DEBUG);
        const std::string command = helperCommand("out:a%0a");
        std::string output;
        QVERIFY(DSystemTools::doShellCommand(output, command));
        QCOMPARE(capture.messages(), std::vector<std::string>{command});
    }

    void interpreterFormCopies() {
        QTemporaryDir dir;
        QFile source(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("abc");
        source.close();
        const QString target = dir.filePath(QStringLiteral("b.txt"));
        // Single quotes are there for the shell, which the interpreter form passes the command to.
        const std::string command =
            "cp '" + source.fileName().toStdString() + "' '" + target.toStdString() + "'";
        QCOMPARE(DSystemTools::doShellCommand(command), 0);
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("abc"));
    }

    // startProcess does not wait for the child, so the marker is polled for up to 20 seconds.
    void startProcess() {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("started"));
        QVERIFY(DSystemTools::startProcess(helperCommand("touch:" + marker.toUtf8())));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 20000);
        LogCapture capture;
        // A start failure returns false and logs the command line as an error.
        QVERIFY(!DSystemTools::startProcess("/nonexistent/prog"));
        QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to start: /nonexistent/prog"));
    }

    // The call returns an empty string and logs exactly one error with this scope and text.
    void bundleResourceNotSupported() {
        LogCapture capture;
        QCOMPARE(DSystemTools::getOsXBundleResource("icon.png"), std::string());
        const std::vector<LogCapture::Entry> entries = capture.entries();
        QCOMPARE(entries.size(), std::size_t(1));
        QCOMPARE(entries[0].level, int(LOG_ERROR));
        QCOMPARE(entries[0].scope, std::string("DSystemTools::getOsXBundleResource"));
        QCOMPARE(entries[0].text, std::string("Not supported on this platform."));
    }

    // getUserName reads USERNAME and returns an empty string when it is unset, and getEnv returns
    // null for an unset variable. The variable is left unset afterwards.
    void userName() {
        qputenv("USERNAME", "operator");
        QCOMPARE(DSystemTools::getUserName(), std::string("operator"));
        qunsetenv("USERNAME");
        QCOMPARE(DSystemTools::getUserName(), std::string());
        QVERIFY(DSystemTools::getEnv("USERNAME") == nullptr);
    }
};

// Provides main with a QCoreApplication and no GUI, so QProcess and the QTRY macros have an event
// loop.
QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
