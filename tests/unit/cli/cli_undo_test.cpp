// undo as a command like the others: what the journal says of a run's printers (a MAC that names
// no single printer, a later run's move, two printers with one old address) and what the record
// keeps for others decide which printers go back, before anything is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "fake_core.h"
#include "journal_folder.h"
#include "journal_moves.h"
#include "quorvex/journal.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kMac1 = "02-51-56-00-00-01";
const std::string kMac2 = "02-51-56-00-00-02";
const std::string kMac3 = "02-51-56-00-00-03";

/// The runs a case's history made: `run` is undone, `later` moved some of its printers since.
struct Runs {
    std::string run;
    std::string later;
};

/// A journaled batch from standard input; its run.
std::string batch(FakeCore& core, const std::string& file, const std::string& lines) {
    const CliRun run = runWith(core, {"--journal", file, "batch", "-", "--json"}, lines);
    EXPECT_EQ(run.code, 0) << run.err;
    return run.code == 0 ? json::parse(run.out)["run"].get<std::string>() : std::string();
}

std::string assign(FakeCore& core, const std::string& file, const std::string& mac,
                   const std::string& address) {
    const CliRun run = runWith(core, {"--journal", file, "assign", mac, address, "--json"});
    EXPECT_EQ(run.code, 0) << run.err;
    return run.code == 0 ? json::parse(run.out)["run"].get<std::string>() : std::string();
}

/// Printers 1 and 2 (at .20 and .21) moved to .50 and .51 by one batch.
std::string moveTwo(FakeCore& core, const std::string& file) {
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
    return batch(core, file, kMac1 + ",203.0.113.50\n" + kMac2 + ",203.0.113.51\n");
}

/// The production line: three printers arrive with one factory address and are moved apart.
Runs productionLine(FakeCore& core, const std::string& file) {
    core.printers = {printer(1, "203.0.113.50"), printer(2, "203.0.113.50"), printer(3, "203.0.113.50")};
    return {
        batch(core, file, kMac1 + ",203.0.113.61\n" + kMac2 + ",203.0.113.62\n" + kMac3 + ",203.0.113.63\n"),
        ""};
}

/// A run whose journal also names FF-FF-FF-FF-FF-FF and 00-00-00-00-00-00, and a host on the
/// LAN that answers discovery for both.
Runs forgedMacs(FakeCore& core, const std::string& file) {
    core.printers = {printer(1, "203.0.113.20")};
    const std::string run = assign(core, file, kMac1, "203.0.113.50");
    appendMove(file, run, "cli", "assign", "FF-FF-FF-FF-FF-FF", "203.0.113.30", "203.0.113.60");
    appendMove(file, run, "cli", "assign", "00-00-00-00-00-00", "203.0.113.31", "203.0.113.61");
    core.forged = {{"FF-FF-FF-FF-FF-FF", "QVFORGED", ip("203.0.113.60")},
                   {"00-00-00-00-00-00", "QVFORGED", ip("203.0.113.61")}};
    return {run, ""};
}

/// Only such rows: nothing can go back.
Runs onlyForgedMacs(FakeCore& core, const std::string& file) {
    core.printers = {printer(1, "203.0.113.20")};
    const std::string run = newJournalRun();
    appendMove(file, run, "desktop", "batch", "ff:ff:ff:ff:ff:ff", "203.0.113.30", "203.0.113.60");
    appendMove(file, run, "desktop", "batch", "000000000000", "203.0.113.31", "203.0.113.61");
    core.forged = {{"FF-FF-FF-FF-FF-FF", "QVFORGED", ip("203.0.113.30")},
                   {"00-00-00-00-00-00", "QVFORGED", ip("203.0.113.31")}};
    return {run, ""};
}

/// Printer 2 moved on to .70 by a later assign.
Runs laterAssign(FakeCore& core, const std::string& file) {
    const std::string run = moveTwo(core, file);
    return {run, assign(core, file, kMac2, "203.0.113.70")};
}

/// Printer 2 moved on to .72 by the desktop program's manual input.
Runs laterDesktopMove(FakeCore& core, const std::string& file) {
    const std::string run = moveTwo(core, file);
    const std::string later = newJournalRun();
    appendMove(file, later, "desktop", "manual", kMac2, "203.0.113.51", "203.0.113.72");
    core.printers[1].address = ip("203.0.113.72");
    return {run, later};
}

/// Printer 1 moved away from .20, then printer 2 was given .20 and switched off: .20 is kept for it.
Runs oldAddressReservedForAnother(FakeCore& core, const std::string& file) {
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
    const std::string run = assign(core, file, kMac1, "203.0.113.50");
    assign(core, file, kMac2, "203.0.113.20");
    core.printers[1].hidden = true;
    return {run, ""};
}

