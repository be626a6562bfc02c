// The confirmation over the fake transport and a scripted ARP service: who counts as moved, that
// it ends as soon as every printer is known, the resends between its rounds, and what it says
// when a step cannot run.
#include <gtest/gtest.h>

#include "fake_network.h"
#include "quorvex/confirmation.h"
#include "scripted_arp.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;
using platform::ArpClaim;

constexpr MacAddress kPrinterA{{0x02, 0x51, 0x56, 0x00, 0x00, 0x01}};
constexpr MacAddress kPrinterB{{0x02, 0x51, 0x56, 0x00, 0x00, 0x02}};
constexpr MacAddress kOther{{0x02, 0x4C, 0x00, 0x00, 0x71, 0x64}};

class Confirmation : public ScriptedArpTest {
  protected:
    void answersFrom(std::chrono::milliseconds at, const MacAddress& mac, int from) {
        net.state.arrivals.push_back(datagramAt(at, infoReply(mac.toString(), "QVA0000001"), host(from)));
    }
    ConfirmationResult run(const std::vector<ConfirmTarget>& targets, ConfirmationOptions options = {}) {
        return confirmAssignments(services(), targets, options);
    }
};

TEST_F(Confirmation, WhatArpShowsOfTheNewAddress) {
    struct Case {
        const char* name;
        std::vector<ArpClaim> claims;
        platform::ArpSession::Suspicious suspicious;
        ConfirmOutcome outcome;
        ConfirmDoubt doubt;
    };
    const std::vector<Case> cases = {
        {"its own hardware address answers",
         {{kPrinterA, false}},
         {},
         ConfirmOutcome::Confirmed,
         ConfirmDoubt::None},
        {"another host answers too",
         {{kPrinterA, false}, {kOther, false}},
         {},
         ConfirmOutcome::RepliedNotConfirmed,
         ConfirmDoubt::HeldByOthers},
        {"only frames whose Ethernet source is not the sender they name",
         {},
         {4, {kPrinterA}},
         ConfirmOutcome::RepliedNotConfirmed,
         ConfirmDoubt::Suspicious},
        {"its own answer beside a forged frame",
         {{kPrinterA, false}},
         {1, {kPrinterA}},
         ConfirmOutcome::RepliedNotConfirmed,
         ConfirmDoubt::Suspicious},
        {"nobody answers", {}, {}, ConfirmOutcome::RepliedNotConfirmed, ConfirmDoubt::NoOwnAnswer},
        {"another host probes for it",
         {{kPrinterA, false}, {kOther, true}},
         {},
         ConfirmOutcome::RepliedNotConfirmed,
         ConfirmDoubt::AlsoClaimed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net.state.arrivals.clear();
        answersFrom(20ms, kPrinterA, 50);
        arp.claimsOf = {{50, c.claims}};
        arp.suspiciousOf = {{50, c.suspicious}};
        const ConfirmationResult result = run({{kPrinterA, host(50), true, true}});
        ASSERT_EQ(result.status, Status::Ok);
        ASSERT_EQ(result.targets.size(), 1u);
        EXPECT_EQ(result.targets[0].outcome, c.outcome);
        EXPECT_EQ(result.targets[0].doubt, c.doubt);
        EXPECT_EQ(result.targets[0].answersFrom, host(50));
        EXPECT_EQ(result.targets[0].claims.suspiciousFrames, c.suspicious.frames);
    }
}

TEST_F(Confirmation, EndsAsSoonAsEveryPrinterIsKnown) {
    answersFrom(15ms, kPrinterA, 50);
    answersFrom(30ms, kPrinterB, 51);
    arp.claimsOf = {{50, {{kPrinterA, false}}}, {51, {{kPrinterB, false}}}};
    const ConfirmationResult result = run({{kPrinterA, host(50)}, {kPrinterB, host(51)}});
    ASSERT_EQ(result.status, Status::Ok);
    EXPECT_EQ(result.targets[0].outcome, ConfirmOutcome::Confirmed);
    EXPECT_EQ(result.targets[1].outcome, ConfirmOutcome::Confirmed);
    EXPECT_EQ(result.rounds, 1);
    EXPECT_EQ(result.targets[0].macText, "02-51-56-00-00-01");
    // one discovery request's copies, and not the whole window waited out
    EXPECT_EQ(net.state.sent.size(), 3u);
    EXPECT_LT(net.clock.elapsed(), ConfirmationOptions{}.roundWindow);
    EXPECT_TRUE(net.balanced());
}

TEST_F(Confirmation, APrinterStillMissingIsSentAgainBetweenRoundsUnlessItReplied) {
    arp.claimsOf = {{50, {{kPrinterA, false}}}};
    std::vector<std::vector<std::size_t>> resent;
    for (const bool replied : {false, true}) {
        SCOPED_TRACE(replied);
        resent.clear();
        answersFrom(10ms, kPrinterA, 50);
        answersFrom(20ms, kPrinterB, 21);  // still at its old address
        ConfirmationOptions options;
        options.resend = [&](const std::vector<std::size_t>& which) {
            resent.push_back(which);
            return std::vector<std::size_t>{};
        };
        const ConfirmationResult result =
            run({{kPrinterA, host(50)}, {kPrinterB, host(51), true, replied}}, options);
        EXPECT_EQ(result.rounds, 3);
        EXPECT_EQ(result.targets[0].outcome, ConfirmOutcome::Confirmed);
        EXPECT_EQ(result.targets[1].outcome,
                  replied ? ConfirmOutcome::RepliedNotConfirmed : ConfirmOutcome::NoAnswer);
        EXPECT_EQ(result.targets[1].doubt, ConfirmDoubt::Elsewhere);
        EXPECT_EQ(result.targets[1].answersFrom, host(21));
        const std::vector<std::vector<std::size_t>> expected =
            replied ? std::vector<std::vector<std::size_t>>{}
                    : std::vector<std::vector<std::size_t>>{{1}, {1}};
        EXPECT_EQ(resent, expected);
    }
}

TEST_F(Confirmation, AnAnswerFromTheNewAddressCountsWhicheverCameFirst) {
    // another host answers with the printer's MAC from the old address first
    answersFrom(10ms, kPrinterA, 21);
    answersFrom(30ms, kPrinterA, 50);
    arp.claimsOf = {{50, {{kPrinterA, false}}}};
    const ConfirmationResult result = run({{kPrinterA, host(50)}});
    EXPECT_EQ(result.targets[0].outcome, ConfirmOutcome::Confirmed);
    EXPECT_EQ(result.rounds, 1);
}

TEST_F(Confirmation, StepsThatCannotRunAreSaid) {
    struct Case {
        const char* name;
        bool failBind, failArp;
        Status status;
        ConfirmDoubt doubt;
    };
    const Case cases[] = {
        {"the discovery port stays busy", true, false, Status::BindFailed, ConfirmDoubt::DiscoveryFailed},
        {"no ARP opens", false, true, Status::Ok, ConfirmDoubt::ArpFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNetwork fresh;
        fresh.state.failBind = c.failBind;
        arp.failOpen = c.failArp;
        fresh.state.arrivals.push_back(datagramAt(10ms, infoReply(kPrinterA.toString(), "S"), host(50)));
        const ConfirmationResult result =
            confirmAssignments({fresh, fresh.clock, arp, systemServices().threads},
                               {{kPrinterA, host(50)}, {kPrinterB, host(51), false}}, {});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.targets[0].doubt, c.doubt);
        EXPECT_EQ(result.targets[0].outcome, ConfirmOutcome::NoAnswer);
        EXPECT_EQ(result.targets[1].outcome, ConfirmOutcome::NotSent);
        if (c.failBind) {
            EXPECT_GE(fresh.clock.elapsed(), ConfirmationOptions{}.busyPortWait);
        }
        EXPECT_TRUE(fresh.balanced());
    }
}

}  // namespace
}  // namespace quorvex
