// The core's address check as assign, batch and onekey apply it: every rule refuses by name,
// nothing of a refused line is sent and the rest of a batch goes on; one-key plans pass over what
// the check refuses; a printer that neither replied nor moved is sent again, at most twice.
#include <gtest/gtest.h>

#include "fake_core.h"
#include "quorvex/address_rules.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;

const LocalInterface kAdapter25{"eth0", 2, ip("203.0.113.10"), ip("255.255.255.128"), ip("203.0.113.1")};

/// The PC at 203.0.113.10/25 behind 203.0.113.1, with a second address 198.51.100.10.
FakeCore pcOn25() {
    FakeCore core;
    core.local = kAdapter25;
    core.own = {ip("203.0.113.10"), ip("198.51.100.10")};
    return core;
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> target;  ///< IP, then options
    LocalInterface adapter;
    std::string error;
};

LocalInterface adapterWith(const char* address, const char* mask, const char* gateway,
                           const char* name = "eth0") {
    return {name, 2, ip(address), ip(mask), ip(gateway)};
}

const std::string kOutside25 =
    "203.0.113.200 is outside the PC's network 203.0.113.0/25 (the mask and gateway are the adapter's; give "
    "--mask and --gateway for another)";
const std::string kNoSubnet =
    ": it has no subnet to give addresses in; give a mask and a gateway (--mask, --gateway)";

std::vector<RefusalCase> refusalCases() {
    return {
        {"outside_adapter_subnet", {"203.0.113.200"}, kAdapter25, kOutside25},
        {"network_address",
         {"203.0.113.0"},
         kAdapter25,
         "203.0.113.0 is the network address of 203.0.113.0/25"},
        {"broadcast_address",
         {"203.0.113.127"},
         kAdapter25,
         "203.0.113.127 is the broadcast address of 203.0.113.0/25"},
        {"adapter_gateway", {"203.0.113.1"}, kAdapter25, "203.0.113.1 is the PC's gateway"},
        {"adapter_gateway_with_another",
         {"203.0.113.1", "--gateway", "203.0.113.2"},
         kAdapter25,
         "203.0.113.1 is the PC's gateway"},
        {"pc_own_address", {"203.0.113.10"}, kAdapter25, "203.0.113.10 is this PC's own address"},
        {"pc_other_adapter",
         {"198.51.100.10", "--mask", "255.255.255.0", "--gateway", "198.51.100.1"},
         kAdapter25,
         "198.51.100.10 is this PC's own address"},
        {"gateway_outside",
         {"203.0.113.50", "--gateway", "198.51.100.1"},
         kAdapter25,
         "gateway 198.51.100.1 is outside 203.0.113.0/25"},
        {"mask_not_contiguous",
         {"198.51.100.60", "--mask", "255.0.255.0", "--gateway", "198.51.100.1"},
         kAdapter25,
         "subnet mask 255.0.255.0 is not contiguous"},
        {"given_mask_31",
         {"198.51.100.60", "--mask", "255.255.255.254", "--gateway", "198.51.100.61"},
         kAdapter25,
         "subnet mask 255.255.255.254 (/31) is outside /8 to /30"},
        {"no_gateway",
         {"203.0.113.50"},
         adapterWith("203.0.113.10", "255.255.255.128", "0.0.0.0"),
         "no gateway known (the PC has no default route): give one (--gateway)"},
        {"adapter_31",
         {"203.0.113.50"},
         adapterWith("203.0.113.10", "255.255.255.254", "203.0.113.11"),
         "the PC's adapter eth0 is a /31" + kNoSubnet},
        {"adapter_32",
         {"203.0.113.50", "--gateway", "203.0.113.1"},
         adapterWith("203.0.113.10", "255.255.255.255", "0.0.0.0"),
         "the PC's adapter eth0 is a /32" + kNoSubnet},
        {"loopback",
         {"198.51.100.60", "--mask", "255.255.255.0", "--gateway", "198.51.100.1"},
         adapterWith("127.0.0.1", "255.0.0.0", "0.0.0.0", "lo"),
         "the PC's adapter lo is a loopback adapter: no printer can be reached on it"},
    };
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, AssignNamesTheRuleAndSendsNothing) {
    FakeCore core = pcOn25();
    core.local = GetParam().adapter;
    core.printers = {makePrinter("02-51-56-00-00-01", "QVL0000001", "203.0.113.20")};
    std::vector<std::string> args{"assign", "02-51-56-00-00-01"};
    args.insert(args.end(), GetParam().target.begin(), GetParam().target.end());
    const CliRun run = runWith(core, args);
    EXPECT_EQ(run.code, code(ExitCode::InvalidInput));
    EXPECT_EQ(run.err, "quorvex-cli: " + GetParam().error + " (not sent)\n");
    EXPECT_TRUE(core.sentNothing());
    EXPECT_EQ(core.discoverCalls, 0);
}

