// The journal the commands keep: a "sent" row before each request, the outcome after, refusals,
// a journal that cannot be written; plans by serial number; history and undo over it, also once
// it has rotated into kept files.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fake_core.h"
#include "journal_folder.h"
#include "quorvex/journal.h"
#include "quorvex/journal_source.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

FakeCore::Printer printer(int n, std::string_view address) {
    char mac[24];
    std::snprintf(mac, sizeof mac, "02-51-56-00-00-%02X", n & 0xFF);
    return makePrinter(mac, "QVL" + std::to_string(n), address);
}

std::vector<JournalRow> rowsOf(const std::string& file) {
    const JournalReadResult read = readJournal(file);
    EXPECT_EQ(read.skipped, 0u);
    return read.rows;
}

/// "MAC outcome" of every row, in order.
std::vector<std::string> outcomes(const std::vector<JournalRow>& rows) {
    std::vector<std::string> list;
    for (const JournalRow& row : rows)
        list.push_back(row.mac + " " + std::string(journalOutcomeText(row.outcome)));
    return list;
}

TEST(Journal, EachRequestIsJournaledBeforeItLeavesAndItsOutcomeAfter) {
    JournalFolder folder("cli-journal-test");
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
    core.printers[1].moves = false;
    core.printers[1].reply = "02-51-56-00-00-02 BUSY";
    std::vector<std::string> seenAtSend;
    core.onSend = [&](const AssignEntry& entry) {
        // What the disk holds at the moment the request leaves.
        for (const JournalRow& row : readJournal(folder.file()).rows)
            if (row.mac == entry.mac.toString() && row.outcome == JournalOutcome::Sent)
                seenAtSend.push_back(row.mac);
    };
    const CliRun run = runWith(core, {"--journal", folder.file(), "batch", "-", "--json"},
                               "mac,ip\n02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-02,203.0.113.51\n");
    EXPECT_EQ(run.code, code(ExitCode::NotConfirmed)) << run.err;
    EXPECT_EQ(seenAtSend, (std::vector<std::string>{"02-51-56-00-00-01", "02-51-56-00-00-02"}));

    const std::vector<JournalRow> rows = rowsOf(folder.file());
    // The second printer is sent again after the first discovery: still one "sent" row.
    EXPECT_EQ(outcomes(rows), (std::vector<std::string>{"02-51-56-00-00-01 sent", "02-51-56-00-00-02 sent",
                                                        "02-51-56-00-00-01 confirmed",
                                                        "02-51-56-00-00-02 replied but not confirmed"}));
    const JournalRow& first = rows[0];
    EXPECT_EQ(first.face, "cli");
    EXPECT_EQ(first.command, "batch");
    EXPECT_EQ(first.adapter, "eth0");
    EXPECT_EQ(first.local, "203.0.113.10/24");
    EXPECT_EQ(first.serial, "QVL1");
    EXPECT_EQ(first.oldAddress, "203.0.113.20");
    EXPECT_EQ(first.newAddress, "203.0.113.50");
    EXPECT_EQ(first.mask, "255.255.255.0");
    EXPECT_EQ(first.gateway, "203.0.113.1");
    EXPECT_TRUE(parseJournalTime(first.time));
    for (const JournalRow& row : rows)
        EXPECT_EQ(row.run, first.run);
    EXPECT_EQ(json::parse(run.out)["run"], first.run);
    EXPECT_EQ(rows[2].detail, "02-51-56-00-00-01 ADDRESS SET 203.0.113.50");
    EXPECT_EQ(rows[3].detail, "02-51-56-00-00-02 BUSY");
}

TEST(Journal, RefusedTargetsAndAStoppedPlanAreJournaledUnsent) {
    JournalFolder folder("cli-journal-test");
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
    core.liveHosts = {ip("203.0.113.51")};
    const CliRun run = runWith(core, {"--journal", folder.file(), "batch", "-"},
                               "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-02,203.0.113.51\n"
                               "02-51-56-00-00-03,198.51.100.7\n");
    EXPECT_EQ(run.code, code(ExitCode::AddressInUse)) << run.err;
    EXPECT_TRUE(core.sentNothing());
    const std::vector<JournalRow> rows = rowsOf(folder.file());
    EXPECT_EQ(outcomes(rows),
              (std::vector<std::string>{"02-51-56-00-00-03 refused", "02-51-56-00-00-01 not sent",
                                        "02-51-56-00-00-02 refused"}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0].detail.find("198.51.100.7"), std::string::npos) << rows[0].detail;
    EXPECT_EQ(rows[2].detail, "203.0.113.51 is held by a live host (0A-00-00-00-00-99)");
}

