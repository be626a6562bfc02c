// What the program says when it does not send, end to end: a MAC nobody answered with, a batch
// refused whole or in part, a watch that names no printers, and an undo right after a batch,
// while the PC's neighbour table still maps the old address to the printer itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli_lab.h"

namespace {

using namespace quorvex::cli_lab;

/// A journal of the test's own.
std::string journalFor(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvx-refusal-lab-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (name + ".csv");
    std::filesystem::remove(file);
    return file.string();
}

bool says(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// The last line of `text`.
std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    const std::size_t at = trimmed.rfind('\n');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

/// Runs `command` in this (the PC's) namespace; whether it succeeded.
bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Lab: 3 local printers (p1 .20, p2 .21, p3 .22).
TEST(CliRefusal, AMistypedMacIsNotSentToAndIsNoRunForUndo) {
    const std::string journal = journalFor("mistyped");
    const Printer& p3 = lab::printerNamed("p3");
    const Cli moved = cli({"--journal", journal, "assign", p3.mac, "203.0.113.63"});
    ASSERT_EQ(moved.code, 0) << moved.err;
    const int requests = assignRequestsSeen();

    const Cli mistyped = cli({"--journal", journal, "assign", "02-51-56-00-0F-77", "203.0.113.64"});
    EXPECT_EQ(mistyped.code, 3) << mistyped.err;
    EXPECT_TRUE(says(mistyped.err, "no printer answered with this MAC (02-51-56-00-0F-77)")) << mistyped.err;
    EXPECT_TRUE(says(mistyped.err, "not sent")) << mistyped.err;
    EXPECT_EQ(assignRequestsSeen(), requests) << "nothing went out";

    // undo --last takes the move that was sent, not the refusal
    const Cli undo = cli({"--journal", journal, "undo", "--last"});
    EXPECT_EQ(undo.code, 0) << undo.err;
    EXPECT_TRUE(holds(p3, p3.address)) << undo.err;
}

TEST(CliRefusal, ABatchSaysWhatWasSentAndEndsByWhetherAnyWas) {
    const std::string journal = journalFor("batch");
    const Printer& p2 = lab::printerNamed("p2");
    const int before = assignRequestsSeen();
    const Cli malformed = cli({"--journal", journal, "batch", "-"},
                              p2.mac + ",203.0.113.72\n02-51-56-00-0F-78,203.0.113.300\n");
    EXPECT_EQ(malformed.code, 3) << malformed.err;
    EXPECT_TRUE(says(malformed.err, "line 2: bad address \"203.0.113.300\" (not sent)")) << malformed.err;
    EXPECT_EQ(lastLine(malformed.out), "0 sent, 2 refused (not sent)") << malformed.out;
    EXPECT_EQ(assignRequestsSeen(), before);

    const Cli part =
        cli({"--journal", journal, "batch", "-"}, p2.mac + ",203.0.113.72\n02-51-56-00-0F-78,203.0.113.73\n");
    EXPECT_EQ(part.code, 9) << part.err;
    EXPECT_EQ(lastLine(part.out), "1 sent, 1 refused (not sent)") << part.out;
    EXPECT_TRUE(holds(p2, "203.0.113.72"));

    // the record reads like a log book: the command that made the move and a short run id
    const Cli history = cli({"--journal", journal, "history"});
    ASSERT_EQ(history.code, 0) << history.err;
    EXPECT_TRUE(says(history.out, "cli batch")) << history.out;
    EXPECT_TRUE(says(history.out, "refused (not sent)")) << history.out;
    EXPECT_FALSE(says(history.out, "Z-")) << "short run ids only\n" << history.out;

    const Cli back = cli({"--journal", journal, "undo", "--last"});
    EXPECT_EQ(back.code, 0) << back.err;
    EXPECT_TRUE(holds(p2, p2.address)) << back.err;
}

TEST(CliRefusal, AWatchThatNamesNoPrintersDoesNotStart) {
    const int before = assignRequestsSeen();
    const Cli watch = cli({"--no-journal", "watch", "--pool", "203.0.113.100-203.0.113.109", "--once"});
    EXPECT_EQ(watch.code, 2) << watch.err;
    EXPECT_TRUE(says(watch.err, "--any-printer")) << watch.err;
    EXPECT_TRUE(says(watch.err, "nothing sent")) << watch.err;
    EXPECT_EQ(assignRequestsSeen(), before);
}

TEST(CliRefusal, UndoRightAfterABatchIsNotHeldByThePrintersOwnNeighbourEntry) {
    const std::string journal = journalFor("stale");
    const Printer& p1 = lab::printerNamed("p1");
    const Cli batch = cli({"--journal", journal, "batch", "-"}, p1.mac + ",203.0.113.81\n");
    ASSERT_EQ(batch.code, 0) << batch.err;
    ASSERT_TRUE(holds(p1, "203.0.113.81"));

    // The PC's table still maps the old address to the printer that left it, as it does for a
    // while after a batch: that printer is no other holder.
    ASSERT_TRUE(
        shell("ip neigh replace " + p1.address + " lladdr " + colons(p1.mac) + " dev eth0 nud reachable"));
    const Cli undo = cli({"--journal", journal, "undo", "--last"});
    EXPECT_EQ(undo.code, 0) << undo.err;
    EXPECT_FALSE(says(undo.err, "held by")) << undo.err;
    EXPECT_TRUE(holds(p1, p1.address)) << undo.err;

    // Another device's entry is a holder, and the message names its MAC.
    ASSERT_EQ(cli({"--journal", journal, "batch", "-"}, p1.mac + ",203.0.113.81\n").code, 0);
    ASSERT_TRUE(shell("ip neigh replace " + p1.address + " lladdr 02:4c:00:00:0f:42 dev eth0 nud permanent"));
    const Cli held = cli({"--journal", journal, "undo", "--last"});
    shell("ip neigh del " + p1.address + " dev eth0");
    EXPECT_EQ(held.code, 4) << held.err;
    EXPECT_TRUE(says(held.err, p1.address + " is held by a live host (02-4C-00-00-0F-42")) << held.err;
    EXPECT_TRUE(holds(p1, "203.0.113.81")) << "left alone";
    // and back, for the tests after this one
    EXPECT_EQ(cli({"--no-journal", "assign", p1.mac, p1.address}).code, 0);
}

}  // namespace
