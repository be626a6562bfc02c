// history: the journal, one line a printer and run, filtered and as a table, JSON or CSV.
#include <CLI/CLI.hpp>
#include <ctime>
#include <memory>

#include "command.h"
#include "output.h"
#include "quorvex/journal_source.h"
#include "quorvex/shown_text.h"
#include "report.h"
#include "steps.h"

namespace quorvex::cli {

namespace {

struct HistoryArgs {
    std::string mac;
    std::string serial;
    std::string since;  ///< a date (the PC's midnight) or a time with its offset
    std::string run;
    bool json = false;
    bool csv = false;
};

using nlohmann::json;

/// A date (midnight of the PC's time zone) or a time as the journal writes it.
std::optional<std::int64_t> sinceSeconds(const std::string& text) {
    if (text.size() == 10 && parseJournalTime(text)) {
        std::tm midnight{};
        midnight.tm_year = std::stoi(text.substr(0, 4)) - 1900;
        midnight.tm_mon = std::stoi(text.substr(5, 2)) - 1;
        midnight.tm_mday = std::stoi(text.substr(8, 2));
        midnight.tm_isdst = -1;
        const std::time_t local = std::mktime(&midnight);
        if (local != static_cast<std::time_t>(-1)) return static_cast<std::int64_t>(local);
    }
    return parseJournalTime(text);
}

// The texts as the journal writes them now: a row of an older file may hold raw controls.
json rowJson(const JournalRow& row) {
    return {{"time", recordText(row.time)},
            {"run", recordText(row.run)},
            {"face", recordText(row.face)},
            {"command", recordText(row.command)},
            {"adapter", recordText(row.adapter)},
            {"local", recordText(row.local)},
            {"serial", recordText(row.serial)},
            {"mac", recordText(row.mac)},
            {"old_address", recordText(row.oldAddress)},
            {"new_address", recordText(row.newAddress)},
            {"mask", recordText(row.mask)},
            {"gateway", recordText(row.gateway)},
            {"outcome", journalOutcomeText(row.outcome)},
            {"detail", recordText(row.detail)}};
}

/// "OLD -> NEW"; a released reservation names its address alone, a sighting where the record
/// kept the printer and where it answered.
std::string addressesCell(const JournalRow& row) {
    if (row.outcome == JournalOutcome::Released) return printable(row.oldAddress);
    return (row.oldAddress.empty() ? std::string("?") : printable(row.oldAddress)) + " -> " +
           printable(row.newAddress);
}

/// What made the entry, in the words of the table: "desktop batch", "cli assign", "undo", ...
std::string sourceCell(const JournalRow& row) {
    const std::string command = journalCommandWord(row);
    switch (journalSource(row)) {
        case JournalSource::DesktopBatch:
            return "desktop batch";
        case JournalSource::DesktopOneKey:
            return "desktop one-key";
        case JournalSource::DesktopManual:
            return "desktop manual input";
        case JournalSource::Desktop:
            return "desktop" + (command.empty() ? std::string() : " " + command);
        case JournalSource::Undo:
            return "undo";
        case JournalSource::Command:
            break;
    }
    return row.face == "cli" ? "cli" + (command.empty() ? std::string() : " " + command)
                             : (command.empty() ? std::string("?") : command);
}

/// The outcome; a refusal reads as one, not as a failed move.
std::string outcomeCell(const JournalRow& row) {
    if (row.outcome == JournalOutcome::Refused) return "refused (not sent)";
    return std::string(journalOutcomeText(row.outcome));
}

// Entries whose steps are this far apart in the journal show as entries of their own; the table
// of a journal with fewer entries looks as if it was printed whole.
constexpr std::size_t kHistoryWindow = 4096;

/// The entries in the form asked for, as they come (oldest first): the table a part of
/// kHistoryWindow entries at a time, its columns as wide as the widest cell so far. None is a note
/// that says whether the filter left none.
class HistoryPrinter {
  public:
    HistoryPrinter(Console& console, const std::filesystem::path& file, const HistoryArgs& args)
        : m_console(console), m_file(file), m_args(args) {
        if (m_args.json)
            m_console.out << "{\n  \"journal\": " << json(pathText(file)).dump() << ",\n  \"rows\": [";
        else if (m_args.csv)
            m_console.out << journalHeader() << "\n";
        else
            m_table.push_back({"TIME", "BY", "SERIAL", "MAC", "OLD -> NEW", "OUTCOME", "RUN"});
    }

