// The free-address scans over a scripted ARP service: which addresses the core scan asks for on
// subnets of every size and named ranges, its pace and schedule, what is listed and in which
// order, what the exported class does with counts, other subnets, unstarted probes and scans
// that overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>

#include "QuorvexDLL.h"
#include "fake_network.h"
#include "free_table.h"
#include "platform/frame_pacer.h"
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

Ipv4Address ip(const char* text) {
    return *Ipv4Address::parse(text);
}

LocalInterface adapter(const char* address, int prefixLength, const char* gateway) {
    return {"eth0", 2, ip(address), maskOfPrefix(prefixLength), ip(gateway)};
}

/// The addresses from `first` to `last` less the given ones, ascending.
std::vector<Ipv4Address> span(const char* first, const char* last, const std::set<Ipv4Address>& less) {
    std::vector<Ipv4Address> out;
    for (std::uint32_t a = ip(first).toHostOrder(); a <= ip(last).toHostOrder(); ++a)
        if (!less.count(Ipv4Address::fromHostOrder(a))) out.push_back(Ipv4Address::fromHostOrder(a));
    return out;
}

std::vector<Ipv4Address> distinctAsked(const ScriptedArp& script) {
    std::set<Ipv4Address> asked;
    for (const auto& question : script.sent)
        asked.insert(question.address);
    return {asked.begin(), asked.end()};
}