// Line 2 breaks the rule; line 3 brings its own mask and gateway and is sent all the same (on a
// loopback adapter nothing can be).
TEST_P(Refusal, BatchNamesTheLineAndSendsTheRest) {
    FakeCore core = pcOn25();
    core.local = GetParam().adapter;
    core.printers = {makePrinter("02-51-56-00-00-02", "QVL0000002", "203.0.113.20")};
    const std::vector<std::string>& target = GetParam().target;
    std::string line = "02-51-56-00-00-01," + target[0] + ",";
    for (const char* option : {"--mask", "--gateway"}) {
        const auto at = std::find(target.begin(), target.end(), option);
        line += (at != target.end() ? *(at + 1) : "") + std::string(option[2] == 'm' ? "," : "");
    }
    const CliRun run = runWith(
        core, {"batch", "-", "--json"},
        "mac,ip,mask,gateway\n" + line + "\n02-51-56-00-00-02,198.51.100.70,255.255.255.0,198.51.100.1\n");
    const bool loopback = GetParam().adapter.address.octets[0] == 127;
    // refused whole (nothing can be sent on a loopback adapter), else sent in part
    EXPECT_EQ(run.code, code(loopback ? ExitCode::InvalidInput : ExitCode::PartlySent));
    if (loopback) {
        EXPECT_TRUE(core.sentNothing());
        EXPECT_EQ(run.errLines()[0], "quorvex-cli: line 2: " + GetParam().error + " (not sent)");
        return;
    }
    EXPECT_EQ(run.errLines(),
              std::vector<std::string>{"quorvex-cli: line 2: " + GetParam().error + " (line not sent)"});
    ASSERT_EQ(core.assignCalls.size(), 1u);
    ASSERT_EQ(core.assignCalls[0].first.size(), 1u);
    EXPECT_EQ(core.assignCalls[0].first[0].address, ip("198.51.100.70"));
    const json body = json::parse(run.out);
    EXPECT_EQ(body["refused"], (json::array({{{"line", 2}, {"message", GetParam().error}}})));
    EXPECT_EQ(body["results"].size(), 1u);
    EXPECT_EQ(body["results"][0]["status"], "confirmed");
}

INSTANTIATE_TEST_SUITE_P(Rules, Refusal, ::testing::ValuesIn(refusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& row) {
                             return std::string(row.param.name);
                         });

