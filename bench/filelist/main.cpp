// The file list at size: the start with a large context, each run a fresh process (the program's
// read of its context against Qt's DOM alone and against xmllint --noout on the same file, in time
// and peak memory), adding a generated tree from disk (against find(1) on the same tree, bare and
// looking at each entry), writing and reading the list's XML (growth), and removing a large subtree
// and computing every relative path (growth).
//   bench_filelist [--smoke] [--files N] [--folders N] [--small N] [--large N] [--runs N] [--starts N]

#include "FreshProcess.h"
#include "app/core/DContextStore.h"
#include "framework/DErrorMan.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"
#include "model/DMetadataItem.h"
#include "model/DMetadataItemGroup.h"
#include "model/DMetadataItemGroupList.h"
#include "model/DXmlGate.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Best of runs, so that a stray pause elsewhere on the machine does not decide the figure.
double best(int runs, const std::function<double()>& once) {
    double result = -1;
    for (int r = 0; r < runs; ++r) {
        const double ms = once();
        if (ms < 0) {
            return -1;
        }
        result = result < 0 ? ms : std::min(result, ms);
    }
    return result;
}

bool makeTree(const std::string& root, int files, int folders) {
    std::error_code ec;
    for (int d = 0; d < folders; ++d) {
        if (!std::filesystem::create_directories(root + "/d" + std::to_string(d), ec) && ec) {
            return false;
        }
    }
    for (int i = 0; i < files; ++i) {
        std::ofstream out(root + "/d" + std::to_string(i % folders) + "/file" + std::to_string(i) + ".dat");
        if (!out) {
            return false;
        }
    }
    return true;
}

double runCommand(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    const Clock::time_point start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return -1;
    }
    return msSince(start);
}

double timeAdd(const DIngestFileList& initial, const std::string& root, std::size_t expected) {
    DIngestFileList list = initial;
    std::vector<int> ids;
    const Clock::time_point start = Clock::now();
    if (!list.addFileFromDisk(ids, root + "/", -2)) {
        return -1;
    }
    const double ms = msSince(start);
    return ids.size() == expected ? ms : -1;
}

// entries entries below one folder: sub-folders of 100 entries each, each with one group of five items.
DIngestFileList makeList(int entries, bool withMetadata) {
    DMetadataItemGroupList metadata;
    if (withMetadata) {
        DMetadataItemGroup group("description");
        group.addItem(DMetadataItem("title", "A title of some length"));
        group.addItem(DMetadataItem("creator", "Somebody"));
        group.addItem(DMetadataItem("date", "2021-06-01"));
        group.addItem(DMetadataItem("subject", "photos, holidays"));
        group.addItem(DMetadataItem("description", "A longer description of what the file shows."));
        metadata.addGroup(group);
    }
    DIngestFileList list;
    list.addFile(DIngestFile("/data/in/photos/", FILE_TYPE_DIRECTORY, 0, -2));
    int folder = 0;
    std::string folderPath;
    for (int i = 1; i <= entries; ++i) {
        if ((i - 1) % 100 == 0) {
            folder = i;
            folderPath = "/data/in/photos/sub" + std::to_string(i) + "/";
            list.addFile(DIngestFile(folderPath, FILE_TYPE_DIRECTORY, i, 0));
        } else {
            DIngestFile file(folderPath + "picture" + std::to_string(i) + ".jpg", FILE_TYPE_FILE, i, folder);
            file.setMetadata(metadata);
            list.addFile(file);
        }
    }
    return list;
}

double timeWrite(const DIngestFileList& list, const std::string& path) {
    const Clock::time_point start = Clock::now();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || !list.write(out, true)) {
        return -1;
    }
    out.close();
    return out ? msSince(start) : -1;
}

// From the file's bytes to the filled list, as the context file reader does it: through the gate
// that refuses what XML refuses.
bool readList(const std::string& path, DIngestFileList& list) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QDomDocument doc;
    if (!DXmlGate::setContent(doc, file.readAll())) {
        return false;
    }
    return list.Read(doc.documentElement());
}

double timeRead(const std::string& path, unsigned int expected) {
    DIngestFileList list;
    const Clock::time_point start = Clock::now();
    if (!readList(path, list)) {
        return -1;
    }
    const double ms = msSince(start);
    return list.size() == expected ? ms : -1;
}

