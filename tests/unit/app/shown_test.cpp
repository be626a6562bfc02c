// What the lists show and what a sending asks first: a saved address marked as planned beside the
// printer's own, the counts, the free list by address and without what a sending gave away, the
// batch's plan (sorted by new address, with mask and gateway) asked before anything leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScriptedSending.h"
#include "core/Batch.h"
#include "core/CsvExport.h"
#include "core/ListOrder.h"
#include "core/OneKey.h"
#include "core/SendPlan.h"
#include "core/ShownLists.h"

namespace core = qvx::core;
using scripted::contains;
using scripted::kMacA;
using scripted::kMacB;
using scripted::kMacC;

namespace {

struct MarkCase {
    const char* current;
    const char* planned;
    const char* cell;
};

class PlannedMark : public ::testing::TestWithParam<MarkCase> {};

}  // namespace

TEST_P(PlannedMark, ShowsBothAddressesAndSplitsBack) {
    const MarkCase& c = GetParam();
    EXPECT_EQ(core::plannedAddressText(c.current, c.planned), c.cell);
    const core::RowAddress split = core::rowAddress(c.cell);
    EXPECT_EQ(split.current, c.current);
    EXPECT_EQ(split.planned, c.planned);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlannedMark,
    ::testing::Values(MarkCase{"203.0.113.21", "203.0.113.3", "203.0.113.21 → 203.0.113.3"},
                      MarkCase{"203.0.113.21", "", "203.0.113.21"},
                      MarkCase{"", "203.0.113.3", " → 203.0.113.3"},
                      MarkCase{"192.168.1", "203.0.113.77", "192.168.1 → 203.0.113.77"}));

TEST(ShownLists, CountsReadAsTheListsSayThem) {
    EXPECT_EQ(core::printerCountText(8), "8 台打印机");
    EXPECT_EQ(core::freeCountText(243), "243 个空闲IP");
    EXPECT_EQ(core::freeCountText(0), "0 个空闲IP");
    EXPECT_EQ(core::printerCountText(-1), "0 台打印机");
}

TEST(ShownLists, TheFreeListLosesEveryAddressJustGiven) {
    EXPECT_EQ(
        core::freeAfterSending({"203.0.113.3", "203.0.113.5", "203.0.113.7"}, {"203.0.113.7", "203.0.113.3"}),
        std::vector<std::string>{"203.0.113.5"});
    EXPECT_EQ(core::freeAfterSending({"203.0.113.3"}, {}), std::vector<std::string>{"203.0.113.3"});
}

TEST(ShownLists, MarkedCellsSortByTheAddressTheyStartWith) {
    EXPECT_EQ(core::sortedByAddress({"203.0.113.101", "203.0.113.9（已保存）", "x", "203.0.113.20"}),
              (std::vector<std::string>{"203.0.113.9（已保存）", "203.0.113.20", "203.0.113.101", "x"}));
    EXPECT_TRUE(core::sortsBefore(core::ColumnOrder::Address, "203.0.113.9 → 203.0.113.200", "203.0.113.10"));
    // a run-on is no address
    EXPECT_FALSE(core::sortsBefore(core::ColumnOrder::Address, "203.0.113.9x", "203.0.113.10"));
}

TEST(ShownLists, TheExportWritesTheCurrentAndThePlannedAddressApart) {
    const std::string csv =
        core::listsCsv({{"QX1", kMacA, "203.0.113.21 → 203.0.113.3"}, {"QX2", kMacB, "203.0.113.22"}}, {});
    EXPECT_PRED2(contains, csv, "IP地址,待设置IP地址\r\n");
    EXPECT_PRED2(contains, csv, "QX1," + kMacA + ",203.0.113.21,203.0.113.3\r\n");
    EXPECT_PRED2(contains, csv, "QX2," + kMacB + ",203.0.113.22,\r\n");
}

namespace {

// The three printers saved for .52, .50, .51 in table order: the plan reads by new address.
struct SavedBatch : scripted::Batch {
    SavedBatch() {
        core::clearTable(table);
        core::saveEntry(table, 0, kMacA, "203.0.113.52");
        core::saveEntry(table, 1, kMacB, "203.0.113.50");
        core::saveEntry(table, 2, kMacC, "203.0.113.51");
        for (const scripted::Printer& printer : services.printers)
            found.push_back({printer.serial, printer.mac, printer.address});
    }
    std::vector<std::string> run() { return core::runBatch(ui, services, table, BATCH_SLOTS, found); }
    core::BatchTable table;
    std::vector<core::PrinterFields> found;
};

}  // namespace

TEST(BatchPlan, IsAskedFirstAndNothingLeavesOnCancel) {
    SavedBatch batch;
    EXPECT_TRUE(batch.run().empty());
    ASSERT_EQ(batch.ui.questions.size(), 1u);
    const std::string& plan = batch.ui.questions[0];
    EXPECT_EQ(plan,
              std::string(core::kBatchPlanHeading) + "\n" + "QVA0000002  " + kMacB +
                  "  203.0.113.21 -> 203.0.113.50  掩码 255.255.255.0  网关 203.0.113.1\n" + "QVA0000003  " +
                  kMacC + "  203.0.113.22 -> 203.0.113.51  掩码 255.255.255.0  网关 203.0.113.1\n" +
                  "QVA0000001  " + kMacA +
                  "  203.0.113.20 -> 203.0.113.52  掩码 255.255.255.0  网关 203.0.113.1\n" + "确定发送吗？");
    // 取消: no probe, no batch, no report
    EXPECT_TRUE(batch.services.probes.empty());
    EXPECT_TRUE(batch.services.batches.empty());
    EXPECT_TRUE(batch.ui.shown.empty());
}

