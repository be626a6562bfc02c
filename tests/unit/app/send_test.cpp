// The pages' safety before and after sending: the save rules, the address rules of the manual
// input, the conflict probe, the question where ARP cannot ask, the one-key plan and the outcome
// of every printer.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScriptedPage.h"
#include "core/AddressCheck.h"
#include "core/Batch.h"
#include "core/CsvExport.h"
#include "core/JournalList.h"
#include "core/SendRun.h"
#include "journal_setting.h"
#include "quorvex/journal.h"

namespace core = qvx::core;
using scripted::ip;

namespace {

const std::string kMacA = "02-51-56-00-00-01";
const std::string kMacB = "02-51-56-00-00-02";
const std::string kMacC = "02-51-56-00-00-03";
const std::string kOtherHost = "02-99-00-00-00-09";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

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

namespace {

struct AddressInputCase {
    const char* name;
    const char* address;
    const char* gateway;
    const char* mask;
    core::InputField field;
    const char* refusal;  ///< a part of the message; nullptr: may be sent
};

class ManualRules : public ::testing::TestWithParam<AddressInputCase> {};

}  // namespace

TEST_P(ManualRules, NameTheField) {
    const AddressInputCase& c = GetParam();
    scripted::Services services;
    const std::vector<quorvex::Ipv4Address> own = services.ownAddresses();
    const auto refusal = core::checkAddressText(c.address, std::string_view(c.mask),
                                                std::string_view(c.gateway), services.local, own);
    if (!c.refusal) {
        EXPECT_FALSE(refusal) << refusal->text;
        return;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->field, c.field);
    EXPECT_PRED2(contains, refusal->text, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ManualRules,
    ::testing::Values(AddressInputCase{"otherSegment", "198.51.100.20", "198.51.100.1", "255.255.255.0",
                                       core::InputField::Address, nullptr},
                      AddressInputCase{"maskNotContiguous", "198.51.100.20", "198.51.100.1", "255.0.255.0",
                                       core::InputField::Mask, "子网掩码 255.0.255.0 无效"},
                      AddressInputCase{"gatewayOutside", "198.51.100.20", "203.0.113.1", "255.255.255.0",
                                       core::InputField::Gateway, "不在网段 198.51.100.0/24 内"},
                      AddressInputCase{"broadcast", "198.51.100.255", "198.51.100.1", "255.255.255.0",
                                       core::InputField::Address, "广播地址"},
                      AddressInputCase{"notAnAddress", "198.51.100", "198.51.100.1", "255.255.255.0",
                                       core::InputField::Address, "IP地址 198.51.100 无效"}),
    [](const auto& row) { return std::string(row.param.name); });

namespace {

// Three printers of the PC's network, to be moved to .50, .51, .52.
struct Batch {
    Batch() {
        services.printers = {{"QVA0000001", kMacA, "203.0.113.20"},
                             {"QVA0000002", kMacB, "203.0.113.21"},
                             {"QVA0000003", kMacC, "203.0.113.22"}};
    }
    std::vector<core::SendTarget> targets() const {
        return {{"QVA0000001", kMacA, "203.0.113.20", "203.0.113.50"},
                {"QVA0000002", kMacB, "203.0.113.21", "203.0.113.51"},
                {"QVA0000003", kMacC, "203.0.113.22", "203.0.113.52"}};
    }
    std::vector<core::Outcome> run(std::vector<core::SendTarget> sent) {
        core::SendRun sendRun(std::move(sent));
        core::runSend(ui, services, sendRun, core::kBatchSetCommand);
        std::vector<core::Outcome> outcomes;
        for (const core::TargetResult& result : sendRun.results())
            outcomes.push_back(result.outcome);
        return outcomes;
    }
    scripted::Services services;
    scripted::Ui ui;
};

}  // namespace

TEST(Send, AHeldAddressIsNotSentAndNamedAndTheRestGoesOn) {
    Batch batch;
    batch.services.heldBy["203.0.113.51"] = kOtherHost;
    const auto outcomes = batch.run(batch.targets());
    using O = core::Outcome;
    EXPECT_EQ(outcomes, (std::vector<O>{O::Confirmed, O::NotSent, O::Confirmed}));
    ASSERT_EQ(batch.services.probes.size(), 2u);  // before sending, then one to confirm
    EXPECT_EQ(batch.services.probes[0],
              (std::vector<std::string>{"203.0.113.50", "203.0.113.51", "203.0.113.52"}));
    ASSERT_EQ(batch.services.batches.size(), 1u);
    EXPECT_EQ(batch.services.batches[0],
              (std::vector<std::string>{kMacA + "\n203.0.113.50", kMacC + "\n203.0.113.52"}));
    ASSERT_EQ(batch.ui.shown.size(), 1u);
    EXPECT_PRED2(contains, batch.ui.shown[0],
                 "QVA0000002  " + kMacB +
                     "  203.0.113.21 -> 203.0.113.51  未发送（IP地址 203.0.113.51 已被其他主机使用（" +
                     kOtherHost + "）。）");
    EXPECT_PRED2(contains, batch.ui.shown[0],
                 "QVA0000001  " + kMacA + "  203.0.113.20 -> 203.0.113.50  已确认\n");
    EXPECT_PRED2(contains, batch.ui.shown[0],
                 std::string("打印机回复：\n") + kMacA + " OK\n" + kMacC + " OK");
    EXPECT_TRUE(batch.ui.questions.empty());
}

// No worker thread: nothing goes out, neither the probe nor an unprobed send; one-key stops too.
TEST(Send, AWorkerThatCannotStartSendsNothing) {
    Batch batch;
    batch.ui.workerStarts = false;
    batch.run(batch.targets());
    EXPECT_TRUE(batch.services.probes.empty());
    EXPECT_TRUE(batch.services.batches.empty());
    EXPECT_TRUE(batch.ui.shown.empty());  // the front-end said why
    Batch oneKey;
    oneKey.ui.workerStarts = false;
    EXPECT_FALSE(core::runOneKey(oneKey.ui, oneKey.services));
    EXPECT_TRUE(oneKey.ui.questions.empty());
    EXPECT_TRUE(oneKey.services.batches.empty());
}

namespace {

std::vector<quorvex::JournalRow> journalRows() {
    return quorvex::readJournal(quorvex::journalPath()).rows;
}

}  // namespace

TEST(Send, EveryTargetIsJournaledSentBeforeTheBatchLeavesAndItsOutcomeAfter) {
    Batch batch;
    batch.services.heldBy["203.0.113.51"] = kOtherHost;
    const std::size_t before = journalRows().size();
    std::size_t sentAtBatch = 0;
    batch.services.onBatch = [&] { sentAtBatch = journalRows().size() - before; };
    batch.run(batch.targets());
    EXPECT_EQ(sentAtBatch, 2u);
    const std::vector<quorvex::JournalRow> all = journalRows();
    ASSERT_EQ(all.size(), before + 5);
    const std::vector<quorvex::JournalRow> rows(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    using J = quorvex::JournalOutcome;
    const std::vector<J> expected{J::Sent, J::Sent, J::Confirmed, J::Refused, J::Confirmed};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].outcome, expected[i]) << i;
        EXPECT_EQ(rows[i].face, "desktop");
        EXPECT_EQ(rows[i].command, "batch");
        EXPECT_EQ(rows[i].adapter, "lab0");
        EXPECT_EQ(rows[i].local, "203.0.113.10/24");
        EXPECT_EQ(rows[i].run, rows[0].run);
    }
    EXPECT_EQ(rows[0].serial, "QVA0000001");
    EXPECT_EQ(rows[0].oldAddress, "203.0.113.20");
    EXPECT_EQ(rows[0].newAddress, "203.0.113.50");
    EXPECT_EQ(rows[0].mask, "255.255.255.0");
    EXPECT_EQ(rows[0].gateway, "203.0.113.1");
    EXPECT_EQ(rows[2].detail, kMacA + " OK");
    EXPECT_EQ(rows[3].mac, kMacB);
}