// The start's three readers of one context file, each run as a process of its own, as a start is.
enum StartReader { Program, DomAlone, Xmllint, StartReaders };
const char* const startReaderNames[StartReaders] = {"program", "Qt's DOM alone", "xmllint --noout"};

// Child: the context the start reads, entries entries below one folder, saved as the program saves it.
int writeContextChild(const std::string& folder, int entries) {
    DLogScope log("bench_filelist");
    const DIngestFileList list = makeList(entries, true);
    return DContextStore(DPath(folder)).save(log, 7, list, DMetadataItemGroupList()) ? 0 : 1;
}

// The start's children end holding what they read, as a start goes on with it: taking it apart is
// no part of the read.
[[noreturn]] void endHolding(bool read) {
    std::fflush(nullptr);
    std::_Exit(read ? 0 : 1);
}

// Child: the program's read of its context at start, up to the filled list.
void startProgramChild(const std::string& folder, unsigned int expected) {
    DLogScope log("bench_filelist");
    int counter = 0;
    DIngestFileList list;
    DMetadataItemGroupList metadata;
    const auto noSave = [] { return false; };
    const bool loaded = DContextStore(DPath(folder)).load(log, noSave, counter, list, metadata);
    endHolding(loaded && counter == 7 && list.size() == expected);
}

// Child: what Qt's DOM alone costs on the same bytes, up to the tree dropped again, as any reader
// drops it once it has taken what it needs.
void startDomChild(const std::string& path) {
    QFile file(QString::fromStdString(path));
    bool read = false;
    {
        QDomDocument document;
        read = file.open(QIODevice::ReadOnly) && document.setContent(file.readAll()) &&
               !document.documentElement().isNull();
    }
    endHolding(read);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the three readers in turn, runs times, and prints the medians and both ratios. False when
// the program's read or the DOM's fails; xmllint may be missing.
bool benchStart(const std::string& self, const std::string& work, int entries, int runs) {
    const std::string folder = work + "/start/";
    FreshProcess::Figures written;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Written by a child: the list would raise this process's peak, which its children inherit.
    if (ec || !FreshProcess::run({self, "--write-context", folder, std::to_string(entries)}, written)) {
        std::fprintf(stderr, "cannot write the context in %s\n", folder.c_str());
        return false;
    }
    const std::string file = folder + "context.xml";
    const std::string expected = std::to_string(entries + 1);
    const std::vector<std::string> commands[StartReaders] = {
        {self, "--start-program", folder, expected},
        {self, "--start-dom", file},
        {"xmllint", "--noout", file},
    };
    std::vector<double> ms[StartReaders];
    std::vector<double> peak[StartReaders];
    bool lint = true;
    for (int r = 0; r < runs; ++r) {
        for (int reader = 0; reader < StartReaders; ++reader) {
            if (reader == Xmllint && !lint) {
                continue;
            }
            FreshProcess::Figures figures;
            if (!FreshProcess::run(commands[reader], figures)) {
                if (reader == Xmllint) {
                    lint = false;
                    continue;
                }
                std::fprintf(stderr, "the start's read by %s failed\n", startReaderNames[reader]);
                return false;
            }
            ms[reader].push_back(figures.ms);
            peak[reader].push_back(figures.peakMiB);
        }
    }
    double medianMs[StartReaders] = {};
    double medianPeak[StartReaders] = {};
    for (int reader = 0; reader < StartReaders; ++reader) {
        if (!ms[reader].empty()) {
            medianMs[reader] = median(ms[reader]);
            medianPeak[reader] = median(peak[reader]);
        }
    }
    std::printf("filelist: start with a context of %d entries (%.1f MB), a fresh process each, medians of %d "
                "runs in turn:\n",
                entries, static_cast<double>(std::filesystem::file_size(file, ec)) / 1e6, runs);
    for (int reader = 0; reader < StartReaders; ++reader) {
        if (!ms[reader].empty()) {
            std::printf("filelist:   %-16s %9.1f ms %8.1f MiB peak\n", startReaderNames[reader],
                        medianMs[reader], medianPeak[reader]);
        } else {
            std::printf("filelist:   %-16s failed or is missing\n", startReaderNames[reader]);
        }
    }
    const double timeRatio = medianMs[Program] / medianMs[DomAlone];
    const double memoryRatio = medianPeak[Program] / medianPeak[DomAlone];
    std::printf("filelist:   program / Qt's DOM alone: time %.2f, memory %.2f (goal <= 1.2: %s)\n", timeRatio,
                memoryRatio, timeRatio <= 1.2 && memoryRatio <= 1.2 ? "met" : "not met");
    if (lint) {
        std::printf("filelist:   program / xmllint --noout: time %.2f, memory %.2f\n",
                    medianMs[Program] / medianMs[Xmllint], medianPeak[Program] / medianPeak[Xmllint]);
    }
    // The children's peaks cannot be told below this one.
    const double own = FreshProcess::ownPeakMiB();
    if (own >= medianPeak[DomAlone]) {
        std::printf("filelist:   the bench's own peak %.1f MiB hides the children's\n", own);
    }
    return true;
}

double timeRemove(const DIngestFileList& initial) {
    DIngestFileList list = initial;
    const Clock::time_point start = Clock::now();
    if (!list.removeFileById(0)) {
        return -1;
    }
    const double ms = msSince(start);
    return list.size() == 0 ? ms : -1;
}

double timeRelativePaths(const DIngestFileList& list) {
    std::vector<DIngestFile> entries(list.size());
    for (unsigned int i = 0; i < list.size(); ++i) {
        list.getFileByIndex(entries[i], i);
    }
    std::size_t total = 0;
    const Clock::time_point start = Clock::now();
    for (const DIngestFile& entry : entries) {
        std::string path;
        if (!list.getRelativePath(path, entry)) {
            return -1;
        }
        total += path.size();
    }
    const double ms = msSince(start);
    return total > 0 ? ms : -1;
}

void printGrowth(const char* what, int small, double smallMs, int large, double largeMs) {
    std::printf(
        "filelist: %s: %d entries %.1f ms, %d entries %.1f ms, growth %.2f for %.0f-fold size (goal <= 12)\n",
        what, small, smallMs, large, largeMs, smallMs > 0 ? largeMs / smallMs : 0.0,
        static_cast<double>(large) / small);
}

} // namespace