TEST(BatchPlan, OnOkTheBatchLeavesAndNamesWhatItGave) {
    SavedBatch batch;
    batch.ui.answers = {true};
    const std::vector<std::string> sent = batch.run();
    EXPECT_EQ(sent.size(), 3u);
    ASSERT_EQ(batch.services.batches.size(), 1u);
    ASSERT_EQ(batch.ui.shown.size(), 1u);
    EXPECT_PRED2(contains, batch.ui.shown[0], "203.0.113.21 -> 203.0.113.50  已确认");
}

TEST(BatchPlan, ALineTheRulesRefuseIsShownAsLeftOut) {
    SavedBatch batch;
    core::saveEntry(batch.table, 1, kMacB, "203.0.113.10");  // the PC's own address
    EXPECT_TRUE(batch.run().empty());
    ASSERT_EQ(batch.ui.questions.size(), 1u);
    const std::string& plan = batch.ui.questions[0];
    EXPECT_PRED2(contains, plan,
                 std::string(core::kOneKeyLeftOutHeading) + "\nQVA0000002  " + kMacB +
                     "  203.0.113.21 -> 203.0.113.10  未发送（IP地址 203.0.113.10 是本机的地址。）");
    EXPECT_FALSE(contains(plan, "-> 203.0.113.10  掩码"));
}

TEST(BatchPlan, ABatchRefusedWholeAsksNothingAndSaysWhyWithTheWarning) {
    struct WarnedUi : scripted::Ui {
        std::vector<std::string> refused;
        void refuse(const core::UserText& message) override { refused.push_back(joined(message)); }
    };
    scripted::Batch page;
    WarnedUi ui;
    core::BatchTable table;
    core::clearTable(table);
    core::saveEntry(table, 0, kMacA, "203.0.113.10");
    EXPECT_TRUE(core::runBatch(ui, page.services, table, BATCH_SLOTS, {}).empty());
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_TRUE(page.services.batches.empty());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_PRED2(contains, ui.shown[0], "未发送");
    // another program assigning: a refusal, with the warning icon
    page.services.lockState = quorvex::AssignmentLock::State::Busy;
    core::saveEntry(table, 0, kMacA, "203.0.113.50");
    EXPECT_TRUE(core::runBatch(ui, page.services, table, BATCH_SLOTS, {}).empty());
    EXPECT_EQ(ui.refused, std::vector<std::string>{core::kAssignmentBusy});
}

TEST(OneKeyPlan, ReadsByNewAddressAndNamesTheAddressesGiven) {
    scripted::OneKey oneKey;
    // the free scan answered out of order: the pairing keeps it, the plan reads by address
    oneKey.services.freeAddresses = {"203.0.113.52", "203.0.113.50", "203.0.113.51", "203.0.113.53"};
    oneKey.ui.answers = {true};
    std::vector<std::string> given;
    EXPECT_TRUE(core::runOneKey(oneKey.ui, oneKey.services, &given));
    ASSERT_EQ(oneKey.ui.questions.size(), 1u);
    const std::string& plan = oneKey.ui.questions[0];
    const std::size_t first = plan.find("-> 203.0.113.50"), second = plan.find("-> 203.0.113.51"),
                      third = plan.find("-> 203.0.113.52");
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_PRED2(
        contains, plan,
        "QVA0000001  " + kMacA + "  203.0.113.20 -> 203.0.113.52  掩码 255.255.255.0  网关 203.0.113.1");
    std::sort(given.begin(), given.end());
    EXPECT_EQ(given, (std::vector<std::string>{"203.0.113.50", "203.0.113.51", "203.0.113.52"}));
}

TEST(ShownLists, ASearchAfterSendingKeepsThePlansOfPrintersNotGivenTheirAddress) {
    core::BatchTable before, after;
    core::clearTable(before);
    core::saveEntry(before, 0, kMacA, "203.0.113.50");  // sent: the address is given now
    core::saveEntry(before, 1, kMacB, "203.0.113.51");  // refused: still a plan
    core::saveEntry(before, 2, kMacC, "203.0.113.52");  // its printer answers no more
    const std::vector<std::string> planned =
        core::carrySaved(before, {"203.0.113.50"}, {kMacB, kMacA, "02-51-56-00-00-07"}, after);
    EXPECT_EQ(planned, (std::vector<std::string>{"203.0.113.51", "", ""}));
    EXPECT_EQ(core::savedFor(after, "203.0.113.51"), kMacB);
    EXPECT_FALSE(core::savedFor(after, "203.0.113.50"));
    EXPECT_FALSE(core::savedFor(after, "203.0.113.52"));
}
