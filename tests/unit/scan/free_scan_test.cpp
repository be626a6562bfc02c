// The free-address scan over a scripted ARP service: what is listed, in which order, what the
// exported class does with counts, unstarted probes and scans that overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "QuorvexDLL.h"
#include "fake_network.h"
#include "platform/interfaces.h"
#include "quorvex/exported_choice.h"
#include "quorvex/free_scan.h"
#include "scripted_arp.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;

std::vector<int> hostNumbers(const std::vector<Ipv4Address>& addresses) {
    std::vector<int> numbers;
    for (const Ipv4Address& a : addresses)
        numbers.push_back(a.octets[3]);
    return numbers;
}

/// Host numbers 1..254 less the given ones, ascending.
std::vector<int> allBut(const std::set<int>& excluded) {
    std::vector<int> numbers;
    for (int n = 1; n <= 254; ++n)
        if (!excluded.count(n)) numbers.push_back(n);
    return numbers;
}

std::vector<int> sorted(std::vector<int> numbers) {
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

class FreeScan : public ScriptedArpTest {};

TEST_F(FreeScan, ListsExactlyTheAddressesNothingShowsHeld) {
    struct Case {
        const char* name;
        std::set<int> answering, failing, heard, reachable;
        std::vector<Ipv4Address> own;
        std::set<int> notListed;
    };
    const std::vector<Case> cases = {
        {"answering hosts", {1, 50, 254}, {}, {}, {}, {host(10)}, {1, 10, 50, 254}},
        {"every own address, also a second one in the /24",
         {},
         {},
         {},
         {},
         {host(10), host(11), Ipv4Address{{127, 0, 0, 1}}, Ipv4Address{{198, 51, 100, 5}}},
         {10, 11}},
        {"heard from during the scan", {}, {}, {30, 31}, {}, {host(10)}, {10, 30, 31}},
        {"reachable in the kernel's table", {}, {}, {}, {99}, {host(10)}, {10, 99}},
    };
    for (const Case& c : cases) {
        ScriptedArp script;
        script.answering = c.answering;
        script.failing = c.failing;
        script.heardDuringScan = c.heard;
        script.reachable = c.reachable;
        script.own = c.own;
        platform::overrideArp(&script);
        const FreeScanResult result = scanFreeAddresses({});
        ASSERT_EQ(result.status, Status::Ok) << c.name;
        EXPECT_EQ(sorted(hostNumbers(result.freeAddresses)), allBut(c.notListed)) << c.name;
        for (const Ipv4Address& own : c.own) {
            if (own.octets[0] != 203) continue;
            EXPECT_EQ(std::count(script.probed.begin(), script.probed.end(), own.octets[3]), 0)
                << c.name << ": the PC's own address is not asked for";
        }
        EXPECT_EQ(result.local.address, host(10)) << c.name;
    }
}

TEST_F(FreeScan, AProbeThatCannotBeCarriedOutFailsTheScanInsteadOfListingAnything) {
    // Were the failed probes left out quietly, the user would read the rest as free; were
    // they listed, every address of a system that cannot ask would look free.
    const std::vector<int> every = allBut({});
    for (const std::set<int>& failing : {std::set<int>{7}, std::set<int>(every.begin(), every.end())}) {
        ScriptedArp script;
        script.own = {host(10)};
        script.failing = failing;
        platform::overrideArp(&script);
        const FreeScanResult result = scanFreeAddresses({});
        EXPECT_EQ(result.status, Status::StartupFailed) << failing.size() << " failing";
        EXPECT_TRUE(result.freeAddresses.empty()) << failing.size() << " failing";
    }
}

TEST_F(FreeScan, AProbeForEveryOtherHostNumberOfTheSlash24) {
    arp.own = {host(10)};
    scanFreeAddresses({});
    EXPECT_EQ(sorted(arp.probed), allBut({10}));
}

TEST_F(FreeScan, ListsInTheOrderTheProbesEnded) {
    arp.answering = {};
    for (int n = 1; n <= 254; ++n)
        arp.answering.insert(n);
    arp.finishOrder = {200, 5, 120, 77, 6};
    for (int n : arp.finishOrder)
        arp.answering.erase(n);
    FreeScanOptions options;
    options.progress = [&](int ended, int) { arp.probesEnded(ended); };
    const FreeScanResult result = scanFreeAddresses(options);
    EXPECT_EQ(hostNumbers(result.freeAddresses), arp.finishOrder);
}

TEST_F(FreeScan, AProbeThatCannotStartIsNeverListed) {
    RefusingThreads threads({0, 99, 253});  // host numbers 1, 100, 254
    platform::overrideThreads(&threads);
    std::vector<int> progress;
    FreeScanOptions options;
    options.progress = [&](int ended, int all) {
        EXPECT_EQ(all, 254);
        progress.push_back(ended);
    };
    const FreeScanResult result = scanFreeAddresses(options);
    ASSERT_EQ(result.status, Status::Ok);
    EXPECT_EQ(sorted(hostNumbers(result.freeAddresses)), allBut({1, 10, 100, 254}));
    EXPECT_EQ(sorted(arp.probed), allBut({1, 10, 100, 254}));
    ASSERT_EQ(progress.size(), 254u) << "every probe reports its end, started or not";
    for (std::size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], static_cast<int>(i) + 1);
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
        platform::overrideArp(&script);
        FakeNetwork network;
        platform::overrideServices(&network, &network.clock);
        if (c.noLocal) network.state.local.reset();
        const FreeScanResult result = scanFreeAddresses({});
        EXPECT_EQ(result.status, c.expected) << c.name;
        EXPECT_TRUE(result.freeAddresses.empty()) << c.name;
        EXPECT_TRUE(script.probed.empty()) << c.name;
        EXPECT_TRUE(network.balanced()) << c.name;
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

class ExportedScan : public FreeScan {
  protected:
    FreeAddress slots[300];
    CQuorvexDLL library;

    void SetUp() override {
        FreeScan::SetUp();
        std::memset(slots, 0x7F, sizeof slots);
    }
};

TEST_F(ExportedScan, FillsOneSlotPerFreeAddressAndNothingMore) {
    arp.answering = {1, 50};
    int count = FREE_SLOTS;
    ASSERT_EQ(library.fnGetOfflineAddr(slots, &count), QUORVEX_OK);
    ASSERT_EQ(count, 251);
    std::vector<int> listed;
    for (int i = 0; i < count; ++i) {
        const std::optional<Ipv4Address> address = Ipv4Address::parse(slots[i]);
        ASSERT_TRUE(address) << slots[i];
        listed.push_back(address->octets[3]);
    }
    EXPECT_EQ(sorted(listed), allBut({1, 10, 50}));
    EXPECT_EQ(slots[count][0], 0x7F) << "nothing written past the count";
}

TEST_F(ExportedScan, UsesTheProcessWideSideAndReportsEveryEndedProbe) {
    arp.answering = {1, 50};
    std::vector<std::pair<int, int>> reports;  // calls do not overlap, so no lock is needed
    setExportedScanProgress([&reports](int ended, int total) { reports.emplace_back(ended, total); });
    setExportedLocalSide({"eth0", Ipv4Address{{203, 0, 113, 10}}});
    int count = FREE_SLOTS;
    const int result = library.fnGetOfflineAddr(slots, &count);
    setExportedScanProgress({});
    setExportedLocalSide({});
    ASSERT_EQ(result, QUORVEX_OK);

    ASSERT_FALSE(net.state.sidesAsked.empty());
    EXPECT_EQ(net.state.sidesAsked[0].interfaceName, "eth0");
    ASSERT_FALSE(reports.empty());
    const int total = reports.front().second;
    EXPECT_GE(total, 253);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].first, static_cast<int>(i) + 1) << "one report per ended probe, in order";
        EXPECT_EQ(reports[i].second, total);
    }
    EXPECT_EQ(reports.back().first, total) << "the last report says all ended";

    reports.clear();
    count = FREE_SLOTS;
    library.fnGetOfflineAddr(slots, &count);
    EXPECT_TRUE(reports.empty()) << "a cleared callback is not called";
}

