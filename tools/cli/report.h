// What the commands that move printers say: the problems that stop input (table and JSON), a
// network failure, the report of the moves as a table, one printer's result, or JSON, and a
// report that standard output did not take.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apply.h"
#include "context.h"
#include "targets.h"

namespace quorvex::cli {

/// Each problem as {"message", "line"} (no line for the command line).
nlohmann::json errorsJson(const std::vector<RowError>& errors);
/// The problems on standard error and, `asJson`, as the JSON of nothing sent; returns `code`.
ExitCode rowErrors(Context& context, const std::vector<RowError>& errors, bool asJson, ExitCode code,
                   std::size_t moreErrors = 0);
/// "N sent, M refused (not sent)": the last line of a batch or an undo.
std::string sentAndRefusedText(std::size_t sent, std::size_t refused);
/// Problems that stop the whole command before anything is sent, as rowErrors, each said to be
/// not sent; `batchLines` (a batch or undo) ends with "0 sent, N refused (not sent)".
ExitCode refusedWhole(Context& context, const std::vector<RowError>& errors, bool asJson, ExitCode code,
                      std::size_t batchLines = 0, std::size_t moreErrors = 0);
/// The failure on standard error; returns ExitCode::NetworkFailure.
ExitCode networkFailure(Context& context, const std::string& text);
/// The JSON of a command that sent nothing for one reason.
nlohmann::json notSentJson(const std::string& message);

/// The results, the other replies, how many were confirmed, the failure and the signal.
nlohmann::json reportJson(const ApplyReport& report);
/// One row a result (with the batch line first, `withLines`), the other replies, what was seen of
/// each unconfirmed printer, and "N of M confirmed".
void printReportTable(Console& console, const ApplyReport& report, bool withLines);
/// The lines of assign: the printer and what it was sent, its replies, confirmed or why not.
void printAssignResult(Console& console, const TargetResult& result);

/// After the report: a signal that cut the work short is named, and a report that standard
/// output did not take is written to standard error instead, so that what was sent is on record.
ExitCode reportWritten(Context& context, const ApplyReport& report, ExitCode code,
                       const std::function<void(Console&)>& write);

}  // namespace quorvex::cli
