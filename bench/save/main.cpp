// Saving a large list: saveContext against writing and syncing the same bytes; and a commit of
// single-entry transactions from that list against starting the same script as often, directly,
// plus the two whole-list saves a transaction needs (the counter before the script, the list after).
//   bench_save [--smoke] [--entries N] [--transactions N] [--runs N]

#include "BenchSupport.h"
#include "model/DMetadataItem.h"
#include "model/DMetadataItemGroup.h"
#include "model/DMetadataItemGroupList.h"

#include <QApplication>
#include <QFile>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using BenchSupport::best;
using BenchSupport::Clock;
using BenchSupport::msSince;
using BenchSupport::writeFile;

// The first transactions entries lie at the top, each its own transaction; the rest are folders of
// 100 entries, every tenth file with one group of metadata.
DIngestFileList makeList(int entries, int transactions) {
    DMetadataItemGroupList metadata;
    DMetadataItemGroup group("description");
    group.addItem(DMetadataItem("title", "A title of some length"));
    group.addItem(DMetadataItem("creator", "Somebody"));
    group.addItem(DMetadataItem("date", "2021-06-01"));
    metadata.addGroup(group);

    DIngestFileList list;
    int id = 0;
    for (; id < transactions; ++id)
        list.addFile(DIngestFile("/archive/in/top" + std::to_string(id) + ".txt", FILE_TYPE_FILE, id, -2));
    int folder = -1;
    std::string folderPath;
    for (; id < entries; ++id) {
        if ((id - transactions) % 100 == 0) {
            folder = id;
            folderPath = "/archive/in/photos/sub" + std::to_string(id) + "/";
            list.addFile(DIngestFile(folderPath, FILE_TYPE_DIRECTORY, id, -2));
            continue;
        }
        DIngestFile file(folderPath + "picture" + std::to_string(id) + ".jpg", FILE_TYPE_FILE, id, folder);
        if (id % 10 == 0)
            file.setMetadata(metadata);
        list.addFile(file);
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int entries = 100000;
    int transactions = 100;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            entries = 2000;
            transactions = 5;
            runs = 1;
        } else if (std::strcmp(argv[i], "--entries") == 0 && i + 1 < argc) {
            entries = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--transactions") == 0 && i + 1 < argc) {
            transactions = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        }
    }
    transactions = std::min(transactions, entries);
    QApplication app(argc, argv);

    BenchSupport::CommitBench bench("bench-save");
    if (!bench.prepare())
        return 1;
    ZRVN::DDaxoIngestMainWindow& window = *bench.window;
    window.setFileList(makeList(entries, transactions));

    // saveContext against writing and syncing the bytes it wrote.
    const double saveMs = best(runs, [&] {
        const Clock::time_point start = Clock::now();
        return window.saveContext() ? msSince(start) : -1;
    });
    QFile saved(bench.path(QStringLiteral("data/context.xml")));
    if (saveMs < 0 || !saved.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "saveContext failed\n");
        return 1;
    }
    const QByteArray bytes = saved.readAll();
    const double writeMs = best(runs, [&] {
        const Clock::time_point start = Clock::now();
        return writeFile(bench.path(QStringLiteral("reference.xml")), bytes, true) ? msSince(start) : -1;
    });
    if (writeMs < 0) {
        std::fprintf(stderr, "the reference write failed\n");
        return 1;
    }

    // The commit: the first entries, one transaction each.
    window.updateGui();
    const std::vector<QTreeWidgetItem*>& items = window.getTreeItems();
    const std::vector<int>& ids = window.getTreeItemIds();
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (ids[k] < transactions)
            items[k]->setSelected(true);
    }
    // Half of the reference runs before the commit and half after it, so that a change in the
    // machine's load meanwhile weighs on both sides alike.
    double scriptsMs = bench.runScript(transactions / 2);
    const double commitMs = bench.commit(static_cast<unsigned int>(entries - transactions), transactions);
    if (commitMs < 0)
        return 1;
    scriptsMs += bench.runScript(transactions - transactions / 2);
    if (bench.scriptSuccesses() != transactions) {
        std::fprintf(stderr, "the reference runs reported %d successes of %d\n", bench.scriptSuccesses(),
                     transactions);
        return 1;
    }
    bench.window.reset();

    const double referenceMs = scriptsMs + 2.0 * transactions * saveMs;
    std::printf("saveContext of a %d-entry list (%lld bytes)\n", entries,
                static_cast<long long>(bytes.size()));
    std::printf("  saveContext:            %.1f ms\n", saveMs);
    std::printf("  write and sync:         %.1f ms\n", writeMs);
    std::printf("  ratio: %.2f (goal <= 3)\n", saveMs / writeMs);
    std::printf("commit of %d single-entry transactions from a %d-entry list\n", transactions, entries);
    std::printf("  commit run:             %.1f ms (%.2f ms per transaction)\n", commitMs,
                commitMs / transactions);
    std::printf("  scripts started directly: %.1f ms, plus two saves each: %.1f ms\n", scriptsMs,
                referenceMs);
    std::printf("  ratio: %.2f (goal <= 1.3)\n", commitMs / referenceMs);
    return 0;
}
