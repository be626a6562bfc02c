// The core scan's pace and schedule: never above the frame rate in any window, answered hosts not
// asked again, late ones never listed, and the pacer's slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "free_scan_fixture.h"
#include "platform/frame_pacer.h"
#include "scan_rounds.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;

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
        // No answer went missing: the quiet link's plan, its questions within the patience.
        const QuestionPlan quiet = quietLinkPlan();
        for (const Ipv4Address listed : result.freeAddresses) {
            EXPECT_NE(listed, quick);
            EXPECT_NE(listed, late);
            EXPECT_NE(listed, lastOne);
            const std::vector<Clock::TimePoint>& asked = questions[listed];
            ASSERT_EQ(asked.size(), static_cast<std::size_t>(quiet.questions))
                << what << ": " << listed.toString() << " had its questions";
            for (std::size_t i = 1; i < asked.size(); ++i)
                EXPECT_GE(asked[i] - asked[i - 1], std::max(quiet.spacing, 150ms))
                    << what << ": " << listed.toString();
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

}  // namespace
}  // namespace quorvex
