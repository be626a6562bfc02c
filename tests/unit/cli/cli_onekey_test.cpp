// onekey over the scripted core: printers paired with free addresses, consent at a terminal, and
// the addresses the record keeps offered to no printer.
#include <gtest/gtest.h>

#include "fake_core.h"
#include "reserved_journal.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;

struct PairingCase {
    int printers;
    int freeAddresses;
    int moves;     ///< printers given an address
    int exitCode;  ///< with --yes
};

class OneKeyPairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(OneKeyPairing, GivesPrinterIFreeAddressIAndListsTheRest) {
    FakeCore core;
    for (int n = 1; n <= GetParam().printers; ++n)
        core.printers.push_back(printer(n, "203.0.113." + std::to_string(19 + n)));
    for (int n = 0; n < GetParam().freeAddresses; ++n)
        core.freeAddresses.push_back(ip("203.0.113." + std::to_string(200 - n)));
    const CliRun run = runWith(core, {"onekey", "--yes", "--json"});
    EXPECT_EQ(run.code, GetParam().exitCode) << run.err;
    const json body = json::parse(run.out);
    ASSERT_EQ(body["plan"].size(), static_cast<std::size_t>(GetParam().moves));
    for (int i = 0; i < GetParam().moves; ++i) {
        EXPECT_EQ(body["plan"][i]["mac"], core.printers[i].mac);
        EXPECT_EQ(body["plan"][i]["new_address"], "203.0.113." + std::to_string(200 - i));
    }
    ASSERT_EQ(body["unassigned"].size(), static_cast<std::size_t>(GetParam().printers - GetParam().moves));
    for (const json& left : body["unassigned"])
        EXPECT_EQ(left["reason"], "no free address left");
    std::size_t entries = 0;
    for (const auto& call : core.assignCalls) {
        EXPECT_EQ(call.second.params->gateway, ip("203.0.113.1"));  // the PC's adapter's
        for (const AssignEntry& entry : call.first)
            EXPECT_FALSE(entry.address.isZero());
        entries += call.first.size();
    }
    EXPECT_EQ(entries, static_cast<std::size_t>(GetParam().moves));
}

INSTANTIATE_TEST_SUITE_P(Table, OneKeyPairing,
                         ::testing::Values(PairingCase{3, 200, 3, 0}, PairingCase{3, 3, 3, 0},
                                           PairingCase{4, 2, 2, code(ExitCode::NotConfirmed)},
                                           PairingCase{2, 0, 0, code(ExitCode::NotApplied)},
                                           PairingCase{0, 5, 0, 0}));

struct ConsentCase {
    bool terminal;
    std::string answer;
    bool applied;
};

class OneKeyConsent : public ::testing::TestWithParam<ConsentCase> {};

TEST_P(OneKeyConsent, AppliesOnlyAfterAYesAtATerminal) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
    core.freeAddresses = {ip("203.0.113.100"), ip("203.0.113.101")};
    const CliRun run = runWith(core, {"onekey"}, GetParam().answer, GetParam().terminal);
    EXPECT_EQ(core.assignCalls.empty(), !GetParam().applied);
    EXPECT_EQ(run.code, GetParam().applied ? 0 : code(ExitCode::NotApplied)) << run.err;
    EXPECT_NE(run.out.find("QVL0000002  02-51-56-00-00-02  203.0.113.21  203.0.113.101"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err.find("[y/N]") != std::string::npos, GetParam().terminal);
}

INSTANTIATE_TEST_SUITE_P(Table, OneKeyConsent,
                         ::testing::Values(ConsentCase{false, "y\n", false}, ConsentCase{true, "y\n", true},
                                           ConsentCase{true, " YES \n", true},
                                           ConsentCase{true, "n\n", false}, ConsentCase{true, "", false},
                                           ConsentCase{true, "yes please\n", false}));

TEST(OneKey, WithoutYesOffATerminalSaysHowToApply) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.freeAddresses = {ip("203.0.113.100")};
    const CliRun run = runWith(core, {"onekey"});
    EXPECT_EQ(run.errLines(),
              std::vector<std::string>{"quorvex-cli: plan not applied: standard input is not a "
                                       "terminal; pass --yes to assign"});
    EXPECT_EQ(run.out,
              "plan: 1 of 1 printers, 1 free addresses\n"
              "SERIAL      MAC                ADDRESS       NEW ADDRESS\n"
              "QVL0000001  02-51-56-00-00-01  203.0.113.20  203.0.113.100\n");
}

