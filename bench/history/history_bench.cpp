// A journal of 100,000 rows in two files, read and filtered in memory: the time of each step.
// Then, with the program `quorvex-cli` given: `history` over 1,000,000 rows in the files that
// 10 MB rotation leaves (time and peak memory of each form), and a command's start (the current
// file with its checkpoint) after 10 rotations. Each measured reading runs as a process of its
// own, so that its peak memory is its own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quorvex/journal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Row `n` of a site's record: 250 printers, a "sent" and its outcome each, runs of 200 rows
/// (their ids from the time of their first row), `perMonth` rows a month.
quorvex::JournalRow siteRow(int n, int perMonth) {
    quorvex::JournalRow row;
    row.face = "cli";
    row.command = "batch";
    row.adapter = "eth0";
    row.local = "203.0.113.10/24";
    row.mask = "255.255.255.0";
    row.gateway = "203.0.113.1";
    const int printer = n / 2 % 250;
    char text[64];
    const int month = 1 + n / perMonth % 12;
    const int day = 1 + n / (perMonth / 25) % 25;
    std::snprintf(text, sizeof text, "2026-%02d-%02dT%02d:%02d:%02d+08:00", month, day, n / 60 % 24, n % 60,
                  n % 60);
    row.time = text;
    const int first = n / 200 * 200;  // the run's first row
    std::snprintf(text, sizeof text, "2026%02d%02dT0000%02dZ-%06x", 1 + first / perMonth % 12,
                  1 + first / (perMonth / 25) % 25, n / 200 % 60, n / 200);
    row.run = text;
    std::snprintf(text, sizeof text, "QVL%07d", printer);
    row.serial = text;
    std::snprintf(text, sizeof text, "02-51-56-00-%02X-%02X", printer >> 8, printer & 0xFF);
    row.mac = text;
    row.oldAddress = "203.0.113." + std::to_string(2 + printer);
    row.newAddress = "203.0.113." + std::to_string(2 + (printer + 1) % 250);
    row.outcome = n % 2 == 0 ? quorvex::JournalOutcome::Sent : quorvex::JournalOutcome::Confirmed;
    row.detail = n % 2 == 0 ? "" : row.mac + " ADDRESS SET " + row.newAddress;
    return row;
}

// A million rows over ten months.
constexpr int kRowsPerMonth = 100000;

/// Rows appended as a command's writer does, a thousand at a time, until `done` says so.
template <typename Done>
int writeRecord(const fs::path& path, Done done) {
    quorvex::JournalWriter writer(path);
    int n = 0;
    while (!done(n)) {
        std::vector<quorvex::JournalRow> rows;
        for (int i = 0; i < 1000; ++i)
            rows.push_back(siteRow(n++, kRowsPerMonth));
        if (writer.append(rows)) return -1;
    }
    return n;
}

struct Measured {
    double seconds = 0;
    double peakMb = 0;
    int status = -1;
};

/// A program run to its end, its output thrown away: wall time and peak resident memory. Spawned
/// without a copy of this process (posix_spawn), so that the peak is the program's alone.
Measured measure(const std::vector<std::string>& argv, bool quiet = true) {
    std::fflush(stdout);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Measured measured;
    const Clock::time_point start = Clock::now();
    pid_t child = -1;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child) return measured;
    measured.seconds = millisecondsSince(start) / 1000.0;
    measured.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return measured;
}

/// What a command's start reads of the journal (the watch's given addresses, undo --last).
int readStart(const fs::path& path) {
    const quorvex::JournalReadResult read = quorvex::readCurrentJournal(path);
    const std::size_t entries = quorvex::journalEntries(read.rows).size();
    std::printf("%zu rows, %zu entries, latest run %s\n", read.rows.size(), entries,
                quorvex::latestSentRun(read.rows).c_str());
    return read.error ? 1 : 0;
}

std::uintmax_t folderBytes(const fs::path& path) {
    std::uintmax_t bytes = 0;
    for (const fs::path& file : quorvex::journalFiles(path))
        bytes += fs::file_size(file);
    return bytes;
}

constexpr int kLargeRows = 1000000;

