// assign over the scripted core: the outcome from the reply and the next discovery, confirmation,
// the mask and gateway sent, a suspicious ARP answer.
#include <gtest/gtest.h>

#include "fake_core.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;

struct AssignCase {
    bool replies;
    bool moves;
    int exitCode;
    std::string status;  ///< the last line
    std::string reply;   ///< the reply line
};

class AssignOutcome : public ::testing::TestWithParam<AssignCase> {};

TEST_P(AssignOutcome, IsReportedFromTheReplyAndTheNextDiscovery) {
    FakeCore core;
    FakeCore::Printer p = printer(1, "203.0.113.20");
    p.replies = GetParam().replies;
    p.moves = GetParam().moves;
    core.printers = {p};
    const CliRun run = runWith(core, {"assign", "02:51:56:00:00:01", "203.0.113.50"});
    EXPECT_EQ(run.code, GetParam().exitCode) << run.err;
    EXPECT_EQ(run.out, "02-51-56-00-00-01 -> 203.0.113.50 (mask 255.255.255.0, gateway 203.0.113.1)\n" +
                           GetParam().reply + "\n" + GetParam().status + "\n");
    // One discovery before, then up to three rounds until the printer answers from its new address.
    EXPECT_EQ(core.discoverCalls, GetParam().moves ? 2 : 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AssignOutcome,
    ::testing::Values(AssignCase{true, true, 0, "confirmed: the printer answers from 203.0.113.50",
                                 "reply: 02-51-56-00-00-01 ADDRESS SET 203.0.113.50"},
                      AssignCase{true, false, code(ExitCode::NotConfirmed),
                                 "not confirmed: the printer answers from 203.0.113.20",
                                 "reply: 02-51-56-00-00-01 ADDRESS SET 203.0.113.50"},
                      AssignCase{false, true, 0, "confirmed: the printer answers from 203.0.113.50",
                                 "reply: (none)"},
                      AssignCase{false, false, code(ExitCode::NotConfirmed),
                                 "not confirmed: the printer answers from 203.0.113.20", "reply: (none)"}));

TEST(Assign, APrinterThatNoLongerAnswersDiscoveryIsNotConfirmed) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.printers[0].vanishes = true;
    const CliRun run = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50", "--json"});
    EXPECT_EQ(run.code, code(ExitCode::NotConfirmed));
    const json body = json::parse(run.out);
    EXPECT_EQ(body["results"][0]["status"], "replied_not_confirmed");
    EXPECT_EQ(body["results"][0]["answers_from"], nullptr);
    core.printers[0].hidden = false;
    core.printers[0].address = ip("203.0.113.20");
    EXPECT_NE(runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50"})
                  .out.find("not confirmed: the printer did not answer discovery"),
              std::string::npos);
}

struct ConfirmCase {
    const char* name;
    bool moves;                       ///< the set request arrived
    std::vector<PrinterInfo> forged;  ///< discovery answers another host sends
    std::set<Ipv4Address> live;       ///< hosts that answer ARP with kLiveHostMac
    bool printerAnswersArp;
    bool rawArp;
    std::string status;      ///< the last line
    bool forgedArp = false;  ///< another host answers ARP for the target as the printer
};

class Confirmation : public ::testing::TestWithParam<ConfirmCase> {};

// Confirmed only when the printer answers discovery from its target and ARP shows the target
// held by the printer's own hardware address, and by nobody else.
TEST_P(Confirmation, NeedsDiscoveryAndThePrintersOwnArpAnswer) {
    const ConfirmCase& c = GetParam();
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.printers[0].moves = c.moves;
    core.printers[0].answersArp = c.printerAnswersArp;
    core.rawArp = c.rawArp;
    core.forged = c.forged;
    core.liveHosts = c.live;
    if (c.forgedArp) core.forgedArp[ip("203.0.113.50")] = *MacAddress::parse("02-51-56-00-00-01");
    const CliRun run = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50", "--force"});
    EXPECT_EQ(run.code, c.status.starts_with("confirmed") ? 0 : code(ExitCode::NotConfirmed)) << c.name;
    EXPECT_EQ(run.outLines().back(), c.status) << c.name;
    EXPECT_EQ(core.confirmed, std::vector<Ipv4Address>{ip("203.0.113.50")}) << c.name;
}

const PrinterInfo kForgedAtTarget{"02-51-56-00-00-01", "QVL0000001", ip("203.0.113.50")};

