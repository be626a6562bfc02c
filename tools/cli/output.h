// Shared output helpers: printer texts as bytes, tables, CSV fields, JSON, failure messages.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"
#include "quorvex/discovery.h"
#include "quorvex/local_side.h"
#include "quorvex/status.h"
#include "targets.h"

namespace quorvex::cli {

/// A text from a printer, the network or the user as every output shows it (table, JSON, CSV,
/// warnings): quorvex::shownText, so that no control or escape sequence reaches what shows it.
std::string printable(std::string_view bytes);
/// A field of the user's input for an error message: in double quotes, printable, at most
/// kQuotedFieldLength characters of it and "..." when it is longer.
inline constexpr std::size_t kQuotedFieldLength = 40;
std::string quotedField(std::string_view text);
/// Upper-case hexadecimal pairs, the exact bytes of a printer text.
std::string hexBytes(std::string_view bytes);
/// JSON text, two-space indent; invalid UTF-8 from a printer becomes U+FFFD instead of a fault.
std::string jsonText(const nlohmann::json& value);

/// Columns padded to their widest cell, two spaces apart; the first row is the heading.
std::string formatTable(const std::vector<std::vector<std::string>>& rows);
/// formatTable with columns at least `widths` wide, which grow to the rows' (a table printed in
/// parts keeps its columns from one part to the next).
std::string formatTable(const std::vector<std::vector<std::string>>& rows, std::vector<std::size_t>& widths);

nlohmann::json printerJson(const PrinterInfo& printer);
nlohmann::json localJson(const LocalInterface& local);

/// Which operation failed, for the wording of its failure.
enum class Operation { Discovery, Assignment, FreeScan, AddressCheck };
/// The library's failure in words, e.g. "could not bind local port 9110: another assignment is
/// running".
std::string failureText(Operation operation, Status status, std::error_code systemError,
                        const LocalSide& side);

/// Flushes standard output; false once it could not be written. The first failure is said on
/// standard error ("cannot write to standard output: No space left on device").
bool outputWritten(Console& console);
/// The signal caught since sending began (see StopSignal), 0 when none was.
int caughtSignal(const Console& console);
/// "SIGINT", "SIGTERM", "signal 1".
std::string signalName(int signal);
/// The exit code for a command that `signal` stopped: 128 + its number (130, 143).
ExitCode signalExit(int signal);
/// A failed free-address scan in words: the link that went away, the probes that could not be
/// started or sent, ARP that could not be asked, or the step that failed before.
std::string scanFailureText(const FreeScanResult& scan, const LocalSide& side);

/// One line on standard error: "quorvex-cli: <text>".
void printError(Console& console, std::string_view text);
/// Each problem of the input on standard error, with its line ("line 3: ..."), then how many more
/// were found ("... and 12 more").
void printRowErrors(Console& console, const std::vector<RowError>& errors, std::size_t moreErrors = 0);
/// One line on standard error: "quorvex-cli: note: <text>".
void printNote(Console& console, std::string_view text);
/// One line on standard error: "quorvex-cli: warning: <text>".
void printWarning(Console& console, std::string_view text);
/// What the reading skipped or left out, one warning each, e.g. "ignored 20000 empty datagrams
/// from 203.0.113.200"; `answers` names what was capped ("printers", "replies").
void warnAboutListening(Console& console, const ListenReport& report, std::string_view answers);
/// One warning per MAC that answered discovery from more than one address.
void warnAboutOtherSources(Console& console, const DiscoveryResult& found);

}  // namespace quorvex::cli
