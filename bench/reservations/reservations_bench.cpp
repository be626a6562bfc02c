// A command's start reads the record's reservations: readReservations over a current file of
// 100,000 rows of 500 printers and 2,000 addresses (moves, sightings and releases), written
// directly. Each reading runs as a process of its own, so that its time and peak memory are its
// own; an empty journal read the same way is the base the reading adds to.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quorvex/journal.h"
#include "quorvex/reservations.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
constexpr int kPrinters = 500;
constexpr int kAddresses = 2000;
constexpr double kTargetMs = 50.0;

/// Row `n`: mostly a move's "sent" row and its outcome; every 40th pair a sighting, every 97th
/// a release. Printer and address change from one move to the next.
quorvex::JournalRow siteRow(int n) {
    quorvex::JournalRow row;
    const int move = n / 2;
    const int printer = move * 7 % kPrinters;
    const int address = move * 13 % kAddresses;
    char text[64];
    std::snprintf(text, sizeof text, "2026-%02d-%02dT%02d:%02d:%02d+08:00", 1 + move / 5000 % 12,
                  1 + move / 200 % 28, move / 60 % 24, move % 60, n % 60);
    row.time = text;
    std::snprintf(text, sizeof text, "20261217T%06dZ-%06x", move / 100 % 240000, move / 100);
    row.run = text;
    row.face = move % 3 == 0 ? "desktop" : "cli";
    row.command = "batch";
    row.adapter = "eth0";
    row.local = "198.18.0.10/15";
    std::snprintf(text, sizeof text, "QVL%07d", printer);
    row.serial = text;
    std::snprintf(text, sizeof text, "02-51-56-00-%02X-%02X", printer >> 8, printer & 0xFF);
    row.mac = text;
    row.oldAddress =
        "198.18." + std::to_string((address + 1) / 250) + "." + std::to_string(1 + (address + 1) % 250);
    row.newAddress = "198.18." + std::to_string(address / 250) + "." + std::to_string(1 + address % 250);
    row.mask = "255.254.0.0";
    row.gateway = "198.18.0.1";
    if (move % 97 == 0) {
        row.outcome = quorvex::JournalOutcome::Released;
        row.newAddress.clear();
        row.detail = "reserved since 2026-01-01T00:00:00+08:00 by run 20261217T000000Z-000000";
    } else if (move % 40 == 0) {
        row.outcome = quorvex::JournalOutcome::Seen;
        row.detail = "answers from " + row.newAddress + ", not from " + row.oldAddress;
    } else {
        row.outcome = n % 2 == 0 ? quorvex::JournalOutcome::Sent : quorvex::JournalOutcome::Confirmed;
        row.detail = n % 2 == 0 ? "" : row.mac + " ADDRESS SET " + row.newAddress;
    }
    return row;
}

bool writeRecord(const fs::path& path, int rows) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << quorvex::journalHeader() << "\n";
    for (int n = 0; n < rows; ++n)
        out << quorvex::journalLine(siteRow(n));
    return static_cast<bool>(out);
}