    void add(const JournalRow& row) {
        ++m_count;
        if (m_args.json) {
            std::string text = rowJson(row).dump(2, ' ', false, json::error_handler_t::replace);
            for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
                text.insert(at + 1, "    ");
            m_console.out << (m_count == 1 ? "\n    " : ",\n    ") << text;
        } else if (m_args.csv) {
            m_console.out << journalLine(row);  // escapes what an older file holds raw
        } else {
            m_table.push_back({printable(journalTimeForPeople(row.time)), sourceCell(row),
                               printable(row.serial), printable(row.mac), addressesCell(row),
                               outcomeCell(row), printable(journalShortRun(row.run))});
            if (m_table.size() >= kHistoryWindow) printTable();
        }
    }

    void finish(const JournalFilter& filter) {
        if (m_args.json) {
            m_console.out << (m_count == 0 ? "]\n}\n" : "\n  ]\n}\n");
        } else if (!m_args.csv && m_count == 0) {
            printNote(m_console, "no journal rows" +
                                     std::string(filter.mac || filter.serial || filter.since || filter.run
                                                     ? " match"
                                                     : " in " + pathText(m_file)));
        } else if (!m_args.csv) {
            printTable();
        }
    }

  private:
    void printTable() {
        m_console.out << formatTable(m_table, m_widths);
        m_table.clear();
    }

    Console& m_console;
    const std::filesystem::path& m_file;
    const HistoryArgs& m_args;
    std::size_t m_count = 0;
    std::vector<std::vector<std::string>> m_table;
    std::vector<std::size_t> m_widths;
};

ExitCode runHistory(Context& context, const HistoryArgs& args) {
    JournalFilter filter;
    if (!args.mac.empty()) {
        filter.mac = MacAddress::parse(args.mac);
        if (!filter.mac)
            return rowErrors(context, {{0, "bad MAC address " + quotedField(args.mac)}}, false,
                             ExitCode::InvalidInput);
    }
    if (!args.serial.empty()) filter.serial = args.serial;
    if (!args.run.empty()) filter.run = args.run;
    if (!args.since.empty()) {
        filter.since = sinceSeconds(args.since);
        if (!filter.since)
            return rowErrors(context,
                             {{0, "bad --since " + quotedField(args.since) +
                                      " (a date 2026-12-17 or a time 2026-12-17T14:10:43+08:00)"}},
                             false, ExitCode::InvalidInput);
    }
    const std::filesystem::path file = journalFile(context.journal);
    if (!journalReadable(context, file)) return ExitCode::InvalidInput;
    HistoryPrinter printer(context.console, file, args);
    JournalEntryStream entries(filter, kHistoryWindow, [&](JournalRow&& entry) { printer.add(entry); });
    if (!readJournalRows(context, file, filter, [&](const JournalRow& row) { entries.add(row); }))
        return ExitCode::InvalidInput;
    entries.finish();
    printer.finish(filter);
    return ExitCode::Ok;
}

}  // namespace

Command addHistoryCommand(CLI::App& app) {
    const auto args = std::make_shared<HistoryArgs>();
    CLI::App* history =
        app.add_subcommand("history", "show the journal: one line a printer and run, oldest first");
    history->add_option("--mac", args->mac, "only this printer")->type_name("M");
    history->add_option("--serial", args->serial, "only the printer with this serial number")->type_name("S");
    history->add_option("--since", args->since, "only from this date or time on")->type_name("DATE");
    history->add_option("--run", args->run, "only this run (its id or the short id the table shows)")
        ->type_name("ID");
    CLI::Option* historyJson = history->add_flag("--json", args->json, "as JSON");
    history->add_flag("--csv", args->csv, "as CSV, the journal's own columns")->excludes(historyJson);
    return {history, [args](Context& context) { return runHistory(context, *args); }};
}

}  // namespace quorvex::cli
