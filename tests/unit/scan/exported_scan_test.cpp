// The exported class's free-address scan: what it does with counts, other subnets, the order its
// probes end in, unstarted probes, broken scans and the failures only its queries tell apart.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "QuorvexDLL.h"
#include "free_scan_fixture.h"
#include "quorvex/exported_choice.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;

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

TEST_F(ExportedScan, ListsOnlyAddressesOfTheAdaptersSubnetAndNeverTheGateway) {
    struct Case {
        LocalInterface local;
        const char* first;
        const char* last;
    };
    const std::vector<Case> cases = {
        {adapter("203.0.113.10", 25, "203.0.113.1"), "203.0.113.1", "203.0.113.126"},
        {adapter("203.0.113.200", 25, "203.0.113.129"), "203.0.113.129", "203.0.113.254"},
        {adapter("203.0.113.10", 28, "203.0.113.14"), "203.0.113.1", "203.0.113.14"},
        {adapter("198.18.1.10", 22, "198.18.0.1"), "198.18.1.1", "198.18.1.254"},  // the PC's /24 of it
        {adapter("203.0.113.10", 32, "203.0.113.1"), nullptr, nullptr},            // no subnet: none
    };
    for (const Case& c : cases) {
        ScriptedArp script;
        useArp(script);
        net.state.local = c.local;
        script.own = {c.local.address};
        int count = FREE_SLOTS;
        ASSERT_EQ(library.fnGetOfflineAddr(slots, &count), QUORVEX_OK);
        std::vector<Ipv4Address> listed;
        for (int i = 0; i < count; ++i)
            listed.push_back(*Ipv4Address::parse(slots[i]));
        const std::vector<Ipv4Address> expected =
            c.first ? span(c.first, c.last, {c.local.address, c.local.gateway}) : std::vector<Ipv4Address>{};
        EXPECT_EQ(sortedAddresses(listed), expected) << c.local.address.toString();
        std::vector<Ipv4Address> probed;
        for (const int n : script.probed)
            probed.push_back(Ipv4Address::fromHostOrder((c.local.address.toHostOrder() & 0xffffff00u) | n));
        EXPECT_EQ(sortedAddresses(probed), expected) << "nothing else is asked for";
    }
}

TEST_F(ExportedScan, ListsInTheOrderTheProbesEnded) {
    for (int n = 1; n <= 254; ++n)
        arp.answering.insert(n);
    arp.finishOrder = {200, 5, 120, 77, 6};
    for (int n : arp.finishOrder)
        arp.answering.erase(n);
    FreeScanOptions options;
    options.progress = [&](int ended, int) { arp.probesEnded(ended); };
    const FreeScanResult result = scanFreeTable(options);
    EXPECT_EQ(hostNumbers(result.freeAddresses), arp.finishOrder);
}

TEST_F(ExportedScan, AProbeThatCannotStartFailsTheScanAndNoFurtherOneStarts) {
    RefusingThreads threads({99});  // host number 100
    useThreads(threads);
    std::vector<int> progress;
    FreeScanOptions options;
    options.progress = [&](int ended, int all) {
        EXPECT_EQ(all, 254);
        progress.push_back(ended);
    };
    const FreeScanResult result = scanFreeTable(options);
    EXPECT_EQ(result.status, Status::StartupFailed);
    EXPECT_EQ(result.broken, ScanBreak::ProbesNotStarted);
    EXPECT_EQ(result.probesFailed, 155) << "host numbers 100 to 254";
    EXPECT_TRUE(result.freeAddresses.empty());
    for (const int n : arp.probed)
        EXPECT_LT(n, 100);
    ASSERT_EQ(progress.size(), 254u) << "every probe reports its end, started or not";
    for (std::size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], static_cast<int>(i) + 1);

    // The class returns the failure, not the addresses probed before it.
    RefusingThreads again({99});
    useThreads(again);
    int count = FREE_SLOTS;
    EXPECT_EQ(library.fnGetOfflineAddr(slots, &count), QUORVEX_ERR_STARTUP);
    EXPECT_EQ(count, FREE_SLOTS);
    EXPECT_EQ(slots[0][0], 0x7F);
    EXPECT_FALSE(lastExportedScanLackedArp()) << "ARP could be asked; threads could not start";
}

TEST_F(ExportedScan, ABrokenScanReturnsTheCodeOfWhatBroke) {
    struct Case {
        const char* name;
        platform::LinkChange link;
        std::set<int> unsendable;
        int result;
        ScanBreak broken;
    };
    const Case cases[] = {
        {"the adapter went down",
         platform::LinkChange::Down,
         {},
         QUORVEX_ERR_HOST_ADDRESS,
         ScanBreak::AdapterDown},
        {"the adapter lost its address",
         platform::LinkChange::AddressLost,
         {},
         QUORVEX_ERR_HOST_ADDRESS,
         ScanBreak::AddressLost},
        {"questions could not be sent",
         platform::LinkChange::None,
         {7},
         QUORVEX_ERR_SEND,
         ScanBreak::ProbesNotSent},
    };
    for (const Case& c : cases) {
        ScriptedArp script;
        script.linkChange = c.link;
        script.unsendable = c.unsendable;
        useArp(script);
        int count = FREE_SLOTS;
        EXPECT_EQ(library.fnGetOfflineAddr(slots, &count), c.result) << c.name;
        EXPECT_EQ(count, FREE_SLOTS) << c.name;
        EXPECT_EQ(slots[0][0], 0x7F) << c.name;
        EXPECT_EQ(lastExportedScanBreak(), c.broken) << c.name << ": the query tells what the code cannot";
    }
    useArp(arp);
    int count = FREE_SLOTS;
    EXPECT_EQ(library.fnGetOfflineAddr(slots, &count), QUORVEX_OK);
    EXPECT_EQ(lastExportedScanBreak(), ScanBreak::None) << "a scan that ran to its end";
}

TEST_F(ExportedScan, ACountBelow255RunsTheScanAndChangesNothing) {
    int count = 200;
    EXPECT_EQ(library.fnGetOfflineAddr(slots, &count), QUORVEX_ERR_STARTUP);
    EXPECT_EQ(count, 200);
    EXPECT_EQ(arp.probed.size(), 252u) << "the full scan ran first (all but the PC and the gateway)";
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
        useArp(script);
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