std::vector<Ipv4Address> sortedAddresses(std::vector<Ipv4Address> addresses) {
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

/// Scans over a scripted adapter: net.state.local and the PC's own address are the case's.
class SubnetScan : public FreeScan {
  protected:
    FreeScanResult scanOn(const LocalInterface& local, std::optional<ScanTargets> range = {}, int rate = 0) {
        net.state.local = local;
        arp.own = {local.address};
        FreeScanOptions options;
        options.range = range;
        if (rate > 0) options.frameRate = rate;
        return scanFreeAddresses(options);
    }
};

TEST_F(SubnetScan, AsksForEveryHostOfTheAdaptersSubnetAndNothingElse) {
    struct Case {
        LocalInterface local;
        const char* first;
        const char* last;
        const char* named;
    };
    const std::vector<Case> cases = {
        {adapter("203.0.113.10", 24, "203.0.113.1"), "203.0.113.1", "203.0.113.254",
         "203.0.113.0/24, 254 hosts"},
        {adapter("203.0.113.10", 25, "203.0.113.1"), "203.0.113.1", "203.0.113.126",
         "203.0.113.0/25, 126 hosts"},
        {adapter("203.0.113.200", 25, "203.0.113.129"), "203.0.113.129", "203.0.113.254",
         "203.0.113.128/25, 126 hosts"},
        {adapter("203.0.113.10", 29, "203.0.113.9"), "203.0.113.9", "203.0.113.14",
         "203.0.113.8/29, 6 hosts"},
        {adapter("203.0.113.9", 30, "203.0.113.10"), "203.0.113.9", "203.0.113.10",
         "203.0.113.8/30, 2 hosts"},
        {adapter("198.18.1.10", 22, "198.18.0.1"), "198.18.0.1", "198.18.3.254", "198.18.0.0/22, 1022 hosts"},
        {adapter("198.18.9.10", 20, "198.18.0.1"), "198.18.0.1", "198.18.15.254",
         "198.18.0.0/20, 4094 hosts"},
        // Wider than a /20: the PC's own /24 inside it.
        {adapter("198.18.5.10", 16, "198.18.0.1"), "198.18.5.1", "198.18.5.254", "198.18.5.0/24, 254 hosts"},
        // No mask reported: a /24, as the adapter's address suggests nothing better.
        {{"eth0", 2, ip("203.0.113.10"), Ipv4Address{}, ip("203.0.113.1")},
         "203.0.113.1",
         "203.0.113.254",
         "203.0.113.0/24, 254 hosts"},
    };
    for (const Case& c : cases) {
        ScriptedArp script;
        useArp(script);
        net.state.local = c.local;
        script.own = {c.local.address};
        const FreeScanResult result = scanFreeAddresses({});
        const std::string what = c.named;
        ASSERT_EQ(result.status, Status::Ok) << what;
        EXPECT_EQ(result.plan.targets.describe(), c.named);
        const std::vector<Ipv4Address> expected = span(c.first, c.last, {c.local.address, c.local.gateway});
        EXPECT_EQ(distinctAsked(script), expected) << what << ": every host but the PC and the gateway";
        EXPECT_EQ(sortedAddresses(result.freeAddresses), expected) << what << ": nobody answered";
        EXPECT_EQ(result.framesSent, static_cast<int>(script.sent.size())) << what;
    }
}

TEST_F(SubnetScan, ANamedRangeMustLieInsideTheAdaptersSubnet) {
    struct Case {
        const char* range;
        std::optional<ScanProblem> problem;
        const char* first;  ///< what is asked when there is no problem
        const char* last;
        const char* named;
    };
    const LocalInterface wide = adapter("198.18.5.10", 16, "198.18.0.1");
    const std::vector<Case> cases = {
        {"198.18.0.0/22", std::nullopt, "198.18.0.1", "198.18.3.254", "198.18.0.0/22, 1022 hosts"},
        {"198.18.7.20-198.18.8.5", std::nullopt, "198.18.7.20", "198.18.8.5",
         "198.18.7.20-198.18.8.5, 242 hosts"},
        {"198.18.7.9/32", std::nullopt, "198.18.7.9", "198.18.7.9", "198.18.7.9/32, 1 host"},
        // The subnet's own network address is left out of a range that starts there.
        {"198.18.0.0-198.18.0.9", std::nullopt, "198.18.0.1", "198.18.0.9", "198.18.0.1-198.18.0.9, 9 hosts"},
        {"198.19.0.0/24", ScanProblem::RangeOutsideSubnet, nullptr, nullptr, nullptr},
        {"198.18.255.200-198.19.0.20", ScanProblem::RangeOutsideSubnet, nullptr, nullptr, nullptr},
        {"198.18.0.0/19", ScanProblem::RangeTooLarge, nullptr, nullptr, nullptr},
        {"198.18.255.255/32", ScanProblem::RangeHasNoHosts, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ScriptedArp script;
        useArp(script);
        const std::optional<ScanTargets> range = ScanTargets::parse(c.range);
        ASSERT_TRUE(range) << c.range;
        net.state.local = wide;
        script.own = {wide.address};
        FreeScanOptions options;
        options.range = range;
        const FreeScanResult result = scanFreeAddresses(options);
        EXPECT_EQ(result.plan.problem, c.problem) << c.range;
        if (c.problem) {
            EXPECT_EQ(result.status, Status::NothingToScan) << c.range;
            EXPECT_TRUE(script.sent.empty()) << c.range << ": nothing is probed";
            EXPECT_EQ(script.sessionsOpened, 0) << c.range;
            EXPECT_FALSE(result.plan.problemText().empty());
            continue;
        }
        ASSERT_EQ(result.status, Status::Ok) << c.range;
        EXPECT_EQ(result.plan.targets.describe(), c.named);
        EXPECT_EQ(distinctAsked(script), span(c.first, c.last, {wide.address, wide.gateway})) << c.range;
    }
    // The text names what was asked and what it had to lie in.
    EXPECT_EQ(planFreeScan(wide, ScanTargets::parse("198.19.0.0/24")).problemText(),
              "the range 198.19.0.0/24 is not inside the PC's subnet 198.18.0.0/16");
}

TEST_F(SubnetScan, AnAdapterWithoutASubnetProbesNothing) {
    for (const int prefix : {31, 32}) {
        ScriptedArp script;
        useArp(script);
        const FreeScanResult result = [&] {
            net.state.local = adapter("203.0.113.10", prefix, "203.0.113.11");
            script.own = {ip("203.0.113.10")};
            return scanFreeAddresses({});
        }();
        EXPECT_EQ(result.status, Status::NothingToScan) << prefix;
        EXPECT_EQ(result.plan.problem, ScanProblem::AdapterNoSubnet) << prefix;
        EXPECT_NE(result.plan.problemText().find("/" + std::to_string(prefix)), std::string::npos);
        EXPECT_TRUE(script.sent.empty() && script.probed.empty()) << prefix;
    }
}

TEST(ScanTargets, ParsesASubnetOrARangeAndNothingElse) {
    EXPECT_EQ(ScanTargets::parse("198.18.0.0/22")->describe(), "198.18.0.0/22, 1022 hosts");
    EXPECT_EQ(ScanTargets::parse("198.18.1.77/22")->toString(), "198.18.0.0/22") << "taken to its network";
    EXPECT_EQ(ScanTargets::parse("203.0.113.5-203.0.113.5")->count(), 1u);
    for (const char* bad : {"", "198.18.0.0", "198.18.0.0/33", "203.0.113.9-203.0.113.5", "203.0.113.5-",
                            "-203.0.113.5", "a-b", "203.0.113.5 - 203.0.113.9"})
        EXPECT_FALSE(ScanTargets::parse(bad)) << bad;
}

/// The most questions in any window of `window` of the log.
std::size_t mostInAnyWindow(const std::vector<ScriptedArp::SentQuestion>& sent,
                            std::chrono::nanoseconds window) {
    std::size_t most = 0;
    std::size_t first = 0;
    for (std::size_t last = 0; last < sent.size(); ++last) {
        while (sent[last].at - sent[first].at >= window)
            ++first;
        most = std::max(most, last - first + 1);
    }
    return most;
}

TEST_F(SubnetScan, NeverSendsAboveTheRateInAnyWindow) {
    struct Case {
        LocalInterface local;
        int rate;
    };
    const std::vector<Case> cases = {
        {adapter("203.0.113.10", 24, "203.0.113.1"), 0},  // the default
        {adapter("198.18.1.10", 22, "198.18.0.1"), 0},     {adapter("198.18.1.10", 22, "198.18.0.1"), 4000},
        {adapter("203.0.113.10", 25, "203.0.113.1"), 300}, {adapter("203.0.113.10", 28, "203.0.113.1"), 7},
    };
    for (const Case& c : cases) {
        ScriptedArp script;
        useArp(script);
        const FreeScanResult result = scanOn(c.local, {}, c.rate);
        const int rate = c.rate > 0 ? c.rate : kDefaultArpFrameRate;
        const std::string what = result.plan.targets.toString() + " at " + std::to_string(rate);
        ASSERT_EQ(result.status, Status::Ok) << what;
        ASSERT_FALSE(script.sent.empty());
        for (const auto window : {100ms, 1000ms, 10ms}) {
            const auto bound = static_cast<std::size_t>((rate * window.count() + 999) / 1000);
            EXPECT_LE(mostInAnyWindow(script.sent, window), std::max<std::size_t>(bound, 1))
                << what << ", window " << window.count() << " ms";
        }
        // Evenly spread: no two frames closer than 1/rate.
        for (std::size_t i = 1; i < script.sent.size(); ++i)
            ASSERT_GE(script.sent[i].at - script.sent[i - 1].at,
                      std::chrono::nanoseconds(1'000'000'000 / rate))
                << what << ", frame " << i;
    }
}

TEST_F(SubnetScan, AnsweredHostsAreNotAskedAgainAndLateOnesAreNeverListed) {
    for (const LocalInterface& local :
         {adapter("203.0.113.10", 25, "203.0.113.1"), adapter("198.18.1.10", 22, "198.18.0.1")}) {
        ScriptedArp script;
        useArp(script);
        const Subnet subnet = *Subnet::of(local.address, local.mask);
        const Ipv4Address quick = subnet.firstHost();
        const Ipv4Address lastOne = subnet.lastHost();
        const Ipv4Address late = Ipv4Address::fromHostOrder(subnet.firstHost().toHostOrder() + 40);
        script.answersAfter = {{quick, 0ms}, {late, 1200ms}, {lastOne, 1200ms}};
        net.state.local = local;
        net.state.local->gateway = Ipv4Address::fromHostOrder(subnet.firstHost().toHostOrder() + 1);
        script.own = {local.address};
        const FreeScanResult result = scanFreeAddresses({});
        const std::string what = subnet.toString();
        ASSERT_EQ(result.status, Status::Ok) << what;

        std::map<Ipv4Address, std::vector<Clock::TimePoint>> questions;
        for (const auto& q : script.sent)
            questions[q.address].push_back(q.at);
        EXPECT_EQ(questions[quick].size(), 1u) << what << ": asked once, answered at once";
        for (const Ipv4Address held : {late, lastOne}) {
            ASSERT_FALSE(questions[held].empty());
            for (const Clock::TimePoint at : questions[held])
                EXPECT_LT(at, questions[held].front() + 1200ms) << what << ": not asked once heard";
        }
        for (const Ipv4Address listed : result.freeAddresses) {
            EXPECT_NE(listed, quick);
            EXPECT_NE(listed, late);
            EXPECT_NE(listed, lastOne);
            const std::vector<Clock::TimePoint>& asked = questions[listed];
            ASSERT_GE(asked.size(), 6u) << what << ": " << listed.toString() << " had its questions";
            for (std::size_t i = 1; i < asked.size(); ++i)
                EXPECT_GE(asked[i] - asked[i - 1], 150ms) << what << ": " << listed.toString();
        }
        EXPECT_EQ(result.freeAddresses.size(), subnet.hostCount() - 5) << what;  // 3 held, PC, gateway
    }
}

TEST(FramePacer, EachSlotComesOneSpacingAfterTheLastOrNowWhenIdle) {
    FakeClock clock;
    platform::FramePacer pacer(clock, 1500);
    EXPECT_EQ(pacer.spacing(), std::chrono::nanoseconds(666667 + 13333)) << "rounded up, 2 % spare";
    const Clock::TimePoint start = clock.now();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pacer.reserve(), start + i * pacer.spacing()) << "reserved back to back, not yet sent";
    clock.sleepFor(1000ms);
    EXPECT_EQ(pacer.reserve(), clock.now()) << "after an idle second no burst is owed";
    pacer.setRate(0);
    EXPECT_EQ(pacer.spacing(), 1020ms) << "below 1 frame a second: 1";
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
