// Building the file metadata dialog: n files take n + 1 runs of the template script, against the same
// n + 1 runs of that script with the same arguments made directly. Also the dialog's memory.
// Usage: bench_metadatadialog [--smoke] [--files N] [--runs N] [--memory-files N]
// Each side takes the fastest of its runs, alternating, so that a busy machine weighs on both alike.
#include "app/core/DIngestSettings.h"
#include "app/core/DPhpUtils.h"
#include "app/gui/DEditMetadataWindowFile.h"
#include "framework/DPath.h"
#include "framework/DScriptContext.h"
#include "framework/DSystemTools.h"
#include "model/DIngestFileList.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Relative name: prepare copies the script into the current directory, and both the dialog and
// runDirectly start it from there, so main must first make the work directory current.
const char* const script = "metadata-description.php";

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory of this process in KiB, read from the kernel's status file.
long residentKiB() {
    // Linux only; gives -1 when the status file cannot be opened or has no VmRSS line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:    12345 kB" loses its six-character tag to mid(6), trims to "12345
    // kB", and its first space-separated field converts to 12345.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Works relative to the current directory: it copies the script and its include, and links php/php
// to the php found on PATH. It then fills the list with files ids 0 to files-1, each with parent
// -2. Any failed step returns false.
bool prepare(const QString& folder, int files, DIngestFileList& list) {
    const QString examples = QStringLiteral(DAXO_SOURCE_DIR) + QStringLiteral("/examples/");
    for (const char* name : {script, "script-context.inc.php"}) {
        // QFile::copy does not overwrite an existing file, so a left-over copy is removed first.
        QFile::remove(QString::fromLatin1(name));
        if (!QFile::copy(examples + QLatin1String(name), QLatin1String(name)))
            return false;
    }
    QDir().mkpath(QStringLiteral("php"));
    // The link is made only when php/php is missing; if PATH has no php, findExecutable gives an
    // empty target and the link fails, so prepare fails.
    if (!QFileInfo::exists(QStringLiteral("php/php")) &&
        !QFile::link(QStandardPaths::findExecutable(QStringLiteral("php")), QStringLiteral("php/php")))
        return false;
    QDir().mkpath(folder);
    list.clear();
    for (int i = 0; i < files; ++i) {
        const QString path = folder + QStringLiteral("/file%1.txt").arg(i);
        QFile file(path);
        // Each file holds the eight bytes "content\n"; a short write counts as failure.
        if (!file.open(QIODevice::WriteOnly) || file.write("content\n") != 8)
            return false;
        list.addFile(DIngestFile(path.toStdString(), FILE_TYPE_FILE, i, -2));
    }
    return true;
}

// Seconds for the dialog, or a negative value when it could not be built.
double buildDialog(DIngestFileList& list, const DPath& tempDir, DIngestSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    // Only the constructor falls inside the timed span; the error check and the destruction by
    // unique_ptr come after it.
    std::unique_ptr<ZRVN::DEditMetadataWindowFile> dialog(
        new ZRVN::DEditMetadataWindowFile(nullptr, &list, "php/php", tempDir, &settings));
    const double seconds = secondsSince(start);
    if (!dialog->getError().empty()) {
        std::fprintf(stderr, "dialog: %s\n", dialog->getError().c_str());
        return -1;
    }
    return seconds;
}

// The same script runs made directly: a context with the file's path, the one command line.
double runDirectly(const DIngestFileList& list, const DPath& tempDir) {
    const auto start = std::chrono::steady_clock::now();
    // The loop runs size()+1 times and uses index 0 twice, to match the dialog's n + 1 script
    // runs; with 3 files the indices are 0, 0, 1, 2.
    for (unsigned i = 0; i <= list.size(); ++i) {
        DIngestFile file;
        if (!list.getFileByIndex(file, i == 0 ? 0 : i - 1))
            return -1;
        DScriptContext context;
        context.addParameterValue("FilePaths", file.getFileName(true));
        DPath contextFile;
        std::string command;
        std::string output;
        if (!DPhpUtils::CreateScriptContext(contextFile, context, tempDir) ||
            !DPhpUtils::getScriptCommandLine(command, "php/php", script, "", contextFile.toString()) ||
            !DSystemTools::doShellCommand(output, command) ||
            output.find("<metadata-form>") == std::string::npos)
            return -1;
        // The context file is deleted only after a successful run; an early return leaves it in
        // tempDir.
        contextFile.deleteFile();
    }
    return secondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    // An explicit platform choice is kept; otherwise offscreen lets the widgets be built without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int files = 100;
    int memoryFiles = 1000;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            files = 3;
            memoryFiles = 5;
            runs = 1;
        } else if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
            files = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--memory-files") == 0 && i + 1 < argc) {
            memoryFiles = std::atoi(argv[++i]);
        }
    }
    // atoi turns a non-number into 0, which fails this check and gives the usage text and exit
    // code 2.
    if (files < 1 || memoryFiles < 1 || runs < 1) {
        std::fprintf(stderr,
                     "Usage: bench_metadatadialog [--smoke] [--files N] [--runs N] [--memory-files N]\n");
        return 2;
    }

    QTemporaryDir work;
    // Every relative path in prepare and in the script command lines resolves inside this
    // temporary directory, which is removed when work goes out of scope.
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        return 1;
    // The working directory is now work, so this is the same file that the settings open next; the
    // settings therefore start without a stored ini.
    QFile::remove(QStringLiteral("daxo_ingest.ini"));
    DIngestSettings settings((work.path() + QStringLiteral("/daxo_ingest.ini")).toStdString());
    QDir().mkpath(QStringLiteral("tmp"));
    const DPath tempDir((work.path() + QStringLiteral("/tmp/")).toStdString());

    DIngestFileList list;
    if (!prepare(work.path() + QStringLiteral("/files"), files, list)) {
        std::fprintf(stderr, "cannot prepare the working directory\n");
        return 1;
    }
    // One round of each first, so that neither pays for a cold interpreter.
    if (runDirectly(list, tempDir) < 0 || buildDialog(list, tempDir, settings) < 0) {
        std::fprintf(stderr, "warm-up failed\n");
        return 1;
    }
    double direct = -1;
    double dialog = -1;
    for (int run = 0; run < runs; ++run) {
        const double directRun = runDirectly(list, tempDir);
        const double dialogRun = buildDialog(list, tempDir, settings);
        // A zero direct time is rejected as well as a negative one, because it is the divisor of
        // the ratio printed below.
        if (directRun <= 0 || dialogRun < 0)
            return 1;
        // The first run seeds each best time, since -1 marks none yet; later runs keep the
        // minimum.
        direct = direct < 0 ? directRun : std::min(direct, directRun);
        dialog = dialog < 0 ? dialogRun : std::min(dialog, dialogRun);
    }
    std::printf("file dialog for %d files (%d script runs): %.3f s; the same runs directly: %.3f s\n", files,
                files + 1, dialog, direct);
    std::printf("ratio dialog / direct runs: %.2f (goal: at most 1.30)\n", dialog / direct);

    DIngestFileList many;
    if (!prepare(work.path() + QStringLiteral("/many"), memoryFiles, many))
        return 1;
    // Memory is the difference in resident size across one construction. It is shared over
    // memoryFiles + 1 pages; for example, 5005 KiB over 1000 files gives 5005 / 1001 = 5.0 KiB a
    // page.
    const long before = residentKiB();
    std::unique_ptr<ZRVN::DEditMetadataWindowFile> big(
        new ZRVN::DEditMetadataWindowFile(nullptr, &many, "php/php", tempDir, &settings));
    const long after = residentKiB();
    // big stays alive until main returns, so its pages are still resident when after is read.
    if (!big->getError().empty() || before < 0 || after < 0)
        return 1;
    std::printf("memory of the dialog for %d files: %ld KiB (%.1f KiB a page)\n", memoryFiles, after - before,
                static_cast<double>(after - before) / (memoryFiles + 1));
    return 0;
}
