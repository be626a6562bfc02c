// Times free-address scans inside the lab and counts what they got wrong; one line per scan:
//   ms=612 listed=243 live_listed=0 silent_missing=0 peak_threads=256 peak_rss_kb=5120 frames=1900
//   backend=raw
// Usage (in the lab's PC namespace): quorvex-scan-bench [--backend auto|raw|kernel] [--runs N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "lab_state.h"
#include "quorvex/free_scan.h"

namespace {

using namespace quorvex;

/// A field of /proc/self/status ("Threads", "VmHWM"), as a number.
long statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(name) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    FreeScanOptions options;
    int runs = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--runs") {
            runs = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--backend") {
            options.backend = value == "raw"      ? ArpBackend::RawSocket
                              : value == "kernel" ? ArpBackend::KernelNeighbour
                                                  : ArpBackend::Automatic;
        } else {
            std::fprintf(stderr, "usage: %s [--backend auto|raw|kernel] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    const std::optional<lab::State> state = lab::loadState();
    if (!state) {
        std::fprintf(stderr, "quorvex-scan-bench: run it inside the lab (QUORVEX_LAB_STATE)\n");
        return 2;
    }
    const std::set<Ipv4Address> live = lab::listAddresses(state->value("LAB_LIVE"));
    const std::set<Ipv4Address> silent = lab::listAddresses(state->value("LAB_SILENT"));

    for (int run = 0; run < runs; ++run) {
        std::atomic<bool> scanning{true};
        std::atomic<long> peakThreads{0};
        std::thread sampler([&] {
            while (scanning.load()) {
                peakThreads.store(std::max(peakThreads.load(), statusField("Threads")));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const auto start = std::chrono::steady_clock::now();
        const FreeScanResult result = scanFreeAddresses(options);
        const auto took = std::chrono::steady_clock::now() - start;
        scanning.store(false);
        sampler.join();
        if (result.status != Status::Ok) {
            std::fprintf(stderr, "quorvex-scan-bench: the scan failed: %s\n",
                         std::string(describe(result.status)).c_str());
            return 1;
        }
        int liveListed = 0;
        std::set<Ipv4Address> listed(result.freeAddresses.begin(), result.freeAddresses.end());
        for (const Ipv4Address& a : listed)
            liveListed += live.count(a) ? 1 : 0;
        int silentMissing = 0;
        for (const Ipv4Address& a : silent)
            silentMissing += listed.count(a) ? 0 : 1;
        std::printf(
            "ms=%lld listed=%zu live_listed=%d silent_missing=%d peak_threads=%ld peak_rss_kb=%ld frames=%d "
            "backend=%s\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
            result.freeAddresses.size(), liveListed, silentMissing, peakThreads.load(), statusField("VmHWM"),
            result.framesSent, std::string(backendName(result.backendUsed)).c_str());
        std::fflush(stdout);
    }
    return 0;
}
