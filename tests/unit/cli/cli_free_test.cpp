// free over the scripted core: the scan's addresses, its progress, its failures, --range and --rate.
#include <gtest/gtest.h>

#include "fake_core.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;

TEST(Free, ListsTheScanInItsOrderAndShowsProgressOnlyOnATerminal) {
    FakeCore core;
    core.freeAddresses = {ip("203.0.113.7"), ip("203.0.113.3"), ip("203.0.113.200")};
    const CliRun piped = runWith(core, {"free"});
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(piped.out, "203.0.113.7\n203.0.113.3\n203.0.113.200\n");
    EXPECT_EQ(piped.err, "quorvex-cli: note: scanned 203.0.113.0/24, 254 hosts: 3 free\n");

    const CliRun terminal = runWith(core, {"free"}, "", true);
    EXPECT_EQ(terminal.out, piped.out);
    EXPECT_NE(terminal.err.find("scanning for free addresses: 254/254"), std::string::npos);

    const json body = json::parse(runWith(core, {"free", "--json"}).out);
    EXPECT_EQ(body["free"], (json{"203.0.113.7", "203.0.113.3", "203.0.113.200"}));
    EXPECT_EQ(body["backend"], "kernel");
    EXPECT_EQ(body["scanned"]["network"], "203.0.113.0/24");
    EXPECT_EQ(body["scanned"]["hosts"], 254);
    EXPECT_EQ(body["rate"], 1500);

    core.scanStatus = Status::NoLocalAddress;
    const CliRun failed = runWith(core, {"free", "--json"});
    EXPECT_EQ(failed.code, code(ExitCode::NetworkFailure));
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "quorvex-cli: free-address scan failed: this PC has no usable IPv4 address\n");
}

TEST(Free, AScanThatFailedSaysWhyAndListsNothing) {
    struct Case {
        Status status;
        ScanBreak broken;
        bool lacksArp;
        int failed, inAll;
        std::string why;
    };
    const Case cases[] = {
        {Status::NoLocalAddress, ScanBreak::AdapterDown, false, 0, 0,
         "the adapter eth0 went down during the scan; no address is listed"},
        {Status::NoLocalAddress, ScanBreak::AddressLost, false, 0, 0,
         "the adapter eth0 lost the address 203.0.113.10 during the scan; no address is listed"},
        {Status::StartupFailed, ScanBreak::ProbesNotStarted, false, 215, 254,
         "215 of 254 probe threads could not be started (a limit on threads or processes?); no address is "
         "listed"},
        {Status::SendFailed, ScanBreak::ProbesNotSent, false, 3, 252,
         "the ARP questions for 3 of 252 addresses could not be sent; no address is listed"},
        {Status::StartupFailed, ScanBreak::None, true, 0, 0, "the ARP probes could not be carried out"},
        {Status::StartupFailed, ScanBreak::None, false, 0, 0, "could not start the socket services"},
    };
    for (const Case& c : cases) {
        FakeCore core;
        core.freeAddresses = {ip("203.0.113.7")};
        core.scanStatus = c.status;
        core.scanBroken = c.broken;
        core.scanLacksArp = c.lacksArp;
        core.scanProbesFailed = c.failed;
        core.scanProbesInAll = c.inAll;
        const CliRun run = runWith(core, {"free"});
        EXPECT_EQ(run.code, code(ExitCode::NetworkFailure)) << c.why;
        EXPECT_EQ(run.out, "") << c.why;
        EXPECT_EQ(run.err, "quorvex-cli: free-address scan failed: " + c.why + "\n");
    }
}

TEST(Free, TheRangeAndRateReachTheScanAndAProblemIsSaidInWords) {
    struct Case {
        std::vector<std::string> args;
        int prefixLength;  ///< of the fake adapter 203.0.113.10
        int code;
        std::string err;  ///< part of standard error
    };
    const std::vector<Case> cases = {
        {{"free", "--json", "--rate", "300"}, 25, 0, ""},
        {{"free", "--range", "203.0.113.64/27"}, 25, 0, "scanned 203.0.113.64/27, 30 hosts"},
        {{"free", "--range", "203.0.113.20-203.0.113.40"},
         24,
         0,
         "scanned 203.0.113.20-203.0.113.40, 21 hosts"},
        {{"free", "--range", "203.0.113.128/26"},
         25,
         code(ExitCode::InvalidInput),
         "the range 203.0.113.128/26 is not inside the PC's subnet 203.0.113.0/25"},
        {{"free", "--range", "203.0.113.7"}, 24, code(ExitCode::InvalidInput), "--range wants a subnet"},
        {{"free"}, 31, code(ExitCode::NetworkFailure), "the PC's adapter is a /31"},
        {{"free", "--rate", "0"}, 24, code(ExitCode::Usage), "--rate"},
    };
    for (const Case& c : cases) {
        FakeCore core;
        core.local->mask = maskOfPrefix(c.prefixLength);
        const CliRun run = runWith(core, c.args);
        EXPECT_EQ(run.code, c.code) << c.args.back() << ": " << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args.back() << ": " << run.err;
        if (c.code != 0) {
            EXPECT_EQ(run.out, "") << c.args.back();
            continue;
        }
        if (c.args[1] == "--json") {
            EXPECT_EQ(core.lastScanRate, 300);
            EXPECT_EQ(json::parse(run.out)["scanned"]["text"], "203.0.113.0/25, 126 hosts");
        } else {
            EXPECT_EQ(core.lastScanRange, ScanTargets::parse(c.args[2]));
        }
    }
}

}  // namespace
}  // namespace quorvex::cli::testing