/// The processes measured over the records that benchLargeRecord wrote, run from a process of
/// their own: a child's peak memory starts at its parent's (exec folds it in), and this one stays
/// small. False when a bound was missed.
bool measureLargeRecord(const std::string& cli, const fs::path& folder) {
    constexpr double kHistoryPeakMb = 50.0;
    const fs::path large = folder / "large" / "journal.csv";
    const fs::path rotated = folder / "rotated" / "journal.csv";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string latest = siteRow(kLargeRows - 2, kRowsPerMonth).run;
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        bool history;  ///< under the history bound
    };
    const Case cases[] = {
        {"history (table), 1,000,000 rows", {cli, "--journal", large.string(), "history"}, true},
        {"history --json", {cli, "--journal", large.string(), "history", "--json"}, true},
        {"history --csv", {cli, "--journal", large.string(), "history", "--csv"}, true},
        {"history --mac", {cli, "--journal", large.string(), "history", "--mac", "02-51-56-00-00-2A"}, true},
        {"history --since (last month)",
         {cli, "--journal", large.string(), "history", "--since", "2026-10-01"},
         true},
        {"history --run (the latest)", {cli, "--journal", large.string(), "history", "--run", latest}, true},
        {"start after 10 rotations", {self, "--start", rotated.string()}, false},
        {"start, 1,000,000 rows", {self, "--start", large.string()}, false},
    };
    std::printf("%-36s %10s %14s\n", "process", "seconds", "peak RSS (MB)");
    bool kept = true;
    for (const Case& c : cases) {
        const Measured m = measure(c.argv);
        std::printf("%-36s %10.2f %14.1f%s\n", c.name, m.seconds, m.peakMb, m.status == 0 ? "" : "  FAILED");
        kept = kept && m.status == 0 && (!c.history || m.peakMb < kHistoryPeakMb);
    }
    std::printf("history's bound: under %.0f MB of peak memory\n", kHistoryPeakMb);
    return kept;
}

/// The two records in `folder`: large/ (1,000,000 rows) and rotated/ (10 rotations).
bool writeLargeRecords(const fs::path& folder) {
    const fs::path large = folder / "large" / "journal.csv";
    const fs::path rotated = folder / "rotated" / "journal.csv";
    fs::create_directories(large.parent_path());
    fs::create_directories(rotated.parent_path());
    const Clock::time_point writing = Clock::now();
    if (writeRecord(large, [](int n) { return n >= kLargeRows; }) < 0) return false;
    const int rotatedRows =
        writeRecord(rotated, [&](int) { return quorvex::journalFiles(rotated).size() > 10; });
    std::printf("\nwritten in %.1f s: %d rows, %.1f MB in %zu files; %d rows in %zu files (10 rotations)\n",
                millisecondsSince(writing) / 1000.0, kLargeRows,
                static_cast<double>(folderBytes(large)) / 1e6, quorvex::journalFiles(large).size(),
                rotatedRows, quorvex::journalFiles(rotated).size());
    return rotatedRows > 0;
}

/// history over 1,000,000 rows and a start after 10 rotations; false when a bound was missed.
bool benchLargeRecord(const fs::path& folder, const std::string& cli) {
    if (!writeLargeRecords(folder)) return false;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    return measure({self, "--measure", cli, folder.string()}, false).status == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--start") return readStart(argv[2]);
    // The records alone, kept for measuring by hand (/usr/bin/time -v quorvex-cli ... history).
    if (argc == 3 && std::string(argv[1]) == "--write") return writeLargeRecords(argv[2]) ? 0 : 1;
    if (argc == 4 && std::string(argv[1]) == "--measure") return measureLargeRecord(argv[2], argv[3]) ? 0 : 1;
    constexpr int kRows = 100000;
    const fs::path folder = fs::temp_directory_path() / ("qvx-history-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path path = folder / "journal.csv";
    {
        // Written as the writer lays them out, without a flush per row: only the reading is timed.
        std::ofstream rotated(quorvex::rotatedJournalPath(path), std::ios::binary);
        std::ofstream current(path, std::ios::binary);
        rotated << quorvex::journalHeader() << "\n";
        current << quorvex::journalHeader() << "\n";
        for (int n = 0; n < kRows; ++n) {
            const quorvex::JournalRow row = siteRow(n, 20000);
            (n < kRows / 2 ? rotated : current) << quorvex::journalLine(row);
        }
    }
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
            {{}, {}, {}, std::string("20260313T000010Z-0000fa")},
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
    bool kept = best[0] + best[1] < 500.0;
    if (argc == 3 && std::string(argv[1]) == "--cli") kept = benchLargeRecord(folder, argv[2]) && kept;
    fs::remove_all(folder);
    return kept ? 0 : 1;
}
