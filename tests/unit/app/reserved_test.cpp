// The record's reservations on the desktop: every sending refuses an address kept for another
// printer and names it, a printer may have its own back, one-key and the free list pass reserved
// addresses over, a search teaches the record, and 操作记录 releases a reservation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../reserving_row.h"
#include "ScriptedSending.h"
#include "core/Batch.h"
#include "core/JournalRelease.h"
#include "core/ManualInput.h"
#include "core/Octets.h"
#include "core/OneKey.h"
#include "core/Reserved.h"
#include "journal_setting.h"
#include "quorvex/journal.h"

namespace core = qvx::core;
using scripted::contains;
using scripted::kMacA;

namespace {

const std::string kOffSerial = "QVA0000009";
const std::string kOffMac = "02-51-56-00-00-09";  // a printer that is switched off
const std::string kSince = quorvex::kReservedSince;

// The journal row that gives `address` to the printer: its latest move, confirmed.
void reserve(const std::string& serial, const std::string& mac, const std::string& address) {
    const quorvex::JournalRow row = quorvex::reservingRow(serial, mac, address);
    quorvex::JournalWriter writer(quorvex::journalPath());
    ASSERT_FALSE(writer.open());
    ASSERT_FALSE(writer.append(row));
}

std::string heldFor(const std::string& address) {
    return "IP地址 " + address + " 已保留给打印机 " + kOffSerial + "（" + kOffMac + "，自 " +
           quorvex::journalTimeForPeople(kSince) + " 起）。";
}

std::vector<quorvex::JournalRow> journalRows() {
    return quorvex::readJournal(quorvex::journalPath()).rows;
}

bool anySent(const std::vector<std::vector<std::string>>& batches, const std::string& address) {
    for (const std::vector<std::string>& batch : batches)
        for (const std::string& entry : batch)
            if (entry.substr(entry.find('\n') + 1) == address) return true;
    return false;
}

enum class Sending { Save, Batch, Manual };

struct Attempt {
    std::string told;  ///< every message and question, one after another
    std::vector<std::vector<std::string>> batches;
};

// Printer A (QVA0000001, at .20) given `address` by the sending `kind`.
Attempt giveA(Sending kind, const std::string& address) {
    scripted::Batch page;
    std::vector<core::PrinterFields> found;
    for (const scripted::Printer& printer : page.services.printers)
        found.push_back({printer.serial, printer.mac, printer.address});
    core::BatchTable table;
    core::clearTable(table);
    Attempt attempt;
    switch (kind) {
        case Sending::Save: {
            const std::vector<quorvex::Ipv4Address> own = page.services.ownAddresses();
            attempt.told =
                core::saveProblem(0, 3, kMacA, core::splitOctets(address), table, page.services.local, own)
                    .value_or("");
            return attempt;
        }
        case Sending::Batch:
            core::saveEntry(table, 0, kMacA, address);
            page.ui.answers = {true};  // the plan accepted
            core::runBatch(page.ui, page.services, table, BATCH_SLOTS, found);
            break;
        case Sending::Manual:
            core::runManualInput(page.ui, page.services, {"QVA0000001", kMacA, "203.0.113.20", address},
                                 core::GivenParams{"203.0.113.1", "255.255.255.0"}, found);
            break;
    }
    for (const std::string& text : page.ui.questions)
        attempt.told += text + "\n";
    for (const std::string& text : page.ui.shown)
        attempt.told += text + "\n";
    attempt.batches = page.services.batches;
    return attempt;
}

struct ReservedCase {
    const char* name;
    Sending sending;
    bool holderIsA;  ///< the reservation is A's own
};

class ReservedAddress : public ::testing::TestWithParam<ReservedCase> {};

}  // namespace

TEST_P(ReservedAddress, IsRefusedForAnotherPrinterNamingItAndGivenBackToItsOwn) {
    const ReservedCase& c = GetParam();
    OwnJournal journal(c.name);
    reserve(c.holderIsA ? "QVA0000001" : kOffSerial, c.holderIsA ? kMacA : kOffMac, "203.0.113.50");
    const Attempt attempt = giveA(c.sending, "203.0.113.50");
    if (c.holderIsA) {
        EXPECT_FALSE(contains(attempt.told, "已保留给")) << attempt.told;
        if (c.sending == Sending::Save) {
            EXPECT_EQ(attempt.told, "");
        } else {
            EXPECT_TRUE(anySent(attempt.batches, "203.0.113.50"));
        }
        return;
    }
    EXPECT_PRED2(contains, attempt.told, heldFor("203.0.113.50") + core::kReleaseHint);
    EXPECT_FALSE(anySent(attempt.batches, "203.0.113.50")) << "nothing is sent for it";
}