struct ReservedPairingCase {
    std::string name;
    bool noJournal;
    std::vector<std::string> planned;   ///< the new address of printer 1, then printer 2 ("" left out)
    std::vector<std::string> reserved;  ///< the free addresses not offered
    int exitCode;
};

class OneKeyReserved : public ::testing::TestWithParam<ReservedPairingCase> {};

// Printers 1 (at .20) and 2 (at .21) answer; .60, .61 and .62 are free to ARP. The record keeps
// .60 for printer 9, which is off, and .61 for printer 1, which answers at .20: the discovery
// ends that one (a "seen" row) unless --no-journal, and .61 is offered again.
TEST_P(OneKeyReserved, OffersNoAddressTheRecordKeepsForAnotherPrinter) {
    const ReservedPairingCase& c = GetParam();
    TempJournal journal;
    std::vector<JournalRow> rows = movedRows(9, "203.0.113.60");
    const std::vector<JournalRow> first = movedRows(1, "203.0.113.61");
    rows.insert(rows.end(), first.begin(), first.end());
    journal.write(rows);
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
    core.freeAddresses = {ip("203.0.113.60"), ip("203.0.113.61"), ip("203.0.113.62")};
    std::vector<std::string> args = {"--journal", journal.file(), "onekey", "--yes", "--json"};
    if (c.noJournal) args = {"--no-journal", "onekey", "--yes", "--json"};
    const JournalNamed named(journal.file());  // what --no-journal still reads
    const CliRun run = runWith(core, args);
    EXPECT_EQ(run.code, c.exitCode) << c.name << ": " << run.err;
    const json body = json::parse(run.out);
    std::vector<std::string> planned(2);
    for (const json& move : body["plan"])
        planned[move["mac"] == core.printers[0].mac ? 0 : 1] = move["new_address"];
    EXPECT_EQ(planned, c.planned) << c.name;
    std::vector<std::string> reserved;
    for (const json& kept : body["reserved"])
        reserved.push_back(kept["address"]);
    EXPECT_EQ(reserved, c.reserved) << c.name;
    for (const auto& call : core.assignCalls)
        for (const AssignEntry& entry : call.first)
            EXPECT_NE(entry.address, ip("203.0.113.60")) << c.name;
    EXPECT_NE(run.err.find("free address 203.0.113.60 is reserved for " + holderText(9) + ": not offered"),
              std::string::npos)
        << c.name << ": " << run.err;
    // What the discovery taught, and only that: printer 1 seen at .20.
    std::vector<std::string> seen;
    for (const JournalRow& row : journal.rows())
        if (row.outcome == JournalOutcome::Seen)
            seen.push_back(row.mac + " " + row.newAddress + " " + row.command);
    EXPECT_EQ(seen, c.noJournal ? std::vector<std::string>{}
                                : std::vector<std::string>{"02-51-56-00-00-01 203.0.113.20 onekey"})
        << c.name;
    // Every planned address now kept for its printer, .60 still for printer 9.
    if (!c.noJournal) {
        const Reservations after = journal.reservations();
        EXPECT_EQ(after.find(ip("203.0.113.60"))->mac, *MacAddress::parse(printer(9, "0.0.0.0").mac));
        EXPECT_EQ(after.find(ip("203.0.113.61"))->mac, *MacAddress::parse(core.printers[0].mac));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OneKeyReserved,
                         ::testing::Values(
                             ReservedPairingCase{
                                 "learnt", false, {"203.0.113.61", "203.0.113.62"}, {"203.0.113.60"}, 0},
                             ReservedPairingCase{"not learnt with --no-journal: .61 stays kept",
                                                 true,
                                                 {"203.0.113.62", ""},
                                                 {"203.0.113.60", "203.0.113.61"},
                                                 code(ExitCode::NotConfirmed)}));

TEST(OneKeyReserved, WhenEveryFreeAddressIsReservedNothingIsSent) {
    TempJournal journal;
    std::vector<JournalRow> rows = movedRows(8, "203.0.113.60");
    const std::vector<JournalRow> other = movedRows(9, "203.0.113.61");
    rows.insert(rows.end(), other.begin(), other.end());
    journal.write(rows);
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.freeAddresses = {ip("203.0.113.60"), ip("203.0.113.61")};
    const CliRun run = runWith(core, {"--journal", journal.file(), "onekey", "--yes"});
    EXPECT_EQ(run.code, code(ExitCode::NotApplied)) << run.err;
    EXPECT_TRUE(core.sentNothing());
    EXPECT_NE(run.out.find("plan: 0 of 1 printers, 0 free addresses, 2 reserved"), std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace quorvex::cli::testing
