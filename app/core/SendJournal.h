// The desktop program's rows in the journal that the command line writes too: one "sent" row per
// target before the batch leaves the PC, one outcome row per target after.
#pragma once

#include <functional>
#include <optional>
#include <string>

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
    /// The "sent" row of every target that is about to be sent.
    void sent(const SendRun& run);
    /// The outcome row of every target, the refused ones included.
    void outcomes(const SendRun& run);
    /// The warning when a row could not be written after the journal was opened.
    std::optional<UserText> failure() const;

    /// Program texts (the notes) as UTF-8: a front-end whose program texts are GBK sets it.
    static std::function<std::string(const std::string&)>& programTextToUtf8();

  private:
    quorvex::JournalRow row(const TargetResult& result, const SendRun& run) const;
    void write(const quorvex::JournalRow& row);

    std::string m_command;
    std::string m_run;
    std::optional<quorvex::JournalWriter> m_writer;
    std::optional<quorvex::LocalInterface> m_local;
    std::optional<std::string> m_failure;
};

/// The journal's word for a page's command text (kBatchSetCommand: "batch", ...).
const char* journalCommand(const char* command);

}  // namespace qvx::core
