// A commit of many single-entry transactions against starting the same commit script as often,
// directly, with the same arguments. Usage: bench_commit [--smoke] [--count N]
#include "app/core/DIngestSettings.h"
#include "app/gui/DDaxoIngestMainWindow.h"
#include "app/gui/DMessageBox.h"
#include "framework/DSystemTools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool countSuccess(const std::string& line, void* user) {
    if (line.rfind("SUCCESS", 0) == 0)
        ++*static_cast<int*>(user);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int count = 1000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            count = 5;
        else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
    }
    QApplication app(argc, argv);

    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/bench-commit-XXXXXX"));
    if (!root.isValid() || !QDir::setCurrent(root.path()))
        return 1;
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php.isEmpty() || !QDir().mkdir(QStringLiteral("php")) ||
        !QFile::link(php, QStringLiteral("php/php")) ||
        !writeFile(QStringLiteral("commit-transaction.php"),
                   "<?php\necho \"PROGRESS 50 Sending\\n\";\necho \"SUCCESS\\n\";\n")) {
        std::fprintf(stderr, "cannot set up the working directory (php: %s)\n", qPrintable(php));
        return 1;
    }
    const QString base = root.path() + QLatin1Char('/');
    const QByteArray folder = base.toUtf8();
    writeFile(QStringLiteral("daxo_ingest.ini"),
              "TEMP_FILES_DIRECTORY=" + folder + "tmp\nUSER_DATA_DIRECTORY=" + folder +
                  "data\nREPORTS_DIRECTORY=" + folder +
                  "reports\nMAX_BUNDLE_SIZE=1\nHIDE_CONSOLE_WINDOW=false\n");

    DMessageBox::setTestMode(true);
    DIngestSettings settings((base + QStringLiteral("daxo_ingest.ini")).toStdString());
    std::unique_ptr<ZRVN::DDaxoIngestMainWindow> window(new ZRVN::DDaxoIngestMainWindow(&settings));
    DIngestFileList list;
    for (int i = 0; i < count; ++i)
        list.addFile(DIngestFile("/archive/in/file" + std::to_string(i) + ".txt", FILE_TYPE_FILE, i, -2));
    window->setFileList(list);
    window->updateGui();
    for (QTreeWidgetItem* item : window->getTreeItems())
        item->setSelected(true);

    // The reference: the same script and arguments; half of its runs before the commit run and half
    // after it, so that a change in the machine's load meanwhile weighs on both sides alike.
    const std::string context = (base + QStringLiteral("context-reference")).toStdString();
    writeFile(QString::fromStdString(context), "<scriptcontext><parameters></parameters></scriptcontext>");
    const std::string command = "php/php -f \"commit-transaction.php\" -- \"\" \"" + context + "\"";
    int successes = 0;
    const auto runReference = [&](int runs) {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            DSystemTools::doShellCommand(&countSuccess, &DSystemTools::neverCancel, command, &successes);
        return secondsSince(begin);
    };
    double referenceSeconds = runReference(count / 2);

    const auto start = std::chrono::steady_clock::now();
    QMetaObject::invokeMethod(window.get(), "commitButtonPressed");
    const double commitSeconds = secondsSince(start);
    const std::vector<DMessageBox::Record> boxes = DMessageBox::takeRecords();
    if (boxes.size() != 1 || boxes.front().title != QLatin1String("Commit successful") ||
        window->getFileList().size() != 0 || window->getTransactionCounter() != count) {
        std::fprintf(stderr, "the commit did not commit every entry\n");
        return 1;
    }

    referenceSeconds += runReference(count - count / 2);
    if (successes != count) {
        std::fprintf(stderr, "the reference runs reported %d successes of %d\n", successes, count);
        return 1;
    }

    window.reset();
    std::printf("commit of %d single-entry transactions from a %d-entry list\n", count, count);
    std::printf("  commit run:          %.3f s (%.2f ms per transaction)\n", commitSeconds,
                commitSeconds * 1000 / count);
    std::printf("  script started directly: %.3f s (%.2f ms per run)\n", referenceSeconds,
                referenceSeconds * 1000 / count);
    std::printf("  ratio: %.2f (goal <= 1.3)\n", commitSeconds / referenceSeconds);
    return 0;
}
