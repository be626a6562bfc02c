// What quorvex-cli refuses before it sends anything: usage errors, bad MACs and addresses, bad
// batch lines (each with its line number), and targets that a live host or printer holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "fake_core.h"

namespace quorvex::cli::testing {
namespace {

const std::string kMac = "02-51-56-00-00-01";

struct UsageCase {
    std::vector<std::string> args;
    std::string message;  ///< part of the one error line
};

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, IsOneLineOnStandardErrorAndCodeTwo) {
    FakeCore core;
    const CliRun run = runWith(core, GetParam().args);
    EXPECT_EQ(run.code, code(ExitCode::Usage));
    ASSERT_EQ(run.errLines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(core.discoverCalls + core.scanCalls, 0);
    EXPECT_TRUE(core.sentNothing());
}

INSTANTIATE_TEST_SUITE_P(Table, Usage,
                         ::testing::Values(UsageCase{{}, "subcommand"}, UsageCase{{"assign", kMac}, "IP"},
                                           UsageCase{{"discover", "--json", "--csv"}, "excludes"},
                                           UsageCase{{"discover", "--bogus"}, "--bogus"},
                                           UsageCase{{"batch"}, "FILE"},
                                           UsageCase{{"onekey", "--interface"}, "--interface"}));

TEST(Options, VersionAndHelpGoToStandardOutput) {
    FakeCore core;
    const CliRun version = runWith(core, {"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "quorvex-cli 1.0.0.4\n");
    const CliRun help = runWith(core, {"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* word :
         {"discover", "free", "assign", "batch", "onekey", "--interface", "--address", "Exit codes"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    EXPECT_EQ(help.err, "");
}

TEST(Options, InterfaceAndAddressChooseThePcSide) {
    FakeCore core;
    EXPECT_EQ(runWith(core, {"--interface", "eth1", "--address", "203.0.113.10", "discover"}).code, 0);
    // Global options are accepted after the subcommand too.
    EXPECT_EQ(runWith(core, {"discover", "--interface", "eth2"}).code, 0);
    ASSERT_EQ(core.discoverOptions.size(), 2u);
    EXPECT_EQ(core.discoverOptions[0].local.interfaceName, "eth1");
    EXPECT_EQ(core.discoverOptions[0].local.address, ip("203.0.113.10"));
    EXPECT_EQ(core.discoverOptions[1].local.interfaceName, "eth2");

    const CliRun bad = runWith(core, {"--address", "203.0.113", "discover"});
    EXPECT_EQ(bad.code, code(ExitCode::InvalidInput));
    EXPECT_EQ(bad.err, "quorvex-cli: bad --address \"203.0.113\"\n");
    EXPECT_EQ(core.discoverCalls, 2);
}

struct BadAssignCase {
    std::vector<std::string> args;
    std::string error;  ///< the whole error line
};

class BadAssign : public ::testing::TestWithParam<BadAssignCase> {};

TEST_P(BadAssign, IsRefusedAsInvalidInputWithoutSending) {
    FakeCore core;
    core.printers = {makePrinter(kMac, "QVL0000001", "203.0.113.20")};
    std::vector<std::string> args{"assign"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CliRun run = runWith(core, args);
    EXPECT_EQ(run.code, code(ExitCode::InvalidInput));
    EXPECT_EQ(run.err, "quorvex-cli: " + GetParam().error + " (not sent)\n");
    EXPECT_TRUE(core.sentNothing());
    EXPECT_TRUE(core.checked.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadAssign,
    ::testing::Values(
        BadAssignCase{{"02-51-56-00-00", "203.0.113.50"},
                      "bad MAC address \"02-51-56-00-00\" (six hexadecimal pairs joined by - or :)"},
        BadAssignCase{{"02:51-56-00-00-01", "203.0.113.50"},
                      "bad MAC address \"02:51-56-00-00-01\" (six hexadecimal pairs joined by - or :)"},
        BadAssignCase{{"02-51-56-00-00-0G", "203.0.113.50"},
                      "bad MAC address \"02-51-56-00-00-0G\" (six hexadecimal pairs joined by - or :)"},
        BadAssignCase{{kMac, "203.0.113"}, "bad address \"203.0.113\""},
        BadAssignCase{{kMac, "203.0.113.256"}, "bad address \"203.0.113.256\""},
        BadAssignCase{{kMac, "203.0.113.5\x1b[2J"}, "bad address \"203.0.113.5\\x1B[2J\""},
        BadAssignCase{{kMac, "203.0.113.50", "--mask", "255.0.255.0"},
                      "subnet mask 255.0.255.0 is not contiguous"},
        BadAssignCase{{kMac, "203.0.113.50", "--gateway", "gw"}, "bad gateway \"gw\""},
        BadAssignCase{{kMac, "203.0.113.255"}, "203.0.113.255 is the broadcast address of 203.0.113.0/24"},
        BadAssignCase{{kMac, "203.0.113.0"}, "203.0.113.0 is the network address of 203.0.113.0/24"},
        BadAssignCase{{kMac, "198.51.100.127", "--mask", "255.255.255.128"},
                      "198.51.100.127 is the broadcast address of 198.51.100.0/25"},
        BadAssignCase{{kMac, "224.0.0.5"}, "224.0.0.5 is not a host address"},
        BadAssignCase{{kMac, "127.0.0.1"}, "127.0.0.1 is not a host address"}));

class MacForms : public ::testing::TestWithParam<std::string> {};

// Every accepted form reaches the library as the same MAC value and is shown as the printer writes it.
TEST_P(MacForms, AreSentAsOneValueAndShownInThePrintersForm) {
    FakeCore core;
    core.printers = {makePrinter("02-51-56-0a-0b-0c", "QVL0000001", "203.0.113.20")};
    const CliRun run = runWith(core, {"assign", GetParam(), "203.0.113.50"});
    EXPECT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(core.assignCalls.size(), 1u);
    EXPECT_EQ(core.assignCalls[0].first[0].mac, *MacAddress::parse("02-51-56-0A-0B-0C"));
    EXPECT_EQ(core.assignCalls[0].first[0].address, ip("203.0.113.50"));
    EXPECT_NE(run.out.find("02-51-56-0a-0b-0c -> 203.0.113.50"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Table, MacForms,
                         ::testing::Values("02-51-56-0A-0B-0C", "02:51:56:0a:0b:0c", "02-51-56-0a-0B-0c",
                                           "02:51:56:0A:0B:0C", "0251560A0B0C"));

struct BatchCase {
    std::string name;
    std::string csv;
    std::vector<std::string> errors;  ///< the error lines, in order
};

class BatchRefusal : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchRefusal, ListsEveryBadLine) {
    FakeCore core;
    core.printers = {makePrinter(kMac, "QVL0000001", "203.0.113.20")};
    const CliRun run = runWith(core, {"batch", "-"}, GetParam().csv);
    EXPECT_EQ(run.code, code(ExitCode::InvalidInput));
    std::vector<std::string> expected;
    for (const std::string& e : GetParam().errors)
        expected.push_back("quorvex-cli: " + e + " (not sent)");
    EXPECT_EQ(run.errLines(), expected);
    EXPECT_TRUE(core.sentNothing());
    EXPECT_EQ(core.discoverCalls, 0);
    EXPECT_TRUE(core.checked.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchRefusal,
    ::testing::Values(
        BatchCase{
            "EveryKindOfLine",
            "mac,ip,mask,gateway\n"
            "02-51-56-00-00-01,203.0.113.50\n"
            "zz-51-56-00-00-02,203.0.113.51\n"
            "02:51:56:00:00:01,203.0.113.52\n"
            "02-51-56-00-00-03,203.0.113.50\n"
            "02-51-56-00-00-04,203.0.113.300\n"
            "02-51-56-00-00-05\n"
            "02-51-56-00-00-06,203.0.113.56,255.255.0.255\n"
            "02-51-56-00-00-07,203.0.113.57,255.255.255.0,gw\n"
            "02-51-56-00-00-08,203.0.113.58,,,extra\n",
            {"line 3: bad MAC address \"zz-51-56-00-00-02\" (six hexadecimal pairs joined by - or :)",
             "line 4: MAC 02-51-56-00-00-01 repeats line 2", "line 5: address 203.0.113.50 repeats line 2",
             "line 6: bad address \"203.0.113.300\"", "line 7: expected mac,ip[,mask,gateway], found 1 field",
             "line 9: bad gateway \"gw\"", "line 10: expected mac,ip[,mask,gateway], found 5 fields"}},
        // Without a header the first line is a printer; blank lines and comments keep the numbering.
        BatchCase{"NoHeaderCrlfAndComments",
                  "02-51-56-00-00-01,203.0.113.50\r\n\r\n# spare\r\n02-51-56-00-00-02,203.0.113.50\r\n",
                  {"line 4: address 203.0.113.50 repeats line 1"}},
        BatchCase{"HostPartsAgainstTheRowsMask",
                  "02-51-56-00-00-01,198.51.100.0,255.255.255.0,198.51.100.1\n"
                  "02-51-56-00-00-02,198.51.100.63,255.255.255.192,198.51.100.1\n",
                  {"line 1: 198.51.100.0 is the network address of 198.51.100.0/24",
                   "line 2: 198.51.100.63 is the broadcast address of 198.51.100.0/26"}},
        BatchCase{"OnlyAHeader", "mac,ip\n", {"standard input has no printer to assign"}},
        BatchCase{"Empty", "", {"standard input has no printer to assign"}}),
    [](const ::testing::TestParamInfo<BatchCase>& row) { return row.param.name; });

TEST(BatchRefusal, ALineTheCheckRefusesIsNamedAndTheRestGoesOn) {
    FakeCore core;
    core.local->mask = ip("255.255.0.0");
    core.printers = {makePrinter("02-51-56-00-00-02", "QVL0000002", "203.0.113.20")};
    // In a /16 the .255 of a /24 is an ordinary host; its .255.255 is not.
    const CliRun run =
        runWith(core, {"batch", "-"}, "02-51-56-00-00-01,203.0.255.255\n02-51-56-00-00-02,203.0.113.255\n");
    EXPECT_EQ(run.code, code(ExitCode::PartlySent));
    EXPECT_EQ(run.errLines(), std::vector<std::string>{"quorvex-cli: line 1: 203.0.255.255 is the broadcast "
                                                       "address of 203.0.0.0/16 (line not sent)"});
    ASSERT_EQ(core.assignCalls.size(), 1u);
    ASSERT_EQ(core.assignCalls[0].first.size(), 1u);
    EXPECT_EQ(core.assignCalls[0].first[0].address, ip("203.0.113.255"));
    ASSERT_GE(run.outLines().size(), 2u);
    EXPECT_EQ(run.outLines()[run.outLines().size() - 2], "1 line refused by the address check, not sent");
    EXPECT_EQ(run.outLines().back(), "1 sent, 1 refused (not sent)");
    EXPECT_NE(run.out.find("1 of 1 confirmed"), std::string::npos) << run.out;
}

TEST(BatchRefusal, UnreadableFile) {
    FakeCore core;
    const CliRun run = runWith(core, {"batch", "nonexistent-folder/batch.csv"});
    EXPECT_EQ(run.code, code(ExitCode::InvalidInput));
    EXPECT_EQ(run.err, "quorvex-cli: cannot read nonexistent-folder/batch.csv: No such file or directory\n");
}

TEST(BatchRefusal, AFileIsReadAsItsBytesOnEveryPlatform) {
    // Read as Windows text, a Ctrl-Z byte would end the file there and hide the lines after it.
    const std::filesystem::path file =
        ::testing::TempDir() + "quorvex-cli-ctrl-z-" + std::to_string(std::random_device{}()) + ".csv";
    std::ofstream(file, std::ios::binary) << kMac << ",203.0.113.50\r\n\x1A\r\nbad,203.0.113.51\r\n";
    FakeCore core;
    const CliRun run = runWith(core, {"batch", file.string()});
    std::filesystem::remove(file);
    EXPECT_EQ(run.code, code(ExitCode::InvalidInput));
    EXPECT_EQ(
        run.errLines(),
        (std::vector<std::string>{
            "quorvex-cli: line 2: expected mac,ip[,mask,gateway], found 1 field (not sent)",
            "quorvex-cli: line 3: bad MAC address \"bad\" (six hexadecimal pairs joined by - or :) (not "
            "sent)"}));
    EXPECT_TRUE(core.sentNothing());
}

TEST(BatchRefusal, ErrorsAreAlsoJsonOnStandardOutputWithJson) {
    FakeCore core;
    const CliRun run = runWith(core, {"batch", "-", "--json"}, "mac,ip\nbad,203.0.113.50\n");
    EXPECT_EQ(run.code, code(ExitCode::InvalidInput));
    const auto body = nlohmann::json::parse(run.out);
    EXPECT_EQ(body["sent"], false);
    ASSERT_EQ(body["errors"].size(), 1u);
    EXPECT_EQ(body["errors"][0]["line"], 2);
    EXPECT_EQ(body["errors"][0]["message"],
              "bad MAC address \"bad\" (six hexadecimal pairs joined by - or :)");
}

// Conflicts: targets someone already holds. Printers: p1 at .20, p2 at .21; a live host at .99.
class Conflicts : public ::testing::Test {
  protected:
    void SetUp() override {
        core.printers = {makePrinter("02-51-56-00-00-01", "QVL0000001", "203.0.113.20"),
                         makePrinter("02-51-56-00-00-02", "QVL0000002", "203.0.113.21")};
        core.liveHosts = {ip("203.0.113.99")};
    }
    FakeCore core;
};

TEST_F(Conflicts, BatchNamesEveryHeldTargetWithItsLineAndSendsNothing) {
    const CliRun run = runWith(core, {"batch", "-"},
                               "mac,ip\n"
                               "02-51-56-00-00-01,203.0.113.99\n"
                               "02-51-56-00-00-02,203.0.113.20\n"
                               "02-51-56-00-00-03,203.0.113.60\n");
    EXPECT_EQ(run.code, code(ExitCode::AddressInUse));
    EXPECT_EQ(
        run.errLines(),
        (std::vector<std::string>{
            "quorvex-cli: line 4: no printer answered with this MAC (02-51-56-00-00-03) in the discovery "
            "just now; --unseen sends anyway (line not sent)",
            "quorvex-cli: line 2: 203.0.113.99 is held by a live host (0A-00-00-00-00-99) (not sent)",
            "quorvex-cli: line 3: 203.0.113.20 is held by printer QVL0000001 (02-51-56-00-00-01) (not sent)",
        }));
    EXPECT_TRUE(core.sentNothing());
    // Every target in one probe call: a batch is checked in one round.
    EXPECT_EQ(core.probeRounds, (std::vector<std::vector<Ipv4Address>>{
                                    {ip("203.0.113.99"), ip("203.0.113.20"), ip("203.0.113.60")}}));
}

TEST_F(Conflicts, AssignRefusesALiveHostUnlessForced) {
    const CliRun refused = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.99"});
    EXPECT_EQ(refused.code, code(ExitCode::AddressInUse));
    EXPECT_EQ(refused.err,
              "quorvex-cli: 203.0.113.99 is held by a live host (0A-00-00-00-00-99) (not sent)\n");
    EXPECT_TRUE(core.sentNothing());

    core.checked.clear();
    const CliRun forced = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.99", "--force"});
    EXPECT_EQ(forced.code, code(ExitCode::NotConfirmed)) << "the live host still answers for it";
    EXPECT_EQ(core.assignCalls.size(), 1u);
    EXPECT_TRUE(core.checked.empty());
}

TEST_F(Conflicts, APrinterAlreadyAtItsTargetIsProbedAndNoConflict) {
    const CliRun run = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.20"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(core.checked, std::vector<Ipv4Address>{ip("203.0.113.20")});
}

TEST_F(Conflicts, AForgedDiscoveryAnswerDoesNotSpareTheProbes) {
    // Another host claims that printer 1 already answers from the live host's address.
    core.forged = {{"02-51-56-00-00-01", "QVL0000001", ip("203.0.113.99")}};
    const CliRun run = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.99"});
    EXPECT_EQ(run.code, code(ExitCode::AddressInUse));
    EXPECT_EQ(run.err,
              "quorvex-cli: warning: 02-51-56-00-00-01 answers from 203.0.113.20 and also from 203.0.113.99: "
              "two devices share this MAC, or a host forges answers\n"
              "quorvex-cli: 203.0.113.99 is held by a live host (0A-00-00-00-00-99) (not sent)\n");
    EXPECT_TRUE(core.sentNothing());
}

TEST_F(Conflicts, AnotherSpellingOfAPrintersMacIsNamedInTheWarning) {
    core.forged = {{"025156000001", "QVL0000001", ip("203.0.113.98")},
                   {"02:51:56:00:00:01", "QVL0000001", ip("203.0.113.97")}};
    const CliRun run = runWith(core, {"discover"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(
        run.err,
        "quorvex-cli: warning: 02-51-56-00-00-01 answers from 203.0.113.20 and also from 203.0.113.98 "
        "(as \"025156000001\"), 203.0.113.97 (as \"02:51:56:00:00:01\"): two devices share this MAC, or a "
        "host forges answers\n");
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1 + static_cast<long>(core.printers.size()))
        << "one row per printer: " << run.out;
}

TEST_F(Conflicts, ForeignTargetsAreProbedWithRawArpAndNotedWithoutIt) {
    core.liveHosts.insert(ip("198.51.100.40"));
    const std::vector<std::string> args{"assign",        "02-51-56-00-00-02", "198.51.100.40", "--mask",
                                        "255.255.255.0", "--gateway",         "198.51.100.1"};
    const CliRun raw = runWith(core, args);
    EXPECT_EQ(raw.code, code(ExitCode::AddressInUse));
    EXPECT_EQ(raw.err, "quorvex-cli: 198.51.100.40 is held by a live host (0A-00-00-00-00-99) (not sent)\n");

    core.rawArp = false;
    const CliRun kernel = runWith(core, args);
    EXPECT_EQ(kernel.code, code(ExitCode::NotConfirmed)) << "nor can ARP confirm it";
    EXPECT_EQ(
        kernel.errLines()[0],
        "quorvex-cli: note: 198.51.100.40 is outside the PC's network 203.0.113.0/24: not checked by ARP "
        "(raw ARP needs root or CAP_NET_RAW)");
}

TEST_F(Conflicts, OneKeyProbesItsPlanAndSendsNothingWhenATargetIsHeld) {
    core.freeAddresses = {ip("203.0.113.60"), ip("203.0.113.99")};
    const CliRun run = runWith(core, {"onekey", "--yes"});
    EXPECT_EQ(run.code, code(ExitCode::AddressInUse));
    EXPECT_NE(run.err.find("203.0.113.99 is held by a live host (0A-00-00-00-00-99): nothing sent"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(core.sentNothing());
    EXPECT_EQ(core.probeRounds.size(), 1u);
}

TEST_F(Conflicts, AnArpCheckThatCannotRunRefusesAsNetworkFailure) {
    core.checkStatus = Status::NoLocalAddress;
    const CliRun run = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.60"});
    EXPECT_EQ(run.code, code(ExitCode::NetworkFailure));
    EXPECT_EQ(
        run.err,
        "quorvex-cli: could not check 203.0.113.60: ARP check failed: this PC has no usable IPv4 address "
        "(--force skips the check)\n");
    EXPECT_TRUE(core.sentNothing());
}

}  // namespace
}  // namespace quorvex::cli::testing
