// Discovery calls through the exported class and nothing else, so that it builds and runs on
// every platform (the Windows build under wine included): how many printers each call finds and
// how long each takes. Usage: quorvex_bench_discovery_calls CALLS EXPECTED
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QuorvexDLL.h"

static const char kRule[] = "----------------------------------------------";

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvex_bench_discovery_calls CALLS EXPECTED\n");
        return 2;
    }
    const int calls = std::max(1, std::atoi(argv[1]));
    const int expected = std::atoi(argv[2]);
    static char slots[255][PRINTER_RECORD_SIZE];
    int complete = 0, minFound = 255, maxFound = 0;
    double minTime = 1e9, maxTime = 0, sumTime = 0;
    for (int i = 0; i < calls; ++i) {
        std::memset(slots, 0, sizeof slots);
        int count = 255;
        CQuorvexDLL dll;
        const auto start = std::chrono::steady_clock::now();
        const int result = dll.fnGetPrinterInfo(slots, &count);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != QUORVEX_OK) count = 0;
        complete += count == expected;
        minFound = std::min(minFound, count);
        maxFound = std::max(maxFound, count);
        minTime = std::min(minTime, seconds);
        maxTime = std::max(maxTime, seconds);
        sumTime += seconds;
    }
    std::printf("| %-44s | %-26s | %-22s | %-4s |\n", "measure", "measured", "goal", "");
    std::printf("|%.46s|%.28s|%.24s|%.6s|\n", kRule, kRule, kRule, kRule);
    std::printf("| %-44s | %11d / %-12d | %-22s | %-4s |\n", "calls finding every printer", complete, calls,
                "all", complete == calls ? "met" : "MISS");
    char found[32], time[48], goal[32];
    std::snprintf(found, sizeof found, "%d .. %d", minFound, maxFound);
    std::snprintf(goal, sizeof goal, "%d every call", expected);
    std::printf("| %-44s | %-26s | %-22s | %-4s |\n", "printers found per call (min .. max)", found, goal,
                minFound == expected ? "met" : "MISS");
    std::snprintf(time, sizeof time, "%.3f / %.3f / %.3f s", minTime, sumTime / calls, maxTime);
    std::printf("| %-44s | %-26s | %-22s | %-4s |\n", "wall time per call (min / mean / max)", time,
                "0.500 .. 0.600 s", minTime >= 0.5 && maxTime <= 0.6 ? "met" : "MISS");
    return complete == calls ? 0 : 1;
}