TEST_F(ExportedScan, ACountBelow255RunsTheScanAndChangesNothing) {
    int count = 200;
    EXPECT_EQ(library.fnGetOfflineAddr(slots, &count), QUORVEX_ERR_STARTUP);
    EXPECT_EQ(count, 200);
    EXPECT_EQ(arp.probed.size(), 253u) << "the full scan ran first";
    for (const FreeAddress& slot : slots)
        ASSERT_EQ(slot[0], 0x7F);
}

TEST_F(ExportedScan, EveryHostAnsweringGivesAnEmptyList) {
    for (int n = 1; n <= 254; ++n)
        arp.answering.insert(n);
    int count = FREE_SLOTS;
    EXPECT_EQ(library.fnGetOfflineAddr(slots, &count), QUORVEX_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(slots[0][0], 0x7F);
}

TEST_F(ExportedScan, NoAddressGivesMinus7AndChangesNothing) {
    net.state.local.reset();
    int count = FREE_SLOTS;
    EXPECT_EQ(library.fnGetOfflineAddr(slots, &count), QUORVEX_ERR_HOST_ADDRESS);
    EXPECT_EQ(count, FREE_SLOTS);
    EXPECT_EQ(slots[0][0], 0x7F);
    EXPECT_TRUE(arp.probed.empty());
}

TEST_F(ExportedScan, TheThreadsLastScanTellsAFailedArpFromAFailedNetworkService) {
    // All three failures give the same documented result; only the query tells them apart.
    struct Case {
        const char* name;
        bool failStartup, failOpen, failProbe;
        int result;
        bool lackedArp;
    };
    const Case cases[] = {
        {"the probes cannot be carried out", false, false, true, QUORVEX_ERR_STARTUP, true},
        {"no probe backend opens", false, true, false, QUORVEX_ERR_STARTUP, true},
        {"the network service does not start", true, false, false, QUORVEX_ERR_STARTUP, false},
        {"a scan that runs", false, false, false, QUORVEX_OK, false},
    };
    for (const Case& c : cases) {
        ScriptedArp script;
        script.own = {host(10)};
        script.failOpen = c.failOpen;
        if (c.failProbe) script.failing = {7};
        platform::overrideArp(&script);
        net.state.failStartup = c.failStartup;
        int count = FREE_SLOTS;
        EXPECT_EQ(library.fnGetOfflineAddr(slots, &count), c.result) << c.name;
        EXPECT_EQ(lastExportedScanLackedArp(), c.lackedArp) << c.name;
        if (c.lackedArp) {
            bool otherThread = true;
            std::thread([&otherThread] { otherThread = lastExportedScanLackedArp(); }).join();
            EXPECT_FALSE(otherThread) << c.name << ": another thread's scan is its own";
        }
    }
}

}  // namespace
}  // namespace quorvex
