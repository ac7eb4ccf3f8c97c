/*
 * Runs a helper command-line probe as a child process inside a throwaway folder tree, then checks
 * its exit code, its standard output and the log lines it writes to standard error or to a log
 * file. Each test goes through runProbe, which points TMPDIR and TEMP at folders inside the
 * QTemporaryDir that init creates and cleanup deletes, so default log files and PID files land
 * there and are removed with it. Output is split by lines(), and log lines are checked against an
 * anchored regular expression built by matchesLine. verifyFrameLines and verifyProbeLevels cover
 * the lines an ordinary run prints, while DAXO_PROBE_* variables set by some tests make the probe
 * drive the frame directly.
 */
#include "framework/platform/PlatformProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Result of one probe run; exitCode stays -1 when the process fails to start, runs past the
// timeout or ends abnormally, so any comparison with a real exit code fails.
struct ProbeRun {
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// Decodes UTF-8 and splits on '\n', dropping the empty piece after a final newline: "a\nb\n" gives
// {"a","b"}, and empty input gives an empty list because the single empty piece is removed too.
QStringList lines(const QByteArray& bytes) {
    QStringList result = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

// Prefix of a log line on standard error; a line in the log file has the date-time in front.
const QString linePattern = QStringLiteral("%4\\[PID:\\d+,0x[0-9a-f]{5,}\\] -%1- %2\\(\\)-> %3");
// A four-digit year and two-digit fields joined by '-', ' ' and ':', followed by one blank;
// prepended only for lines read from a log file.
const QString dateTimePattern = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");

// Builds "^" + optional date-time + linePattern + "$". QString::arg with several arguments fills
// %1 to %4 in one pass, so tag goes to %1, scope to %2, text to %3 and appName to %4, and a '%'
// inside text is not substituted again. Scope and text are escaped; tag and appName are used as
// regex text. Example: tag "E", scope "DErrorMan::openLogFile" matches "cmdprobe[PID:42,0x1a2b3c]
// -E- DErrorMan::openLogFile()-> ...", where the hex part needs at least five lowercase digits.
bool matchesLine(const QString& line, const QString& tag, const QString& scope, const QString& text,
                 bool withDateTime, const QString& appName = QStringLiteral("cmdprobe")) {
    const QString pattern =
        QStringLiteral("^") + (withDateTime ? dateTimePattern : QString()) +
        linePattern.arg(tag, QRegularExpression::escape(scope), QRegularExpression::escape(text), appName) +
        QStringLiteral("$");
    return QRegularExpression(pattern).match(line).hasMatch();
}

// Indexed by numeric level 0 to 5, so level 3 gives 'E', which matches the ERROR row of
// levelNames_data with threshold 3.
const char* const levelTags = "DIWEFA";

} // namespace

// Each private slot is a Qt Test function; a slot ending in _data supplies the rows that the slot
// of the same name fetches with QFETCH, and init and cleanup surround each run.
class TestCmdLine : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noOptions();
    void logToStandardError();
    void levelNames_data();
    void levelNames();
    void illegalLevel_data();
    void illegalLevel();
    void commandLineError_data();
    void commandLineError();
    void helpAndVersion_data();
    void helpAndVersion();
    void defaultLogWithoutTempFolder();
    void helpDescribesFrameworkOptions();
    void argumentCheckFails();
    void launchHandlerResult_data();
    void launchHandlerResult();
    void logFolderMissing();
    void plantedLogFile_data();
    void plantedLogFile();

    void secondApplicationObject();
    void frameFromPath_data();
    void frameFromPath();
    void singleInstanceStep();
    void singleInstanceStepFails();
    void pidFileNotOursAlone_data();
    void pidFileNotOursAlone();
    void initializeFails();
    void frameLogFile();
    void frameLogFileFolderMissing();

private:
    // Optional extraEnv entries are applied last, so they can override TMPDIR and TEMP as well as
    // set DAXO_PROBE_* values.
    ProbeRun runProbe(const QStringList& args, const QMap<QString, QString>& extraEnv = {});
    // /tmp is shared by every account, so the default name carries the user id.
    static QString ownLogName() { return QStringLiteral("/cmdprobe-%1.log").arg(platform::userId()); }
    // The expected default log path, following from TMPDIR pointing at tempDir() in runProbe.
    QString defaultLogPath() const { return tempDir() + ownLogName(); }
    QString tempDir() const { return root->path() + QStringLiteral("/tmp"); }
    QString pidDir() const { return root->path() + QStringLiteral("/temp"); }
    QStringList readLog(const QString& path) const;
    void verifyFrameLines(const ProbeRun& run) const;
    void verifyProbeLevels(const QStringList& logLines, int threshold, bool withDateTime) const;

