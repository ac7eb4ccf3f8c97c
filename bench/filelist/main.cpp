// The file list at size: adding a generated tree from disk (against find(1) on the same tree),
// writing and reading the list's XML (growth, and the read against xmllint --noout), the
// reader's peak memory, and removing a large subtree and computing every relative path (growth).
//   bench_filelist [--smoke] [--files N] [--folders N] [--small N] [--large N] [--runs N]

#include "framework/DErrorMan.h"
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

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return std::atol(line.c_str() + prefix.size());
        }
    }
    return -1;
}

// Run in a child of its own, so that the peak belongs to the reader alone.
int readChild(const std::string& path) {
    const long before = statusKb("VmRSS");
    DIngestFileList list;
    if (!readList(path, list)) {
        return 1;
    }
    std::printf("%ld %ld\n", before, statusKb("VmHWM"));
    return 0;
}

double readerPeakPerByte(const char* self, const std::string& path) {
    QProcess child;
    child.start(QString::fromLocal8Bit(self),
                QStringList{QStringLiteral("--read-child"), QString::fromStdString(path)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        return -1;
    }
    long before = 0;
    long peak = 0;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%ld %ld", &before, &peak) != 2) {
        return -1;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec || size == 0 ? -1 : static_cast<double>(peak - before) * 1024.0 / static_cast<double>(size);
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
    if (argc == 3 && std::string(argv[1]) == "--read-child") {
        QCoreApplication app(argc, argv);
        return readChild(argv[2]);
    }
    QCoreApplication app(argc, argv);
    int files = 100000;
    int folders = 1000;
    int small = 10000;
    int large = 100000;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--smoke") {
            files = 1000;
            folders = 10;
            small = 200;
            large = 2000;
            runs = 1;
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
        } else {
            std::fprintf(stderr,
                         "usage: %s [--smoke] [--files N] [--folders N] [--small N] [--large N] [--runs N]\n",
                         argv[0]);
            return 2;
        }
    }
    if (files < 0 || folders < 1 || small < 1 || large < small || runs < 1) {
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
    int rc = 0;

    // Adding from disk.
    if (!makeTree(tree, files, folders)) {
        std::fprintf(stderr, "cannot build the tree in %s\n", tree.c_str());
        rc = 1;
    } else {
        const std::size_t expected = static_cast<std::size_t>(files + folders + 1);
        const DIngestFileList empty;
        const DIngestFileList holding = makeList(files, false);
        runCommand(QStringLiteral("find"), QStringList{QString::fromStdString(tree)});
        const double findMs =
            best(runs, [&] { return runCommand(QStringLiteral("find"), {QString::fromStdString(tree)}); });
        const double intoEmpty = best(runs, [&] { return timeAdd(empty, tree, expected); });
        const double intoFull = best(runs, [&] { return timeAdd(holding, tree, expected); });
        if (findMs < 0 || intoEmpty < 0 || intoFull < 0) {
            std::fprintf(stderr, "adding the tree or find failed\n");
            rc = 1;
        } else {
            std::printf("filelist: addFileFromDisk of %d files in %d folders: find %.1f ms; into an empty "
                        "list %.1f ms, "
                        "ratio %.2f (goal <= 3); into a list of %u entries %.1f ms, ratio %.2f (goal <= 3)\n",
                        files, folders, findMs, intoEmpty, intoEmpty / findMs, holding.size(), intoFull,
                        intoFull / findMs);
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
        const QString xmllint = QStringLiteral("xmllint");
        const double lintLarge = best(runs, [&] {
            return runCommand(xmllint, {QStringLiteral("--noout"), QString::fromStdString(largeFile)});
        });
        const double peak = readerPeakPerByte(argv[0], largeFile);
        if (writeSmall < 0 || writeLarge < 0 || readSmall < 0 || readLarge < 0) {
            std::fprintf(stderr, "writing or reading the list failed\n");
            rc = 1;
        } else {
            printGrowth("write", small, writeSmall, large, writeLarge);
            printGrowth("read", small, readSmall, large, readLarge);
            if (lintLarge > 0) {
                std::printf(
                    "filelist: read of %d entries %.1f ms, xmllint --noout %.1f ms, ratio %.2f (goal <= 3)\n",
                    large, readLarge, lintLarge, readLarge / lintLarge);
            } else {
                std::printf("filelist: xmllint --noout failed or is missing\n");
            }
            std::error_code sizeError;
            std::printf("filelist: reader's peak memory %.1f times the file's %.1f MB\n", peak,
                        static_cast<double>(std::filesystem::file_size(largeFile, sizeError)) / 1e6);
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
    return rc;
}