/// The same rows as the journal keeps them: a file that reaches the rotation size moves aside
/// (journal.1.csv) and the current file starts with its checkpoint.
bool writeRotatedRecord(const fs::path& path, int rows) {
    const fs::path kept = quorvex::rotatedJournalPath(path, 1);
    int n = 0;
    {
        std::ofstream out(kept, std::ios::binary | std::ios::trunc);
        out << quorvex::journalHeader() << "\n";
        while (n < rows && static_cast<std::uintmax_t>(out.tellp()) < quorvex::kJournalRotateBytes)
            out << quorvex::journalLine(siteRow(n++));
        if (!out) return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << quorvex::journalHeader() << "\n";
    for (const quorvex::JournalRow& row : quorvex::journalCheckpoint(kept))
        out << quorvex::journalLine(row);
    for (; n < rows; ++n)
        out << quorvex::journalLine(siteRow(n));
    return static_cast<bool>(out);
}

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// The child: one reading, "milliseconds peak-before peak-after reservations".
int readOnce(const fs::path& path) {
    const double before = peakMb();
    const Clock::time_point start = Clock::now();
    const quorvex::ReservationsRead read = quorvex::readReservations(path);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%.3f %.1f %.1f %zu\n", ms, before, peakMb(), read.reservations.size());
    return read.error ? 1 : 0;
}

struct Reading {
    double ms = -1, peakBeforeMb = 0, peakMb = 0;
    std::size_t reservations = 0;
};

/// One reading by a process of its own (posix_spawn: no copy of this process's memory).
Reading measure(const fs::path& path) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path output = path.parent_path() / "reading.txt";
    std::vector<std::string> argv{self, "--read", path.string()};
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t child = -1;
    Reading reading;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return reading;
    std::ifstream in(output);
    in >> reading.ms >> reading.peakBeforeMb >> reading.peakMb >> reading.reservations;
    return reading;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read") return readOnce(argv[2]);
    // The record alone, kept for measuring by hand (perf, /usr/bin/time -v).
    if (argc == 3 && std::string(argv[1]) == "--write") return writeRecord(argv[2], kRows) ? 0 : 1;
    if (argc == 3 && std::string(argv[1]) == "--write-rotated")
        return writeRotatedRecord(argv[2], kRows) ? 0 : 1;
    const fs::path folder =
        fs::temp_directory_path() / ("qvx-reservations-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path large = folder / "journal.csv";
    const fs::path empty = folder / "empty" / "journal.csv";
    const fs::path rotated = folder / "rotated" / "journal.csv";
    fs::create_directories(empty.parent_path());
    fs::create_directories(rotated.parent_path());
    // The checkpoint is made in a process of its own: the readings' peak memory is theirs alone.
    const std::string writeRotated =
        "'" + fs::read_symlink("/proc/self/exe").string() + "' --write-rotated '" + rotated.string() + "'";
    if (!writeRecord(large, kRows) || !writeRecord(empty, 0) || std::system(writeRotated.c_str()) != 0) {
        std::fprintf(stderr, "bench: cannot write the journal in %s\n", folder.string().c_str());
        return 1;
    }
    std::printf(
        "journal: %d rows, %d printers, %d addresses, %.1f MB; as the journal keeps them: "
        "journal.1.csv %.1f MB, the current file %.1f MB (its checkpoint first)\n",
        kRows, kPrinters, kAddresses, static_cast<double>(fs::file_size(large)) / 1e6,
        static_cast<double>(fs::file_size(quorvex::rotatedJournalPath(rotated, 1))) / 1e6,
        static_cast<double>(fs::file_size(rotated)) / 1e6);
    std::printf("%-36s %12s %16s %16s %14s\n", "reading", "time (ms)", "peak before (MB)", "peak after (MB)",
                "reservations");
    bool kept = true;
    const Reading base = measure(empty);
    std::printf("%-36s %12.2f %16.1f %16.1f %14zu\n", "empty journal", base.ms, base.peakBeforeMb,
                base.peakMb, base.reservations);
    double worst = 0;
    double worstOneFile = 0;
    for (const auto& [journal, what] : {std::pair{rotated, "rotated"}, std::pair{large, "in one file"}}) {
        for (int run = 1; run <= 3; ++run) {
            const Reading r = measure(journal);
            const std::string name = std::string("100,000 rows ") + what + ", run " + std::to_string(run);
            std::printf("%-36s %12.2f %16.1f %16.1f %14zu%s\n", name.c_str(), r.ms, r.peakBeforeMb, r.peakMb,
                        r.reservations, r.ms < 0 ? "  FAILED" : "");
            kept = kept && r.ms >= 0;
            (journal == rotated ? worst : worstOneFile) =
                std::max(journal == rotated ? worst : worstOneFile, r.ms);
        }
    }
    std::printf("one file of 100,000 rows (a journal that never rotated, the worst case): slowest %.1f ms\n",
                worstOneFile);
    std::printf(
        "target: reading the reservations of the journal as it keeps them adds at most %.0f ms to a "
        "command's start: %s (slowest %.1f ms)\n",
        kTargetMs, kept && worst <= kTargetMs ? "kept" : "MISSED", worst);
    fs::remove_all(folder);
    return kept && worst <= kTargetMs ? 0 : 1;
}