    // Owned by the fixture: created fresh in init and deleted in cleanup, which also removes the
    // folder tree it holds.
    QTemporaryDir* root = nullptr;
};

void TestCmdLine::init() {
    root = new QTemporaryDir();
    QVERIFY(root->isValid());
    // Both folders must exist before a run, because a TMPDIR naming a missing folder moves the
    // default log to /tmp, as defaultLogWithoutTempFolder shows.
    QVERIFY(QDir().mkpath(tempDir()));
    QVERIFY(QDir().mkpath(pidDir()));
}

void TestCmdLine::cleanup() {
    delete root;
    root = nullptr;
}

ProbeRun TestCmdLine::runProbe(const QStringList& args, const QMap<QString, QString>& extraEnv) {
    QProcess process;
    // Starts from the test runner's own environment and redirects only the temporary folders, so
    // nothing the probe writes by default escapes root.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tempDir());
    environment.insert(QStringLiteral("TEMP"), pidDir());
    // Dropped so a DAXO_PROBE_MODE inherited from the outer environment cannot switch the probe
    // away from its ordinary command-line behaviour; tests that want a mode pass it in extraEnv.
    environment.remove(QStringLiteral("DAXO_PROBE_MODE"));
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    // Relative paths the probe resolves land inside the temporary tree.
    process.setWorkingDirectory(root->path());
    process.start(QStringLiteral(HELPER_CMDLINE_PROBE), args);
    ProbeRun run;
    // Waits at most 60 seconds; on failure or timeout the process is killed and reaped before the
    // QProcess object goes out of scope, and the default ProbeRun with exitCode -1 and no lines is
    // returned.
    if (!process.waitForStarted() || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash is reported as -1 rather than the meaningless exit code of an abnormal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = lines(process.readAllStandardOutput());
    run.err = lines(process.readAllStandardError());
    return run;
}

QStringList TestCmdLine::readLog(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open %1>").arg(path)};
    return lines(file.readAll());
}

// The frame's own two lines, written to standard error before the log file is opened.
void TestCmdLine::verifyFrameLines(const ProbeRun& run) const {
    // At least two lines are required before at(0) and at(1) are read; on failure the whole
    // standard error is printed.
    QVERIFY2(run.err.size() >= 2, qPrintable(run.err.join(QLatin1Char('\n'))));
    QVERIFY2(matchesLine(run.err.at(0), QStringLiteral("A"), QStringLiteral("DApplication::run"),
                         QStringLiteral("cmdprobe 1.1.0.21285"), false),
             qPrintable(run.err.at(0)));
    QVERIFY2(matchesLine(run.err.at(1), QStringLiteral("I"), QStringLiteral("CmdUtilBase::launch"),
                         QStringLiteral("Session started: cmdprobe version: 1.1.0.21285"), false),
             qPrintable(run.err.at(1)));
}

// The probe logs "probe level N" at every level 0 to 5; exactly those at or above the threshold appear.
void TestCmdLine::verifyProbeLevels(const QStringList& logLines, int threshold, bool withDateTime) const {
    QStringList probeLines;
    // Only the probe's own lines are kept, so frame lines and error lines in between do not shift
    // the indexes below.
    for (const QString& line : logLines) {
        if (line.contains(QStringLiteral("CmdProbe::launchHandler")))
            probeLines << line;
    }
    // Example: threshold 3 leaves levels 3, 4 and 5, so three lines tagged E, F and A in that
    // order.
    QCOMPARE(probeLines.size(), 6 - threshold);
    for (int level = threshold; level <= 5; ++level) {
        // Lines must appear in ascending level order, since the line at index 0 is expected to
        // carry the threshold level.
        const QString& line = probeLines.at(level - threshold);
        QVERIFY2(matchesLine(line, QString(QLatin1Char(levelTags[level])),
                             QStringLiteral("CmdProbe::launchHandler"),
                             QStringLiteral("probe level %1").arg(level), withDateTime),
                 qPrintable(line));
    }
}

void TestCmdLine::noOptions() {
    // The default log file is truncated at start.
    QFile stale(defaultLogPath());
    // A stale line is planted first; if the file were appended to rather than truncated, it would
    // still be read back below.
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale line\n");
    stale.close();

    const ProbeRun run = runProbe({});
    QCOMPARE(run.exitCode, 0);
    verifyFrameLines(run);
    // Only the two frame lines reach standard error; the probe's lines go to the file.
    QCOMPARE(run.err.size(), 2);
    // threshold=3 is ERROR, the default level, and levelSet=0 shows no level was given on the
    // command line.
    QCOMPARE(run.out, QStringList({QStringLiteral("checked=1"), QStringLiteral("threshold=3"),
                                   QStringLiteral("levelSet=0"), QStringLiteral("usingFile=1"),
                                   QStringLiteral("logFilePath=") + defaultLogPath()}));

    const QStringList logLines = readLog(defaultLogPath());
    QVERIFY(!logLines.contains(QStringLiteral("stale line")));
    // Three lines for levels 3 to 5 with date-time; the frame lines are not in the file because
    // they are written before it is opened.
    QCOMPARE(logLines.size(), 3);
    verifyProbeLevels(logLines, 3, true);
}

void TestCmdLine::logToStandardError() {
    // The special value STDOUT sends the log lines to standard error, as the checks below show.
    const ProbeRun run = runProbe({QStringLiteral("--log"), QStringLiteral("STDOUT")});
    QCOMPARE(run.exitCode, 0);
    verifyFrameLines(run);
    QVERIFY(run.out.contains(QStringLiteral("usingFile=0")));
    // Compared as a whole line, so this holds only when the reported path is empty.
    QVERIFY(run.out.contains(QStringLiteral("logFilePath=")));
    // Two frame lines plus three probe lines for levels 3 to 5.
    QCOMPARE(run.err.size(), 5);
    verifyProbeLevels(run.err, 3, false);
    // No default log file was created in the temporary folder when the log goes to standard error.
    QVERIFY(QDir(tempDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestCmdLine::levelNames_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("threshold");

    QTest::newRow("DEBUG") << QStringLiteral("DEBUG") << 0;
    QTest::newRow("INFO") << QStringLiteral("INFO") << 1;
    QTest::newRow("WARNING") << QStringLiteral("WARNING") << 2;
    // ERROR is also the default, so this row tells apart the explicit case through levelSet=1.
    QTest::newRow("ERROR given explicitly") << QStringLiteral("ERROR") << 3;
    QTest::newRow("FATAL") << QStringLiteral("FATAL") << 4;
}

void TestCmdLine::levelNames() {
    QFETCH(QString, level);
    QFETCH(int, threshold);

    const QString logPath = root->path() + QStringLiteral("/levels.log");
    const ProbeRun run = runProbe({QStringLiteral("--log"), logPath, QStringLiteral("--log-level"), level});
    QCOMPARE(run.exitCode, 0);
    verifyFrameLines(run);
    QCOMPARE(run.err.size(), 2);
    QVERIFY(run.out.contains(QStringLiteral("threshold=%1").arg(threshold)));
    QVERIFY(run.out.contains(QStringLiteral("levelSet=1")));
    QVERIFY(run.out.contains(QStringLiteral("logFilePath=") + logPath));
    verifyProbeLevels(readLog(logPath), threshold, true);
    // The named log file replaces the default one.
    QVERIFY(!QFile::exists(defaultLogPath()));
}

void TestCmdLine::illegalLevel_data() {
    QTest::addColumn<QString>("level");

    // Level names are matched case-sensitively and only by name; numbers, ALWAYS and an empty
    // argument are rejected.
    QTest::newRow("lower case") << QStringLiteral("debug");
    QTest::newRow("mixed case") << QStringLiteral("Error");
    QTest::newRow("ALWAYS") << QStringLiteral("ALWAYS");
    QTest::newRow("number") << QStringLiteral("3");
    // A null QString is passed to the probe as an empty argument.
    QTest::newRow("empty") << QString();
}

void TestCmdLine::illegalLevel() {
    QFETCH(QString, level);

    const ProbeRun run = runProbe({QStringLiteral("--log-level"), level});
    // Exit code 1 with no standard output, so neither the argument check nor the launch handler
    // printed anything.
    QCOMPARE(run.exitCode, 1);
    verifyFrameLines(run);
    // Written directly, without a log prefix.
    QCOMPARE(run.err.mid(2), QStringList({QStringLiteral("Illegal log level: ") + level}));
    QVERIFY(run.out.isEmpty());
    // The log file was opened before the level was examined.
    QVERIFY(QFile::exists(defaultLogPath()));
    // Empty because the probe stopped before logging anything.
    QCOMPARE(QFileInfo(defaultLogPath()).size(), qint64(0));
}

void TestCmdLine::commandLineError_data() {
    QTest::addColumn<QStringList>("args");

    // Each row must make the parser itself fail, before any log file is opened.
    QTest::newRow("unknown option") << QStringList({QStringLiteral("--bogus")});
    QTest::newRow("unknown short option") << QStringList({QStringLiteral("-x")});
    QTest::newRow("stray argument") << QStringList({QStringLiteral("extra")});
    QTest::newRow("missing value") << QStringList({QStringLiteral("--log")});
    // A long option name written with one dash is not accepted as --log.
    QTest::newRow("one-dash long name") << QStringList({QStringLiteral("-log"), QStringLiteral("STDOUT")});
    // --exit-code takes a number, so "abc" is rejected while parsing rather than by the launch
    // handler.
    QTest::newRow("bad value of an application option")
        << QStringList({QStringLiteral("--exit-code"), QStringLiteral("abc")});
    // A valid option earlier on the line does not keep the later error from stopping the run.
    QTest::newRow("error after a good option")
        << QStringList({QStringLiteral("--log-level"), QStringLiteral("DEBUG"), QStringLiteral("--bogus")});
}

void TestCmdLine::commandLineError() {
    QFETCH(QStringList, args);

    const ProbeRun run = runProbe(args);
    QCOMPARE(run.exitCode, 1);
    verifyFrameLines(run);
    // Two frame lines plus the parser's message on the third line.
    QCOMPARE(run.err.size(), 3);
    QVERIFY2(run.err.at(2).startsWith(QStringLiteral("error: ")), qPrintable(run.err.at(2)));
    QVERIFY2(run.err.at(2).contains(QStringLiteral(" for arg ")), qPrintable(run.err.at(2)));
    // Neither the argument check nor the launch handler ran, and no log file was opened.
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFile::exists(defaultLogPath()));
}

void TestCmdLine::helpAndVersion_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("help") << QStringLiteral("--help")
                          << QStringList({QStringLiteral("--log <log file>"),
                                          QStringLiteral("--log-level <log level>"),
                                          QStringLiteral("--exit-code <code>"),
                                          QStringLiteral("--fail-check"),
                                          QStringLiteral("Command line probe")})
                          << QStringList({QStringLiteral("threshold=")});
    QTest::newRow("version") << QStringLiteral("--version") << QStringList({QStringLiteral("1.1.0")})
                             << QStringList({QStringLiteral("21285"), QStringLiteral("threshold=")});
}

void TestCmdLine::helpAndVersion() {
    QFETCH(QString, option);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);

    const ProbeRun run = runProbe({option});
    QCOMPARE(run.exitCode, 0);
    verifyFrameLines(run);
    // Help and version text go to standard output; standard error holds only the frame lines.
    QCOMPARE(run.err.size(), 2);
    const QString out = run.out.join(QLatin1Char('\n'));
    for (const QString& text : expected)
        QVERIFY2(out.contains(text), qPrintable(text + QStringLiteral(" missing in:\n") + out));
    for (const QString& text : absent)
        QVERIFY2(!out.contains(text), qPrintable(text + QStringLiteral(" found in:\n") + out));
}

