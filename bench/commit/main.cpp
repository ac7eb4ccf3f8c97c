// A commit of many single-entry transactions against starting the same commit script as often,
// directly, with the same arguments. Usage: bench_commit [--smoke] [--count N]
#include "BenchSupport.h"

#include <QApplication>
#include <QTreeWidgetItem>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

    BenchSupport::CommitBench bench("bench-commit");
    if (!bench.prepare())
        return 1;
    DIngestFileList list;
    for (int i = 0; i < count; ++i)
        list.addFile(DIngestFile("/archive/in/file" + std::to_string(i) + ".txt", FILE_TYPE_FILE, i, -2));
    bench.window->setFileList(list);
    bench.window->updateGui();
    for (QTreeWidgetItem* item : bench.window->getTreeItems())
        item->setSelected(true);

    // The reference: the same script and arguments; half of its runs before the commit run and half
    // after it, so that a change in the machine's load meanwhile weighs on both sides alike.
    double referenceMs = bench.runScript(count / 2);
    const double commitMs = bench.commit(0, count);
    if (commitMs < 0)
        return 1;
    referenceMs += bench.runScript(count - count / 2);
    if (bench.scriptSuccesses() != count) {
        std::fprintf(stderr, "the reference runs reported %d successes of %d\n", bench.scriptSuccesses(),
                     count);
        return 1;
    }

    bench.window.reset();
    std::printf("commit of %d single-entry transactions from a %d-entry list\n", count, count);
    std::printf("  commit run:          %.3f s (%.2f ms per transaction)\n", commitMs / 1000,
                commitMs / count);
    std::printf("  script started directly: %.3f s (%.2f ms per run)\n", referenceMs / 1000,
                referenceMs / count);
    std::printf("  ratio: %.2f (goal <= 1.3)\n", commitMs / referenceMs);
    return 0;
}