// Free addresses as a scan may return them where the gateway does not answer ARP: the plan passes
// over every one the check refuses, and over printers no set request can name.
TEST(OneKeyCheck, PassesOverRefusedAddressesAndUnaddressablePrinters) {
    FakeCore core = pcOn25();
    core.printers = {makePrinter("02-51-56-00-00-01", "QVL0000001", "203.0.113.20"),
                     makePrinter("FF-FF-FF-FF-FF-FF", "FORGED0001", "203.0.113.90"),
                     makePrinter("00-00-00-00-00-00", "FORGED0002", "203.0.113.91"),
                     makePrinter("01-00-5E-00-00-01", "FORGED0003", "203.0.113.92"),
                     makePrinter("02-51-56-00-00-02", "QVL0000002", "203.0.113.21")};
    core.freeAddresses = {ip("203.0.113.1"),   ip("203.0.113.0"),  ip("203.0.113.10"), ip("203.0.113.127"),
                          ip("203.0.113.200"), ip("203.0.113.50"), ip("203.0.113.20"), ip("203.0.113.51")};
    const CliRun run = runWith(core, {"onekey", "--yes", "--json"});
    EXPECT_EQ(run.code, code(ExitCode::NotConfirmed)) << run.err;  // printers were left out
    const json body = json::parse(run.out);
    ASSERT_EQ(body["plan"].size(), 2u);
    EXPECT_EQ(body["plan"][0]["new_address"], "203.0.113.50");
    EXPECT_EQ(body["plan"][1]["mac"], "02-51-56-00-00-02");
    EXPECT_EQ(body["plan"][1]["new_address"], "203.0.113.51");
    EXPECT_EQ(body["plan"][1]["mask"], "255.255.255.128");
    std::vector<std::string> reasons;
    for (const json& left : body["unassigned"])
        reasons.push_back(left["mac"].get<std::string>() + ": " + left["reason"].get<std::string>());
    EXPECT_EQ(reasons,
              (std::vector<std::string>{
                  "FF-FF-FF-FF-FF-FF: MAC FF-FF-FF-FF-FF-FF is a group address, not one printer's",
                  "00-00-00-00-00-00: MAC 00-00-00-00-00-00 is no printer's",
                  "01-00-5E-00-00-01: MAC 01-00-5E-00-00-01 is a group address, not one printer's"}));
    std::vector<std::string> skipped;
    for (const json& address : body["skipped"])
        skipped.push_back(address["reason"]);
    EXPECT_EQ(skipped, (std::vector<std::string>{"203.0.113.1 is the PC's gateway",
                                                 "203.0.113.0 is the network address of 203.0.113.0/25",
                                                 "203.0.113.10 is this PC's own address",
                                                 "203.0.113.127 is the broadcast address of 203.0.113.0/25",
                                                 kOutside25, "a printer answers from 203.0.113.20"}));
    EXPECT_NE(run.err.find("quorvex-cli: note: free address 203.0.113.1 passed over: 203.0.113.1 is the PC's "
                           "gateway\n"),
              std::string::npos)
        << run.err;
    std::vector<Ipv4Address> sentTo;
    for (const auto& call : core.assignCalls)
        for (const AssignEntry& entry : call.first) {
            EXPECT_FALSE(printerMacProblem(entry.mac)) << entry.mac.toString();
            sentTo.push_back(entry.address);
        }
    EXPECT_EQ(sentTo, (std::vector<Ipv4Address>{ip("203.0.113.50"), ip("203.0.113.51")}));
}

struct OneKeyAdapterCase {
    const char* name;
    LocalInterface adapter;
    std::vector<std::string> options;
    std::string error;  ///< empty: the plan goes ahead
};

class OneKeyAdapter : public ::testing::TestWithParam<OneKeyAdapterCase> {};

