// The local page's batch before it is sent: the save rules, the free list's marks of what is
// saved, and the targets the saved slots make.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ScriptedSending.h"
#include "core/Batch.h"

namespace core = qvx::core;
using scripted::contains;
using scripted::kMacA;
using scripted::kMacB;

namespace {

struct SaveCase {
    const char* name;
    std::array<std::string, 4> boxes;
    const char* refusal;  ///< a part of the message; nullptr: saved
};

class SaveRules : public ::testing::TestWithParam<SaveCase> {};

}  // namespace

TEST_P(SaveRules, NamesWhatIsWrong) {
    const SaveCase& c = GetParam();
    core::BatchTable table;
    core::clearTable(table);
    core::saveEntry(table, 1, kMacB, "203.0.113.60");
    scripted::Services services;
    const std::vector<quorvex::Ipv4Address> own = services.ownAddresses();
    const auto problem = core::saveProblem(0, 3, kMacA, c.boxes, table, services.local, own);
    if (!c.refusal) {
        EXPECT_FALSE(problem) << *problem;
        return;
    }
    ASSERT_TRUE(problem);
    EXPECT_PRED2(contains, *problem, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveRules,
    ::testing::Values(
        SaveCase{"host", {"203", "0", "113", "50"}, nullptr},
        SaveCase{"emptyLast", {"203", "0", "113", ""}, "第4段为空"},
        SaveCase{"emptySecond", {"203", "", "113", "50"}, "第2段为空"},
        SaveCase{"network", {"203", "0", "113", "0"}, "203.0.113.0 是网段 203.0.113.0/24 的网络地址"},
        SaveCase{"broadcast", {"203", "0", "113", "255"}, "的广播地址"},
        SaveCase{"gateway", {"203", "0", "113", "1"}, "是本机的网关地址"},
        SaveCase{"pc", {"203", "0", "113", "10"}, "是本机的地址"},
        SaveCase{"outside", {"198", "51", "100", "7"}, "不在本机网卡 lab0的网段 203.0.113.0/24 内"},
        SaveCase{"leadingZero", {"203", "0", "113", "050"}, "IP地址 203.0.113.050 无效"},
        SaveCase{"duplicate", {"203", "0", "113", "60"}, "已保存给另一台打印机（02-51-56-00-00-02）"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SaveRules, SavingARowAgainWithItsOwnAddressIsNoDuplicate) {
    core::BatchTable table;
    core::clearTable(table);
    core::saveEntry(table, 0, kMacA, "203.0.113.50");
    scripted::Services services;
    const std::vector<quorvex::Ipv4Address> own;
    EXPECT_FALSE(core::saveProblem(0, 1, kMacA, {"203", "0", "113", "50"}, table, services.local, own));
    EXPECT_TRUE(core::saveProblem(0, 1, kMacA, {"203", "0", "113", "50"}, table, std::nullopt, own));
}

TEST(FreeList, SavedAddressesAreMarkedAndTheMarkIsNotPartOfTheAddress) {
    core::BatchTable table;
    core::clearTable(table);
    core::saveEntry(table, 2, kMacA, "203.0.113.50");
    const std::string marked = core::freeRowText("203.0.113.50", table);
    EXPECT_EQ(marked, std::string("203.0.113.50") + core::kSavedMark);
    EXPECT_EQ(core::freeRowText("203.0.113.51", table), "203.0.113.51");
    EXPECT_EQ(core::freeRowAddress(marked), "203.0.113.50");
    EXPECT_EQ(core::freeRowAddress("203.0.113.51"), "203.0.113.51");
}

TEST(Send, BatchTargetsComeFromTheSavedSlotsWithTheirPrinters) {
    core::BatchTable table;
    core::clearTable(table);
    core::saveEntry(table, 1, kMacB, "203.0.113.51");
    const std::vector<core::PrinterFields> found = {{"QVA0000002", kMacB, "203.0.113.21"},
                                                    {"QVA0000001", kMacA, "203.0.113.20"}};
    const std::vector<core::SendTarget> targets = core::batchTargets(table, BATCH_SLOTS, found);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].serial, "QVA0000002");
    EXPECT_EQ(targets[0].oldAddress, "203.0.113.21");
    EXPECT_EQ(targets[0].newAddress, "203.0.113.51");
}