TEST(Journal, NoJournalWritesNoneAndAJournalThatCannotBeWrittenSendsNothing) {
    JournalFolder folder("cli-journal-test");
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    const std::string named = std::getenv("QUORVEX_JOURNAL");
    setenv("QUORVEX_JOURNAL", folder.file().c_str(), 1);
    const CliRun off = runWith(core, {"--no-journal", "assign", "02-51-56-00-00-01", "203.0.113.99"});
    setenv("QUORVEX_JOURNAL", named.c_str(), 1);
    EXPECT_EQ(off.code, 0) << off.err;
    EXPECT_FALSE(fs::exists(folder.file()));

    std::ofstream(folder.path() / "plain") << "a file, not a folder";
    const std::string unwritable = (folder.path() / "plain" / "journal.csv").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--journal", unwritable, "assign", "02-51-56-00-00-01", "203.0.113.60"},
          std::vector<std::string>{"--journal", unwritable, "onekey", "--yes"},
          std::vector<std::string>{"--journal", unwritable, "batch", "-"}}) {
        FakeCore fresh;
        fresh.printers = {printer(1, "203.0.113.20")};
        fresh.freeAddresses = {ip("203.0.113.70")};
        const CliRun run = runWith(fresh, args, "02-51-56-00-00-01,203.0.113.61\n");
        EXPECT_EQ(run.code, code(ExitCode::JournalFailure)) << args[2];
        EXPECT_EQ(run.err, "quorvex-cli: cannot write the journal " + unwritable +
                               ": Not a directory (--no-journal sends without one): nothing sent\n");
        EXPECT_TRUE(fresh.sentNothing());
        EXPECT_EQ(fresh.discoverCalls, 0);
    }
}

TEST(Journal, AWriteThatFailsLaterFinishesTheMovesWithAWarning) {
    JournalFolder folder("cli-journal-test");
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
    core.onSend = [&](const AssignEntry& entry) {
        // The file goes away under the command as the last request leaves (every "sent" row
        // written): a folder stands in its place.
        if (entry.mac.toString() == "02-51-56-00-00-02" && fs::is_regular_file(folder.file())) {
            fs::remove(folder.file());
            fs::create_directory(folder.file());
        }
    };
    const CliRun run = runWith(core, {"--journal", folder.file(), "batch", "-"},
                               "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-02,203.0.113.51\n");
    EXPECT_EQ(run.code, code(ExitCode::JournalFailure));
    EXPECT_EQ(core.printers[0].address, ip("203.0.113.50"));
    EXPECT_EQ(core.printers[1].address, ip("203.0.113.51"));
    EXPECT_NE(run.err.find("quorvex-cli: warning: could not write to the journal " + folder.file() +
                           ": Is a directory; the printers were moved"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("2 of 2 confirmed"), std::string::npos);
    // The outcome rows the journal did not take are on standard error.
    EXPECT_NE(run.err.find("quorvex-cli: not in the journal: "), std::string::npos) << run.err;
}

TEST(Journal, AFullDiskIsFoundBeforeAnythingIsSent) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    JournalFolder folder("cli-journal-test");
    const fs::path disk = folder.path() / "disk";
    fs::create_directory(disk);
    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    {
        std::ofstream fill(disk / "fill", std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), block.size()))
            fill.flush();
    }
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    const std::string file = (disk / "journal.csv").string();
    const CliRun run = runWith(core, {"--journal", file, "assign", "02-51-56-00-00-01", "203.0.113.50"});
    umount2(disk.c_str(), MNT_DETACH);
    EXPECT_EQ(run.code, code(ExitCode::JournalFailure));
    EXPECT_EQ(run.err, "quorvex-cli: cannot write the journal " + file +
                           ": No space left on device (--no-journal sends without one): nothing sent\n");
    EXPECT_TRUE(core.sentNothing());
}

