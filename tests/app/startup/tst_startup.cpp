// Start-up as a child process: the .ini file and "conf", the log level's precedence, the language.
#include "framework/platform/DFolderLock.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Tests the program's start-up by running it, or a helper built around it, as a child process in a
// fresh working folder, then reading its exit code, its standard error and the files the helper
// leaves behind. Each test writes an .ini whose temporary, user-data and reports folders lie
// inside that working folder. runIn removes the previous result and box files, adds a --log
// argument unless the test gives one, waits, and hands the folder to readResults, which fills a
// Run. startHeld keeps a first instance running until a "release" file appears, so a second start
// can meet it on the same folders, and runAsOtherUser runs the helper as a second user when the
// test can act as one. environ is declared so posix_spawn can pass this process's environment on
// to the helper.
extern char** environ;

namespace {
// Outcome of one child run; exitCode stays -1 when the child timed out or did not end normally, so
// a test expecting 0 or 1 fails.
struct Run {
    int exitCode = -1;
    QByteArray errorOutput;
    QMap<QString, QString> result; // what the helper wrote once the window was shown
    // One entry for each non-empty line of startup-boxes.txt.
    QStringList boxes;
    // The whole of run.log as the child left it.
    QByteArray log;
};

using TestFiles::readFile;

// Lets every user pass through these folders (mode 0711) for as long as it lives, then puts their
// modes back.
class TraversableFolders {
public:
    explicit TraversableFolders(const QStringList& foldersIn) {
        for (const QString& folder : foldersIn) {
            // stat comes first so the old mode is known; OR-ing in 0711 only adds bits (owner rwx,
            // search for group and others), never removes any.
            struct stat info {};
            const QByteArray name = QFile::encodeName(folder);
            // On the first failure the constructor returns with ready still false; folders changed
            // before it are already recorded and are restored by the destructor.
            if (::stat(name.constData(), &info) != 0 || ::chmod(name.constData(), info.st_mode | 0711) != 0)
                return;
            // Only the permission bits are kept, since st_mode also carries the file-type bits.
            folders.push_back({name, info.st_mode & 07777});
        }
        ready = true;
    }
    ~TraversableFolders() {
        for (const auto& folder : folders)
            ::chmod(folder.first.constData(), folder.second);
    }
    // Copies are deleted so that no two destructors restore the same modes.
    TraversableFolders(const TraversableFolders&) = delete;
    TraversableFolders& operator=(const TraversableFolders&) = delete;

    bool ready = false;

private:
    std::vector<std::pair<QByteArray, mode_t>> folders;
};

// Turns UTF-8 literals into a QStringList, for data rows that pass command-line arguments.
QStringList args(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* text : texts)
        out << QString::fromUtf8(text);
    return out;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private:
    // This test function's working folder, set anew by init before each test.
    QString dir;
    // Replacing it in init drops the previous test's QTemporaryDir, which removes that folder.
    std::unique_ptr<QTemporaryDir> work;

    // Joins with one '/'; the relative part is not checked, so "data/" keeps its trailing slash.
    QString path(const QString& relative) const { return dir + QLatin1Char('/') + relative; }

    // An .ini with its folders inside the working directory, plus the given lines.
    void writeIni(const QString& name, const QStringList& lines) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The three folder settings come first, so a line in lines that repeats one of them comes
        // after it in the file.
        QStringList all{QStringLiteral("TEMP_FILES_DIRECTORY=") + path(QStringLiteral("tmp")),
                        QStringLiteral("USER_DATA_DIRECTORY=") + path(QStringLiteral("data")),
                        QStringLiteral("REPORTS_DIRECTORY=") + path(QStringLiteral("reports"))};
        // The whole text is searched, so any given line that mentions HIDE_CONSOLE_WINDOW
        // suppresses the default false; hidingConsole's second .ini therefore holds only its true
        // line.
        if (!lines.join(QLatin1Char('\n')).contains(QLatin1String("HIDE_CONSOLE_WINDOW")))
            all << QStringLiteral("HIDE_CONSOLE_WINDOW=false");
        all << lines;
        // Every line, the last included, ends with '\n'.
        file.write((all.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }

    Run run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        return runIn(dir, program, arguments, environment);
    }

