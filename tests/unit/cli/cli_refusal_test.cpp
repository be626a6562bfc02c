// What a refusal says and ends with: a MAC the discovery did not hear is not sent to (and is no
// run for undo), every refusal says it was not sent, a batch refused whole and one sent in part
// end differently; undo goes back segment by segment, and a stale neighbour entry of the printer
// itself holds nothing; history names what made each move and a short run id.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fake_core.h"
#include "journal_folder.h"
#include "journal_moves.h"
#include "quorvex/journal.h"
#include "quorvex/journal_source.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kMac1 = "02-51-56-00-00-01";
const std::string kMac2 = "02-51-56-00-00-02";
const std::string kNobody = "02-51-56-00-00-77";

bool says(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(NotSent, AMacNoPrinterAnsweredWithIsNotSentToUnlessUnseen) {
    struct Case {
        std::vector<std::string> args;
        int code;
        bool sends;
    };
    const Case cases[] = {
        {{"assign", kNobody, "203.0.113.60"}, code(ExitCode::InvalidInput), false},
        {{"assign", "02:51:56:00:00:77", "203.0.113.60", "--json"}, code(ExitCode::InvalidInput), false},
        {{"assign", kNobody, "203.0.113.60", "--unseen"}, code(ExitCode::NotConfirmed), true},
        {{"assign", kMac1, "203.0.113.60"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        FakeCore core;
        core.printers = {printer(1, "203.0.113.20")};
        std::vector<std::string> argv{"--no-journal"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CliRun run = runWith(core, argv);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(!core.assignCalls.empty(), c.sends) << run.err;
        if (c.sends) continue;
        EXPECT_TRUE(says(run.err, "no printer answered with this MAC (" + kNobody + ")")) << run.err;
        EXPECT_TRUE(says(run.err, "not sent")) << run.err;
        EXPECT_TRUE(says(run.err, "--unseen")) << run.err;
    }
}

TEST(NotSent, ABatchSaysWhatItSentAndEndsByWhetherAnyWasSent) {
    struct Case {
        const char* name;
        std::string lines;
        int code;
        std::string last;  ///< the last line of standard output
        std::size_t sent;  ///< printers sent to
    };
    const Case cases[] = {
        {"all sent", kMac1 + ",203.0.113.50\n" + kMac2 + ",203.0.113.51\n", 0, "2 sent, 0 refused (not sent)",
         2},
        {"a malformed line stops the file", kMac1 + ",203.0.113.50\n" + kMac2 + ",203.0.113.300\n",
         code(ExitCode::InvalidInput), "0 sent, 2 refused (not sent)", 0},
        {"every line refused by the address check", kMac1 + ",198.51.100.50\n" + kMac2 + ",198.51.100.51\n",
         code(ExitCode::InvalidInput), "0 sent, 2 refused (not sent)", 0},
        {"a line to a MAC nobody answered with", kMac1 + ",203.0.113.50\n" + kNobody + ",203.0.113.51\n",
         code(ExitCode::PartlySent), "1 sent, 1 refused (not sent)", 1},
        {"a line the address check refuses", kMac1 + ",203.0.113.50\n" + kMac2 + ",203.0.113.1\n",
         code(ExitCode::PartlySent), "1 sent, 1 refused (not sent)", 1},
        {"an address in use stops the batch", kMac1 + ",203.0.113.50\n" + kMac2 + ",203.0.113.99\n",
         code(ExitCode::AddressInUse), "0 sent, 2 refused (not sent)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCore core;
        core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
        core.liveHosts = {ip("203.0.113.99")};
        const CliRun run = runWith(core, {"--no-journal", "batch", "-"}, c.lines);
        EXPECT_EQ(run.code, c.code) << run.err;
        ASSERT_FALSE(run.outLines().empty()) << run.err;
        EXPECT_EQ(run.outLines().back(), c.last) << run.out;
        std::size_t sent = 0;
        for (const auto& call : core.assignCalls)
            sent += call.first.size();
        EXPECT_EQ(sent, c.sent);
        // every refusal on standard error says that nothing of it went out
        for (const std::string& line : run.errLines()) {
            if (says(line, "error:") || says(line, "quorvex-cli: line")) {
                EXPECT_TRUE(says(line, "not sent")) << line;
            }
        }
    }
}

TEST(NotSent, ARefusedAssignIsNoRunForUndo) {
    JournalFolder folder("cli-refusal-test");
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
    const CliRun moved = runWith(core, {"--journal", folder.file(), "batch", "-"}, kMac1 + ",203.0.113.50\n");
    ASSERT_EQ(moved.code, 0) << moved.err;
    const CliRun mistyped = runWith(core, {"--journal", folder.file(), "assign", kNobody, "203.0.113.60"});
    EXPECT_EQ(mistyped.code, code(ExitCode::InvalidInput)) << mistyped.err;
    const CliRun undo = runWith(core, {"--journal", folder.file(), "undo", "--last"});
    EXPECT_EQ(undo.code, 0) << undo.err;
    EXPECT_EQ(core.printers[0].address, ip("203.0.113.20")) << "the batch, not the refusal, was undone";
}

TEST(NotSent, UndoOverTwoSegmentsMovesBackWhatTheRecordGivesMaskAndGatewayFor) {
    JournalFolder folder("cli-refusal-test");
    FakeCore core;
    core.printers = {printer(1, "203.0.113.50"), printer(2, "203.0.113.51")};
    // printer 1 was put at 198.51.100.20 by an earlier run, with its segment's mask and gateway;
    // printer 2 came with a factory address of another segment the record never set
    appendMove(folder.file(), "20261217T100000Z-aaaaaa", "cli", "assign", kMac1, "203.0.113.20",
               "198.51.100.20", "255.255.255.0", "198.51.100.1");
    const std::string run = "20261217T110000Z-bbbbbb";
    appendMove(folder.file(), run, "cli", "watch", kMac1, "198.51.100.20", "203.0.113.50", "255.255.255.0",
               "203.0.113.1");
    appendMove(folder.file(), run, "cli", "watch", kMac2, "198.18.5.20", "203.0.113.51", "255.255.255.0",
               "203.0.113.1");
    const CliRun undo = runWith(core, {"--journal", folder.file(), "undo", run});
    EXPECT_EQ(undo.code, code(ExitCode::PartlySent)) << undo.err;
    EXPECT_EQ(core.printers[0].address, ip("198.51.100.20")) << undo.err;
    ASSERT_FALSE(core.assignCalls.empty());
    ASSERT_TRUE(core.assignCalls[0].second.params);
    EXPECT_EQ(core.assignCalls[0].second.params->mask, ip("255.255.255.0"));
    EXPECT_EQ(core.assignCalls[0].second.params->gateway, ip("198.51.100.1"));
    EXPECT_EQ(core.printers[1].address, ip("203.0.113.51"));
    EXPECT_TRUE(says(undo.err, "printer " + kMac2 +
                                   ": its old address 198.18.5.20 lies outside the adapter's "
                                   "subnet 203.0.113.0/24 and the journal holds no mask and "
                                   "gateway for it: left alone"))
        << undo.err;
    EXPECT_EQ(undo.outLines().back(), "1 sent, 1 refused (not sent)");
}

TEST(NotSent, AStaleNeighbourEntryOfThePrinterItselfHoldsNothingAndAHolderIsNamed) {
    struct Case {
        const char* name;
        std::string entry;  ///< the MAC the PC's neighbour table keeps for 203.0.113.20
        int code;
        bool back;
    };
    const Case cases[] = {
        {"the printer's own entry", kMac1, 0, true},
        {"another host's entry", "0A-00-00-00-00-42", code(ExitCode::AddressInUse), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JournalFolder folder("cli-refusal-test");
        FakeCore core;
        core.printers = {printer(1, "203.0.113.20")};
        ASSERT_EQ(runWith(core, {"--journal", folder.file(), "assign", kMac1, "203.0.113.50"}).code, 0);
        core.neighbourEntries = {{ip("203.0.113.20"), *MacAddress::parse(c.entry)}};
        const CliRun undo = runWith(core, {"--journal", folder.file(), "undo", "--last"});
        EXPECT_EQ(undo.code, c.code) << undo.err;
        EXPECT_EQ(core.printers[0].address == ip("203.0.113.20"), c.back) << undo.err;
        if (!c.back) {
            EXPECT_TRUE(says(undo.err, "203.0.113.20 is held by a live host (" + c.entry)) << undo.err;
        }
    }
}

TEST(NotSent, HistoryNamesWhatMadeEachMoveAndAShortRunThatCommandsTake) {
    JournalFolder folder("cli-refusal-test");
    struct Move {
        const char* face;
        const char* command;
        const char* by;
    };
    const Move moves[] = {
        {"desktop", "batch", "desktop batch"},
        {"desktop", "onekey", "desktop one-key"},
        {"desktop", "manual", "desktop manual input"},
        {"cli", "assign", "cli assign"},
        {"cli", "watch", "cli watch"},
        {"desktop", "undo", "undo"},
    };
    int n = 0;
    for (const Move& move : moves) {
        ++n;
        const std::string run = "20261217T1" + std::to_string(n) + "0000Z-00000" + std::to_string(n);
        appendMove(folder.file(), run, move.face, move.command, "02-51-56-00-00-0" + std::to_string(n),
                   "203.0.113.2" + std::to_string(n), "203.0.113.5" + std::to_string(n));
    }
    appendMove(folder.file(), "20261217T170000Z-00000a", "cli", "undo", kMac1, "203.0.113.51", "203.0.113.21",
               "", "", JournalOutcome::Refused);
    FakeCore core;
    const CliRun history = runWith(core, {"--journal", folder.file(), "history"});
    ASSERT_EQ(history.code, 0) << history.err;
    const std::vector<std::string> lines = history.outLines();
    ASSERT_EQ(lines.size(), std::size(moves) + 2) << history.out;
    EXPECT_TRUE(says(lines[0], "BY")) << lines[0];
    for (std::size_t i = 0; i < std::size(moves); ++i) {
        EXPECT_TRUE(says(lines[i + 1], std::string("  ") + moves[i].by + "  ")) << lines[i + 1];
        EXPECT_TRUE(says(lines[i + 1], "00000" + std::to_string(i + 1))) << lines[i + 1];
        EXPECT_FALSE(says(lines[i + 1], "Z-")) << "the run's short id alone: " << lines[i + 1];
    }
    EXPECT_TRUE(says(lines.back(), "refused (not sent)")) << lines.back();

    const CliRun one = runWith(core, {"--journal", folder.file(), "history", "--run", "000004", "--json"});
    ASSERT_EQ(one.code, 0) << one.err;
    const json rows = json::parse(one.out)["rows"];
    ASSERT_EQ(rows.size(), 1u) << one.out;
    EXPECT_EQ(rows[0]["run"], "20261217T140000Z-000004");
}

TEST(NotSent, ASourceAndAShortRunAreOneRuleOfTheCoreApi) {
    JournalRow row;
    const auto source = [&](const char* face, const char* command) {
        row.face = face;
        row.command = command;
        return journalSource(row);
    };
    EXPECT_EQ(source("desktop", "batch"), JournalSource::DesktopBatch);
    EXPECT_EQ(source("desktop", "onekey"), JournalSource::DesktopOneKey);
    EXPECT_EQ(source("desktop", "manual"), JournalSource::DesktopManual);
    EXPECT_EQ(source("desktop", "release"), JournalSource::Desktop);
    EXPECT_EQ(source("cli", "batch"), JournalSource::Command);
    EXPECT_EQ(source("cli", "undo"), JournalSource::Undo);
    row.command = "a\x1b[2Jb";
    EXPECT_EQ(journalCommandWord(row), "");
    EXPECT_EQ(journalShortRun("20261217T141043Z-3f9a2c"), "3f9a2c");
    EXPECT_EQ(journalShortRun("handmade"), "handmade");
    EXPECT_TRUE(journalRunMatches("20261217T141043Z-3f9a2c", "3f9a2c"));
    EXPECT_TRUE(journalRunMatches("20261217T141043Z-3f9a2c", "20261217T141043Z-3f9a2c"));
    EXPECT_FALSE(journalRunMatches("20261217T141043Z-3f9a2c", "3f9a2"));
    EXPECT_FALSE(journalRunMatches("20261217T141043Z-3f9a2c", ""));
}

}  // namespace
}  // namespace quorvex::cli::testing
