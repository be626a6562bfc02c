// The conflict probes over a scripted ARP service: who counts as holding an address, that every
// target is asked in the same rounds, and what happens without raw ARP.
#include <gtest/gtest.h>

#include "fake_network.h"
#include "platform/frame_pacer.h"
#include "platform/interfaces.h"
#include "quorvex/conflict.h"
#include "scripted_arp.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;
using platform::ArpClaim;
using namespace std::chrono_literals;

constexpr MacAddress kPrinter{{0x02, 0x51, 0x56, 0x00, 0x00, 0x01}};
constexpr MacAddress kOther{{0x02, 0x4C, 0x00, 0x00, 0x71, 0x64}};

class ConflictProbe : public ScriptedArpTest {};

TEST_F(ConflictProbe, WhoHoldsAnAddress) {
    struct Case {
        const char* name;
        std::vector<ArpClaim> claims;
        std::set<int> reachable;
        int target;
        bool conflict, ownAnswered;
        std::optional<MacAddress> entry = std::nullopt;  ///< the kernel's entry's hardware address
    };
    const std::vector<Case> cases = {
        {"nobody", {}, {}, 40, false, false},
        {"another host answers", {{kOther, false}}, {}, 40, true, false},
        {"the printer itself answers", {{kPrinter, false}}, {}, 40, false, true},
        {"the printer and another host answer", {{kPrinter, false}, {kOther, false}}, {}, 40, true, true},
        {"another host probes for it", {{kOther, true}}, {}, 40, true, false},
        {"silent, but reachable in the kernel's table", {}, {40}, 40, true, false},
        {"the printer answers and the kernel knows it", {{kPrinter, false}}, {40}, 40, false, true},
        // the entry the moving printer left behind: silent, and its own, so nobody else's
        {"silent, the kernel's entry the printer's own", {}, {40}, 40, false, false, kPrinter},
        {"silent, the kernel's entry another host's", {}, {40}, 40, true, false, kOther},
        {"the PC's own address", {}, {}, 10, true, false},
        {"only a frame whose Ethernet source is not its sender", {}, {}, 41, true, false},
    };
    arp.suspiciousOf = {{41, {3, {kPrinter}}}};
    for (const Case& c : cases) {
        arp.claimsOf = {{c.target, c.claims}};
        arp.reachable = c.reachable;
        arp.neighbourMacs.clear();
        if (c.entry) arp.neighbourMacs[c.target] = *c.entry;
        const ConflictProbeResult result = probeAddressConflicts({host(c.target)}, {});
        ASSERT_EQ(result.status, Status::Ok) << c.name;
        ASSERT_EQ(result.addresses.size(), 1u) << c.name;
        EXPECT_TRUE(result.addresses[0].checked) << c.name;
        EXPECT_EQ(result.addresses[0].conflictsWith(kPrinter), c.conflict) << c.name;
        EXPECT_EQ(result.addresses[0].answeredByOwn(kPrinter), c.ownAnswered) << c.name;
        EXPECT_EQ(result.addresses[0].suspiciousFrames, c.target == 41 ? 3u : 0u) << c.name;
        EXPECT_EQ(result.addresses[0].tableEntry, c.entry) << c.name;
        EXPECT_EQ(result.addresses[0].heldByUnknown, !c.reachable.empty() && !c.entry && c.claims.empty())
            << c.name;
    }
}

TEST_F(ConflictProbe, EveryTargetIsAskedInEachRoundAndTheRoundsTakeTheirTime) {
    std::vector<Ipv4Address> targets;
    for (int n = 20; n < 52; ++n)
        targets.push_back(host(n));
    targets.push_back(host(20));  // twice in the list, asked once per round
    ConflictProbeOptions options;
    const auto before = net.clock.elapsed();
    const ConflictProbeResult result = probeAddressConflicts(targets, options);
    ASSERT_EQ(result.status, Status::Ok);
    EXPECT_EQ(result.rounds, options.questions);
    EXPECT_EQ(result.addresses.size(), targets.size());
    ASSERT_EQ(arp.asked.size(), 32u * options.questions);
    for (std::size_t i = 0; i < arp.asked.size(); ++i) {
        EXPECT_EQ(arp.asked[i].first, 20 + static_cast<int>(i % 32)) << i;
        EXPECT_EQ(arp.asked[i].second, platform::ArpQuestionKind::Probe) << i;
    }
    // The rounds start `spacing` apart, or back to back when a round of paced frames takes
    // longer; the last question is waited for the whole last wait.
    const std::chrono::nanoseconds round =
        std::max<std::chrono::nanoseconds>(options.spacing, 32 * platform::paceSpacing(kDefaultArpFrameRate));
    for (int r = 1; r < options.questions; ++r)
        EXPECT_EQ(arp.sent[32u * r].at - arp.sent[32u * (r - 1)].at, round) << r;
    EXPECT_EQ(net.clock.now(), arp.sent.back().at + options.lastWait);
    EXPECT_LT(net.clock.elapsed() - before, 1400ms) << "close questions, then the patience";

    arp.asked.clear();
    options.question = ArpQuestion::Request;
    options.questions = 2;
    probeAddressConflicts({host(30)}, options);
    ASSERT_EQ(arp.asked.size(), 2u);
    EXPECT_EQ(arp.asked[0].second, platform::ArpQuestionKind::Request);
}

