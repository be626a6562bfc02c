// onekey over the scripted core: printers paired with free addresses, consent at a terminal.
#include <gtest/gtest.h>

#include "fake_core.h"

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

}  // namespace
}  // namespace quorvex::cli::testing
