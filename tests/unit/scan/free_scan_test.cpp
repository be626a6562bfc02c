// The core free-address scan over a scripted ARP service: what is listed and what is never asked
// for, probes that fail, could not be sent or could not start on every path a scan probes by, a
// link that went away, scans that overlap, and failures before the probes.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "free_scan_fixture.h"
#include "free_table.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;

TEST_F(FreeScan, ListsExactlyTheAddressesNothingShowsHeld) {
    struct Case {
        const char* name;
        std::set<int> answering, failing, heard, reachable;
        std::vector<Ipv4Address> own;
        std::set<int> notListed;
    };
    const std::vector<Case> cases = {
        {"answering hosts", {2, 50, 254}, {}, {}, {}, {host(10)}, {1, 2, 10, 50, 254}},
        {"every own address, also a second one in the /24",
         {},
         {},
         {},
         {},
         {host(10), host(11), Ipv4Address{{127, 0, 0, 1}}, Ipv4Address{{198, 51, 100, 5}}},
         {1, 10, 11}},
        {"heard from during the scan", {}, {}, {30, 31}, {}, {host(10)}, {1, 10, 30, 31}},
        {"reachable in the kernel's table", {}, {}, {}, {99}, {host(10)}, {1, 10, 99}},
        {"the gateway, answering or not", {1}, {}, {}, {}, {host(10)}, {1, 10}},
    };
    for (const Case& c : cases) {
        ScriptedArp script;
        script.answering = c.answering;
        script.failing = c.failing;
        script.heardDuringScan = c.heard;
        script.reachable = c.reachable;
        script.own = c.own;
        useArp(script);
        const FreeScanResult result = scanFreeAddresses({});
        ASSERT_EQ(result.status, Status::Ok) << c.name;
        EXPECT_EQ(sorted(hostNumbers(result.freeAddresses)), allBut(c.notListed)) << c.name;
        for (const int never : {1, 10})
            EXPECT_EQ(std::count_if(script.asked.begin(), script.asked.end(),
                                    [&](const auto& question) { return question.first == never; }),
                      0)
                << c.name << ": the PC's own address and the gateway are not asked for";
        EXPECT_EQ(result.local.address, host(10)) << c.name;
    }
}

TEST_F(FreeScan, SaysWhichAddressesAreHeldAndTheMacHeardClaimingThem) {
    ScriptedArp script;
    script.answering = {20, 21};
    script.reachable = {99};
    // a probe for .21 claims nothing yet; its answer's claim names the host
    script.claimsOf[20] = {{*MacAddress::parse("02-AA-00-00-00-20"), false}};
    script.claimsOf[21] = {{*MacAddress::parse("02-AA-00-00-00-99"), true},
                           {*MacAddress::parse("02-AA-00-00-00-21"), false}};
    useArp(script);
    const FreeScanResult result = scanFreeAddresses({});
    ASSERT_EQ(result.status, Status::Ok);
    const std::vector<HeldAddress> expected = {{host(20), MacAddress::parse("02-AA-00-00-00-20")},
                                               {host(21), MacAddress::parse("02-AA-00-00-00-21")},
                                               {host(99), std::nullopt}};
    EXPECT_EQ(result.held, expected);  // neither the PC (.10) nor the gateway (.1)
    EXPECT_EQ(result.freeAddresses.size() + result.held.size(), 252u);
}

TEST_F(FreeScan, AProbeThatCannotBeCarriedOutFailsTheScanInsteadOfListingAnything) {
    // Were the failed probes left out quietly, the user would read the rest as free; were
    // they listed, every address of a system that cannot ask would look free.
    const std::vector<int> every = allBut({});
    for (const std::set<int>& failing : {std::set<int>{7}, std::set<int>(every.begin(), every.end())}) {
        ScriptedArp script;
        script.own = {host(10)};
        script.failing = failing;
        useArp(script);
        const FreeScanResult result = scanFreeAddresses({});
        // Single questions that cannot go out: the raw rounds could not send them.
        EXPECT_EQ(result.status, Status::SendFailed) << failing.size() << " failing";
        EXPECT_EQ(result.broken, ScanBreak::ProbesNotSent) << failing.size() << " failing";
        EXPECT_EQ(result.probesFailed, failing.size() == 1 ? 1 : 252) << "all but the PC and the gateway";
        EXPECT_EQ(result.probesInAll, 252);
        EXPECT_TRUE(result.freeAddresses.empty()) << failing.size() << " failing";
    }
}

/// The three ways a scan probes: the raw rounds, the kernel's resolutions on worker threads, and
/// the exported class's thread per host number.
enum class ScanPath { RawRounds, KernelWorkers, ExportedThreads };

const char* pathName(ScanPath path) {
    switch (path) {
        case ScanPath::RawRounds:
            return "raw rounds";
        case ScanPath::KernelWorkers:
            return "kernel workers";
        case ScanPath::ExportedThreads:
            break;
    }
    return "exported threads";
}

FreeScanResult scanBy(ScanPath path, const Services& services) {
    FreeScanOptions options;
    if (path == ScanPath::KernelWorkers) options.backend = ArpBackend::KernelNeighbour;
    return path == ScanPath::ExportedThreads ? scanFreeTable(services, options)
                                             : scanFreeAddresses(services, options);
}