TEST(Send, AJournalThatCannotBeWrittenSendsNothing) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qvx-app-journal-refused";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "plain") << "a file, not a folder";
    const std::string saved = std::getenv("QUORVEX_JOURNAL");
    setJournal((folder / "plain" / "journal.csv").string());
    Batch batch;
    batch.run(batch.targets());
    setJournal(saved);
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(batch.services.batches.empty());
    EXPECT_TRUE(batch.services.probes.empty());
    ASSERT_EQ(batch.ui.shown.size(), 1u);
    EXPECT_PRED2(contains, batch.ui.shown[0], std::string(core::kJournalUnwritable));
    EXPECT_PRED2(contains, batch.ui.shown[0], std::string(core::kNothingSent));
}

TEST(JournalList, OneRowAPrinterAndRunNewestFirstWithTheLastOutcome) {
    using J = quorvex::JournalOutcome;
    const auto row = [](std::string time, std::string run, std::string serial, std::string mac, J outcome) {
        quorvex::JournalRow r;
        r.time = std::move(time);
        r.run = std::move(run);
        r.serial = std::move(serial);
        r.mac = std::move(mac);
        r.oldAddress = "203.0.113.20";
        r.newAddress = "203.0.113.50";
        r.outcome = outcome;
        return r;
    };
    const std::vector<core::JournalListRow> list = core::journalListRows({
        row("2026-12-17T10:00:00+08:00", "r1", "QVA1", kMacA, J::Sent),
        row("2026-12-17T10:00:00+08:00", "r1", "QVA2", kMacB, J::Sent),
        row("2026-12-17T10:00:02+08:00", "r1", "QVA1", kMacA, J::Confirmed),
        row("2026-12-17T11:00:00+08:00", "r2", "=QVA3", kMacC, J::Refused),
    });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].serial, "=QVA3");
    EXPECT_EQ(list[0].outcome, std::string("已拒绝"));
    EXPECT_EQ(list[1].mac, kMacB);
    EXPECT_EQ(list[1].outcome, std::string("已发送，结果未记录"));  // the end of that move was never learnt
    EXPECT_EQ(list[2].time, "2026-12-17T10:00:00+08:00");
    EXPECT_EQ(list[2].outcome, std::string("已确认"));

    const std::string csv = core::journalListCsv(list);
    EXPECT_TRUE(
        csv.starts_with(std::string("\xEF\xBB\xBF") + "时间,序列号,MAC地址,原IP地址,新IP地址,结果\r\n"))
        << csv;
    EXPECT_PRED2(contains, csv,
                 "2026-12-17T11:00:00+08:00,'=QVA3," + kMacC + ",203.0.113.20,203.0.113.50,已拒绝\r\n");
}