    // As run, in another working folder that holds its own .ini, results and log.
    Run runIn(const QString& where, const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        const auto path = [&where](const QString& relative) { return where + QLatin1Char('/') + relative; };
        // The result and box files are removed first so readResults cannot pick up a previous
        // run's output.
        QFile::remove(path(QStringLiteral("startup-result.txt")));
        QFile::remove(path(QStringLiteral("startup-boxes.txt")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(where);
        // A test that passes its own --log (such as "--log STDOUT") keeps it; otherwise the log
        // goes to run.log in where, the file readResults reads.
        const QStringList logArguments =
            arguments.contains(QStringLiteral("--log"))
                ? QStringList()
                : QStringList{QStringLiteral("--log"), path(QStringLiteral("run.log"))};
        process.start(program, logArguments + arguments);
        Run out;
        // After 60 seconds the child is killed and the Run returned as it was: exitCode -1 and
        // nothing read.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return out;
        }
        // A crash also gives -1, which keeps an abort apart from a deliberate exit code 1.
        out.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        out.errorOutput = process.readAllStandardError();
        readResults(where, out);
        return out;
    }

    // What the helper left in its working folder.
    static void readResults(const QString& where, Run& out) {
        const auto path = [&where](const QString& relative) { return where + QLatin1Char('/') + relative; };
        for (const QByteArray& line : readFile(path(QStringLiteral("startup-result.txt"))).split('\n')) {
            // eq > 0 skips lines without '=' and lines with an empty key; the value is everything
            // after the first '=', so "a=b=c" gives key "a" and value "b=c".
            const int eq = line.indexOf('=');
            if (eq > 0)
                out.result[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1));
        }
        // Empty lines, such as the one after the final newline, are dropped.
        for (const QByteArray& line : readFile(path(QStringLiteral("startup-boxes.txt"))).split('\n')) {
            if (!line.isEmpty())
                out.boxes << QString::fromUtf8(line);
        }
        out.log = readFile(path(QStringLiteral("run.log")));
    }

    // The helper started by the second user in where, which that user owns; false when the test
    // cannot act as another user.
    static bool runAsOtherUser(const QString& where, Run& out) {
        const OtherUser::Result ran = OtherUser::run(where.toStdString(), []() {
            // The log name is relative, and readResults looks for it in where.
            const char* const arguments[] = {HELPER_STARTUP, "--log", "run.log", nullptr};
            pid_t pid = -1;
            if (::posix_spawn(&pid, HELPER_STARTUP, nullptr, nullptr, const_cast<char**>(arguments),
                              environ) != 0)
                return false;
            int status = 0;
            // waitpid is retried only when a signal interrupted it.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            // Only a normal exit with status 0 counts; a failed spawn, a crash or a nonzero exit
            // all give false.
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        });
        if (!ran.ran)
            return false;
        // The helper's own exit code is not available here, only success or failure, so exitCode
        // is 0 or 1 and errorOutput stays empty.
        out.exitCode = ran.value ? 0 : 1;
        readResults(where, out);
        return true;
    }

    // Starts the helper in the working directory and waits until its window is shown; it keeps
    // running until the file "release" exists.
    void startHeld(QProcess& first) {
        first.setWorkingDirectory(dir);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // DAXO_STARTUP_HOLD names the file whose appearance lets the held helper finish.
        environment.insert(QStringLiteral("DAXO_STARTUP_HOLD"), path(QStringLiteral("release")));
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(HELPER_STARTUP),
                    {QStringLiteral("--log"), path(QStringLiteral("run.log"))});
        QVERIFY(first.waitForStarted());
        // Waits until the result file appears or the child has ended, so a helper that dies early
        // does not cost the full 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path(QStringLiteral("startup-result.txt"))) ||
                                     first.state() == QProcess::NotRunning,
                                 60000);
        // The boxes file is printed on failure, since a box is the likely reason the window never
        // came. QVERIFY only returns from startHeld, so callers check currentTestFailed
        // afterwards.
        QVERIFY2(QFileInfo::exists(path(QStringLiteral("startup-result.txt"))),
                 readFile(path(QStringLiteral("startup-boxes.txt"))).constData());
    }

