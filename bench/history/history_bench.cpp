// A journal of 100,000 rows (across the file and its rotated predecessor, as 10 MB rotation
// leaves them), read and filtered as `quorvex-cli history` does: the time of each step.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "quorvex/journal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The journal at `path` and its rotated predecessor, kRows rows in all, half in each.
void writeJournal(const fs::path& path) {
    // Written as the writer lays them out, without a flush per row: only the reading is timed.
    std::ofstream rotated(quorvex::rotatedJournalPath(path), std::ios::binary);
    std::ofstream current(path, std::ios::binary);
    rotated << quorvex::journalHeader() << "\n";
    current << quorvex::journalHeader() << "\n";
    quorvex::JournalRow row;
    row.face = "cli";
    row.command = "batch";
    row.adapter = "eth0";
    row.local = "203.0.113.10/24";
    row.mask = "255.255.255.0";
    row.gateway = "203.0.113.1";
    for (int n = 0; n < kRows; ++n) {
        const int printer = n / 2 % 250;
        char text[64];
        std::snprintf(text, sizeof text, "2026-%02d-%02dT%02d:%02d:%02d+08:00", 1 + n / 20000,
                      1 + n / 800 % 25, n / 60 % 24, n % 60, n % 60);
        row.time = text;
        std::snprintf(text, sizeof text, "20261217T0000%02dZ-%06x", n / 200 % 60, n / 200);
        row.run = text;
        std::snprintf(text, sizeof text, "QVL%07d", printer);
        row.serial = text;
        std::snprintf(text, sizeof text, "02-51-56-00-%02X-%02X", printer >> 8, printer & 0xFF);
        row.mac = text;
        row.oldAddress = "203.0.113." + std::to_string(2 + printer);
        row.newAddress = "203.0.113." + std::to_string(2 + (printer + 1) % 250);
        row.outcome = n % 2 == 0 ? quorvex::JournalOutcome::Sent : quorvex::JournalOutcome::Confirmed;
        row.detail = n % 2 == 0 ? "" : row.mac + " ADDRESS SET " + row.newAddress;
        (n < kRows / 2 ? rotated : current) << quorvex::journalLine(row);
    }
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("qvx-history-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path path = folder / "journal.csv";
    writeJournal(path);
    const auto bytes = fs::file_size(path) + fs::file_size(quorvex::rotatedJournalPath(path));

    std::printf("%-36s %10s %10s\n", "step (100,000 rows, best of 5)", "ms", "entries");
    double best[5] = {1e9, 1e9, 1e9, 1e9, 1e9};
    std::size_t counts[5] = {};
    for (int round = 0; round < 5; ++round) {
        Clock::time_point start = Clock::now();
        const quorvex::JournalReadResult read = quorvex::readJournal(path);
        best[0] = std::min(best[0], millisecondsSince(start));
        counts[0] = read.rows.size();

        const quorvex::JournalFilter filters[] = {
            {},
            {quorvex::MacAddress::parse("02-51-56-00-00-2A"), {}, {}, {}},
            {{}, {}, quorvex::parseJournalTime("2026-05-01"), {}},
            {{}, {}, {}, std::string("20261217T000010Z-0000fa")},
        };
        for (int f = 0; f < 4; ++f) {
            start = Clock::now();
            counts[f + 1] = quorvex::journalEntries(read.rows, filters[f]).size();
            best[f + 1] = std::min(best[f + 1], millisecondsSince(start));
        }
    }
    const char* names[] = {"read both files", "filter: none (collapse only)", "filter: --mac",
                           "filter: --since", "filter: --run"};
    for (int i = 0; i < 5; ++i)
        std::printf("%-36s %10.1f %10zu\n", names[i], best[i], counts[i]);
    std::printf("%-36s %10.1f %10s\n", "read + widest filter", best[0] + best[1], "");
    std::printf("journal: %.1f MB in two files\n", static_cast<double>(bytes) / 1e6);
    fs::remove_all(folder);
    return best[0] + best[1] < 500.0 ? 0 : 1;
}