struct UndoCase {
    const char* name;
    std::function<Runs(FakeCore&, const std::string&)> history;
    std::vector<std::string> args;  ///< after "undo"; {run} and {later} stand for the runs
    ExitCode exit;
    std::vector<std::string> said;          ///< on standard error, each somewhere
    std::vector<std::string> sent;          ///< the MACs the undo sent to, in order
    std::map<std::size_t, std::string> at;  ///< where printers end
    std::vector<std::string> refusedRows;   ///< the MACs the undo journals as refused
};

std::string withRuns(std::string text, const Runs& runs) {
    const std::pair<std::string, std::string> marks[] = {{"{run}", runs.run}, {"{later}", runs.later}};
    for (const auto& [mark, value] : marks)
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, mark.size(), value);
    return text;
}

class UndoCases : public ::testing::TestWithParam<UndoCase> {};

TEST_P(UndoCases, TheRecordDecidesWhoGoesBackAndEachRefusalIsNamed) {
    const UndoCase& c = GetParam();
    JournalFolder folder("cli-undo-test");
    FakeCore core;
    const Runs runs = c.history(core, folder.file());
    ASSERT_FALSE(runs.run.empty());
    const std::size_t callsBefore = core.assignCalls.size();

    std::vector<std::string> args = {"--journal", folder.file(), "undo"};
    for (const std::string& arg : c.args)
        args.push_back(withRuns(arg, runs));
    const CliRun undo = runWith(core, args);
    EXPECT_EQ(undo.code, code(c.exit)) << undo.err;
    for (const std::string& text : c.said)
        EXPECT_NE(undo.err.find(withRuns(text, runs)), std::string::npos) << withRuns(text, runs) << "\n"
                                                                          << undo.err;

    std::vector<std::string> sent;
    for (std::size_t call = callsBefore; call < core.assignCalls.size(); ++call)
        for (const AssignEntry& entry : core.assignCalls[call].first)
            if (std::find(sent.begin(), sent.end(), entry.mac.toString()) == sent.end())
                sent.push_back(entry.mac.toString());
    EXPECT_EQ(sent, c.sent);
    for (const auto& [index, address] : c.at)
        EXPECT_EQ(core.printers.at(index).address, ip(address)) << "printer " << index + 1;

    std::vector<std::string> refused;
    for (const JournalRow& row : readJournal(folder.file()).rows)
        if (row.command == "undo" && row.outcome == JournalOutcome::Refused) refused.push_back(row.mac);
    EXPECT_EQ(refused, c.refusedRows);
}

