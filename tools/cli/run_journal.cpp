#include "run_journal.h"

#include "apply.h"
#include "output.h"

namespace quorvex::cli {

namespace {

JournalOutcome journalOutcome(Outcome outcome) {
    switch (outcome) {
        case Outcome::Confirmed:
            return JournalOutcome::Confirmed;
        case Outcome::RepliedNotConfirmed:
            return JournalOutcome::RepliedNotConfirmed;
        case Outcome::NoAnswer:
            return JournalOutcome::NoAnswer;
        case Outcome::NotSent:
            break;
    }
    return JournalOutcome::NotSent;
}

}  // namespace

std::string pathText(const std::filesystem::path& path) {
    return journalPathText(path);
}

std::filesystem::path journalFile(const JournalChoice& choice) {
    return journalPath(choice.path.empty() ? std::nullopt
                                           : std::optional(std::filesystem::u8path(choice.path)));
}

RunJournal::RunJournal(const JournalChoice& choice, std::string command)
    : m_choice(choice), m_command(std::move(command)), m_run(newJournalRun()) {}

std::filesystem::path RunJournal::path() const {
    return journalFile(m_choice);
}

std::optional<std::string> RunJournal::open() {
    if (m_choice.off) return std::nullopt;
    const std::filesystem::path file = path();
    if (file.empty())
        return std::string(
            "cannot write the journal: no home folder to keep it in (--journal PATH names "
            "one, --no-journal sends without one)");
    JournalWriter writer(file);
    writer.setLockWait(m_choice.lockWait, m_choice.stopAsked);
    if (const std::error_code error = writer.open())
        return "cannot write the journal " + pathText(file) + ": " + writer.problemText(error) +
               " (--no-journal sends without one)";
    m_writer.emplace(std::move(writer));
    return std::nullopt;
}

JournalRow RunJournal::row(const Target& target, const std::string& macText) const {
    JournalRow row;
    row.time = journalTimeNow();
    row.run = m_run;
    row.face = "cli";
    row.command = m_command;
    row.adapter = m_local.name;
    row.local = journalLocalText(m_local);
    row.mac = macText;
    for (const PrinterInfo& printer : m_known) {
        if (MacAddress::parse(printer.mac) != target.mac) continue;
        row.serial = printer.serial;
        row.oldAddress = printer.address.toString();
        if (row.mac.empty()) row.mac = printer.mac;
        break;
    }
    if (row.serial.empty() && target.serial) row.serial = *target.serial;
    if (row.mac.empty() && (!target.serial || target.macAndSerial)) row.mac = target.mac.toString();
    row.newAddress = target.address.toString();
    if (target.mask) row.mask = target.mask->toString();
    if (target.gateway) row.gateway = target.gateway->toString();
    return row;
}

bool RunJournal::write(const JournalRow& row) {
    if (!m_writer) return true;
    const std::error_code error = m_writer->append(row);
    if (!error) return true;
    if (!m_failure)
        m_failure = "could not write to the journal " + pathText(m_writer->path()) + ": " +
                    m_writer->problemText(error);
    return false;
}

bool RunJournal::sent(std::size_t index, const TargetResult& result) {
    if (!m_writer) return true;
    if (index < m_sentRows.size() && m_sentRows[index]) return true;
    // Once a row is missing the record cannot say what went out after it: nothing more does.
    if (m_stoppedSending) return false;
    JournalRow entry = row(result.target, result.macText);
    entry.outcome = JournalOutcome::Sent;
    if (!write(entry)) {
        // Not kept for standard error: the target is not sent, and its outcome row says so.
        m_stoppedSending = true;
        return false;
    }
    if (index >= m_sentRows.size()) m_sentRows.resize(index + 1, false);
    m_sentRows[index] = true;
    return true;
}

void RunJournal::outcomes(const std::vector<TargetResult>& results,
                          const std::optional<std::string>& failure) {
    for (const TargetResult& result : results) {
        JournalRow entry = row(result.target, result.macText);
        entry.outcome = journalOutcome(result.outcome);
        if (result.outcome != Outcome::NotSent) {
            entry.mask = result.sent.mask.toString();
            entry.gateway = result.sent.gateway.toString();
        }
        if (result.outcome == Outcome::Confirmed && !result.replies.empty())
            entry.detail = joinedReplies(result.replies);
        else if (result.seen)
            entry.detail = *result.seen;
        else if (!result.replies.empty())
            entry.detail = joinedReplies(result.replies);
        else if (result.outcome == Outcome::NotSent && failure)
            entry.detail = *failure;
        else if (result.outcome == Outcome::NoAnswer)
            entry.detail = result.answersFrom ? "the printer answers from " + result.answersFrom->toString()
                                              : "the printer did not answer discovery";
        keep(entry);
    }
}

void RunJournal::notSent(const Target& target, JournalOutcome outcome, const std::string& reason) {
    JournalRow entry = row(target, {});
    entry.outcome = outcome;
    entry.detail = reason;
    keep(entry);
}

void RunJournal::keep(const JournalRow& row) {
    if (write(row)) return;
    std::string line = journalLine(row);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    m_unwritten.push_back(std::move(line));
}

bool RunJournal::warnIfFailed(Console& console) const {
    if (!m_failure) return false;
    if (m_stoppedSending)
        printError(console, *m_failure +
                                ": sending stopped there (no printer is sent whose \"sent\" row "
                                "is not in the journal); what was sent is confirmed, and the "
                                "journal lacks rows of run " +
                                m_run);
    else
        printWarning(console,
                     *m_failure + "; the printers were moved, but the journal lacks rows of run " + m_run);
    for (const std::string& line : m_unwritten)
        console.err << kUnwrittenRowPrefix << line << "\n";
    return true;
}

}  // namespace quorvex::cli