TEST(Send, TwoTargetsOfOneAddressAndAnAddressAnotherPrinterHoldsAreRefused) {
    Batch batch;
    std::vector<core::SendTarget> targets = batch.targets();
    targets[1].newAddress = "203.0.113.50";
    targets[2].newAddress = "203.0.113.20";  // printer A's address now
    core::SendRun run(targets, std::nullopt, {{"QVA0000001", kMacA, "203.0.113.20"}});
    core::runSend(batch.ui, batch.services, run, core::kBatchSetCommand);
    ASSERT_EQ(batch.services.batches.size(), 1u);
    EXPECT_EQ(batch.services.batches[0], (std::vector<std::string>{kMacA + "\n203.0.113.50"}));
    EXPECT_PRED2(contains, run.results()[1].note, "已分配给另一台打印机");
    EXPECT_PRED2(contains, run.results()[2].note, "已被打印机使用");
}

TEST(Send, OneMacSpelledTwiceIsSentOnceInItsCanonicalForm) {
    // Another spelling of one MAC is one printer: it is moved by its first target only, and the
    // library gets the MAC as it reads it (pairs joined by "-").
    const struct {
        const char* name;
        std::vector<core::SendTarget> targets;
        std::vector<std::string> sent;
        const char* refusal;  ///< the note of the second target; nullptr: sent too
    } cases[] = {
        {"colons, then dashes",
         {{"QVA0000001", "02:51:56:00:00:01", "203.0.113.20", "203.0.113.50"},
          {"QVA0000001", kMacA, "203.0.113.20", "203.0.113.51"}},
         {kMacA + "\n203.0.113.50"},
         "MAC地址 02-51-56-00-00-01 已在本次设置为 203.0.113.50"},
        {"twelve digits, then lower case",
         {{"QVA0000002", "025156000002", "203.0.113.21", "203.0.113.52"},
          {"QVA0000002", "02-51-56-00-00-02", "203.0.113.21", "203.0.113.53"}},
         {kMacB + "\n203.0.113.52"},
         "已在本次设置为 203.0.113.52"},
        {"two MACs",
         {{"QVA0000001", kMacA, "203.0.113.20", "203.0.113.50"},
          {"QVA0000002", "02:51:56:00:00:02", "203.0.113.21", "203.0.113.51"}},
         {kMacA + "\n203.0.113.50", kMacB + "\n203.0.113.51"},
         nullptr},
    };
    for (const auto& c : cases) {
        Batch batch;
        core::SendRun run(c.targets);
        core::runSend(batch.ui, batch.services, run, core::kBatchSetCommand);
        ASSERT_EQ(batch.services.batches.size(), 1u) << c.name;
        EXPECT_EQ(batch.services.batches[0], c.sent) << c.name;
        if (c.refusal) {
            EXPECT_EQ(run.results()[1].outcome, core::Outcome::NotSent) << c.name;
            EXPECT_PRED2(contains, run.results()[1].note, c.refusal) << c.name;
        }
    }
}