struct SerialCase {
    const char* name;
    std::string plan;
    std::vector<std::string> errors;     ///< the lines of standard error
    std::vector<std::string> journaled;  ///< "MAC outcome" of the journal's rows
    int exit;
};

class SerialPlan : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialPlan, ResolvesByOneDiscoveryAndRefusesWhatItCannot) {
    const SerialCase& c = GetParam();
    JournalFolder folder("cli-journal-test");
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21"), printer(3, "203.0.113.22")};
    core.printers[2].serial = "QVL2";  // two printers answer with QVL2
    const CliRun run = runWith(core, {"--journal", folder.file(), "batch", "-"}, c.plan);
    EXPECT_EQ(run.code, c.exit) << run.err;
    EXPECT_EQ(run.errLines(), c.errors);
    EXPECT_EQ(outcomes(rowsOf(folder.file())), c.journaled);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialPlan,
    ::testing::Values(
        SerialCase{"ByOneSerial",
                   "serial,ip\nQVL1,203.0.113.50\n",
                   {},
                   {"02-51-56-00-00-01 sent", "02-51-56-00-00-01 confirmed"},
                   0},
        SerialCase{"ColumnsInEitherOrder",
                   "ip,serial,mask,gateway\n203.0.113.50,QVL1,255.255.255.0,203.0.113.1\n",
                   {},
                   {"02-51-56-00-00-01 sent", "02-51-56-00-00-01 confirmed"},
                   0},
        SerialCase{"Unknown",
                   "serial,ip\nQVL9,203.0.113.50\nQVL1,203.0.113.51\n",
                   {"quorvex-cli: line 2: no printer answers with serial \"QVL9\" (line not sent)"},
                   {" refused", "02-51-56-00-00-01 sent", "02-51-56-00-00-01 confirmed"},
                   code(ExitCode::PartlySent)},
        SerialCase{"AnsweredTwice",
                   "serial,ip\nQVL2,203.0.113.50\nQVL1,203.0.113.51\n",
                   {"quorvex-cli: line 2: serial \"QVL2\" is answered by 2 printers (02-51-56-00-00-02, "
                    "02-51-56-00-00-03): name the printer by its MAC (line not sent)"},
                   {" refused", "02-51-56-00-00-01 sent", "02-51-56-00-00-01 confirmed"},
                   code(ExitCode::PartlySent)},
        SerialCase{"OnlyUnknownSendsNothing",
                   "serial,ip\nQVL9,203.0.113.50\n",
                   {"quorvex-cli: line 2: no printer answers with serial \"QVL9\" (line not sent)"},
                   {" refused"},
                   code(ExitCode::InvalidInput)},
        // A header that names both columns: each line fills the one it knows.
        SerialCase{
            "MixedWithMacLines",
            "mac,serial,ip\n02-51-56-00-00-01,,203.0.113.50\n,QVL9,203.0.113.51\n"
            ",QVL2,203.0.113.52\n,QVL1,203.0.113.54\n",
            {"quorvex-cli: line 3: no printer answers with serial \"QVL9\" (line not sent)",
             "quorvex-cli: line 4: serial \"QVL2\" is answered by 2 printers (02-51-56-00-00-02, "
             "02-51-56-00-00-03): name the printer by its MAC (line not sent)",
             "quorvex-cli: line 5: MAC 02-51-56-00-00-01 (serial \"QVL1\") repeats line 2 (line not sent)"},
            {" refused", " refused", "02-51-56-00-00-01 refused", "02-51-56-00-00-01 sent",
             "02-51-56-00-00-01 confirmed"},
            code(ExitCode::PartlySent)},
        SerialCase{"MixedInAnotherOrder",
                   "ip,mac,serial\n203.0.113.50,02-51-56-00-00-02,\n203.0.113.51,,QVL9\n203.0.113.52,,QVL1\n",
                   {"quorvex-cli: line 3: no printer answers with serial \"QVL9\" (line not sent)"},
                   {" refused", "02-51-56-00-00-02 sent", "02-51-56-00-00-01 sent",
                    "02-51-56-00-00-02 confirmed", "02-51-56-00-00-01 confirmed"},
                   code(ExitCode::PartlySent)},
        // A line that fills both names one printer: the one discovered with that MAC and serial.
        SerialCase{"MacAndSerialOnOneLine",
                   "mac,serial,ip\n02-51-56-00-00-03,QVL2,203.0.113.53\n",
                   {},
                   {"02-51-56-00-00-03 sent", "02-51-56-00-00-03 confirmed"},
                   0},
        SerialCase{
            "MacThatAnswersWithAnotherSerial",
            "mac,serial,ip\n02-51-56-00-00-01,QVL2,203.0.113.53\n02-51-56-00-00-02,QVL2,203.0.113.54\n",
            {"quorvex-cli: line 2: printer 02-51-56-00-00-01 answers with serial \"QVL1\" (the line names "
             "02-51-56-00-00-01 with serial \"QVL2\") (line not sent)"},
            {"02-51-56-00-00-01 refused", "02-51-56-00-00-02 sent", "02-51-56-00-00-02 confirmed"},
            code(ExitCode::PartlySent)},
        SerialCase{
            "SerialThatAnswersFromAnotherMac",
            "mac,serial,ip\n02-51-56-00-00-09,QVL1,203.0.113.53\n",
            {"quorvex-cli: line 2: the printer with serial \"QVL1\" answers with MAC 02-51-56-00-00-01 "
             "(the line names 02-51-56-00-00-09 with serial \"QVL1\") (line not sent)"},
            {"02-51-56-00-00-09 refused"},
            code(ExitCode::InvalidInput)}),
    [](const ::testing::TestParamInfo<SerialCase>& param) { return std::string(param.param.name); });

