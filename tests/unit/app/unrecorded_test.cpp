// A batch whose "sent" rows cannot be written leaves nothing: the pages send a batch in one call
// of the library, so every row is written first, and on a disk that filled after the journal's
// start check none of the batch is sent, the user is told, and every target says it was not sent.
// On a real full tmpfs (Linux, root).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../small_disk.h"
#include "ScriptedSending.h"
#include "core/OutcomeText.h"
#include "journal_setting.h"
#include "quorvex/journal.h"

namespace core = qvx::core;
using scripted::contains;

namespace {

/// The services of the scripted pages, the disk filled as the probe before sending runs (after
/// the journal's start check).
class FillingServices : public scripted::Services {
  public:
    explicit FillingServices(quorvex::testing::SmallDisk& disk) : m_disk(disk) {}
    quorvex::ConflictProbeResult probeConflicts(const std::vector<quorvex::Ipv4Address>& targets,
                                                quorvex::ArpQuestion question) override {
        if (question == quorvex::ArpQuestion::Probe) m_disk.fill();
        return scripted::Services::probeConflicts(targets, question);
    }

  private:
    quorvex::testing::SmallDisk& m_disk;
};

}  // namespace

TEST(Unrecorded, ABatchWhoseSentRowsCannotBeWrittenSendsNothing) {
    quorvex::testing::SmallDisk disk("qvx-app-full-journal", "256k");
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    const std::string saved = std::getenv("QUORVEX_JOURNAL");
    const std::string file = (disk.path() / "journal.csv").string();
    setJournal(file);
    FillingServices services(disk);
    std::vector<core::SendTarget> targets;
    // A full batch: its rows are more than the slack of the header's page.
    for (int n = 1; n <= BATCH_SLOTS; ++n) {
        char mac[24], serial[16];
        std::snprintf(mac, sizeof mac, "02-51-56-00-01-%02X", n);
        std::snprintf(serial, sizeof serial, "QVA%07d", n);
        const std::string from = "203.0.113." + std::to_string(20 + n);
        services.printers.push_back({serial, mac, from});
        targets.push_back({serial, mac, from, "203.0.113." + std::to_string(100 + n)});
    }
    scripted::Ui ui;
    core::SendRun run(targets);
    ::testing::internal::CaptureStderr();
    core::runSend(ui, services, run, core::kBatchSetCommand);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const quorvex::JournalReadResult onDisk = quorvex::readJournal(file);
    setJournal(saved);

    EXPECT_TRUE(services.batches.empty());
    for (const core::TargetResult& result : run.results()) {
        EXPECT_EQ(result.outcome, core::Outcome::NotSent);
        EXPECT_EQ(result.note, core::kJournalNotRecorded);
    }
    EXPECT_TRUE(core::sentAddresses(run.results()).empty());
    // No "sent" row on the disk (the cut-off write is taken back), nor a row cut off.
    std::size_t notSent = 0;
    for (const quorvex::JournalRow& row : onDisk.rows) {
        EXPECT_EQ(row.outcome, quorvex::JournalOutcome::NotSent);
        ++notSent;
    }
    EXPECT_EQ(onDisk.skipped, 0u);

    ASSERT_EQ(ui.shown.size(), 1u);
    const std::string& shown = ui.shown[0];
    EXPECT_EQ(shown.find(core::kJournalNothingSent), 0u) << shown;
    EXPECT_PRED2(contains, shown, file + ": No space left on device");
    EXPECT_PRED2(contains, shown, "203.0.113.21 -> 203.0.113.101  未发送（无法写入操作记录。）");
    EXPECT_FALSE(contains(shown, core::kJournalWriteFailed));

    // Each target's "not sent" row where it could go: the page's slack took some, the rest are on
    // standard error.
    constexpr std::string_view kPrefix = "quorvex: not in the journal: ";
    for (std::size_t at = err.find(kPrefix); at != std::string::npos; at = err.find(kPrefix, at + 1)) {
        const std::size_t end = err.find('\n', at);
        const auto row = quorvex::parseJournalLine(
            std::string_view(err).substr(at + kPrefix.size(), end - at - kPrefix.size()));
        ASSERT_TRUE(row) << err;
        EXPECT_EQ(row->outcome, quorvex::JournalOutcome::NotSent);
        EXPECT_EQ(row->face, "desktop");
        ++notSent;
    }
    EXPECT_EQ(notSent, static_cast<std::size_t>(BATCH_SLOTS)) << err;
}
#endif
