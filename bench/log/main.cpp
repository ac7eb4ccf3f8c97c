// Cost of a log scope whose message is below the threshold, against the cost of a line written to
// the log file, single-threaded and from 8 threads. Prints the ratio (goal: at least 50).
//
//   bench_log            full sizes
//   bench_log --smoke    a quick run (CTest)

#include "framework/DErrorMan.h"
#include "framework/DLogScope.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A typical scope of the application: a long name, a level, two values and the line end.
void belowThreshold(ZRVN::DErrorMan* man, long count) {
    for (long i = 0; i < count; ++i) {
        DLogScope log("DDaxoIngestMainWindow::updateGui", man);
        log(LOG_DEBUG) << "Tree item " << i << " added" << std::endl;
    }
}

void writtenLine(ZRVN::DErrorMan* man, long count) {
    for (long i = 0; i < count; ++i) {
        DLogScope log("DDaxoIngestMainWindow::updateGui", man);
        log(LOG_ERROR) << "Tree item " << i << " added" << std::endl;
    }
}

// Nanoseconds of wall time per operation, all threads together.
double run(void (*body)(ZRVN::DErrorMan*, long), ZRVN::DErrorMan* man, long perThread, int threads) {
    const Clock::time_point start = Clock::now();
    if (threads == 1) {
        body(man, perThread);
    } else {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back(body, man, perThread);
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return ns / (static_cast<double>(perThread) * threads);
}

} // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const long scopes = smoke ? 20000 : 20000000;
    const long lines = smoke ? 2000 : 200000;

    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bench_log.log";

    ZRVN::DErrorMan quiet("bench_log");
    ZRVN::DErrorMan file("bench_log");
    if (!file.openLogFile(path)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    file.useFile(true);

    bool met = true;
    for (int threads : {1, 8}) {
        // Warm up both paths once.
        run(belowThreshold, &quiet, scopes / 100 + 1, threads);
        run(writtenLine, &file, lines / 100 + 1, threads);
        const double below = run(belowThreshold, &quiet, scopes / threads, threads);
        const double written = run(writtenLine, &file, lines / threads, threads);
        const double ratio = written / below;
        met = met && ratio >= 50;
        std::printf(
            "%d thread%s: below-threshold scope %.1f ns, written line %.1f ns, ratio %.1f (goal >= 50)\n",
            threads, threads == 1 ? "" : "s", below, written, ratio);
    }
    file.closeLogFile();
    std::remove(path.c_str());
    std::printf("%s\n", met ? "goal met" : "goal NOT met");
    return 0;
}