TEST(Send, WhereArpCannotStartTheUserChoosesToSendUnchecked) {
    for (const bool sendAnyway : {true, false}) {
        Batch batch;
        batch.services.arpStarts = false;
        batch.ui.answers = {sendAnyway};
        const auto outcomes = batch.run(batch.targets());
        ASSERT_EQ(batch.ui.questions.size(), 1u);
        EXPECT_PRED2(contains, batch.ui.questions[0], core::kArpUnavailable);
        EXPECT_PRED2(contains, batch.ui.questions[0], "203.0.113.52  " + kMacC);
        using O = core::Outcome;
        if (sendAnyway) {
            ASSERT_EQ(batch.services.batches.size(), 1u);
            EXPECT_EQ(batch.services.batches[0].size(), 3u);
            // replied, but ARP cannot confirm either
            EXPECT_EQ(outcomes, std::vector<O>(3, O::RepliedNotConfirmed));
            EXPECT_PRED2(contains, batch.ui.shown[0], "已回复，未确认（未检查是否已被占用；搜索到新地址，但");
        } else {
            EXPECT_TRUE(batch.services.batches.empty());
            EXPECT_EQ(outcomes, std::vector<O>(3, O::NotSent));
            EXPECT_PRED2(contains, batch.ui.shown[0], core::kUncheckedNotSent);
        }
    }
}

TEST(Send, OnlyTheTargetsTheProbeCouldNotAskAreInTheQuestion) {
    Batch batch;
    batch.services.offLink = {"203.0.113.51"};
    batch.ui.answers = {false};
    const auto outcomes = batch.run(batch.targets());
    ASSERT_EQ(batch.ui.questions.size(), 1u);
    EXPECT_FALSE(contains(batch.ui.questions[0], "203.0.113.50"));
    EXPECT_PRED2(contains, batch.ui.questions[0], "203.0.113.51");
    using O = core::Outcome;
    EXPECT_EQ(outcomes, (std::vector<O>{O::Confirmed, O::NotSent, O::Confirmed}));
}

TEST(Send, EveryPrinterEndsWithItsOutcome) {
    Batch batch;
    batch.services.printers[1].moves = false;  // replies, stays where it was
    batch.services.printers[2].moves = false;
    batch.services.printers[2].replies = false;
    const auto outcomes = batch.run(batch.targets());
    using O = core::Outcome;
    EXPECT_EQ(outcomes, (std::vector<O>{O::Confirmed, O::RepliedNotConfirmed, O::NoReply}));
    EXPECT_EQ(batch.services.discoveries, 3);  // the printers not found are searched for again
    EXPECT_PRED2(contains, batch.ui.shown[0], "203.0.113.51  已回复，未确认（搜索时仍在 203.0.113.21）");
    EXPECT_PRED2(contains, batch.ui.shown[0], "203.0.113.52  无回复（搜索时仍在 203.0.113.22）");
}

TEST(Send, AnotherHostAnsweringForTheNewAddressIsNoConfirmation) {
    Batch batch;
    core::SendRun run({batch.targets()[0]});
    run.check(batch.services);
    run.probe(batch.services);
    ASSERT_GE(run.send(batch.services), 0);
    batch.services.heldBy["203.0.113.50"] = kOtherHost;  // appears after the probe
    run.confirm(batch.services);
    EXPECT_EQ(run.results()[0].outcome, core::Outcome::RepliedNotConfirmed);
    EXPECT_PRED2(contains, run.results()[0].note, "新地址也由其他主机应答（" + kOtherHost + "）");
}

TEST(Send, AReplyNamingNoPrinterIsNobodysEvenWhenOnePrinterIsSent) {
    Batch batch;
    batch.services.printers[0].replies = false;
    batch.services.printers[0].moves = false;
    batch.services.strayReplies = {"STRAY TEXT"};
    const auto outcomes = batch.run({batch.targets()[0]});
    EXPECT_EQ(outcomes, std::vector<core::Outcome>{core::Outcome::NoReply});
    EXPECT_PRED2(contains, batch.ui.shown[0], "STRAY TEXT");  // still listed among the replies
}

TEST(Send, ArpFramesFromAnotherEthernetSourceAreSuspiciousBeforeAndAfterSending) {
    Batch batch;
    batch.services.forgedArp["203.0.113.51"] = kMacB;  // before: the check refuses it
    core::SendRun run({batch.targets()[0], batch.targets()[1]});
    run.check(batch.services);
    run.probe(batch.services);
    EXPECT_FALSE(run.results()[1].passed);
    EXPECT_PRED2(contains, run.results()[1].note,
                 "2帧ARP的以太网源地址与其声称的发送方（" + kMacB + "）不符，可疑");
    ASSERT_GE(run.send(batch.services), 0);
    batch.services.forgedArp["203.0.113.50"] = kMacA;  // after: no confirmation
    run.confirm(batch.services);
    EXPECT_EQ(run.results()[0].outcome, core::Outcome::RepliedNotConfirmed);
    EXPECT_PRED2(contains, run.results()[0].note, "搜索到新地址，但新地址的2帧ARP的以太网源地址");
}