// TMPDIR naming a missing folder leaves Qt without a temporary location: the default log goes to /tmp,
// not to the working directory. The help text shows it without creating it.
void TestCmdLine::defaultLogWithoutTempFolder() {
    const ProbeRun run = runProbe({QStringLiteral("--help")},
                                  {{QStringLiteral("TMPDIR"), root->path() + QStringLiteral("/none")}});
    QCOMPARE(run.exitCode, 0);
    // Joining with blanks and simplifying collapses the wrap indentation, so a path broken across
    // help lines still reads as "default: /tmp/cmdprobe-<uid>.log".
    const QString out = run.out.join(QLatin1Char(' ')).simplified();
    QVERIFY2(out.contains(QStringLiteral("default: /tmp") + ownLogName()), qPrintable(out));
}

void TestCmdLine::helpDescribesFrameworkOptions() {
    const ProbeRun run = runProbe({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    // The parser wraps long descriptions anywhere; compare without the blanks and line breaks.
    const auto squeezed = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    const QString out = squeezed(run.out.join(QLatin1Char('\n')));
    const QStringList descriptions = {
        QStringLiteral("Log file, default: ") + defaultLogPath(),
        QStringLiteral("Log level: DEBUG, INFO, WARNING, ERROR or FATAL, default: ERROR")};
    for (const QString& description : descriptions)
        QVERIFY2(out.contains(squeezed(description)), qPrintable(description));
}

void TestCmdLine::argumentCheckFails() {
    // --fail-check makes the argument check fail after it prints checked=1; no launch handler
    // output follows and no error line is logged.
    const ProbeRun run = runProbe({QStringLiteral("--fail-check")});
    QCOMPARE(run.exitCode, 1);
    verifyFrameLines(run);
    QCOMPARE(run.err.size(), 2);
    QCOMPARE(run.out, QStringList({QStringLiteral("checked=1")}));
}

void TestCmdLine::launchHandlerResult_data() {
    QTest::addColumn<int>("code");

    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    // 7 shows the handler's return value is passed through unchanged rather than mapped to 0 or 1.
    QTest::newRow("7") << 7;
}

void TestCmdLine::launchHandlerResult() {
    QFETCH(int, code);

    const ProbeRun run = runProbe({QStringLiteral("--exit-code"), QString::number(code)});
    QCOMPARE(run.exitCode, code);
    QVERIFY(run.out.contains(QStringLiteral("threshold=3")));
}

void TestCmdLine::logFolderMissing() {
    const QString logPath = root->path() + QStringLiteral("/missing/sub/x.log");
    const ProbeRun run = runProbe({QStringLiteral("--log"), logPath});
    QCOMPARE(run.exitCode, 0);
    verifyFrameLines(run);
    QVERIFY(run.out.contains(QStringLiteral("usingFile=0")));
    QVERIFY(run.out.contains(QStringLiteral("threshold=3")));
    // The run goes on with the log on standard error, without the date-time, and says why.
    QCOMPARE(run.err.size(), 6);
    QVERIFY2(
        matchesLine(run.err.at(2), QStringLiteral("E"), QStringLiteral("DErrorMan::openLogFile"),
                    QStringLiteral("Log file not used, it cannot be opened (No such file or directory): ") +
                        logPath,
                    false),
        qPrintable(run.err.at(2)));
    verifyProbeLevels(run.err, 3, false);
    // The missing folders are not created to make the log file openable.
    QVERIFY(!QFileInfo::exists(root->path() + QStringLiteral("/missing")));
}

void TestCmdLine::plantedLogFile_data() {
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("reason");
    // The FIFO row checks the file type; the other row checks the owner of a file everyone may
    // write.
    QTest::newRow("FIFO") << true << QStringLiteral("Log file not used, it is not a regular file: ");
    QTest::newRow("another user's file open to all")
        << false << QStringLiteral("Log file not used, it is owned by another user: ");
}

// What another user put at the default log path neither blocks the start nor receives the log.
void TestCmdLine::plantedLogFile() {
    QFETCH(bool, fifo);
    QFETCH(QString, reason);

    const QByteArray path = QFile::encodeName(defaultLogPath());
    if (fifo) {
        // A FIFO at the default log path, which the probe must refuse instead of opening it.
        QCOMPARE(::mkfifo(path.constData(), 0666), 0);
    } else {
        QFile planted(defaultLogPath());
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write("planted\n");
        planted.close();
        // Write permission for everyone, so the refusal below can only come from the owner check.
        QCOMPARE(::chmod(path.constData(), 0666), 0);
        // Needs privileges to hand the file to another user id; without them the row is skipped
        // rather than failed.
        if (::chown(path.constData(), 65534, 65534) != 0)
            QSKIP("Giving a file to another user needs root");
    }

    const ProbeRun run = runProbe({});
    QCOMPARE(run.exitCode, 0);
    verifyFrameLines(run);
    QVERIFY(run.out.contains(QStringLiteral("usingFile=0")));
    QCOMPARE(run.err.size(), 6);
    QVERIFY2(matchesLine(run.err.at(2), QStringLiteral("E"), QStringLiteral("DErrorMan::openLogFile"),
                         reason + defaultLogPath(), false),
             qPrintable(run.err.at(2)));
    verifyProbeLevels(run.err, 3, false);
    // The planted file keeps its content, so it was neither truncated nor written to.
    if (!fifo)
        QCOMPARE(readLog(defaultLogPath()), QStringList({QStringLiteral("planted")}));
}

void TestCmdLine::secondApplicationObject() {
    const ProbeRun run = runProbe({}, {{QStringLiteral("DAXO_PROBE_MODE"), QStringLiteral("duplicate")}});
    QCOMPARE(run.exitCode, 1);
    // The probe prints this line, and the error message goes to standard error without a log
    // prefix.
    QCOMPARE(run.out, QStringList({QStringLiteral("first destroyed")}));
    QCOMPARE(run.err, QStringList({QStringLiteral("Application duplication prohibited!")}));
}

void TestCmdLine::frameFromPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dir");

    // name is the file name without its last suffix; dir keeps the trailing slash.
    QTest::newRow("absolute") << QStringLiteral("/opt/tools/frame.tool") << QStringLiteral("frame")
                              << QStringLiteral("/opt/tools/");
    // A bare file name gives "./" as the directory.
    QTest::newRow("bare file name") << QStringLiteral("frame.tool") << QStringLiteral("frame")
                                    << QStringLiteral("./");
    // Only the last suffix is dropped: "frame.v2.tool" gives "frame.v2".
    QTest::newRow("two dots") << QStringLiteral("bin/frame.v2.tool") << QStringLiteral("frame.v2")
                              << QStringLiteral("bin/");
}

void TestCmdLine::frameFromPath() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, dir);

    const ProbeRun run = runProbe({}, {{QStringLiteral("DAXO_PROBE_MODE"), QStringLiteral("frame")},
                                       {QStringLiteral("DAXO_PROBE_PATH"), path}});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(
        run.out,
        QStringList(
            {QStringLiteral("name=") + name, QStringLiteral("dir=") + dir,
             QStringLiteral("versionString=V0.0.0.0"), QStringLiteral("textVersionString=V1.2.3"),
             QStringLiteral("confDefault=1 ") + dir + QStringLiteral("/") + name + QStringLiteral(".conf"),
             QStringLiteral("pidFileExists=0"), QStringLiteral("afterRunUsingFile=0")}));
    // The frame names the log lines after the application.
    QCOMPARE(run.err.size(), 1);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(name) +
                           QStringLiteral("\\[PID:\\d+,0x[0-9a-f]{5,}\\] -A- DApplication::run\\(\\)-> ") +
                           QRegularExpression::escape(name) + QStringLiteral(" 0\\.0\\.0\\.0$"))
            .match(run.err.at(0))
            .hasMatch(),
        qPrintable(run.err.at(0)));
    // Without the single-instance step no PID file is made.
    QVERIFY(QDir(pidDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestCmdLine::singleInstanceStep() {
    QMap<QString, QString> env = {{QStringLiteral("DAXO_PROBE_MODE"), QStringLiteral("frame")},
                                  {QStringLiteral("DAXO_PROBE_PATH"), QStringLiteral("/opt/frame")},
                                  {QStringLiteral("DAXO_PROBE_UNIQUE"), QStringLiteral("1")},
                                  {QStringLiteral("DAXO_PROBE_THRESHOLD"), QStringLiteral("2")}};
    const ProbeRun run = runProbe({}, env);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("pidFileExists=1")),
             qPrintable(run.out.join(QLatin1Char('\n'))));
    QCOMPARE(run.err.size(), 2);
    QVERIFY2(matchesLine(run.err.at(1), QStringLiteral("W"), QStringLiteral("makeUnique"),
                         QStringLiteral("File locking not implemented"), false, QStringLiteral("frame")),
             qPrintable(run.err.at(1)));
    // The second run is checked only for its exit code, so it runs at the start threshold.
    env.remove(QStringLiteral("DAXO_PROBE_THRESHOLD"));
    // The PID file goes with the process.
    QVERIFY(!QFile::exists(pidDir() + QStringLiteral("/frame.pid")));

    // It does not keep a second instance out: a file left behind is opened again.
    QFile left(pidDir() + QStringLiteral("/frame.pid"));
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.close();
    QCOMPARE(runProbe({}, env).exitCode, 0);
}

