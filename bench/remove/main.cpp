// Removing every entry of a flat list: Remove files with the whole tree selected, on a small and a
// ten times larger list (growth), and on the large one against one saveContext of that list; then
// the commit's removal of one transaction that holds the whole list, against the same save.
//   bench_remove [--smoke] [--entries N]   (large list: N entries, the small one a tenth of them)

#include "app/core/DIngestSettings.h"
#include "app/gui/DDaxoIngestMainWindow.h"
#include "app/gui/DMessageBox.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times in milliseconds; -1 means not measured.
struct Figures {
    double remove = -1;
    double saveContext = -1;
    double commitRemoval = -1;
};

// A flat list: ids 0 to entries-1, every parent -2, so no entry sits inside a folder.
DIngestFileList flatList(int entries) {
    DIngestFileList list;
    for (int i = 0; i < entries; ++i)
        list.addFile(DIngestFile("/in/file" + std::to_string(i) + ".dat", FILE_TYPE_FILE, i, -2));
    return list;
}

// Writes an ini whose directories all lie under base and turns off AUTO_OPEN_METADATA_EDIT;
// returns null when the file cannot be opened.
std::unique_ptr<DIngestSettings> writeSettings(const QString& base) {
    QFile ini(base + QStringLiteral("/daxo_ingest.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return nullptr;
    ini.write(QStringLiteral("TEMP_FILES_DIRECTORY=%1/tmp\nUSER_DATA_DIRECTORY=%1/data\n"
                             "REPORTS_DIRECTORY=%1/reports\nAUTO_OPEN_METADATA_EDIT=false\n")
                  .arg(base)
                  .toUtf8());
    ini.close();
    return std::unique_ptr<DIngestSettings>(
        new DIngestSettings((base + QStringLiteral("/daxo_ingest.ini")).toStdString()));
}

// Each call uses its own temporary directory, removed on return. It times one saveContext of the
// full list first, then the removal through the window, and last the commit removal on a copy. It
// fails if any step fails or leaves entries.
bool measure(int entries, Figures& out) {
    QTemporaryDir base;
    const std::unique_ptr<DIngestSettings> settings = writeSettings(base.path());
    if (!settings)
        return false;
    ZRVN::DDaxoIngestMainWindow window(settings.get());
    const DIngestFileList list = flatList(entries);
    window.setFileList(list);
    window.updateGui();

    Clock::time_point start = Clock::now();
    if (!window.saveContext())
        return false;
    out.saveContext = msSince(start);

    QTreeWidget* tree = window.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    // With every row selected, the delete slot gets the whole tree.
    tree->selectAll();
    // The confirmation answer is preset, so the removal does not wait on a dialog.
    DMessageBox::setNextAnswer(QMessageBox::Ok);
    start = Clock::now();
    // The window lives in this thread, so invokeMethod calls the slot directly and the timed span
    // covers the whole removal.
    QMetaObject::invokeMethod(&window, "deleteFilesButtonPressed");
    out.remove = msSince(start);
    if (window.getFileList().size() != 0)
        return false;

    // What a commit run does with the list after one transaction that held all of it.
    DIngestFileList committed = list;
    // The ids 0 to entries-1 match those flatList gave, so the transaction covers every entry.
    std::vector<int> ids(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i)
        ids[static_cast<std::size_t>(i)] = i;
    start = Clock::now();
    const bool removed = committed.removeFilesById(committed.getLeavingIds(ids, ids));
    out.commitRemoval = msSince(start);
    return removed && committed.size() == 0;
}

} // namespace

int main(int argc, char** argv) {
    int entries = 100000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            entries = 5000;
        else if (std::strcmp(argv[i], "--entries") == 0 && i + 1 < argc)
            entries = std::max(10, std::atoi(argv[++i]));
    }
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Daxo"));
    QCoreApplication::setApplicationName(QStringLiteral("daxo_ingest_bench"));
    DMessageBox::setTestMode(true);

    Figures small;
    Figures large;
    // With the default 100000 the small list has 10000 entries; --entries is at least 10, so the
    // small one has at least 1.
    if (!measure(entries / 10, small) || !measure(entries, large)) {
        std::fprintf(stderr, "bench_remove: a step failed\n");
        return 1;
    }
    // In test mode every box is recorded; anything other than the delete question means a step
    // reported a problem.
    for (const DMessageBox::Record& record : DMessageBox::records()) {
        if (record.kind != DMessageBox::Question) {
            std::fprintf(stderr, "bench_remove: unexpected message box: %s\n",
                         record.text.toUtf8().constData());
            return 1;
        }
    }
    // Gives 0 instead of dividing when the denominator is not positive.
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf("remove all   %8d entries %9.1f ms, %8d entries %9.1f ms: growth %.2f (goal <= 12)\n",
                entries / 10, small.remove, entries, large.remove, ratio(large.remove, small.remove));
    std::printf("remove all   %8d entries %9.1f ms, saveContext %9.1f ms: ratio %.2f (goal <= 3)\n", entries,
                large.remove, large.saveContext, ratio(large.remove, large.saveContext));
    std::printf("commit removal %6d entries %9.1f ms, saveContext %9.1f ms: ratio %.2f\n", entries,
                large.commitRemoval, large.saveContext, ratio(large.commitRemoval, large.saveContext));
    return 0;
}
