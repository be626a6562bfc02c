// The one-key plan: shown before anything is sent, with what is left out and why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedSending.h"
#include "core/OneKey.h"

namespace core = qvx::core;
using scripted::contains;
using scripted::kMacA;
using scripted::kMacC;
using scripted::OneKey;

TEST(OneKeyPlan, NothingIsSentUnlessThePlanIsAccepted) {
    for (const bool accept : {true, false}) {
        OneKey oneKey;
        oneKey.ui.answers = {accept};
        EXPECT_EQ(core::runOneKey(oneKey.ui, oneKey.services), accept);
        ASSERT_EQ(oneKey.ui.questions.size(), 1u);
        const std::string& plan = oneKey.ui.questions[0];
        EXPECT_PRED2(contains, plan,
                     std::string(core::kOneKeyPlanHeading) + "\nQVA0000001  " + kMacA +
                         "  203.0.113.20 -> 203.0.113.50  掩码 255.255.255.0  网关 203.0.113.1\nQVA0000002");
        EXPECT_PRED2(contains, plan, "QVA0000003  " + kMacC + "  203.0.113.22 -> 203.0.113.52");
        EXPECT_PRED2(contains, plan, core::kOneKeyLeftOutHeading);
        EXPECT_PRED2(contains, plan,
                     "QVA0000005  02-51-56-00-00-05  203.0.113.24  未发送（没有可用空闲IP地址）");
        EXPECT_PRED2(contains, plan, "01-00-5E-00-00-01  203.0.113.23 -> 203.0.113.53  未发送（MAC地址");
        if (!accept) {
            EXPECT_TRUE(oneKey.services.probes.empty());
            EXPECT_TRUE(oneKey.services.batches.empty());
            EXPECT_TRUE(oneKey.ui.shown.empty());
            continue;
        }
        ASSERT_EQ(oneKey.services.batches.size(), 1u);
        EXPECT_EQ(oneKey.services.batches[0].size(), 3u);
        ASSERT_EQ(oneKey.ui.shown.size(), 1u);
        EXPECT_PRED2(contains, oneKey.ui.shown[0], "203.0.113.22 -> 203.0.113.52  已确认");
        EXPECT_PRED2(contains, oneKey.ui.shown[0], "没有可用空闲IP地址");
    }
}

TEST(OneKeyPlan, AFreeScanThatBrokeOffSendsNothingAndSaysWhy) {
    OneKey oneKey;
    oneKey.services.freeResult = QUORVEX_ERR_HOST_ADDRESS;
    oneKey.services.freeBreak = quorvex::ScanBreak::AdapterDown;
    EXPECT_FALSE(core::runOneKey(oneKey.ui, oneKey.services));
    EXPECT_TRUE(oneKey.services.batches.empty());
    EXPECT_TRUE(oneKey.ui.questions.empty());
    EXPECT_EQ(oneKey.ui.shown,
              std::vector<std::string>{"一键配网（搜索可用空闲IP）失败：搜索期间网卡断开，未列出任何地址。"});
}

TEST(OneKeyPlan, WithNothingToSetOnlyThePlanIsShown) {
    OneKey oneKey;
    oneKey.services.freeAddresses.clear();
    EXPECT_FALSE(core::runOneKey(oneKey.ui, oneKey.services));
    EXPECT_TRUE(oneKey.ui.questions.empty());
    ASSERT_EQ(oneKey.ui.shown.size(), 1u);
    EXPECT_PRED2(contains, oneKey.ui.shown[0], core::kOneKeyNothing);
}