void TestCmdLine::singleInstanceStepFails() {
    // TEMP is overridden to a folder that does not exist, so the PID file cannot be created.
    const QString missing = root->path() + QStringLiteral("/no-such-folder");
    const ProbeRun run = runProbe({}, {{QStringLiteral("DAXO_PROBE_MODE"), QStringLiteral("frame")},
                                       {QStringLiteral("DAXO_PROBE_PATH"), QStringLiteral("/opt/frame")},
                                       {QStringLiteral("DAXO_PROBE_UNIQUE"), QStringLiteral("1")},
                                       {QStringLiteral("TEMP"), missing}});
    // prepare() fails with -1 and launch is never called.
    QCOMPARE(run.exitCode, 255);
    QCOMPARE(run.out, QStringList({QStringLiteral("afterRunUsingFile=0")}));
    QCOMPARE(run.err.size(), 2);
    // The fatal line carries errno before the message about the PID file.
    QVERIFY2(run.err.at(1).contains(QStringLiteral(" -F- makeUnique()-> (errno=")),
             qPrintable(run.err.at(1)));
    QVERIFY2(run.err.at(1).endsWith(QStringLiteral("Cannot open PID file '") + missing +
                                    QStringLiteral("/frame.pid'")),
             qPrintable(run.err.at(1)));
}

