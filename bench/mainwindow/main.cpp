// The main window on large lists: updateGui against a bare loop that builds the same items in a
// QTreeWidget, and the growth from a small to a large list of addFiles (walk, ids, context save,
// rebuild), selectedIds of the whole tree, removal of the whole tree, saveContext and loadContext.
//   bench_mainwindow [--smoke] [--folders N] [--files N]   (large list: N folders of N files; the
//   small one has a tenth of the folders)

#include "app/core/DIngestSettings.h"
#include "app/gui/DDaxoIngestMainWindow.h"
#include "app/gui/DMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    int entries = 0;
    double addFiles = 0;
    double updateGui = 0;
    double bareTree = 0;
    double selectedIds = 0;
    double remove = 0;
    double saveContext = 0;
    double loadContext = 0;
};

// Builds folders folder0, folder1 and so on below root, each with files empty .dat files, and
// returns false at the first folder or file that cannot be made; for example, 100 folders of 100
// files gives 10,000 files.
bool makeTree(const QString& root, int folders, int files) {
    for (int f = 0; f < folders; ++f) {
        const QString folder = root + QStringLiteral("/folder%1").arg(f);
        if (!QDir().mkpath(folder))
            return false;
        for (int i = 0; i < files; ++i) {
            std::ofstream out((folder + QStringLiteral("/file%1.dat").arg(i)).toStdString());
            if (!out)
                return false;
        }
    }
    return true;
}

// The same shape as the window's tree, built directly.
double timeBareTree(QTreeWidget& tree, int folders, int files) {
    const Clock::time_point start = Clock::now();
    tree.clear();
    // One top item holding every folder, so the bare tree has the same depth as the window's tree,
    // which measure removes through its first top-level item.
    QTreeWidgetItem* top = new QTreeWidgetItem(0);
    top->setText(0, QStringLiteral("tree"));
    tree.addTopLevelItem(top);
    for (int f = 0; f < folders; ++f) {
        QTreeWidgetItem* folder = new QTreeWidgetItem(0);
        folder->setText(0, QStringLiteral("folder%1").arg(f));
        top->addChild(folder);
        for (int i = 0; i < files; ++i) {
            QTreeWidgetItem* file = new QTreeWidgetItem(0);
            file->setText(0, QStringLiteral("file%1.dat").arg(i));
            folder->addChild(file);
        }
    }
    tree.setDisabled(false);
    return msSince(start);
}

