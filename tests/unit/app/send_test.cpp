// The pages' safety before and after sending, whatever chose the targets: the conflict probe, the
// question where ARP cannot ask, the journal, the assignment lock and the outcome of every printer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScriptedSending.h"
#include "core/CsvExport.h"
#include "core/JournalList.h"
#include "core/OneKey.h"
#include "core/SendRun.h"
#include "core/SendSequence.h"
#include "journal_setting.h"
#include "quorvex/journal.h"

namespace core = qvx::core;
using scripted::Batch;
using scripted::contains;
using scripted::kMacA;
using scripted::kMacB;
using scripted::kMacC;
using scripted::kOtherHost;
using scripted::OneKey;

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

// A journal under a plain file can be neither read nor written: the reservations it would hold
// are not known, so every target is refused before the journal is even opened; nothing is sent.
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
    // Where the system reads a path under a plain file as missing (Windows), the reservations
    // are none and the journal's open refuses instead.
    const std::string& shown = batch.ui.shown[0];
    EXPECT_TRUE(contains(shown, core::kReservationsUnreadable) ||
                (contains(shown, core::kJournalUnwritable) && contains(shown, core::kNothingSent)))
        << shown;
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
        r.face = "desktop";
        r.command = "batch";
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
    EXPECT_EQ(list[0].outcome, std::string("已拒绝（未发送）"));  // a refusal, not a failed move
    EXPECT_EQ(list[0].source, std::string("桌面批量"));
    EXPECT_EQ(list[0].run, "r2");
    EXPECT_EQ(list[1].mac, kMacB);
    EXPECT_EQ(list[1].outcome, std::string("已发送，结果未记录"));  // the end of that move was never learnt
    EXPECT_EQ(list[2].time, "2026-12-17T10:00:00+08:00");
    EXPECT_EQ(list[2].outcome, std::string("已确认"));

    const std::string csv = core::journalListCsv(list);
    EXPECT_TRUE(csv.starts_with(std::string("\xEF\xBB\xBF") +
                                "时间,来源,序列号,MAC地址,原IP地址,新IP地址,结果,运行\r\n"))
        << csv;
    EXPECT_PRED2(contains, csv,
                 "2026-12-17T11:00:00+08:00,桌面批量,'=QVA3," + kMacC +
                     ",203.0.113.20,203.0.113.50,已拒绝（未发送）,r2\r\n");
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