// A PID file is used only when it is a regular file of the user's alone: a second name of another
// file, or another user's file, is neither opened nor removed at the end.
void TestCmdLine::pidFileNotOursAlone_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // "hard link" and "other" pick the setup below; the second column is the reason the probe is
    // expected to log.
    QTest::newRow("second name of a file") << "hard link"
                                           << "file with another name (a hard link)";
    QTest::newRow("another user's file") << "other"
                                         << "file of another user";
}

void TestCmdLine::pidFileNotOursAlone() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString pid = pidDir() + QStringLiteral("/frame.pid");
    const QString other = root->path() + QStringLiteral("/notes.txt");
    // For the hard-link row the content goes to notes.txt, which is then linked as frame.pid; for
    // the other row frame.pid itself is written and handed to another user id.
    QFile notes(kind == QLatin1String("hard link") ? other : pid);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("keep");
    notes.close();
    if (kind == QLatin1String("hard link")) {
        QCOMPARE(::link(QFile::encodeName(other).constData(), QFile::encodeName(pid).constData()), 0);
    } else if (::chown(QFile::encodeName(pid).constData(), 65534, 65534) != 0) {
        QSKIP("Giving a file to another user needs root");
    }

    const ProbeRun run = runProbe({}, {{QStringLiteral("DAXO_PROBE_MODE"), QStringLiteral("frame")},
                                       {QStringLiteral("DAXO_PROBE_PATH"), QStringLiteral("/opt/frame")},
                                       {QStringLiteral("DAXO_PROBE_UNIQUE"), QStringLiteral("1")}});
    QCOMPARE(run.exitCode, 255);
    // The frame line plus two fatal lines: the failed open and its reason.
    QCOMPARE(run.err.size(), 3);
    QVERIFY2(run.err.at(1).endsWith(QStringLiteral(" -F- makeUnique()-> Cannot open PID file '") + pid +
                                    QStringLiteral("'")),
             qPrintable(run.err.at(1)));
    QVERIFY2(run.err.at(2).endsWith(QStringLiteral(" -F- makeUnique()-> Reason: ") + reason +
                                    QStringLiteral(": ") + pid),
             qPrintable(run.err.at(2)));
    QFile kept(pid);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The file still holds "keep", so the probe neither truncated nor removed it.
    QCOMPARE(kept.readAll(), QByteArray("keep"));
}

