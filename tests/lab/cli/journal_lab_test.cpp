// The journal end to end: a killed command leaves a "sent" row for every request that left, and
// an undo restores a batch and is journaled as a run of its own.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_lab.h"
#include "quorvex/journal.h"

namespace {

using namespace quorvex::cli_lab;

/// The journal rows of `path` whose outcome is `outcome`.
std::vector<quorvex::JournalRow> rowsWith(const std::string& path, quorvex::JournalOutcome outcome) {
    std::vector<quorvex::JournalRow> rows;
    for (const quorvex::JournalRow& row : quorvex::readJournal(path).rows)
        if (row.outcome == outcome) rows.push_back(row);
    return rows;
}

// Lab: 3 local printers. A command killed after its requests left and before it learnt their
// outcome leaves the journal a "sent" row for each of them.
TEST(CliJournal, AKilledCommandLeavesASentRowForEveryRequestThatLeft) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvx-journal-lab-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string journal = folder / "killed.csv";
    const std::string input = folder / "plan.csv";
    const Printer& p1 = lab::printerNamed("p1");
    const Printer& p2 = lab::printerNamed("p2");
    std::ofstream(input) << p1.mac << ",203.0.113.81\n" << p2.mac << ",203.0.113.82\n";

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv{QUORVEX_CLI, "--journal", journal, "batch", input};
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, QUORVEX_CLI, &files, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    // Killed as soon as both rows are there: the confirmation takes a discovery window at least.
    for (int wait = 0; wait < 2000 && rowsWith(journal, quorvex::JournalOutcome::Sent).size() < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the command ended before it was killed";

    const std::vector<quorvex::JournalRow> sent = rowsWith(journal, quorvex::JournalOutcome::Sent);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].mac, p1.mac);
    EXPECT_EQ(sent[0].oldAddress, p1.address);
    EXPECT_EQ(sent[0].newAddress, "203.0.113.81");
    EXPECT_EQ(sent[1].mac, p2.mac);
    EXPECT_EQ(quorvex::readJournal(journal).skipped, 0u);
    // The requests did leave: the printers moved although no outcome was written.
    for (int wait = 0; wait < 100 && !holds(p1, "203.0.113.81"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(holds(p1, "203.0.113.81"));

    // Undone from the journal alone: the killed run's printers go back.
    const Cli undo = cli({"--journal", journal, "undo", sent[0].run});
    EXPECT_EQ(undo.code, 0) << undo.err;
    EXPECT_TRUE(holds(p1, p1.address));
    EXPECT_TRUE(holds(p2, p2.address));
    std::filesystem::remove_all(folder);
}

// Lab: 3 local printers. A batch, then its undo: every printer is back where it was, and the
// undo is a run of its own in the journal, confirmed.
TEST(CliJournal, UndoOfABatchRestoresEveryPrinterAndJournalsIt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvx-journal-lab-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string journal = folder / "undo.csv";
    std::string csv = "serial,ip\n";
    int n = 0;
    for (const Printer& p : lab::current().printers)
        csv += p.serial + ",203.0.113." + std::to_string(90 + n++) + "\n";
    const Cli batch = cli({"--journal", journal, "batch", "-", "--json"}, csv);
    ASSERT_EQ(batch.code, 0) << batch.err;
    const std::string run = parsed(batch)["run"];
    n = 0;
    for (const Printer& p : lab::current().printers)
        EXPECT_TRUE(holds(p, "203.0.113." + std::to_string(90 + n++))) << p.name;

    // The confirmations just asked ARP for the old addresses, and the kernel keeps them reachable
    // for half a minute, which the conflict check takes as held: an undo minutes later meets
    // none of that, so the cache goes as time would clear it.
    ASSERT_EQ(std::system("ip neigh flush all"), 0);
    const Cli undo = cli({"--journal", journal, "undo", "--last", "--json"});
    EXPECT_EQ(undo.code, 0) << undo.err;
    EXPECT_EQ(parsed(undo)["confirmed"], lab::current().printers.size());
    n = 0;
    for (const Printer& p : lab::current().printers) {
        EXPECT_TRUE(holds(p, p.address)) << p.name;
        EXPECT_FALSE(holds(p, "203.0.113." + std::to_string(90 + n++))) << p.name;
    }
    std::size_t undone = 0;
    for (const quorvex::JournalRow& row : rowsWith(journal, quorvex::JournalOutcome::Confirmed)) {
        if (row.run == run) continue;
        EXPECT_EQ(row.command, "undo");
        ++undone;
    }
    EXPECT_EQ(undone, lab::current().printers.size());

    const Cli history = cli({"--journal", journal, "history", "--run", run});
    EXPECT_EQ(history.outLines().size(), 1 + lab::current().printers.size()) << history.out;
    std::filesystem::remove_all(folder);
}

}  // namespace