TEST_F(ConflictProbe, HostsThatAnswerLateOrSeldomAndHostsThatProbeAreCaught) {
    // Each case a batch of 32 (the last target is the host) or of one; the probe's own defaults.
    const Clock::TimePoint start = net.clock.now();
    struct Case {
        const char* name;
        std::chrono::milliseconds late;
        std::set<int> lost;  ///< questions (0-based) it does not answer
        bool probes;         ///< it probes for the address itself, from `late` after the start
    };
    const std::vector<Case> cases = {
        {"1.2 s late to the first question only", 1200ms, {1, 2, 3}, false},
        {"1.2 s late to the last question only", 1200ms, {0, 1, 2}, false},
        {"at once, every other question", 0ms, {0, 2}, false},
        {"1.2 s late, every other question", 1200ms, {1, 3}, false},
        {"an RFC 5227 prober whose first probe comes 1 s after ours", 1000ms, {}, true},
    };
    for (const std::size_t batch : {32u, 1u}) {
        for (const Case& c : cases) {
            ScriptedArp script;
            useArp(script);
            const Clock::TimePoint began = net.clock.now();
            std::vector<Ipv4Address> targets;
            for (std::size_t n = 0; n + 1 < batch; ++n)
                targets.push_back(host(static_cast<int>(100 + n)));
            targets.push_back(host(60));
            script.claimsOf = {{60, {{kOther, c.probes}}}};
            if (c.probes) {
                script.claimsFrom = {{60, began + c.late}};
            } else {
                script.answersAfter = {{host(60), c.late}};
                script.answersLost = {{host(60), c.lost}};
            }
            const ConflictProbeResult result = probeAddressConflicts(targets, {});
            ASSERT_EQ(result.status, Status::Ok) << c.name;
            EXPECT_TRUE(result.addresses.back().conflictsWith(kPrinter)) << c.name << ", batch " << batch;
            EXPECT_FALSE(result.addresses.front().conflictsWith(kPrinter) && batch > 1) << c.name;
        }
    }
    EXPECT_GT(net.clock.now(), start);
}

TEST_F(ConflictProbe, FailuresAreStatusesNotVerdicts) {
    arp.askFails = true;
    EXPECT_EQ(probeAddressConflicts({host(40)}, {}).status, Status::SendFailed);
    arp.failOpen = true;
    EXPECT_EQ(probeAddressConflicts({host(40)}, {}).status, Status::StartupFailed);
    // Only the PC's own address: nothing to ask, so no session is needed.
    EXPECT_EQ(probeAddressConflicts({host(10)}, {}).status, Status::Ok);
}

TEST_F(ConflictProbe, TheKernelsResolutionChecksOnLinkTargetsOnly) {
    arp.answering = {20, 22};
    arp.failing = {21};
    arp.claimsOf = {{22, {{kPrinter, false}}}};  // the kernel's entry names the printer
    ConflictProbeOptions options;
    options.backend = ArpBackend::KernelNeighbour;
    const Ipv4Address foreign{{198, 51, 100, 40}};
    const ConflictProbeResult result =
        probeAddressConflicts({host(20), host(21), host(40), foreign, host(22)}, options);
    ASSERT_EQ(result.status, Status::Ok);
    EXPECT_EQ(result.backendUsed, ArpBackend::KernelNeighbour);
    EXPECT_TRUE(result.addresses[0].conflictsWith(kPrinter)) << "answered: held by someone";
    EXPECT_TRUE(result.addresses[1].conflictsWith(kPrinter)) << "failed: nothing known, so held";
    EXPECT_FALSE(result.addresses[2].conflictsWith(kPrinter));
    EXPECT_TRUE(result.addresses[2].checked);
    EXPECT_FALSE(result.addresses[3].checked);
    EXPECT_FALSE(result.addresses[4].conflictsWith(kPrinter));
    EXPECT_TRUE(result.addresses[4].answeredByOwn(kPrinter));
    EXPECT_TRUE(arp.asked.empty());

    // not one resolution could run: the system cannot ask, which is no verdict on any address
    arp.answering.clear();
    arp.failing = {20, 21, 22};
    EXPECT_EQ(probeAddressConflicts({host(20), host(21), foreign, host(22)}, options).status,
              Status::StartupFailed);
}

}  // namespace
}  // namespace quorvex