void TestCmdLine::initializeFails() {
    const ProbeRun run = runProbe({}, {{QStringLiteral("DAXO_PROBE_MODE"), QStringLiteral("frame")},
                                       {QStringLiteral("DAXO_PROBE_PATH"), QStringLiteral("/opt/frame")},
                                       {QStringLiteral("DAXO_PROBE_INIT"), QStringLiteral("fail")}});
    QCOMPARE(run.exitCode, 255);
    // Only the line printed after the run appears; launch did not run.
    QCOMPARE(run.out, QStringList({QStringLiteral("afterRunUsingFile=0")}));
    // The DEBUG line about the failure stays below the start threshold.
    QCOMPARE(run.err.size(), 1);

    const ProbeRun debug = runProbe({}, {{QStringLiteral("DAXO_PROBE_MODE"), QStringLiteral("frame")},
                                         {QStringLiteral("DAXO_PROBE_PATH"), QStringLiteral("/opt/frame")},
                                         {QStringLiteral("DAXO_PROBE_INIT"), QStringLiteral("fail")},
                                         {QStringLiteral("DAXO_PROBE_THRESHOLD"), QStringLiteral("0")}});
    QCOMPARE(debug.exitCode, 255);
    // Threshold 0 is DEBUG, which lets the line about the failed prepare() through.
    QCOMPARE(debug.err.size(), 2);
    QVERIFY2(matchesLine(debug.err.at(1), QStringLiteral("D"), QStringLiteral("DApplication::run"),
                         QStringLiteral("prepare() failed with code=-1 exiting."), false,
                         QStringLiteral("frame")),
             qPrintable(debug.err.at(1)));
}