TEST_P(OneKeyAdapter, SaysWhatTheAdapterCannotLendBeforeItSearches) {
    FakeCore core = pcOn25();
    core.local = GetParam().adapter;
    core.printers = {makePrinter("02-51-56-00-00-01", "QVL0000001", "203.0.113.20")};
    core.freeAddresses = {ip("203.0.113.1"), ip("203.0.113.50")};
    std::vector<std::string> args{"onekey", "--yes"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const CliRun run = runWith(core, args);
    if (GetParam().error.empty()) {
        EXPECT_EQ(run.code, 0) << run.err;
        ASSERT_EQ(core.assignCalls.size(), 1u);
        EXPECT_EQ(core.assignCalls[0].first[0].address, ip("203.0.113.50"));
        return;
    }
    EXPECT_EQ(run.code, code(ExitCode::InvalidInput));
    EXPECT_EQ(run.err, "quorvex-cli: " + GetParam().error + ": nothing sent\n");
    EXPECT_EQ(core.discoverCalls + core.scanCalls, 0);
    EXPECT_TRUE(core.sentNothing());
}

INSTANTIATE_TEST_SUITE_P(
    Table, OneKeyAdapter,
    ::testing::Values(
        OneKeyAdapterCase{"adapter_32",
                          adapterWith("203.0.113.10", "255.255.255.255", "203.0.113.1"),
                          {},
                          "the PC's adapter eth0 is a /32" + kNoSubnet},
        OneKeyAdapterCase{"adapter_32_given",
                          adapterWith("203.0.113.10", "255.255.255.255", "0.0.0.0"),
                          {"--mask", "255.255.255.0", "--gateway", "203.0.113.1"},
                          "no free address to offer: the PC's adapter is a /32: it has no subnet of other "
                          "hosts to scan"},
        OneKeyAdapterCase{"adapter_31",
                          adapterWith("203.0.113.10", "255.255.255.254", "203.0.113.11"),
                          {},
                          "the PC's adapter eth0 is a /31" + kNoSubnet},
        OneKeyAdapterCase{"no_gateway",
                          adapterWith("203.0.113.10", "255.255.255.0", "0.0.0.0"),
                          {},
                          "no gateway known (the PC has no default route): give one (--gateway)"},
        OneKeyAdapterCase{"no_gateway_given",
                          adapterWith("203.0.113.10", "255.255.255.0", "0.0.0.0"),
                          {"--gateway", "203.0.113.1"},
                          ""},
        OneKeyAdapterCase{"loopback",
                          adapterWith("127.0.0.1", "255.0.0.0", "0.0.0.0", "lo"),
                          {},
                          "the PC's adapter lo is a loopback adapter: no printer can be reached on it"}),
    [](const ::testing::TestParamInfo<OneKeyAdapterCase>& row) { return std::string(row.param.name); });

struct RetryCase {
    const char* name;
    int misses;  ///< request batches lost before one reaches the printer
    bool replies;
    bool moves;
    int sends;  ///< request batches that carried it
    const char* status;
};

class Retry : public ::testing::TestWithParam<RetryCase> {};

// Printer 2 is the one under test; printers 1 and 3 take their first request.
TEST_P(Retry, APrinterThatNeitherRepliedNorMovedIsSentAgainAtMostTwice) {
    const RetryCase& c = GetParam();
    FakeCore core;
    core.printers = {makePrinter("02-51-56-00-00-01", "QVL0000001", "203.0.113.20"),
                     makePrinter("02-51-56-00-00-02", "QVL0000002", "203.0.113.21"),
                     makePrinter("02-51-56-00-00-03", "QVL0000003", "203.0.113.22")};
    FakeCore::Printer& tested = core.printers[1];
    tested.missesRequests = c.misses;
    tested.replies = c.replies;
    tested.moves = c.moves;
    const CliRun run = runWith(core, {"batch", "-", "--json"},
                               "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-02,203.0.113.51\n"
                               "02-51-56-00-00-03,203.0.113.52\n");
    const json body = json::parse(run.out);
    EXPECT_EQ(body["results"][1]["status"], c.status);
    EXPECT_EQ(body["results"][1]["sends"], c.sends);
    EXPECT_EQ(body["results"][0]["sends"], 1);
    EXPECT_EQ(body["results"][2]["sends"], 1);
    ASSERT_EQ(core.assignCalls.size(), static_cast<std::size_t>(c.sends));
    for (std::size_t k = 1; k < core.assignCalls.size(); ++k) {
        ASSERT_EQ(core.assignCalls[k].first.size(), 1u) << "only the printer that missed is sent again";
        EXPECT_EQ(core.assignCalls[k].first[0].address, ip("203.0.113.51"));
    }
    // Each send is followed by the discovery that tells who moved; no more rounds than before.
    EXPECT_LE(core.discoverCalls, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Retry,
    ::testing::Values(RetryCase{"first_time", 0, true, true, 1, "confirmed"},
                      RetryCase{"second_time", 1, true, true, 2, "confirmed"},
                      RetryCase{"third_time", 2, true, true, 3, "confirmed"},
                      RetryCase{"never", 3, true, true, 3, "no_answer"},
                      RetryCase{"silent_but_moved", 0, false, true, 1, "confirmed"},
                      RetryCase{"replied_but_stayed", 0, true, false, 1, "replied_not_confirmed"},
                      RetryCase{"silent_and_stayed", 0, false, false, 3, "no_answer"}),
    [](const ::testing::TestParamInfo<RetryCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quorvex::cli::testing