INSTANTIATE_TEST_SUITE_P(Table, ReservedAddress,
                         ::testing::Values(ReservedCase{"save", Sending::Save, false},
                                           ReservedCase{"batch", Sending::Batch, false},
                                           ReservedCase{"manual", Sending::Manual, false},
                                           ReservedCase{"saveOwn", Sending::Save, true},
                                           ReservedCase{"batchOwn", Sending::Batch, true},
                                           ReservedCase{"manualOwn", Sending::Manual, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ReservedAddress, AnUnreadableRecordRefusesEverySending) {
    OwnJournal journal("unreadable");
    std::filesystem::create_directories(journal.path());  // a folder where the file should be
    for (const Sending sending : {Sending::Save, Sending::Batch, Sending::Manual}) {
        const Attempt attempt = giveA(sending, "203.0.113.50");
        EXPECT_PRED2(contains, attempt.told,
                     sending == Sending::Save ? core::kReservationsUnreadable : "未发送");
        EXPECT_TRUE(attempt.batches.empty());
    }
}

TEST(OneKeyPlan, PassesOverReservedAddressesAndSaysHowMany) {
    OwnJournal journal("onekey");
    reserve(kOffSerial, kOffMac, "203.0.113.50");
    reserve("QVA0000008", "02-51-56-00-00-08", "203.0.113.52");
    scripted::OneKey oneKey;
    oneKey.services.freeAddresses.push_back("203.0.113.54");
    oneKey.services.freeAddresses.push_back("203.0.113.55");
    oneKey.ui.answers = {true};
    EXPECT_TRUE(core::runOneKey(oneKey.ui, oneKey.services));
    ASSERT_EQ(oneKey.ui.questions.size(), 1u);
    const std::string& plan = oneKey.ui.questions[0];
    EXPECT_PRED2(
        contains, plan,
        "QVA0000001  " + kMacA + "  203.0.113.20 -> 203.0.113.51  掩码 255.255.255.0  网关 203.0.113.1\n");
    EXPECT_PRED2(contains, plan, "203.0.113.21 -> 203.0.113.53  掩码 255.255.255.0  网关 203.0.113.1\n");
    EXPECT_PRED2(contains, plan, "203.0.113.22 -> 203.0.113.54  掩码 255.255.255.0  网关 203.0.113.1\n");
    EXPECT_PRED2(contains, plan, std::string("已略去 2 个") + core::kFreeReservedWhy + "。");
    ASSERT_EQ(oneKey.services.batches.size(), 1u);
    EXPECT_FALSE(anySent(oneKey.services.batches, "203.0.113.50"));
    EXPECT_FALSE(anySent(oneKey.services.batches, "203.0.113.52"));
    EXPECT_EQ(oneKey.services.batches[0].size(), 3u);
}

TEST(OneKeyPlan, ItsSearchEndsTheReservationOfAPrinterFoundElsewhere) {
    OwnJournal journal("onekey-learns");
    reserve("QVA0000001", kMacA, "203.0.113.60");  // A is found at .20
    scripted::OneKey oneKey;
    oneKey.services.freeAddresses.insert(oneKey.services.freeAddresses.begin(), "203.0.113.60");
    oneKey.ui.answers = {false};
    EXPECT_FALSE(core::runOneKey(oneKey.ui, oneKey.services));
    ASSERT_EQ(oneKey.ui.questions.size(), 1u);
    EXPECT_PRED2(contains, oneKey.ui.questions[0], "203.0.113.20 -> 203.0.113.60");
    EXPECT_FALSE(contains(oneKey.ui.questions[0], "已略去"));
    const std::vector<quorvex::JournalRow> rows = journalRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.back().outcome, quorvex::JournalOutcome::Seen);
    EXPECT_EQ(rows.back().face, "desktop");
    EXPECT_EQ(rows.back().command, "onekey");
}

TEST(FreeList, LeavesReservedAddressesOutAndSaysHowManyAndWhy) {
    OwnJournal journal("free");
    const std::vector<std::string> found = {"203.0.113.50", "203.0.113.51", "203.0.113.52", "203.0.113.53"};
    core::FreeListing none = core::freeListing(found);
    EXPECT_EQ(none.addresses, found);
    EXPECT_EQ(core::freeListNote(none), "") << "nothing left out, nothing said";

    reserve(kOffSerial, kOffMac, "203.0.113.50");
    reserve("QVA0000008", "02-51-56-00-00-08", "203.0.113.52");
    const core::FreeListing listing = core::freeListing(found);
    EXPECT_EQ(listing.addresses, (std::vector<std::string>{"203.0.113.51", "203.0.113.53"}));
    EXPECT_EQ(listing.reservedLeftOut, 2u);
    EXPECT_EQ(core::freeListNote(listing), std::string("已略去 2 个") + core::kFreeReservedWhy);

    std::filesystem::remove(journal.path());
    std::filesystem::create_directories(journal.path());
    const core::FreeListing unread = core::freeListing(found);
    EXPECT_EQ(unread.addresses, found);
    EXPECT_EQ(core::freeListNote(unread), core::kFreeReservationsUnread);
}

TEST(Search, TeachesTheRecordOnlyWhatChangedAndAFailedWriteIsNoFailure) {
    OwnJournal journal("search");
    reserve("QVA0000001", kMacA, "203.0.113.60");
    reserve(kOffSerial, kOffMac, "203.0.113.50");
    const std::vector<core::PrinterFields> found = {{"QVA0000001", kMacA, "203.0.113.20"},
                                                    {"QVA0000002", scripted::kMacB, "203.0.113.21"}};
    const auto local = scripted::Services().local;
    EXPECT_FALSE(core::learnFromSearch(found, local));
    std::vector<quorvex::JournalRow> rows = journalRows();
    ASSERT_EQ(rows.size(), 3u) << "one row: A seen away from its reservation";
    EXPECT_EQ(rows[2].outcome, quorvex::JournalOutcome::Seen);
    EXPECT_EQ(rows[2].mac, kMacA);
    EXPECT_EQ(rows[2].face, "desktop");
    EXPECT_EQ(rows[2].command, "search");
    EXPECT_EQ(rows[2].adapter, "lab0");
    EXPECT_FALSE(core::readPageReservations().reservations.find(scripted::ip("203.0.113.60")));
    EXPECT_TRUE(core::readPageReservations().reservations.find(scripted::ip("203.0.113.50")));
    EXPECT_FALSE(core::learnFromSearch(found, local));
    EXPECT_EQ(journalRows().size(), 3u) << "the same search again writes nothing";

    // a journal that cannot be written: the search says so and goes on
    quorvex::Reservations reservations = core::readPageReservations().reservations;
    const std::vector<core::PrinterFields> offFound = {{kOffSerial, kOffMac, "203.0.113.70"}};
    std::filesystem::remove(journal.path());
    std::filesystem::create_directories(journal.path());
    const std::optional<core::UserText> warning =
        core::learnFromSearch(reservations, offFound, local, "search");
    ASSERT_TRUE(warning);
    EXPECT_PRED2(contains, scripted::Ui::joined(*warning), core::kSightingsUnwritten);
    EXPECT_TRUE(reservations.find(scripted::ip("203.0.113.50"))) << "unwritten, not learnt";
}

namespace {

struct ReleaseCase {
    const char* name;
    const char* rowAddress;  ///< nullptr: no row chosen
    const char* rowMac;
    bool answer;
    bool released;
    const char* told;  ///< a part of what the user is told or asked
};

class JournalRelease : public ::testing::TestWithParam<ReleaseCase> {};

}  // namespace

TEST_P(JournalRelease, EndsTheReservationOfTheChosenRowOnceTheUserAgrees) {
    const ReleaseCase& c = GetParam();
    OwnJournal journal(c.name);
    reserve(kOffSerial, kOffMac, "203.0.113.50");
    std::optional<core::JournalListRow> row;
    if (c.rowAddress) row = core::JournalListRow{"", "", "", c.rowMac, "", c.rowAddress, "", "", ""};
    scripted::Ui ui;
    ui.answers = {c.answer};
    const auto local = scripted::Services().local;
    EXPECT_EQ(core::releaseFromJournalList(ui, row ? &*row : nullptr, local), c.released);
    std::string told;
    for (const std::string& text : ui.questions)
        told += text;
    for (const std::string& text : ui.shown)
        told += text;
    EXPECT_PRED2(contains, told, c.told);

    const std::vector<quorvex::JournalRow> rows = journalRows();
    EXPECT_EQ(rows.size(), c.released ? 2u : 1u);
    EXPECT_EQ(!core::readPageReservations().reservations.find(scripted::ip("203.0.113.50")), c.released);
    if (!c.released) return;
    EXPECT_EQ(rows.back().outcome, quorvex::JournalOutcome::Released);
    EXPECT_EQ(rows.back().face, "desktop");
    EXPECT_EQ(rows.back().command, "release");
    EXPECT_EQ(rows.back().adapter, "lab0");
    const core::JournalListing listing = core::readJournalList();
    ASSERT_FALSE(listing.rows.empty());
    EXPECT_EQ(listing.rows.front().outcome, "已释放保留") << "the list shows the release first";
}

INSTANTIATE_TEST_SUITE_P(
    Table, JournalRelease,
    ::testing::Values(
        ReleaseCase{"byAddress", "203.0.113.50", "02-51-56-00-00-01", true, true,
                    "已保留给打印机 QVA0000009"},
        ReleaseCase{"byPrinter", "203.0.113.99", "02-51-56-00-00-09", true, true, "释放后该地址"},
        ReleaseCase{"declined", "203.0.113.50", "", false, false, "确定释放吗？"},
        ReleaseCase{"noReservation", "203.0.113.51", "02-51-56-00-00-01", true, false, core::kReleaseNothing},
        ReleaseCase{"noRow", nullptr, nullptr, true, false, core::kReleaseNeedsRow}),
    [](const auto& row) { return std::string(row.param.name); });
