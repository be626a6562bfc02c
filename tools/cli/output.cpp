#include "output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "quorvex/assignment.h"
#include "quorvex/free_scan.h"
#include "quorvex/shown_text.h"

namespace quorvex::cli {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string printable(std::string_view bytes) {
    return shownText(bytes);
}

std::string quotedField(std::string_view text) {
    if (text.size() <= kQuotedFieldLength) return "\"" + printable(text) + "\"";
    return "\"" + printable(text.substr(0, kQuotedFieldLength)) + "...\"";
}

std::string hexBytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0xF];
    }
    return text;
}

std::string jsonText(const nlohmann::json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string formatTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    return formatTable(rows, widths);
}

std::string formatTable(const std::vector<std::vector<std::string>>& rows, std::vector<std::size_t>& widths) {
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) line.append(2, ' ');
            line += row[i];
            if (i + 1 < row.size()) line.append(widths[i] - row[i].size(), ' ');
        }
        text += line + "\n";
    }
    return text;
}

nlohmann::json printerJson(const PrinterInfo& printer) {
    return {{"serial", printable(printer.serial)},
            {"mac", printable(printer.mac)},
            {"address", printer.address.toString()}};
}

nlohmann::json localJson(const LocalInterface& local) {
    return {{"interface", local.name},
            {"address", local.address.toString()},
            {"mask", local.mask.toString()},
            {"gateway", local.gateway.toString()}};
}

std::string failureText(Operation operation, Status status, std::error_code systemError,
                        const LocalSide& side) {
    const std::string systemText = systemError ? ": " + systemError.message() : "";
    std::string text;
    if (status == Status::BindFailed) {
        const bool discovery = operation == Operation::Discovery;
        text = "could not bind local port " + std::to_string(discovery ? kDiscoveryPort : kAssignPort);
        // The ports are fixed and bound without reuse: a busy port means a second run.
        if (!systemError || systemError == std::errc::address_in_use)
            text += discovery ? ": another discovery is running" : ": another assignment is running";
        else
            text += systemText;
    } else if (status == Status::NoLocalAddress) {
        text = describe(status);
        std::string asked;
        if (!side.interfaceName.empty()) asked += " interface " + side.interfaceName;
        if (side.address) asked += " address " + side.address->toString();
        if (!asked.empty()) text += " (asked for" + asked + ")";
    } else if (status == Status::StartupFailed &&
               (operation == Operation::FreeScan || operation == Operation::AddressCheck)) {
        text = "the ARP probes could not be carried out" + systemText;
    } else {
        text = std::string(describe(status)) + systemText;
    }
    if (operation == Operation::FreeScan) return "free-address scan failed: " + text;
    if (operation == Operation::AddressCheck) return "ARP check failed: " + text;
    return text;
}

bool outputWritten(Console& console) {
    if (console.outFailed) return false;
    errno = 0;
    console.out.flush();
    if (console.out) return true;
    const int error = errno;
    console.outFailed = true;
    printError(console, std::string("cannot write to standard output") +
                            (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    return false;
}

int caughtSignal(const Console& console) {
    return console.stop ? console.stop->caught() : 0;
}

std::string signalName(int signal) {
    return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "signal " + std::to_string(signal);
}

ExitCode signalExit(int signal) {
    return static_cast<ExitCode>(128 + signal);
}

std::string scanFailureText(const FreeScanResult& scan, const LocalSide& side) {
    const std::string adapter =
        scan.local.name.empty() ? std::string("the PC's adapter") : "the adapter " + scan.local.name;
    const std::string ofAll = " of " + std::to_string(scan.probesInAll);
    std::string text;
    switch (scan.broken) {
        case ScanBreak::AdapterDown:
            text = adapter + " went down during the scan";
            break;
        case ScanBreak::AddressLost:
            text = adapter + " lost the address " + scan.local.address.toString() + " during the scan";
            break;
        case ScanBreak::ProbesNotStarted:
            text = std::to_string(scan.probesFailed) + ofAll +
                   " probe threads could not be started (a limit on threads or processes?)";
            break;
        case ScanBreak::ProbesNotSent:
            text = "the ARP questions for " + std::to_string(scan.probesFailed) + ofAll +
                   " addresses could not be sent";
            break;
        case ScanBreak::None:
            // The same status when the network service did not start: only the flag tells.
            if (scan.status == Status::StartupFailed && !scan.arpUnavailable)
                return "free-address scan failed: " + std::string(describe(scan.status)) +
                       (scan.systemError ? ": " + scan.systemError.message() : std::string());
            return failureText(Operation::FreeScan, scan.status, scan.systemError, side);
    }
    // A scan that broke off lists nothing, not the addresses it got through.
    return "free-address scan failed: " + text + "; no address is listed";
}

void printError(Console& console, std::string_view text) {
    console.err << "quorvex-cli: " << text << "\n";
}

void printRowErrors(Console& console, const std::vector<RowError>& errors, std::size_t moreErrors) {
    for (const RowError& error : errors)
        printError(console, linePrefix(error.line) + error.message);
    if (moreErrors > 0) printError(console, "... and " + std::to_string(moreErrors) + " more");
}

void printNote(Console& console, std::string_view text) {
    console.err << "quorvex-cli: note: " << text << "\n";
}

void printWarning(Console& console, std::string_view text) {
    console.err << "quorvex-cli: warning: " << text << "\n";
}

void warnAboutListening(Console& console, const ListenReport& report, std::string_view answers) {
    for (const ListenReport::Skipped& skipped : report.skipped) {
        const bool empty = skipped.kind == ListenReport::Skip::Empty;
        printWarning(
            console,
            "ignored " + std::to_string(skipped.count) + (empty ? " empty datagram" : " datagram") +
                (skipped.count == 1 ? "" : "s") + (empty ? "" : " over 1024 bytes") + " from " +
                (skipped.source.isZero() ? std::string("further senders") : skipped.source.toString()));
    }
    if (report.beyondCapacity > 0)
        printWarning(console, "the cap on " + std::string(answers) + " was reached; " +
                                  std::to_string(report.beyondCapacity) + " further answers were not stored");
    if (report.cutShort)
        printWarning(console, "datagrams kept arriving: the reading stopped " +
                                  std::to_string(kDrainLimit.count()) + " ms after the listening window");
}

void warnAboutOtherSources(Console& console, const DiscoveryResult& found) {
    for (const PrinterInfo& first : found.printers) {
        std::string others;
        for (const PrinterInfo& other : found.otherSources) {
            // one printer per MAC however its text spells it, as discovery keys them
            if (printerKey(other.mac) != printerKey(first.mac)) continue;
            others += (others.empty() ? "" : ", ") + other.address.toString();
            if (other.mac != first.mac) others += " (as " + quotedField(other.mac) + ")";
        }
        if (!others.empty())
            printWarning(console, printable(first.mac) + " answers from " + first.address.toString() +
                                      " and also from " + others +
                                      ": two devices share this MAC, or a host forges answers");
    }
}

}  // namespace quorvex::cli
