// The desktop program's rows in the journal that the command line writes too: one "sent" row per
// target before the batch leaves the PC (a batch whose rows cannot be written does not leave), one
// outcome row per target after.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/SendRun.h"
#include "quorvex/journal.h"
#include "quorvex/local_side.h"

namespace qvx::core {

class SendJournal {
  public:
    /// `command`: "batch", "onekey" or "manual".
    explicit SendJournal(std::string command);

    /// Opens the journal ($QUORVEX_JOURNAL or the user's state folder); the message when it
    /// cannot be written, and then nothing may be sent.
    std::optional<UserText> open(const std::optional<quorvex::LocalInterface>& local);
    /// The "sent" row of every target that is about to be sent, all in one write: true when they
    /// are on the disk (the batch may leave), false when they could not be written (none is, and
    /// nothing of the batch may be sent).
    bool sent(const SendRun& run);
    /// The outcome row of every target, the refused ones included. A row that cannot be written
    /// goes to standard error as its CSV line, so that the record is not lost.
    void outcomes(const SendRun& run);
    /// The warning when a row could not be written after the journal was opened (that nothing was
    /// sent, when the "sent" rows failed).
    std::optional<UserText> failure() const;
    bool sentRowsFailed() const { return m_sentFailed; }

    /// Program texts (the notes) as UTF-8: a front-end whose program texts are GBK sets it.
    static std::function<std::string(const std::string&)>& programTextToUtf8();

  private:
    quorvex::JournalRow row(const TargetResult& result, const SendRun& run) const;
    bool write(const std::vector<quorvex::JournalRow>& rows);

    std::string m_command;
    std::string m_run;
    std::optional<quorvex::JournalWriter> m_writer;
    std::optional<quorvex::LocalInterface> m_local;
    std::optional<std::string> m_failure;
    bool m_sentFailed = false;
};

/// The journal's word for a page's command text (kBatchSetCommand: "batch", ...).
const char* journalCommand(const char* command);

}  // namespace qvx::core