int main(int argc, char** argv) {
    // The children of the start's measurement.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "--write-context") {
        QCoreApplication app(argc, argv);
        ZRVN::DErrorMan::instance()->threshold = LOG_ERROR;
        return writeContextChild(argv[2], std::atoi(argv[3]));
    }
    if (argc == 4 && mode == "--start-program") {
        QCoreApplication app(argc, argv);
        ZRVN::DErrorMan::instance()->threshold = LOG_ERROR;
        startProgramChild(argv[2], static_cast<unsigned int>(std::atoi(argv[3])));
    }
    if (argc == 3 && mode == "--start-dom") {
        QCoreApplication app(argc, argv);
        startDomChild(argv[2]);
    }
    QCoreApplication app(argc, argv);
    int files = 100000;
    int folders = 1000;
    int small = 10000;
    int large = 100000;
    int runs = 3;
    int starts = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--smoke") {
            files = 1000;
            folders = 10;
            small = 200;
            large = 2000;
            runs = 1;
            starts = 1;
        } else if (arg == "--files" && i + 1 < argc) {
            files = std::atoi(argv[++i]);
        } else if (arg == "--folders" && i + 1 < argc) {
            folders = std::atoi(argv[++i]);
        } else if (arg == "--small" && i + 1 < argc) {
            small = std::atoi(argv[++i]);
        } else if (arg == "--large" && i + 1 < argc) {
            large = std::atoi(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--starts" && i + 1 < argc) {
            starts = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--smoke] [--files N] [--folders N] [--small N] [--large N] [--runs N] "
                         "[--starts N]\n",
                         argv[0]);
            return 2;
        }
    }
    if (files < 0 || folders < 1 || small < 1 || large < small || runs < 1 || starts < 1) {
        std::fprintf(stderr, "bad sizes\n");
        return 2;
    }
    // Nothing below ERROR: the figures are for the work, not for formatting log lines.
    ZRVN::DErrorMan::instance()->threshold = LOG_ERROR;

    const char* tmp = std::getenv("TMPDIR");
    DPath made;
    if (!made.getTempDirname(DPath(std::string(tmp && *tmp ? tmp : "/tmp") + "/"), "bench_filelist.")) {
        std::fprintf(stderr, "cannot create a work folder\n");
        return 1;
    }
    std::string work = made.dir;
    work.pop_back();
    const std::string tree = work + "/tree";
    // First, while this process holds little: its children's peaks are never below its own.
    const bool started =
        benchStart(QCoreApplication::applicationFilePath().toStdString(), work, large, starts);
    int rc = 0;

    // Adding from disk.
    if (!makeTree(tree, files, folders)) {
        std::fprintf(stderr, "cannot build the tree in %s\n", tree.c_str());
        rc = 1;
    } else {
        const std::size_t expected = static_cast<std::size_t>(files + folders + 1);
        const DIngestFileList empty;
        const DIngestFileList holding = makeList(files, false);
        const QStringList bare{QString::fromStdString(tree)};
        // The walk looks at every entry it lists (which file it is, for the duplicate check), as
        // find does when it is to print each entry's device, inode and type.
        const QStringList looking{QString::fromStdString(tree), QStringLiteral("-printf"),
                                  QStringLiteral("%D:%i %y\n")};
        runCommand(QStringLiteral("find"), bare);
        const double findMs = best(runs, [&] { return runCommand(QStringLiteral("find"), bare); });
        const double lookMs = best(runs, [&] { return runCommand(QStringLiteral("find"), looking); });
        const double intoEmpty = best(runs, [&] { return timeAdd(empty, tree, expected); });
        const double intoFull = best(runs, [&] { return timeAdd(holding, tree, expected); });
        if (findMs < 0 || lookMs < 0 || intoEmpty < 0 || intoFull < 0) {
            std::fprintf(stderr, "adding the tree or find failed\n");
            rc = 1;
        } else {
            std::printf("filelist: addFileFromDisk of %d files in %d folders: find %.1f ms, find looking at "
                        "each entry (-printf '%%D:%%i %%y') %.1f ms; into an empty list %.1f ms, ratio %.2f "
                        "to find, %.2f to find looking (goal <= 3); into a list of %u entries %.1f ms, "
                        "ratio %.2f to find, %.2f to find looking (goal <= 3)\n",
                        files, folders, findMs, lookMs, intoEmpty, intoEmpty / findMs, intoEmpty / lookMs,
                        holding.size(), intoFull, intoFull / findMs, intoFull / lookMs);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(tree, ec);

    // Writing and reading the XML.
    if (rc == 0) {
        const DIngestFileList smallList = makeList(small, true);
        const DIngestFileList largeList = makeList(large, true);
        const std::string smallFile = work + "/small.xml";
        const std::string largeFile = work + "/large.xml";
        const double writeSmall = best(runs, [&] { return timeWrite(smallList, smallFile); });
        const double writeLarge = best(runs, [&] { return timeWrite(largeList, largeFile); });
        const double readSmall = best(runs, [&] { return timeRead(smallFile, smallList.size()); });
        const double readLarge = best(runs, [&] { return timeRead(largeFile, largeList.size()); });
        if (writeSmall < 0 || writeLarge < 0 || readSmall < 0 || readLarge < 0) {
            std::fprintf(stderr, "writing or reading the list failed\n");
            rc = 1;
        } else {
            printGrowth("write", small, writeSmall, large, writeLarge);
            printGrowth("read", small, readSmall, large, readLarge);
        }
    }

    // Removing a subtree and every relative path.
    if (rc == 0) {
        const DIngestFileList smallList = makeList(small, false);
        const DIngestFileList largeList = makeList(large, false);
        const double removeSmall = best(runs, [&] { return timeRemove(smallList); });
        const double removeLarge = best(runs, [&] { return timeRemove(largeList); });
        const double pathsSmall = best(runs, [&] { return timeRelativePaths(smallList); });
        const double pathsLarge = best(runs, [&] { return timeRelativePaths(largeList); });
        if (removeSmall < 0 || removeLarge < 0 || pathsSmall < 0 || pathsLarge < 0) {
            std::fprintf(stderr, "removal or relative paths failed\n");
            rc = 1;
        } else {
            printGrowth("removeFileById of the folder", small, removeSmall, large, removeLarge);
            printGrowth("getRelativePath of every entry", small, pathsSmall, large, pathsLarge);
        }
    }

    std::filesystem::remove_all(work, ec);
    return started ? rc : 1;
}