constexpr ScanPath kPaths[] = {ScanPath::RawRounds, ScanPath::KernelWorkers, ScanPath::ExportedThreads};

TEST_F(FreeScan, ALinkThatWentAwayDuringTheScanFailsItOnEveryPath) {
    // Answers that came while the link was away were lost: the silent addresses are not free.
    const struct {
        platform::LinkChange change;
        ScanBreak expected;
    } cases[] = {
        {platform::LinkChange::Down, ScanBreak::AdapterDown},
        {platform::LinkChange::AddressLost, ScanBreak::AddressLost},
    };
    for (const auto& c : cases) {
        for (const ScanPath path : kPaths) {
            ScriptedArp script;
            script.answering = {2, 3};
            script.linkChange = c.change;
            useArp(script);
            const FreeScanResult result = scanBy(path, services());
            EXPECT_EQ(result.status, Status::NoLocalAddress) << pathName(path);
            EXPECT_EQ(result.broken, c.expected) << pathName(path);
            EXPECT_TRUE(result.freeAddresses.empty()) << pathName(path);
        }
    }
}

TEST_F(FreeScan, ProbesThatCouldNotBeSentFailTheScanOnEveryPath) {
    for (const ScanPath path : kPaths) {
        ScriptedArp script;
        script.unsendable = {40, 41, 42};
        useArp(script);
        const FreeScanResult result = scanBy(path, services());
        EXPECT_EQ(result.status, Status::SendFailed) << pathName(path);
        EXPECT_EQ(result.broken, ScanBreak::ProbesNotSent) << pathName(path);
        EXPECT_EQ(result.probesFailed, 3) << pathName(path);
        EXPECT_FALSE(result.arpUnavailable) << pathName(path);
        EXPECT_TRUE(result.freeAddresses.empty()) << pathName(path);
    }
}

TEST_F(FreeScan, AProbeThreadThatCannotStartFailsTheScanOnTheThreadedPaths) {
    // As under a limit on threads: the first starts succeed, the later ones fail.
    for (const ScanPath path : {ScanPath::KernelWorkers, ScanPath::ExportedThreads}) {
        std::set<int> refused;
        for (int start = 39; start < 300; ++start)
            refused.insert(start);
        RefusingThreads threads(refused);
        useThreads(threads);
        ScriptedArp script;
        useArp(script);
        const FreeScanResult result = scanBy(path, services());
        useThreads(systemServices().threads);
        EXPECT_EQ(result.status, Status::StartupFailed) << pathName(path);
        EXPECT_EQ(result.broken, ScanBreak::ProbesNotStarted) << pathName(path);
        EXPECT_FALSE(result.arpUnavailable) << pathName(path);
        EXPECT_EQ(result.probesInAll - result.probesFailed, 39)
            << pathName(path) << ": the ones that started";
        EXPECT_TRUE(result.freeAddresses.empty()) << pathName(path);
    }
}

TEST_F(FreeScan, OverlappingScansRunOneAfterTheOther) {
    arp.answering = {1, 2, 3};
    arp.probeTime = std::chrono::milliseconds(2);
    FreeScanResult first, second;
    std::thread a([&] { first = scanFreeAddresses({}); });
    std::thread b([&] { second = scanFreeAddresses({}); });
    a.join();
    b.join();
    EXPECT_EQ(arp.sessionsOpened, 2);
    EXPECT_EQ(arp.maxOpenAtOnce, 1);
    EXPECT_EQ(sorted(hostNumbers(first.freeAddresses)), allBut({1, 2, 3, 10}));
    EXPECT_EQ(sorted(hostNumbers(second.freeAddresses)), allBut({1, 2, 3, 10}));
    EXPECT_TRUE(arp.probed.empty()) << "the core scan asks single questions, from one thread";
}

TEST_F(FreeScan, FailuresBeforeTheProbes) {
    struct Case {
        const char* name;
        bool noLocal, failOpen;
        Status expected;
    };
    const std::vector<Case> cases = {
        {"the PC has no address", true, false, Status::NoLocalAddress},
        {"no probe backend opens", false, true, Status::StartupFailed},
    };
    for (const Case& c : cases) {
        ScriptedArp script;
        script.failOpen = c.failOpen;
        useArp(script);
        net.state = {};
        if (c.noLocal) net.state.local.reset();
        const FreeScanResult result = scanFreeAddresses({});
        EXPECT_EQ(result.status, c.expected) << c.name;
        EXPECT_TRUE(result.freeAddresses.empty()) << c.name;
        EXPECT_TRUE(script.probed.empty()) << c.name;
        EXPECT_TRUE(net.balanced()) << c.name;
    }
}

TEST_F(FreeScan, TheWantedBackendIsAskedFor) {
    for (ArpBackend backend : {ArpBackend::Automatic, ArpBackend::RawSocket, ArpBackend::KernelNeighbour}) {
        FreeScanOptions options;
        options.backend = backend;
        const FreeScanResult result = scanFreeAddresses(options);
        EXPECT_EQ(arp.askedFor, backend);
        EXPECT_NE(result.backendUsed, ArpBackend::Automatic);
    }
}

}  // namespace
}  // namespace quorvex
