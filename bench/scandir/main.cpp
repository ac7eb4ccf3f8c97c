// Recursive DPath::scanDir over a generated tree, against find(1) on the same tree.
//   bench_scandir [--smoke] [--files N] [--folders N] [--runs N]

#include "framework/DPath.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// folders folders in two levels (groups of up to 100), files spread evenly over them.
bool makeTree(const std::string& root, int files, int folders) {
    // Builds folders/100 groups, at least one. Each group is a group folder plus up to
    // folders/groups - 1 subfolders, and any shortfall goes to extra folders at the root. For
    // example, 1005 folders make 10 groups of 1 + 99 and 5 extras.
    std::vector<std::string> dirs;
    const int groups = std::max(1, folders / 100);
    for (int g = 0; g < groups && static_cast<int>(dirs.size()) < folders; ++g) {
        const std::string group = root + "/g" + std::to_string(g);
        dirs.push_back(group);
        for (int i = 0; static_cast<int>(dirs.size()) < folders && i < folders / groups - 1; ++i)
            dirs.push_back(group + "/d" + std::to_string(i));
    }
    while (static_cast<int>(dirs.size()) < folders)
        dirs.push_back(root + "/extra" + std::to_string(dirs.size()));
    std::error_code ec;
    // create_directories returns false without an error when the folder already exists, so only a
    // set error code fails.
    for (const std::string& d : dirs)
        if (!std::filesystem::create_directories(d, ec) && ec)
            return false;
    // File i goes to folder i % dirs.size(), so the files spread round-robin. Each file is left
    // empty, since the stream is only opened.
    for (int i = 0; i < files; ++i) {
        std::ofstream out(dirs[static_cast<size_t>(i) % dirs.size()] + "/file" + std::to_string(i) + ".dat");
        if (!out)
            return false;
    }
    return static_cast<int>(dirs.size()) == folders;
}

// count is written only on success, and only the scanDir call itself is timed.
double timeScanDir(const std::string& root, size_t& count) {
    std::vector<std::string> out;
    const DPath folder(root + "/");
    const Clock::time_point start = Clock::now();
    if (!folder.scanDir("*", out, true, true, true, true, true))
        return -1;
    const double ms = msSince(start);
    count = out.size();
    return ms;
}

// Output goes to the null device, so find's writing costs nothing extra; the timed span includes
// starting the process.
double timeFind(const std::string& root) {
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    const Clock::time_point start = Clock::now();
    find.start(QStringLiteral("find"), QStringList{QString::fromStdString(root)});
    if (!find.waitForFinished(-1) || find.exitStatus() != QProcess::NormalExit || find.exitCode() != 0)
        return -1;
    return msSince(start);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int files = 100000;
    int folders = 1000;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--smoke") {
            files = 2000;
            folders = 20;
            runs = 2;
        } else if (arg == "--files" && i + 1 < argc) {
            files = std::atoi(argv[++i]);
        } else if (arg == "--folders" && i + 1 < argc) {
            folders = std::atoi(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            // Any unknown argument, or an option without its value, gives the usage text and exit
            // code 2.
            std::fprintf(stderr, "usage: %s [--smoke] [--files N] [--folders N] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    // Zero files are allowed, but at least one folder is needed, because makeTree spreads files
    // with a modulo over the folders.
    if (files < 0 || folders < 1 || runs < 1) {
        std::fprintf(stderr, "bad sizes\n");
        return 2;
    }

    const char* tmp = std::getenv("TMPDIR");
    DPath made;
    // Uses TMPDIR when it is set and not empty, else /tmp, as the parent of a new folder named
    // with the given prefix.
    if (!made.getTempDirname(DPath(std::string(tmp && *tmp ? tmp : "/tmp") + "/"), "bench_scandir.")) {
        std::fprintf(stderr, "cannot create the tree's folder\n");
        return 1;
    }
    std::string root = made.dir;
    // made.dir ends in a slash; it is dropped because makeTree and find take the root without one.
    root.pop_back();

    int rc = 0;
    if (!makeTree(root, files, folders)) {
        std::fprintf(stderr, "cannot build the tree in %s\n", root.c_str());
        rc = 1;
    } else {
        // Best of several runs each, alternating, on a warm cache.
        double best = -1;
        double bestFind = -1;
        size_t count = 0;
        // One untimed find first, so the timed runs start on a warm cache.
        timeFind(root);
        for (int r = 0; r < runs && rc == 0; ++r) {
            const double ms = timeScanDir(root, count);
            const double findMs = timeFind(root);
            if (ms < 0 || findMs < 0) {
                std::fprintf(stderr, "scanDir or find failed\n");
                rc = 1;
                break;
            }
            best = best < 0 ? ms : std::min(best, ms);
            bestFind = bestFind < 0 ? findMs : std::min(bestFind, findMs);
        }
        // A recursive listing holds every folder as well as every file, so 2000 files in 20
        // folders should give 2020 entries; count comes from the last run.
        if (rc == 0 && count != static_cast<size_t>(files + folders)) {
            std::fprintf(stderr, "scanDir listed %zu entries, expected %d\n", count, files + folders);
            rc = 1;
        }
        if (rc == 0)
            std::printf(
                "scandir: %d files in %d folders: scanDir %.1f ms, find %.1f ms, ratio %.2f (goal <= 2)\n",
                files, folders, best, bestFind, bestFind > 0 ? best / bestFind : 0.0);
    }
    std::error_code ec;
    // The tree is removed whatever the outcome, and any removal error is ignored.
    std::filesystem::remove_all(root, ec);
    return rc;
}