void TestCmdLine::frameLogFile() {
    const QString logPath = root->path() + QStringLiteral("/frame.log");
    QFile stale(logPath);
    // A stale line is planted to check that the frame's log file is truncated on opening.
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale line\n");
    stale.close();

    const ProbeRun run = runProbe({}, {{QStringLiteral("DAXO_PROBE_MODE"), QStringLiteral("frame")},
                                       {QStringLiteral("DAXO_PROBE_PATH"), QStringLiteral("/opt/frame")},
                                       {QStringLiteral("DAXO_PROBE_LOG"), logPath}});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.first(), QStringLiteral("setLogFile=1"));
    // The output goes back to standard error once the run is over.
    QCOMPARE(run.out.last(), QStringLiteral("afterRunUsingFile=0"));
    // Standard error stays empty because the frame's own line went to the log file.
    QVERIFY(run.err.isEmpty());
    const QStringList logLines = readLog(logPath);
    // A single line: the stale content is gone and the frame line carries the date-time.
    QCOMPARE(logLines.size(), 1);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^") + dateTimePattern +
                           QStringLiteral("frame\\[PID:\\d+,0x[0-9a-f]{5,}\\] -A- DApplication::run\\(\\)-> "
                                          "frame 0\\.0\\.0\\.0$"))
            .match(logLines.first())
            .hasMatch(),
        qPrintable(logLines.first()));
}

void TestCmdLine::frameLogFileFolderMissing() {
    const QString logPath = root->path() + QStringLiteral("/missing/frame.log");
    const ProbeRun run = runProbe({}, {{QStringLiteral("DAXO_PROBE_MODE"), QStringLiteral("frame")},
                                       {QStringLiteral("DAXO_PROBE_PATH"), QStringLiteral("/opt/frame")},
                                       {QStringLiteral("DAXO_PROBE_LOG"), logPath}});
    QCOMPARE(run.exitCode, 0);
    // setLogFile=0 reports the failure, and the frame line falls back to standard error.
    QCOMPARE(run.out.first(), QStringLiteral("setLogFile=0"));
    QCOMPARE(run.err.size(), 1);
    QVERIFY(run.err.first().contains(QStringLiteral(" -A- DApplication::run()-> frame 0.0.0.0")));
    // The folder named in the log path is not created.
    QVERIFY(!QFileInfo::exists(root->path() + QStringLiteral("/missing")));
}

// Generates a main that creates a QCoreApplication and runs every test slot of TestCmdLine.
QTEST_GUILESS_MAIN(TestCmdLine)
#include "tst_cmdline.moc"