TEST(Send, ALibraryRefusalSendsNothingAndSaysSo) {
    Batch batch;
    batch.services.batchResult = QUORVEX_ERR_BIND;
    const auto outcomes = batch.run(batch.targets());
    EXPECT_EQ(outcomes, std::vector<core::Outcome>(3, core::Outcome::NotSent));
    EXPECT_EQ(batch.services.discoveries, 0);
    EXPECT_PRED2(contains, batch.ui.shown[0], "批量设置打印机失败：");
    EXPECT_PRED2(contains, batch.ui.shown[0], "未发送（无法绑定本地端口");
}

TEST(Send, RefusedTargetsAreNeitherProbedNorSent) {
    Batch batch;
    std::vector<core::SendTarget> targets = batch.targets();
    targets[0].newAddress = "203.0.113.";  // an emptied last box
    targets[1].newAddress = "203.0.113.0";
    targets[2].newAddress = "203.0.113.255";
    batch.run(targets);
    EXPECT_TRUE(batch.services.probes.empty());
    EXPECT_TRUE(batch.services.batches.empty());
    EXPECT_EQ(batch.ui.popups, 0);
    EXPECT_PRED2(contains, batch.ui.shown[0], "203.0.113. 无效");
}

TEST(Send, ANothingToSendBatchSaysSo) {
    Batch batch;
    batch.run({});
    EXPECT_EQ(batch.ui.shown, std::vector<std::string>{core::kNothingToSend});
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

namespace {

struct OneKey : Batch {
    OneKey() {
        services.freeAddresses = {"203.0.113.50", "203.0.113.51", "203.0.113.52", "203.0.113.53"};
        services.printers.push_back({"QVA0000004", "01-00-5E-00-00-01", "203.0.113.23"});  // a group MAC
        services.printers.push_back({"QVA0000005", "02-51-56-00-00-05", "203.0.113.24"});  // no free address
    }
};

}  // namespace

TEST(OneKeyPlan, NothingIsSentUnlessThePlanIsAccepted) {
    for (const bool accept : {true, false}) {
        OneKey oneKey;
        oneKey.ui.answers = {accept};
        EXPECT_EQ(core::runOneKey(oneKey.ui, oneKey.services), accept);
        ASSERT_EQ(oneKey.ui.questions.size(), 1u);
        const std::string& plan = oneKey.ui.questions[0];
        EXPECT_PRED2(contains, plan,
                     std::string(core::kOneKeyPlanHeading) + "\nQVA0000001  " + kMacA +
                         "  203.0.113.20 -> 203.0.113.50\nQVA0000002");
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

// Another program assigning on this PC (or a lock that cannot be had): the user is told, and
// nothing is searched, probed or sent; with the lock held one-key plans only after taking it.
TEST(AssignmentLock, EverySendingTakesItFirstAndSendsNothingWithoutIt) {
    using State = quorvex::AssignmentLock::State;
    const struct {
        State state;
        const char* message;
    } cases[] = {{State::Busy, core::kAssignmentBusy}, {State::Failed, core::kAssignmentLockFailed}};
    for (const auto& c : cases) {
        Batch batch;
        batch.services.lockState = c.state;
        batch.run(batch.targets());
        EXPECT_TRUE(batch.services.probes.empty());
        EXPECT_TRUE(batch.services.batches.empty());
        EXPECT_EQ(batch.ui.shown, std::vector<std::string>{c.message});

        OneKey oneKey;
        oneKey.ui.answers = {true};
        oneKey.services.lockState = c.state;
        EXPECT_FALSE(core::runOneKey(oneKey.ui, oneKey.services));
        EXPECT_EQ(oneKey.services.calls, std::vector<std::string>{"lock"}) << "no search without the lock";
        EXPECT_TRUE(oneKey.services.batches.empty());
        EXPECT_TRUE(oneKey.ui.questions.empty());
        EXPECT_EQ(oneKey.ui.shown, std::vector<std::string>{c.message});
    }
    OneKey oneKey;
    oneKey.ui.answers = {true};
    EXPECT_TRUE(core::runOneKey(oneKey.ui, oneKey.services));
    EXPECT_EQ(oneKey.services.calls, (std::vector<std::string>{"lock", "free", "search"}));
}