// Each step works on what the one before it left: the list from addFiles, the tree from updateGui,
// the saved context for loadContext. Removal comes last because it empties the list, and that
// empty list is the success result.
bool measure(const QString& base, int folders, int files, Figures& out) {
    const QString root = base + QStringLiteral("/tree");
    if (!makeTree(root, folders, files))
        return false;
    {
        QFile ini(base + QStringLiteral("/daxo_ingest.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        // The ini points the temporary, data and reports folders into base, so each measure works
        // in its own folder only.
        ini.write(
            QStringLiteral(
                "TEMP_FILES_DIRECTORY=%1/tmp\nUSER_DATA_DIRECTORY=%1/data\nREPORTS_DIRECTORY=%1/reports\n"
                "AUTO_OPEN_METADATA_EDIT=false\nVALIDATE_FILENAME_REGEX=[^ ]+\n")
                .arg(base)
                .toUtf8());
    }
    DIngestSettings settings((base + QStringLiteral("/daxo_ingest.ini")).toStdString());
    ZRVN::DDaxoIngestMainWindow window(&settings);

    // The whole of addFiles is timed as one figure, from the walk of root to the rebuilt window.
    Clock::time_point start = Clock::now();
    if (!window.addFiles(QStringList{root}))
        return false;
    out.addFiles = msSince(start);
    out.entries = static_cast<int>(window.getFileList().size());

    QTreeWidget* tree = window.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    QTreeWidget bare;
    // The first pass of each builder pays first-time costs; only the second pass of each is kept.
    timeBareTree(bare, folders, files); // warm up both
    window.updateGui();
    out.bareTree = timeBareTree(bare, folders, files);
    start = Clock::now();
    window.updateGui();
    out.updateGui = msSince(start);

    // Every item is selected, so selectedIds must give at least one id per list entry, or the
    // measure counts as failed.
    tree->selectAll();
    start = Clock::now();
    const std::vector<int> ids = window.selectedIds(true);
    out.selectedIds = msSince(start);
    if (ids.size() < static_cast<std::size_t>(out.entries))
        return false;

    start = Clock::now();
    if (!window.saveContext())
        return false;
    out.saveContext = msSince(start);
    start = Clock::now();
    if (!window.loadContext())
        return false;
    out.loadContext = msSince(start);
    // loadContext must give back exactly as many entries as addFiles made.
    if (static_cast<int>(window.getFileList().size()) != out.entries)
        return false;

    // Rebuilds the tree from the loaded list before its top item alone is selected, so that the
    // deletion covers the whole tree.
    window.updateGui();
    tree->clearSelection();
    tree->topLevelItem(0)->setSelected(true);
    // The deletion asks a question; the preset Ok answer lets it go on with no user present.
    DMessageBox::setNextAnswer(QMessageBox::Ok);
    start = Clock::now();
    // The window lives in this thread, so the call by name runs at once and the timing covers the
    // whole deletion.
    QMetaObject::invokeMethod(&window, "deleteFilesButtonPressed");
    out.remove = msSince(start);
    return window.getFileList().size() == 0;
}

void growth(const char* what, double small, double large, int smallEntries, int largeEntries) {
    // A small figure of 0 gives a growth of 0 rather than a division by zero; for example, 40 ms
    // against 400 ms gives 10.
    const double ratio = small > 0 ? large / small : 0;
    std::printf("%-12s %8d entries %9.1f ms, %8d entries %9.1f ms: growth %.2f (goal <= 12)\n", what,
                smallEntries, small, largeEntries, large, ratio);
}

} // namespace

int main(int argc, char** argv) {
    // By default the large list has 1000 folders of 100 files, and the small one has 100 folders
    // of 100. With --smoke they are 50 folders of 10 and 5 folders of 10; the small count never
    // drops below one folder.
    int folders = 1000;
    int files = 100;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            folders = 50;
            files = 10;
        } else if (std::strcmp(argv[i], "--folders") == 0 && i + 1 < argc) {
            folders = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
            files = std::atoi(argv[++i]);
        }
    }
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Daxo"));
    QCoreApplication::setApplicationName(QStringLiteral("daxo_ingest_bench"));
    // Message boxes are not shown but recorded, and the check after the measures reads those
    // records.
    DMessageBox::setTestMode(true);

    // Separate folders keep the two trees, ini files and contexts apart; each is removed when it
    // goes out of scope.
    QTemporaryDir smallDir;
    QTemporaryDir largeDir;
    Figures small;
    Figures large;
    if (!measure(smallDir.path(), folders / 10 > 0 ? folders / 10 : 1, files, small) ||
        !measure(largeDir.path(), folders, files, large)) {
        std::fprintf(stderr, "bench_mainwindow: a step failed\n");
        return 1;
    }
    // Only the deletion's question is expected, so any other kind of box means a step reported a
    // problem, and the run fails.
    for (const DMessageBox::Record& record : DMessageBox::records()) {
        if (record.kind != DMessageBox::Question) {
            std::fprintf(stderr, "bench_mainwindow: unexpected message box: %s\n",
                         record.text.toUtf8().constData());
            return 1;
        }
    }

    // A bare loop that measured 0 ms prints a ratio of 0 instead of dividing by zero.
    std::printf(
        "updateGui    %8d entries %9.1f ms, bare QTreeWidget loop %9.1f ms: ratio %.2f (goal <= 1.5)\n",
        large.entries, large.updateGui, large.bareTree,
        large.bareTree > 0 ? large.updateGui / large.bareTree : 0);
    growth("addFiles", small.addFiles, large.addFiles, small.entries, large.entries);
    growth("selectedIds", small.selectedIds, large.selectedIds, small.entries, large.entries);
    growth("remove all", small.remove, large.remove, small.entries, large.entries);
    growth("saveContext", small.saveContext, large.saveContext, small.entries, large.entries);
    growth("loadContext", small.loadContext, large.loadContext, small.entries, large.entries);
    return 0;
}
