#pragma once

// What the benchmarks share: timing, small files, and a commit run in a working folder of its own.

#include "app/core/DIngestSettings.h"
#include "app/gui/DDaxoIngestMainWindow.h"
#include "app/gui/DMessageBox.h"
#include "framework/DSystemTools.h"
#include "framework/platform/PlatformFs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace BenchSupport {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Best of runs, so that a stray pause elsewhere on the machine does not decide the figure; -1 when a
// run failed.
inline double best(int runs, const std::function<double()>& once) {
    double result = -1;
    for (int r = 0; r < runs; ++r) {
        const double ms = once();
        if (ms < 0)
            return -1;
        result = result < 0 ? ms : std::min(result, ms);
    }
    return result;
}

// Writes the whole file; synced too when asked, as a save is.
inline bool writeFile(const QString& path, const QByteArray& content, bool sync = false) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size() ||
        !file.flush())
        return false;
    int error = 0;
    return !sync || platform::syncFile(file.handle(), error);
}

// A working folder whose commit script succeeds at once, one entry a transaction, and a main window
// on it; the commit run against the same script started directly with the same arguments.
class CommitBench {
public:
    explicit CommitBench(const char* name)
        : root(QDir::currentPath() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("-XXXXXX")) {}

    // False, with a line on standard error, when the folder or the window cannot be made.
    bool prepare() {
        const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
        if (!root.isValid() || !QDir::setCurrent(root.path()) || php.isEmpty() ||
            !QDir().mkdir(QStringLiteral("php")) || !QFile::link(php, QStringLiteral("php/php")) ||
            !writeFile(QStringLiteral("commit-transaction.php"),
                       "<?php\necho \"PROGRESS 50 Sending\\n\";\necho \"SUCCESS\\n\";\n")) {
            std::fprintf(stderr, "cannot set up the working directory (php: %s)\n", qPrintable(php));
            return false;
        }
        const QString base = root.path() + QLatin1Char('/');
        const QByteArray folder = base.toUtf8();
        const std::string context = (base + QStringLiteral("context-reference")).toStdString();
        command = "php/php -f \"commit-transaction.php\" -- \"\" \"" + context + "\"";
        if (!writeFile(QStringLiteral("daxo_ingest.ini"),
                       "TEMP_FILES_DIRECTORY=" + folder + "tmp\nUSER_DATA_DIRECTORY=" + folder +
                           "data\nREPORTS_DIRECTORY=" + folder +
                           "reports\nMAX_BUNDLE_SIZE=1\nHIDE_CONSOLE_WINDOW=false\n") ||
            !writeFile(QString::fromStdString(context),
                       "<scriptcontext><parameters></parameters></scriptcontext>")) {
            std::fprintf(stderr, "cannot write the settings\n");
            return false;
        }
        DMessageBox::setTestMode(true);
        settings =
            std::make_unique<DIngestSettings>((base + QStringLiteral("daxo_ingest.ini")).toStdString());
        window = std::make_unique<ZRVN::DDaxoIngestMainWindow>(settings.get());
        return true;
    }

    QString path(const QString& relative) const { return root.path() + QLatin1Char('/') + relative; }

    // Starts the script directly runs times; the time in ms. Every SUCCESS line is counted.
    double runScript(int runs) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < runs; ++i)
            DSystemTools::doShellCommand(&countSuccess, &DSystemTools::neverCancel, command, &successes);
        return msSince(start);
    }
    int scriptSuccesses() const { return successes; }

    // Presses Commit on what is selected; the time in ms, or -1 unless the run ended with
    // "Commit successful" and left left entries after counter transactions.
    double commit(unsigned int left, int counter) {
        const Clock::time_point start = Clock::now();
        QMetaObject::invokeMethod(window.get(), "commitButtonPressed");
        const double ms = msSince(start);
        const std::vector<DMessageBox::Record> boxes = DMessageBox::takeRecords();
        if (boxes.size() != 1 || boxes.front().title != QLatin1String("Commit successful") ||
            window->getFileList().size() != left || window->getTransactionCounter() != counter) {
            std::fprintf(stderr, "the commit did not commit every selected entry\n");
            return -1;
        }
        return ms;
    }

    std::unique_ptr<ZRVN::DDaxoIngestMainWindow> window;

private:
    static bool countSuccess(const std::string& line, void* user) {
        if (line.rfind("SUCCESS", 0) == 0)
            ++*static_cast<int*>(user);
        return true;
    }

    QTemporaryDir root;
    std::unique_ptr<DIngestSettings> settings;
    std::string command;
    int successes = 0;
};

} // namespace BenchSupport