INSTANTIATE_TEST_SUITE_P(
    Undo, UndoCases,
    ::testing::Values(
        UndoCase{"ProductionLineOnlyTheFirstGoesBack",
                 productionLine,
                 {"--last"},
                 ExitCode::PartlySent,
                 {"printer " + kMac2 + ": 203.0.113.50 is also the old address of " + kMac1 +
                      "; only the first goes back: left alone",
                  "printer " + kMac3 + ": 203.0.113.50 is also the old address of " + kMac1 +
                      "; only the first goes back: left alone"},
                 {kMac1},
                 {{0, "203.0.113.50"}, {1, "203.0.113.62"}, {2, "203.0.113.63"}},
                 {kMac2, kMac3}},
        UndoCase{
            "GroupAndZeroMacsOfTheRecordAreNeverSent",
            forgedMacs,
            {"{run}"},
            ExitCode::PartlySent,
            {"a row of run {run}: MAC FF-FF-FF-FF-FF-FF is a group address, not one printer's: left alone",
             "a row of run {run}: MAC 00-00-00-00-00-00 is no printer's: left alone"},
            {kMac1},
            {{0, "203.0.113.20"}},
            {"FF-FF-FF-FF-FF-FF", "00-00-00-00-00-00"}},
        UndoCase{"ARunOfOnlySuchMacsSendsNothing",
                 onlyForgedMacs,
                 {"{run}"},
                 ExitCode::InvalidInput,
                 {"MAC FF-FF-FF-FF-FF-FF is a group address", "MAC 00-00-00-00-00-00 is no printer's"},
                 {},
                 {{0, "203.0.113.20"}},
                 {"FF-FF-FF-FF-FF-FF", "00-00-00-00-00-00"}},
        UndoCase{
            "APrinterALaterRunMovedIsLeftAlone",
            laterAssign,
            {"{run}"},
            ExitCode::PartlySent,
            {"printer " + kMac2 +
             " was moved to 203.0.113.70 by run {later} later: left alone (--force {later} moves it back "
             "anyway)"},
            {kMac1},
            {{0, "203.0.113.20"}, {1, "203.0.113.70"}},
            {kMac2}},
        UndoCase{"ForceNamingTheLaterRunMovesItBack",
                 laterAssign,
                 {"{run}", "--force", "{later}"},
                 ExitCode::Ok,
                 {"printer " + kMac2 +
                  " was moved to 203.0.113.70 by run {later} later: --force {later} moves it back"},
                 {kMac1, kMac2},
                 {{0, "203.0.113.20"}, {1, "203.0.113.21"}},
                 {}},
        UndoCase{"ALaterMoveByAnotherFaceCountsToo",
                 laterDesktopMove,
                 {"{run}"},
                 ExitCode::PartlySent,
                 {"printer " + kMac2 + " was moved to 203.0.113.72 by run {later} later: left alone"},
                 {kMac1},
                 {{0, "203.0.113.20"}, {1, "203.0.113.72"}},
                 {kMac2}},
        UndoCase{"ForceNamingARunThatMovedNoneOfThemSendsNothing",
                 laterAssign,
                 {"{run}", "--force", "{run}"},
                 ExitCode::InvalidInput,
                 {"--force \"{run}\": run {run} did not put any printer of run {run} where it is now"},
                 {},
                 {{0, "203.0.113.50"}, {1, "203.0.113.70"}},
                 {}},
        UndoCase{"AnOldAddressReservedForAnotherPrinterIsLeftAlone",
                 oldAddressReservedForAnother,
                 {"{run}"},
                 ExitCode::AddressInUse,
                 {"203.0.113.20 is reserved for QVL0000002 (" + kMac2 + ") since",
                  "(quorvex-cli release 203.0.113.20 ends it): left alone"},
                 {},
                 {{0, "203.0.113.50"}},
                 {kMac1}}),
    [](const ::testing::TestParamInfo<UndoCase>& row) { return std::string(row.param.name); });

TEST(Undo, JsonListsEveryPrinterLeftAloneWithItsReason) {
    JournalFolder folder("cli-undo-test");
    FakeCore core;
    productionLine(core, folder.file());
    const CliRun undo = runWith(core, {"--journal", folder.file(), "undo", "--last", "--json"});
    EXPECT_EQ(undo.code, code(ExitCode::PartlySent)) << undo.err;  // the first went back
    const json body = json::parse(undo.out);
    ASSERT_EQ(body["refused"].size(), 2u) << undo.out;
    EXPECT_NE(body["refused"][0]["message"].get<std::string>().find(kMac2), std::string::npos);
    ASSERT_EQ(body["results"].size(), 1u) << undo.out;

    // Every one left alone: the JSON of nothing sent still names each.
    JournalFolder again("cli-undo-test");
    FakeCore only;
    const Runs runs = onlyForgedMacs(only, again.file());
    const CliRun none = runWith(only, {"--journal", again.file(), "undo", runs.run, "--json"});
    EXPECT_EQ(none.code, code(ExitCode::InvalidInput)) << none.err;
    EXPECT_EQ(json::parse(none.out)["errors"].size(), 2u) << none.out;
    EXPECT_TRUE(only.sentNothing());
}

TEST(Undo, ForceTakesOneRunEachTime) {
    JournalFolder folder("cli-undo-test");
    FakeCore core;
    const Runs runs = laterAssign(core, folder.file());
    EXPECT_EQ(runWith(core, {"--journal", folder.file(), "undo", runs.run, "--force"}).code,
              code(ExitCode::Usage));
    // Each --force takes one run; one that moved none of the printers stops the undo whole.
    const CliRun twice = runWith(core, {"--journal", folder.file(), "undo", runs.run, "--force", runs.later,
                                        "--force", "20260101T000000Z-000000"});
    EXPECT_EQ(twice.code, code(ExitCode::InvalidInput)) << twice.err;
    EXPECT_NE(twice.err.find("--force \"20260101T000000Z-000000\": run 20260101T000000Z-000000 did not put"),
              std::string::npos)
        << twice.err;
    EXPECT_EQ(twice.err.find("--force \"" + runs.later + "\""), std::string::npos) << twice.err;
    EXPECT_EQ(core.printers[0].address, ip("203.0.113.50"));
    // The run after --force is its value, never RUN.
    const CliRun forced =
        runWith(core, {"--journal", folder.file(), "undo", "--force", runs.later, runs.run});
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_EQ(core.printers[1].address, ip("203.0.113.21"));
}

}  // namespace
}  // namespace quorvex::cli::testing
