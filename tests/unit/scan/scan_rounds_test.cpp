// The core scan's questions by what the link shows: which answers count as gone missing, the
// quiet link's plan while none has, and the lossy link's plan for every address not heard from
// once one has, those listed meanwhile included.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "free_scan_fixture.h"
#include "platform/frame_pacer.h"
#include "scan_rounds.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;
using namespace std::chrono_literals;

TEST(AnswerWentMissing, AnAnswerAtOnceToALaterQuestionButNotTheFirst) {
    const Clock::TimePoint t0{};
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> asked;
        std::optional<std::chrono::milliseconds> heard;
        bool missing;
    };
    const std::vector<Case> cases = {
        {"one question, answered", {0ms}, 2ms, false},
        {"the first question answered at once", {0ms, 325ms}, 3ms, false},
        {"the second question answered at once", {0ms, 325ms}, 327ms, true},
        {"the second answered before its send was noted", {0ms, 325ms}, 322ms, true},
        {"a host 300 ms late, 25 ms before its second question", {0ms, 325ms}, 300ms, false},
        {"the fourth answered at once", {0ms, 325ms, 650ms, 975ms}, 990ms, true},
        {"a host 800 ms late, between two questions", {0ms, 325ms, 650ms, 975ms}, 800ms, false},
        {"a host 1.2 s late", {0ms, 325ms, 650ms, 975ms}, 1200ms, false},
        {"heard before it was asked", {100ms, 425ms}, 20ms, false},
        {"when it was heard is not known, after two questions", {0ms, 325ms}, std::nullopt, true},
        {"when it was heard is not known, after one", {0ms}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        std::vector<Clock::TimePoint> asked;
        for (const auto at : c.asked)
            asked.push_back(t0 + at);
        const std::optional<Clock::TimePoint> heard =
            c.heard ? std::optional<Clock::TimePoint>(t0 + *c.heard) : std::nullopt;
        EXPECT_EQ(answerWentMissing(asked, heard), c.missing) << c.name;
    }
}

TEST(QuestionPlans, TheQuietLinkAsksWithinThePatienceTheLossyOneWaitsItOutAfterEach) {
    const QuestionPlan quiet = quietLinkPlan();
    EXPECT_EQ(quiet.questions, 4);
    EXPECT_FALSE(quiet.patienceAfterEach);
    EXPECT_LT((quiet.questions - 1) * quiet.spacing, platform::kArpPatience) << "all within the patience";
    EXPECT_GE(quiet.spacing, 150ms);
    const QuestionPlan lossy = lossyLinkPlan();
    EXPECT_EQ(lossy.questions, 12);
    EXPECT_EQ(lossy.spacing, 150ms);
    EXPECT_TRUE(lossy.patienceAfterEach);
}

/// Every question of the scan to each address, in order.
std::map<Ipv4Address, std::vector<Clock::TimePoint>> questionsByAddress(const ScriptedArp& script) {
    std::map<Ipv4Address, std::vector<Clock::TimePoint>> questions;
    for (const auto& q : script.sent)
        questions[q.address].push_back(q.at);
    return questions;
}

TEST_F(SubnetScan, OnceAnAnswerGoesMissingEveryAddressNotHeardFromGetsTheLossyPlan) {
    // A quick host whose first answers are lost: on a /24 that shows before any address is
    // listed; at the end of a /22 only after the first ones were, which are then asked again. A
    // host 1.2 s late whose first four answers are lost would pass the quiet plan: it is heard.
    struct Case {
        LocalInterface local;
        int quickNumber;  ///< offset of the quick host from the first host
        std::set<int> lostOfQuick;
    };
    const std::vector<Case> cases = {
        {adapter("203.0.113.10", 24, "203.0.113.1"), 20, {0}},
        {adapter("198.18.1.10", 22, "198.18.0.1"), 1015, {0, 1, 2}},
    };
    const QuestionPlan lossy = lossyLinkPlan();
    for (const Case& c : cases) {
        ScriptedArp script;
        script.own = {c.local.address};
        useArp(script);
        const Subnet subnet = *Subnet::of(c.local.address, c.local.mask);
        const auto nth = [&](int n) {
            return Ipv4Address::fromHostOrder(subnet.firstHost().toHostOrder() + n);
        };
        const Ipv4Address quick = nth(c.quickNumber);
        const Ipv4Address late = subnet.lastHost();
        script.answersAfter = {{quick, 0ms}, {late, 1200ms}};
        script.answersLost = {{quick, c.lostOfQuick}, {late, {0, 1, 2, 3}}};
        const FreeScanResult result = scanOn(c.local);
        const std::string what = subnet.toString();
        ASSERT_EQ(result.status, Status::Ok) << what;
        EXPECT_EQ(result.freeAddresses.size(), subnet.hostCount() - 4) << what << ": 2 held, PC, gateway";
        const auto questions = questionsByAddress(script);
        Clock::TimePoint lastQuestion{};
        for (const Ipv4Address listed : result.freeAddresses) {
            EXPECT_NE(listed, quick) << what;
            EXPECT_NE(listed, late) << what;
            const std::vector<Clock::TimePoint>& asked = questions.at(listed);
            ASSERT_EQ(asked.size(), static_cast<std::size_t>(lossy.questions))
                << what << ": " << listed.toString();
            for (std::size_t i = 1; i < asked.size(); ++i)
                EXPECT_GE(asked[i] - asked[i - 1], lossy.spacing) << what << ": " << listed.toString();
            lastQuestion = std::max(lastQuestion, asked.back());
        }
        EXPECT_GE(net.clock.now(), lastQuestion + platform::kArpPatience)
            << what << ": the last one waited for";
        EXPECT_EQ(questions.at(quick).size(), c.lostOfQuick.size() + 1) << what << ": not asked once heard";
    }
}

TEST_F(SubnetScan, TheFirstQuestionToEveryAddressComesBeforeAnySecondOne) {
    // So that the last address's patience starts as early as the rate allows.
    for (const LocalInterface& local :
         {adapter("203.0.113.10", 24, "203.0.113.1"), adapter("198.18.1.10", 22, "198.18.0.1")}) {
        ScriptedArp script;
        script.own = {local.address};
        useArp(script);
        const FreeScanResult result = scanOn(local);
        ASSERT_EQ(result.status, Status::Ok);
        const std::size_t asked = result.plan.targets.count() - 2;  // not the PC nor the gateway
        ASSERT_GT(script.sent.size(), asked);
        std::set<Ipv4Address> first;
        for (std::size_t i = 0; i < asked; ++i)
            first.insert(script.sent[i].address);
        EXPECT_EQ(first.size(), asked) << result.plan.targets.toString();
        const auto spacing = platform::paceSpacing(kDefaultArpFrameRate);
        EXPECT_LE(script.sent[asked - 1].at - script.sent[0].at, static_cast<long>(asked) * spacing)
            << "back to back";
    }
}

}  // namespace
}  // namespace quorvex