TEST(SerialPlan, AssignTakesASerialInPlaceOfTheMac) {
    JournalFolder folder("cli-journal-test");
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
    const CliRun run =
        runWith(core, {"--journal", folder.file(), "assign", "--serial", "QVL2", "203.0.113.50"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(core.printers[1].address, ip("203.0.113.50"));
    EXPECT_EQ(rowsOf(folder.file()).back().serial, "QVL2");

    const CliRun both = runWith(core, {"assign", "--serial", "QVL2", "02-51-56-00-00-02", "203.0.113.51"});
    EXPECT_EQ(both.code, code(ExitCode::Usage));
    const CliRun unknown =
        runWith(core, {"--journal", folder.file(), "assign", "--serial", "NONE", "203.0.113.52"});
    EXPECT_EQ(unknown.code, code(ExitCode::InvalidInput));
    EXPECT_EQ(unknown.err, "quorvex-cli: no printer answers with serial \"NONE\" (line not sent)\n");
}

/// A batch of two printers, journaled in `file`; the run's id.
std::string moveTwo(FakeCore& core, const std::string& file) {
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21"), printer(3, "203.0.113.22")};
    const CliRun run = runWith(core, {"--journal", file, "batch", "-", "--json"},
                               "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-02,203.0.113.51\n");
    EXPECT_EQ(run.code, 0) << run.err;
    return json::parse(run.out)["run"];
}

/// The entries `history --json` with `args` lists.
std::size_t historyCount(FakeCore& core, const std::string& file, std::vector<std::string> args) {
    args.insert(args.begin(), {"--journal", file, "history", "--json"});
    const CliRun run = runWith(core, args);
    EXPECT_EQ(run.code, 0) << run.err;
    return json::parse(run.out)["rows"].size();
}

TEST(History, OneLineAPrinterAndRunFilteredByMacSerialRunAndTime) {
    JournalFolder folder("cli-journal-test");
    FakeCore core;
    const std::string first = moveTwo(core, folder.file());
    const CliRun second =
        runWith(core, {"--journal", folder.file(), "assign", "02-51-56-00-00-03", "203.0.113.52"});
    ASSERT_EQ(second.code, 0);

    const CliRun all = runWith(core, {"--journal", folder.file(), "history"});
    EXPECT_EQ(all.code, 0) << all.err;
    const std::vector<std::string> lines = all.outLines();
    ASSERT_EQ(lines.size(), 4u) << all.out;
    EXPECT_TRUE(lines[0].starts_with("TIME ")) << lines[0];
    EXPECT_NE(lines[1].find("QVL1"), std::string::npos);
    EXPECT_NE(lines[1].find("cli batch"), std::string::npos) << lines[1];
    // the run's short id; --run takes it as well as the whole id
    EXPECT_NE(lines[1].find("02-51-56-00-00-01  203.0.113.20 -> 203.0.113.50  confirmed  " +
                            journalShortRun(first)),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[3].find("QVL3"), std::string::npos);

    const auto count = [&](const std::vector<std::string>& args) {
        return historyCount(core, folder.file(), args);
    };
    EXPECT_EQ(count({}), 3u);
    EXPECT_EQ(count({"--mac", "02:51:56:00:00:02"}), 1u);
    EXPECT_EQ(count({"--serial", "QVL3"}), 1u);
    EXPECT_EQ(count({"--run", first}), 2u);
    EXPECT_EQ(count({"--since", "2000-01-01"}), 3u);
    EXPECT_EQ(count({"--since", "2999-01-01T00:00Z"}), 0u);
    EXPECT_EQ(runWith(core, {"--journal", folder.file(), "history", "--since", "yesterday"}).code,
              code(ExitCode::InvalidInput));

    const CliRun csv = runWith(core, {"--journal", folder.file(), "history", "--csv", "--run", first});
    EXPECT_EQ(csv.outLines().size(), 3u);
    EXPECT_EQ(csv.outLines()[0], journalHeader());

    // A cut-off last line is skipped, and said.
    std::ofstream(folder.file(), std::ios::app) << "2026-12-17T14:10:43+00:00,run,cli";
    const CliRun torn = runWith(core, {"--journal", folder.file(), "history"});
    EXPECT_EQ(torn.outLines().size(), 4u);
    EXPECT_NE(torn.err.find("1 line of"), std::string::npos) << torn.err;
}

/// Another printer's confirmed move, appended by a writer that rotates at every append: each call
/// is one rotation.
void rotateWithAnotherMove(const std::string& file) {
    JournalRow row;
    row.time = journalTimeNow();
    row.run = newJournalRun();
    row.face = "cli";
    row.command = "assign";
    row.mac = "02-51-56-00-00-09";
    row.newAddress = "203.0.113.59";
    row.outcome = JournalOutcome::Confirmed;
    ASSERT_FALSE(JournalWriter(file, 1).append(row));
}

TEST(JournalRotation, HistoryAndUndoReachTheOldestRunAfterThreeRotations) {
    JournalFolder folder("cli-journal-test");
    FakeCore core;
    const std::string oldest = moveTwo(core, folder.file());
    for (int n = 0; n < 3; ++n)
        rotateWithAnotherMove(folder.file());
    ASSERT_EQ(journalFiles(folder.file()).size(), 4u);
    const auto count = [&](const std::vector<std::string>& args) {
        return historyCount(core, folder.file(), args);
    };
    EXPECT_EQ(count({}), 5u);
    EXPECT_EQ(count({"--run", oldest}), 2u);
    const CliRun table = runWith(core, {"--journal", folder.file(), "history"});
    ASSERT_EQ(table.outLines().size(), 6u) << table.out;
    EXPECT_NE(table.outLines()[1].find("203.0.113.20 -> 203.0.113.50  confirmed  " + journalShortRun(oldest)),
              std::string::npos)
        << table.outLines()[1];

    // The latest run that sent anything lies three files back: the checkpoints carry it.
    const CliRun undo = runWith(core, {"--journal", folder.file(), "undo", "--last"});
    EXPECT_EQ(undo.code, 0) << undo.err;
    EXPECT_NE(undo.out.find("undo of run " + oldest + ": 2 printers"), std::string::npos) << undo.out;
    EXPECT_EQ(core.printers[0].address, ip("203.0.113.20"));
    EXPECT_EQ(core.printers[1].address, ip("203.0.113.21"));
    EXPECT_EQ(count({}), 7u);
    EXPECT_EQ(rowsOf(folder.file()).size(), 11u);
}

TEST(Undo, MovesEveryPrinterOfTheRunBackAndJournalsItAsARunOfItsOwn) {
    JournalFolder folder("cli-journal-test");
    FakeCore core;
    const std::string first = moveTwo(core, folder.file());
    const CliRun run = runWith(core, {"--journal", folder.file(), "undo", first});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(core.printers[0].address, ip("203.0.113.20"));
    EXPECT_EQ(core.printers[1].address, ip("203.0.113.21"));
    const std::vector<JournalRow> rows = rowsOf(folder.file());
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[4].command, "undo");
    EXPECT_NE(rows[4].run, first);
    EXPECT_EQ(rows[4].oldAddress, "203.0.113.50");
    EXPECT_EQ(rows[4].newAddress, "203.0.113.20");
    EXPECT_EQ(rows[7].outcome, JournalOutcome::Confirmed);

    // --last is the undo itself now: undoing it moves them again.
    EXPECT_EQ(runWith(core, {"--journal", folder.file(), "undo", "--last"}).code, 0);
    EXPECT_EQ(core.printers[0].address, ip("203.0.113.50"));
}

TEST(Undo, APrinterGoneOrAnOldAddressTakenIsLeftAloneAndTheOthersMove) {
    JournalFolder folder("cli-journal-test");
    FakeCore core;
    const std::string first = moveTwo(core, folder.file());
    core.printers[0].hidden = true;
    core.liveHosts = {ip("203.0.113.21")};
    const CliRun run = runWith(core, {"--journal", folder.file(), "undo", first});
    EXPECT_EQ(run.code, code(ExitCode::AddressInUse)) << run.err;
    EXPECT_NE(run.err.find("printer 02-51-56-00-00-01 no longer answers: left alone"), std::string::npos)
        << run.err;
    EXPECT_EQ(core.assignCalls.size(), 1u) << "nothing is sent when every printer is left alone";

    FakeCore other;
    const std::string second = moveTwo(other, folder.file());
    other.liveHosts = {ip("203.0.113.21")};
    const CliRun taken = runWith(other, {"--journal", folder.file(), "undo", second});
    EXPECT_NE(taken.err.find("203.0.113.21 is held by a live host (0A-00-00-00-00-99): left alone"),
              std::string::npos)
        << taken.err;
    EXPECT_EQ(other.printers[0].address, ip("203.0.113.20"));
    EXPECT_EQ(other.printers[1].address, ip("203.0.113.51"));
}

TEST(Undo, AnOldAddressOutsideTheAdaptersSubnetWantsMaskAndGateway) {
    JournalFolder folder("cli-journal-test");
    FakeCore core;
    core.printers = {printer(1, "198.51.100.20")};
    ASSERT_EQ(runWith(core, {"--journal", folder.file(), "assign", "02-51-56-00-00-01", "203.0.113.50"}).code,
              0);
    const CliRun without = runWith(core, {"--journal", folder.file(), "undo", "--last"});
    EXPECT_EQ(without.code, code(ExitCode::InvalidInput));
    EXPECT_EQ(without.err,
              "quorvex-cli: printer 02-51-56-00-00-01: its old address 198.51.100.20 lies outside the "
              "adapter's subnet 203.0.113.0/24 and the journal holds no mask and gateway for it: left alone "
              "(--mask and --gateway give them) (not sent)\n");
    EXPECT_EQ(without.outLines().back(), "0 sent, 1 refused (not sent)");
    EXPECT_EQ(core.assignCalls.size(), 1u);
    const CliRun with = runWith(core, {"--journal", folder.file(), "undo", "--last", "--mask",
                                       "255.255.255.0", "--gateway", "198.51.100.1"});
    EXPECT_EQ(core.printers[0].address, ip("198.51.100.20")) << with.err;
    EXPECT_EQ(runWith(core, {"--journal", folder.file(), "undo", "nope"}).code, code(ExitCode::InvalidInput));
}

}  // namespace
}  // namespace quorvex::cli::testing
