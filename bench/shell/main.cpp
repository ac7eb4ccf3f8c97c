// Child output throughput: the runner's callback form against `wc -l` reading the same child
// through a pipe. Usage: bench_shell [--smoke] [--mib N] [--runs N]
#include "framework/DSystemTools.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct LineCount {
    long lines = 0;
    long bytes = 0;
};

// Counts every delivered line and its length and returns true each time. runCallbackForm expects
// 99 bytes per line, so the runner must hand over each line without its line feed.
bool countLine(const std::string& line, void* user) {
    LineCount* count = static_cast<LineCount*>(user);
    ++count->lines;
    count->bytes += static_cast<long>(line.size());
    return true;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds for the runner to deliver every line, or a negative value on a wrong result.
double runCallbackForm(long lines) {
    // The writer's path is quoted so the shell takes it as one word even with spaces.
    const std::string command = std::string("\"") + LINE_WRITER + "\" " + std::to_string(lines);
    LineCount count;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = DSystemTools::doShellCommand(&countLine, &DSystemTools::neverCancel, command, &count);
    const double seconds = secondsSince(start);
    if (!ok || count.lines != lines || count.bytes != lines * 99) {
        std::fprintf(stderr, "callback form: %ld lines, %ld bytes (expected %ld lines)\n", count.lines,
                     count.bytes, lines);
        return -1;
    }
    return seconds;
}

// Seconds for writer | wc -l, or a negative value on a wrong result.
double runReference(long lines) {
    QProcess writer;
    QProcess counter;
    // The writer's standard output feeds the counter's standard input.
    writer.setStandardOutputProcess(&counter);
    const auto start = std::chrono::steady_clock::now();
    // The counter starts first, so the reading end is there when the writer begins.
    counter.start(QStringLiteral("wc"), {QStringLiteral("-l")});
    writer.start(QString::fromUtf8(LINE_WRITER), {QString::number(lines)});
    if (!writer.waitForStarted() || !counter.waitForStarted())
        return -1;
    writer.waitForFinished(-1);
    counter.waitForFinished(-1);
    const double seconds = secondsSince(start);
    const long counted = counter.readAllStandardOutput().trimmed().toLong();
    if (counted != lines) {
        std::fprintf(stderr, "wc -l: %ld lines (expected %ld)\n", counted, lines);
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    long mib = 64;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            mib = 1;
            runs = 1;
        } else if (std::strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
            mib = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        }
    }
    // Integer division: 64 MiB gives 67108864 / 100 = 671088 lines, slightly under 64 MiB.
    const long lines = mib * 1024 * 1024 / 100;

    // 1e9 seconds stands above any real run, so the first run's times replace it.
    double best = 1e9;
    double bestReference = 1e9;
    // At least one run even when --runs is below 1, although the printed count shows the value
    // given.
    for (int run = 0; run < std::max(runs, 1); ++run) {
        const double seconds = runCallbackForm(lines);
        const double reference = runReference(lines);
        if (seconds < 0 || reference < 0)
            return 1;
        best = std::min(best, seconds);
        bestReference = std::min(bestReference, reference);
    }
    std::printf("child output, %ld MiB in %ld lines of 100 bytes (best of %d)\n", mib, lines, runs);
    std::printf("  callback form: %.3f s\n", best);
    std::printf("  wc -l via pipe: %.3f s\n", bestReference);
    std::printf("  ratio: %.2f (goal <= 3)\n", best / bestReference);
    return 0;
}