private slots:
    void init() {
        // The folder is made under the current directory rather than the system's temporary
        // folder; XXXXXX is replaced by random characters.
        work.reset(new QTemporaryDir(QDir::currentPath() + QStringLiteral("/startup-XXXXXX")));
        dir = work->path();
    }

    void missingIni_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shown");
        // The message names the file as it was given, relative to the working folder.
        QTest::newRow("default name") << QStringList() << "daxo_ingest.ini";
        QTest::newRow("conf") << args({"--conf", "other.ini"}) << "other.ini";
    }

    void missingIni() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, shown);
        const Run result = run(QStringLiteral(DAXO_INGEST_PROGRAM), arguments);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errorOutput.contains("Config file doesn't exist: " + shown.toUtf8() + "\n"),
                 result.errorOutput.constData());
        // The program stops before it makes any of its folders.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("data"))));
    }

    void confNamesAnotherFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain name") << QStringLiteral("custom.ini");
        // A name that begins with U+FEFF must be passed and opened exactly as given.
        QTest::newRow("U+FEFF first in the name") << QStringLiteral("\uFEFFcustom.ini");
    }

    void confNamesAnotherFile() {
        QFETCH(QString, name);
        // Both files exist, so the title shows which one was read.
        writeIni(QStringLiteral("daxo_ingest.ini"), {QStringLiteral("MAIN_WINDOW_TITLE=Default file")});
        writeIni(name, {QStringLiteral("MAIN_WINDOW_TITLE=Custom file")});
        const Run result = run(QStringLiteral(HELPER_STARTUP), {QStringLiteral("--conf"), name});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.result.value(QStringLiteral("title")), QStringLiteral("Custom file"));
        QCOMPARE(result.result.value(QStringLiteral("visible")), QStringLiteral("1"));
        QVERIFY(result.boxes.isEmpty());
        QVERIFY(QFileInfo::exists(path(QStringLiteral("data/context.xml"))));
        // The end of the run empties the temporary directory.
        const QString tempDir = result.result.value(QStringLiteral("tempdir"));
        // The helper reports the temporary directory it used; it must still exist after the run.
        QVERIFY(!tempDir.isEmpty());
        QVERIFY(QFileInfo(tempDir).isDir());
        QVERIFY(!QFileInfo::exists(tempDir + QStringLiteral("transaction_7")));
    }

    // Reading a FIFO would wait for a writer for ever: it counts as a file that cannot be read.
    void confNamesAFifo() {
        // A FIFO with no writer stands where the .ini should be.
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.ini"))).constData(), 0600), 0);
        const Run result = run(QStringLiteral(HELPER_STARTUP), args({"--conf", "fifo.ini"}));
        // The run still ends normally and shows its window, with the title used when no value was
        // read.
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.result.value(QStringLiteral("title")), QStringLiteral("Daxo Ingest"));
        QCOMPARE(result.result.value(QStringLiteral("visible")), QStringLiteral("1"));
    }

    void logLevel_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("iniLine");
        QTest::addColumn<int>("threshold");
        // The rows fix the numbers compared: with LOG_LEVEL=error in the .ini, --log-level DEBUG
        // still gives 0; a missing key gives 3, the same as ERROR; an unknown name gives 1.
        QTest::newRow("command line wins") << args({"--log-level", "DEBUG"}) << "LOG_LEVEL=error" << 0;
        QTest::newRow("explicit ERROR wins") << args({"--log-level", "ERROR"}) << "LOG_LEVEL=debug" << 3;
        QTest::newRow("ini replaces default") << QStringList() << "LOG_LEVEL=warning" << 2;
        QTest::newRow("ini missing") << QStringList() << "" << 3;
        QTest::newRow("unknown name") << QStringList() << "LOG_LEVEL=verbose" << 1;
    }

    void logLevel() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, iniLine);
        QFETCH(int, threshold);
        // An empty iniLine writes no extra line, so the key is absent rather than empty.
        writeIni(QStringLiteral("daxo_ingest.ini"), iniLine.isEmpty() ? QStringList() : QStringList{iniLine});
        const Run result = run(QStringLiteral(HELPER_STARTUP), arguments);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.result.value(QStringLiteral("threshold")), QString::number(threshold));
    }

    // Detached, the program's standard input, output and error lead to /dev/null.
    void hidingConsole() {
        // Both .ini files set the same log level, so whether "Hiding console" is logged depends
        // only on HIDE_CONSOLE_WINDOW.
        writeIni(QStringLiteral("daxo_ingest.ini"), {QStringLiteral("LOG_LEVEL=info")});
        // This first run has writeIni's default HIDE_CONSOLE_WINDOW=false.
        Run result = run(QStringLiteral(HELPER_STARTUP), QStringList());
        QVERIFY(!result.log.contains("Hiding console"));
        QCOMPARE(result.result.value(QStringLiteral("console")), QStringLiteral("attached"));
        // Because a given line names the key, writeIni adds no false line here.
        writeIni(QStringLiteral("daxo_ingest.ini"),
                 {QStringLiteral("LOG_LEVEL=info"), QStringLiteral("HIDE_CONSOLE_WINDOW=true")});
        result = run(QStringLiteral(HELPER_STARTUP), QStringList());
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.log.contains("Hiding console"));
        QVERIFY(!result.log.contains("Failed to hide console"));
        QCOMPARE(result.result.value(QStringLiteral("console")), QStringLiteral("null"));
    }

    void language_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("ownFile");
        QTest::addColumn<QString>("files");
        QTest::addColumn<QStringList>("failures");
        // files is the text the helper reports, and failures lists every "Failed to load language"
        // line expected in the log.
        QTest::newRow("none") << "" << false << "Files" << QStringList();
        QTest::newRow("only its own file")
            << "de" << true << "Dateien" << QStringList{QStringLiteral("locale/de/qt_de.qm")};
        QTest::newRow("no file") << "de" << false << "Files"
                                 << QStringList{QStringLiteral("locale/de/de.qm"),
                                                QStringLiteral("locale/de/qt_de.qm")};
    }

    void language() {
        QFETCH(QString, language);
        QFETCH(bool, ownFile);
        QFETCH(QString, files);
        QFETCH(QStringList, failures);
        if (ownFile) {
            QVERIFY(QDir().mkpath(path(QStringLiteral("locale/de"))));
            // Only the program's own translation is put in place, so only the Qt file fails to
            // load in this row.
            QVERIFY(QFile::copy(QStringLiteral(STARTUP_QM_FILE), path(QStringLiteral("locale/de/de.qm"))));
        }
        writeIni(QStringLiteral("daxo_ingest.ini"), {QStringLiteral("APPLICATION_LANGUAGE=") + language});
        const Run result = run(QStringLiteral(HELPER_STARTUP), QStringList());
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.result.value(QStringLiteral("files")), files);
        // The count is compared exactly, so no other language file may fail.
        QCOMPARE(result.log.count("Failed to load language: "), failures.size());
        for (const QString& failure : failures)
            QVERIFY2(result.log.contains("Failed to load language: " + failure.toUtf8() + "\n"),
                     result.log.constData());
        // With a language set the locale must follow it; with none the locale is not checked.
        if (!language.isEmpty())
            QCOMPARE(result.result.value(QStringLiteral("locale")), QStringLiteral("de_DE"));
    }

    void unreadableContextEndsTheRun_data() {
        QTest::addColumn<QByteArray>("broken");
        QTest::addColumn<QByteArray>("logged"); // the end of an ERROR line

        // A context with two transaction elements counts as unreadable.
        QTest::newRow("two transactions")
            << QByteArray("<context><version>1.0.3</version><transaction>1"
                          "</transaction><transaction>2</transaction></context>\n")
            << QByteArray("Failed to load context");
        // A file cut off by a full disk or a killed editor: its last bytes begin a character.
        QTest::newRow("EUC-KR cut short inside its last character")
            << QByteArray("<?xml version=\"1.0\" encoding=\"EUC-KR\"?><context><version>1.0.3</version>"
                          "<transaction>1</transaction><files><file><filename>/in/\xb0\xa1\x81\xa1")
            << QByteArray("Error='bytes not valid in windows-949' at line=1 column=130");
    }

    void unreadableContextEndsTheRun() {
        QFETCH(QByteArray, broken);
        QFETCH(QByteArray, logged);
        writeIni(QStringLiteral("daxo_ingest.ini"), QStringList());
        // The data folder is made beforehand so the broken context file is there at start.
        QVERIFY(QDir().mkpath(path(QStringLiteral("data"))));
        QFile file(path(QStringLiteral("data/context.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(broken);
        file.close();

        const Run result = run(QStringLiteral(HELPER_STARTUP), QStringList());
        // A refused start still exits with 0: the failure is reported in a box, not in the exit
        // code.
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.result.isEmpty()); // neither shown nor run
        QCOMPARE(result.boxes,
                 QStringList{QStringLiteral("Failed to load context / Failed to load context")});
        QVERIFY2(result.log.contains(logged + '\n'), result.log.constData());
        // The broken file is left exactly as it was written.
        QCOMPARE(readFile(path(QStringLiteral("data/context.xml"))), broken);
    }

    // A start refused because another program runs on the same folders leaves that program's log
    // as it was; the running program goes on writing to it.
    void refusedStartKeepsRunningLog() {
        writeIni(QStringLiteral("daxo_ingest.ini"), QStringList());
        QProcess first;
        startHeld(first);
        if (QTest::currentTestFailed())
            return;
        // The first program's log as it stands while that program is held.
        const QByteArray firstLog = readFile(path(QStringLiteral("run.log")));
        QVERIFY(!firstLog.isEmpty());

        // The second run uses the same working folder and so the same run.log path, which lets the
        // comparison below show that the refused start wrote nothing into it.
        const Run second = run(QStringLiteral(HELPER_STARTUP), QStringList());
        QCOMPARE(second.exitCode, 0);
        QVERIFY(second.result.isEmpty());
        QCOMPARE(second.boxes.size(), 1);
        QVERIFY2(second.boxes.at(0).startsWith(QLatin1String("Folder in use / ")),
                 qPrintable(second.boxes.at(0)));
        QCOMPARE(second.log, firstLog);

        // Creating the release file lets the held first program finish.
        QVERIFY(TestFiles::writeFile(path(QStringLiteral("release")), "x"));
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        const QByteArray finalLog = readFile(path(QStringLiteral("run.log")));
        // What the first program wrote later follows what it had already written.
        QVERIFY(finalLog.startsWith(firstLog));
        QVERIFY(finalLog.contains("Released"));
        QVERIFY(!finalLog.contains("Folder is in use"));
    }

    // Another user planted something at the lock file's name in a user-data folder open to all: two
    // programs started from two working folders on that folder still never both run, and the
    // planted name keeps nobody out of the first start.
    void plantedLockFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file") << "file";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link") << "link";
    }

    void plantedLockFile() {
        QFETCH(QString, kind);
        // QTemporaryDir makes its folder readable by its owner only; 0755 lets the other user
        // enter it.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        QVERIFY(QDir().mkpath(path(QStringLiteral("data"))));
        // Sticky and writable by everyone, so the other user can create the planted name there.
        QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("data"))).constData(), 01777) == 0);
        const std::string name = std::string("data/") + DFolderLock::fileName();
        const std::string what = kind.toStdString();
        const OtherUser::Result planted = OtherUser::run(dir.toStdString(), [&name, &what]() {
            if (what == "fifo")
                return ::mkfifo(name.c_str(), 0666) == 0;
            if (what == "link")
                return ::symlink("context.xml", name.c_str()) == 0;
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            // fchmod after open sets 0666 even where the umask cleared bits at creation.
            return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0;
        });
        if (!planted.ran)
            QSKIP("needs root to act as another user");
        QVERIFY(planted.value);

        writeIni(QStringLiteral("daxo_ingest.ini"), QStringList());
        QProcess first;
        startHeld(first);
        if (QTest::currentTestFailed())
            return;
        // The context as the first program left it, compared after the refused start.
        const QByteArray context = readFile(path(QStringLiteral("data/context.xml")));

        // The second program has a working folder, a temporary directory and reports of its own.
        const QString second = path(QStringLiteral("second"));
        QVERIFY(QDir().mkpath(second));
        // This .ini is written by hand because writeIni always puts the folders under dir;
        // USER_DATA_DIRECTORY points at the first program's data folder.
        QFile ini(second + QStringLiteral("/daxo_ingest.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write((QStringLiteral("TEMP_FILES_DIRECTORY=%1/tmp\nUSER_DATA_DIRECTORY=%2\n"
                                  "REPORTS_DIRECTORY=%1/reports\nHIDE_CONSOLE_WINDOW=false\n")
                       .arg(second, path(QStringLiteral("data"))))
                      .toUtf8());
        ini.close();
        const Run refused = runIn(second, QStringLiteral(HELPER_STARTUP), QStringList());
        // Read before the release, so it reflects only the refused start.
        const QByteArray contextAfter = readFile(path(QStringLiteral("data/context.xml")));
        QVERIFY(TestFiles::writeFile(path(QStringLiteral("release")), "x"));
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);

        QCOMPARE(refused.exitCode, 0);
        QVERIFY(refused.result.isEmpty()); // neither shown nor run
        QCOMPARE(refused.boxes,
                 QStringList{QStringLiteral("Folder in use / The folder %1/ is used by another "
                                            "running program")
                                 .arg(path(QStringLiteral("data")))});
        QCOMPARE(contextAfter, context);
        // The refused start leaves either no temporary folder or an empty daxo_ingest folder in
        // it.
        QVERIFY(!QFileInfo::exists(second + QStringLiteral("/tmp")) ||
                QDir(second + QStringLiteral("/tmp/daxo_ingest")).isEmpty());
    }

    // A save killed before its rename leaves a whole copy of the list beside the context file: the
    // next start removes it, and nothing else in the folder.
    void killedSaveLeftNothing() {
        writeIni(QStringLiteral("daxo_ingest.ini"), QStringList());
        const QString data = path(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        // These names come close to the shape below without matching it (seven characters after
        // the dot, a dash, no dot) and must all survive the start.
        const QStringList kept{QStringLiteral("context.xml.bak"), QStringLiteral("context.xml.aZ09qKx"),
                               QStringLiteral("context.xml-aZ09qK"), QStringLiteral("context.xml_backup"),
                               QStringLiteral("notes.txt")};
        for (const QString& name : kept)
            QVERIFY(TestFiles::writeFile(data + QLatin1Char('/') + name, "keep"));
        const QStringList shape{QStringLiteral("context.xml.??????")};
        // Hidden and System are included so that no kind of entry matching the shape goes
        // uncounted.
        const QDir::Filters files = QDir::Files | QDir::Hidden | QDir::System;
        QStringList leftovers;
        // A kill that lands between two saves leaves nothing: try again.
        for (int attempt = 0; attempt < 20 && leftovers.isEmpty(); ++attempt) {
            QProcess saver;
            saver.start(QStringLiteral(HELPER_SAVER), {data, QStringLiteral("100000")});
            QVERIFY(saver.waitForStarted());
            // Polls every 200 microseconds until a copy matching the shape appears, then kills the
            // saver at once.
            while (saver.state() == QProcess::Running && QDir(data).entryList(shape, files).isEmpty())
                QThread::usleep(200);
            saver.kill();
            QVERIFY(saver.waitForFinished());
            // CrashExit confirms that the kill ended the saver, not a normal finish.
            QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
            leftovers = QDir(data).entryList(shape, files);
        }
        QVERIFY(!leftovers.isEmpty());

        const Run result = run(QStringLiteral(HELPER_STARTUP), QStringList());
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.boxes.isEmpty(), qPrintable(result.boxes.join(QLatin1Char('\n'))));
        QVERIFY(!result.result.isEmpty());
        // After the start no entry of that shape remains.
        QCOMPARE(QDir(data).entryList(shape, files), QStringList());
        for (const QString& name : kept)
            QCOMPARE(readFile(data + QLatin1Char('/') + name), QByteArray("keep"));
    }

    // Another running program holds the user-data folder: this start stops with a box naming it
    // and writes nothing there.
    void folderInUseEndsTheRun() {
        writeIni(QStringLiteral("daxo_ingest.ini"), QStringList());
        QVERIFY(QDir().mkpath(path(QStringLiteral("data"))));
        // The test itself holds the lock on the data folder, so the helper finds it taken.
        DFolderLock other;
        std::string reason;
        QCOMPARE(other.lock(path(QStringLiteral("data")).toStdString(), reason), DFolderLock::Locked);

        const Run result = run(QStringLiteral(HELPER_STARTUP), QStringList());
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.result.isEmpty()); // neither shown nor run
        QCOMPARE(result.boxes, QStringList{QStringLiteral("Folder in use / The folder %1/ is used by another "
                                                          "running program")
                                               .arg(path(QStringLiteral("data")))});
        QVERIFY(QDir(path(QStringLiteral("data"))).isEmpty());
    }

    // A user-data folder that cannot be made ends the run with one box that names it and says why
    // in the system's words; the log gives that reason, and no other for the context file.
    void dataFolderCannotBeMade_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file in its place") << "file" << QStringLiteral("Not a directory");
        QTest::newRow("a parent the user may not write into")
            << "closed parent" << QStringLiteral("Permission denied");
    }

    void dataFolderCannotBeMade() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        Run result;
        // where and data depend on the row: data is an absolute path under dir in the first row
        // and a path relative to where in the second.
        QString where = dir;
        QString data = path(QStringLiteral("data/"));
        if (kind == QLatin1String("file")) {
            writeIni(QStringLiteral("daxo_ingest.ini"), QStringList());
            // A regular file named data makes creating the folder fail with "Not a directory".
            QVERIFY(TestFiles::writeFile(path(QStringLiteral("data")), "a file where the folder belongs"));
            result = run(QStringLiteral(HELPER_STARTUP), QStringList());
        } else {
            // The second user's own working folder, in which root made the folder "closed". Qt reads
            // the .ini by its absolute path, so the folders above may be passed through meanwhile.
            TraversableFolders above(
                {dir, QFileInfo(QDir::currentPath()).absolutePath(), QDir::currentPath()});
            // Without search permission on these folders the other user could not reach where.
            QVERIFY(above.ready);
            where = path(QStringLiteral("own"));
            // closed is made by this process and stays its own, so the other user may not create
            // data inside it.
            QVERIFY(QDir().mkpath(where + QStringLiteral("/closed")));
            // where itself belongs to the second user, who can then work in it.
            QVERIFY(::chown(QFile::encodeName(where).constData(), OtherUser::Id, OtherUser::Id) == 0);
            data = QStringLiteral("closed/data/");
            QVERIFY(TestFiles::writeFile(where + QStringLiteral("/daxo_ingest.ini"),
                                         "TEMP_FILES_DIRECTORY=tmp\nUSER_DATA_DIRECTORY=closed/data\n"
                                         "REPORTS_DIRECTORY=reports\nHIDE_CONSOLE_WINDOW=false\n"));
            QVERIFY(::chown(QFile::encodeName(where + QStringLiteral("/daxo_ingest.ini")).constData(),
                            OtherUser::Id, OtherUser::Id) == 0);
            if (!runAsOtherUser(where, result))
                QSKIP("needs root to act as another user");
        }

        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.result.isEmpty()); // neither shown nor run
        // One box; the file of boxes holds a line for each line of its text.
        QCOMPARE(
            result.boxes.join(QLatin1Char('\n')),
            QStringLiteral("Failed to delete files / Failed to delete temporary files\nThe data folder %1 "
                           "cannot be used: %2")
                .arg(data, reason));
        QVERIFY2(
            result.log.contains("-E- DDaxoIngestMainWindow::cleanup()-> Failed to create data directory: " +
                                data.toUtf8() + "\n"),
            result.log.constData());
        // The reason is the system's text for the error, the same as in the box.
        QVERIFY(
            result.log.contains("-E- DDaxoIngestMainWindow::cleanup()-> Reason: " + reason.toUtf8() + "\n"));
        QVERIFY(!result.log.contains("No such file or directory"));
        // Creating the folder fails first, so no attempt to load the context is logged.
        QVERIFY(!result.log.contains("Failed to load context"));
        QVERIFY(!QFileInfo(where + QLatin1Char('/') + data).exists());
    }

    // Over ssh without a display: the .ini check answers as always, and the window's absence is one
    // line and exit code 1, not Qt's abort.
    void withoutDisplay_data() {
        QTest::addColumn<bool>("ini");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::newRow("no ini") << false << QStringList() << "Config file doesn't exist: daxo_ingest.ini";
        QTest::newRow("log file") << true << QStringList() << "No display to show the window on: ";
        QTest::newRow("log on standard error")
            << true << args({"--log", "STDOUT"})
            << "-E- DDaxoIngest::launchHandler()-> No display to show the window on: ";
    }

    void withoutDisplay() {
        QFETCH(bool, ini);
        QFETCH(QStringList, arguments);
        QFETCH(QString, answer);
        if (ini)
            writeIni(QStringLiteral("daxo_ingest.ini"), QStringList());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With no display variable and no platform named, Qt has no display to open.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        const Run result = run(QStringLiteral(DAXO_INGEST_PROGRAM), arguments, environment);
        // Exit code 1 rather than -1 shows the program ended by itself and did not abort.
        QCOMPARE(result.exitCode, 1);
        // Beside the two start lines, the answer is the only line.
        const QList<QByteArray> lines = result.errorOutput.trimmed().split('\n');
        // Standard error holds exactly the two start lines and the answer.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.last().contains(answer.toUtf8()), result.errorOutput.constData());
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("data"))));
    }
};

// The test process itself needs no GUI; only its children show windows.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
