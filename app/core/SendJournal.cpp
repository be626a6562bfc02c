#include "core/SendJournal.h"

#include <cstring>
#include <iostream>

#include "quorvex/assignment.h"

namespace qvx::core {

namespace {

using quorvex::JournalOutcome;

JournalOutcome journalOutcome(const TargetResult& result, bool sendFailed) {
    switch (result.outcome) {
        case Outcome::Confirmed:
            return JournalOutcome::Confirmed;
        case Outcome::RepliedNotConfirmed:
            return JournalOutcome::RepliedNotConfirmed;
        case Outcome::NoReply:
            return JournalOutcome::NoAnswer;
        case Outcome::NotSent:
            break;
    }
    return result.passed || sendFailed || result.note.empty() ? JournalOutcome::NotSent
                                                              : JournalOutcome::Refused;
}

}  // namespace

std::function<std::string(const std::string&)>& SendJournal::programTextToUtf8() {
    static std::function<std::string(const std::string&)> convert = [](const std::string& text) {
        return text;
    };
    return convert;
}

const char* journalCommand(const char* command) {
    if (command && std::strcmp(command, kManualSetCommand) == 0) return "manual";
    if (command && std::strcmp(command, kBatchSetCommand) == 0) return "batch";
    return "onekey";
}

SendJournal::SendJournal(std::string command)
    : m_command(std::move(command)), m_run(quorvex::newJournalRun()) {}

std::optional<UserText> SendJournal::open(const std::optional<quorvex::LocalInterface>& local) {
    m_local = local;
    const std::filesystem::path file = quorvex::journalPath();
    std::error_code error =
        file.empty() ? std::make_error_code(std::errc::no_such_file_or_directory) : std::error_code{};
    quorvex::JournalWriter writer(file);
    if (!error) error = writer.open();
    if (error) {
        // The path and the system's words are UTF-8, shown as device texts are.
        UserText message = programText(kJournalUnwritable);
        message.push_back({quorvex::journalPathText(file) + ": " + writer.problemText(error), true});
        message.push_back({std::string("\n") + kNothingSent, false});
        return message;
    }
    m_writer.emplace(std::move(writer));
    return std::nullopt;
}

quorvex::JournalRow SendJournal::row(const TargetResult& result, const SendRun& run) const {
    quorvex::JournalRow row;
    row.time = quorvex::journalTimeNow();
    row.run = m_run;
    row.face = "desktop";
    row.command = m_command;
    if (m_local) {
        row.adapter = m_local->name;
        row.local = quorvex::journalLocalText(*m_local);
    }
    row.serial = result.target.serial;
    row.mac = result.target.mac;
    row.oldAddress = result.target.oldAddress;
    row.newAddress = result.target.newAddress;
    if (run.params()) {
        row.mask = run.params()->mask;
        row.gateway = run.params()->gateway;
    } else if (m_local) {
        row.mask = m_local->mask.toString();
        row.gateway = m_local->gateway.toString();
    }
    return row;
}

bool SendJournal::write(const std::vector<quorvex::JournalRow>& rows) {
    if (!m_writer || rows.empty()) return true;
    const std::error_code error = m_writer->append(rows);
    if (!error) return true;
    if (!m_failure) m_failure = quorvex::journalPathText(m_writer->path()) + ": " + error.message();
    return false;
}

bool SendJournal::sent(const SendRun& run) {
    std::vector<quorvex::JournalRow> rows;
    for (const TargetResult& result : run.results()) {
        if (!result.passed) continue;
        quorvex::JournalRow entry = row(result, run);
        entry.outcome = JournalOutcome::Sent;
        rows.push_back(std::move(entry));
    }
    // One write: a failed one leaves none of them (and the library's batch has no step between
    // its targets where the rest could be held back).
    if (write(rows)) return true;
    m_sentFailed = true;
    return false;
}

void SendJournal::outcomes(const SendRun& run) {
    for (const TargetResult& result : run.results()) {
        quorvex::JournalRow entry = row(result, run);
        entry.outcome = journalOutcome(result, run.sendResult() < 0);
        entry.detail = !result.replies.empty() ? quorvex::joinedReplies(result.replies)
                                               : programTextToUtf8()(result.note);
        // The last place left for a row the journal did not take: the program's standard error.
        if (!write({entry})) std::cerr << "quorvex: not in the journal: " << quorvex::journalLine(entry);
    }
}

std::optional<UserText> SendJournal::failure() const {
    if (!m_failure) return std::nullopt;
    UserText message = programText(m_sentFailed ? kJournalNothingSent : kJournalWriteFailed);
    message.push_back({*m_failure, true});
    return message;
}

}  // namespace qvx::core