INSTANTIATE_TEST_SUITE_P(
    Table, Confirmation,
    ::testing::Values(
        ConfirmCase{"moved", true, {}, {}, true, true, "confirmed: the printer answers from 203.0.113.50"},
        ConfirmCase{
            "set requests lost, a forged answer from the target",
            false,
            {kForgedAtTarget},
            {},
            true,
            true,
            "not confirmed: an answer from 203.0.113.50 claims 02-51-56-00-00-01, but no ARP answer for "
            "203.0.113.50 came from 02-51-56-00-00-01"},
        ConfirmCase{
            "a forged answer from an address a live host holds",
            false,
            {kForgedAtTarget},
            {ip("203.0.113.50")},
            true,
            true,
            "not confirmed: an answer from 203.0.113.50 claims 02-51-56-00-00-01, but 203.0.113.50 is "
            "held by 0A-00-00-00-00-99"},
        ConfirmCase{
            "moved onto an address a live host holds too",
            true,
            {},
            {ip("203.0.113.50")},
            true,
            true,
            "not confirmed: an answer from 203.0.113.50 claims 02-51-56-00-00-01, but 203.0.113.50 is "
            "held by 0A-00-00-00-00-99"},
        ConfirmCase{
            "set requests lost, a forged answer and forged ARP from the target",
            false,
            {kForgedAtTarget},
            {},
            true,
            true,
            "not confirmed: an answer from 203.0.113.50 claims 02-51-56-00-00-01, but 3 ARP frames for "
            "203.0.113.50 came from another Ethernet source than the sender they name "
            "(02-51-56-00-00-01): suspicious, not counted",
            true},
        ConfirmCase{"without raw ARP, by the kernel's table",
                    true,
                    {},
                    {},
                    true,
                    false,
                    "confirmed: the printer answers from 203.0.113.50"}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST(Confirmation, ABusyPortIsTriedUntilTheDeadlineAndThenSaidSo) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.bindFailures = 3;
    const CliRun retried = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50"});
    EXPECT_EQ(retried.code, 0) << retried.err;
    EXPECT_GT(core.slept.count(), 0);

    core.printers = {printer(1, "203.0.113.20")};
    core.assignCalls.clear();
    core.bindFailures = 1000000;
    core.slept = {};
    const CliRun busy = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.51", "--json"});
    EXPECT_EQ(busy.code, code(ExitCode::NotConfirmed));
    EXPECT_EQ(busy.err, "quorvex-cli: could not check: port 9100 is busy\n");
    EXPECT_GE(core.slept.count(), 5000);
    EXPECT_EQ(json::parse(busy.out)["results"][0]["seen"], "could not check: port 9100 is busy");
}

struct ParamsCase {
    std::vector<std::string> options;
    std::string mask;
    std::string gateway;
};

class AssignParams : public ::testing::TestWithParam<ParamsCase> {};

// What the address check settled is what the request carries: each value given, else the
// adapter's.
TEST_P(AssignParams, DefaultToThePcsAdapter) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    std::vector<std::string> args{"assign", "02-51-56-00-00-01", "203.0.113.50"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    ASSERT_EQ(runWith(core, args).code, 0);
    ASSERT_EQ(core.assignCalls.size(), 1u);
    const std::optional<NetParams>& params = core.assignCalls[0].second.params;
    ASSERT_TRUE(params);
    EXPECT_EQ(params->mask, ip(GetParam().mask));
    EXPECT_EQ(params->gateway, ip(GetParam().gateway));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AssignParams,
    ::testing::Values(ParamsCase{{}, "255.255.255.0", "203.0.113.1"},
                      ParamsCase{{"--mask", "255.255.0.0"}, "255.255.0.0", "203.0.113.1"},
                      ParamsCase{{"--gateway", "203.0.113.254"}, "255.255.255.0", "203.0.113.254"},
                      ParamsCase{{"--mask", "255.255.255.128", "--gateway", "203.0.113.126"},
                                 "255.255.255.128",
                                 "203.0.113.126"}));

TEST(SuspiciousArp, ForAnUnforcedTargetRefusesItAsHeld) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.forgedArp[ip("203.0.113.50")] = *MacAddress::parse("02-51-56-00-00-01");
    const CliRun run = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50"});
    EXPECT_EQ(run.code, code(ExitCode::AddressInUse)) << run.out;
    EXPECT_NE(
        run.err.find("3 ARP frames for 203.0.113.50 came from another Ethernet source than the sender they "
                     "name (02-51-56-00-00-01): suspicious, not counted"),
        std::string::npos)
        << run.err;
    EXPECT_TRUE(core.sentNothing());
}

}  // namespace
}  // namespace quorvex::cli::testing
