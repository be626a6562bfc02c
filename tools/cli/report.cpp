#include "report.h"

#include <algorithm>

#include "output.h"

namespace quorvex::cli {

using nlohmann::json;

json errorsJson(const std::vector<RowError>& errors) {
    json list = json::array();
    for (const RowError& error : errors) {
        json item = {{"message", error.message}};
        if (error.line > 0) item["line"] = error.line;
        list.push_back(item);
    }
    return list;
}

ExitCode rowErrors(Context& context, const std::vector<RowError>& errors, bool asJson, ExitCode code,
                   std::size_t moreErrors) {
    printRowErrors(context.console, errors, moreErrors);
    if (asJson)
        context.console.out << jsonText(
            {{"sent", false}, {"errors", errorsJson(errors)}, {"more_errors", moreErrors}});
    return code;
}

std::string sentAndRefusedText(std::size_t sent, std::size_t refused) {
    return std::to_string(sent) + " sent, " + std::to_string(refused) + " refused (not sent)";
}

ExitCode refusedWhole(Context& context, const std::vector<RowError>& errors, bool asJson, ExitCode code,
                      std::size_t batchLines, std::size_t moreErrors) {
    std::vector<RowError> said = errors;
    for (RowError& error : said)
        if (error.message.find("not sent") == std::string::npos &&
            error.message.find("nothing sent") == std::string::npos)
            error.message += " (not sent)";
    printRowErrors(context.console, said, moreErrors);
    if (asJson)
        context.console.out << jsonText(
            {{"sent", false}, {"errors", errorsJson(errors)}, {"more_errors", moreErrors}});
    else if (batchLines > 0)
        context.console.out << sentAndRefusedText(0, batchLines) << "\n";
    return code;
}

ExitCode networkFailure(Context& context, const std::string& text) {
    printError(context.console, text);
    return ExitCode::NetworkFailure;
}

json notSentJson(const std::string& message) {
    return {{"sent", false}, {"errors", json::array({{{"message", message}}})}, {"more_errors", 0}};
}

namespace {

std::size_t confirmedCount(const ApplyReport& report) {
    return static_cast<std::size_t>(
        std::count_if(report.results.begin(), report.results.end(),
                      [](const TargetResult& r) { return r.outcome == Outcome::Confirmed; }));
}

}  // namespace

json reportJson(const ApplyReport& report) {
    json results = json::array();
    for (const TargetResult& result : report.results)
        results.push_back(resultJson(result));
    json other = json::array();
    for (const std::string& reply : report.otherReplies)
        other.push_back({{"reply", printable(reply)}, {"reply_hex", hexBytes(reply)}});
    return {{"results", results},
            {"other_replies", other},
            {"confirmed", confirmedCount(report)},
            {"total", report.results.size()},
            {"failure", report.failure ? json(*report.failure) : json(nullptr)},
            {"interrupted", report.stoppedBy != 0 ? json(signalName(report.stoppedBy)) : json(nullptr)}};
}

void printReportTable(Console& console, const ApplyReport& report, bool withLines) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"MAC", "ADDRESS", "STATUS", "REPLY"});
    if (withLines) rows.front().insert(rows.front().begin(), "LINE");
    for (const TargetResult& result : report.results) {
        rows.push_back(resultRow(result));
        if (withLines) rows.back().insert(rows.back().begin(), std::to_string(result.target.line));
    }
    console.out << formatTable(rows);
    for (const std::string& reply : report.otherReplies)
        console.out << "other reply: " << printable(reply) << "\n";
    for (const TargetResult& result : report.results)
        if (result.seen && result.outcome != Outcome::Confirmed)
            console.out << linePrefix(result.target.line)
                        << (result.outcome == Outcome::NotSent ? "not sent: " : "not confirmed: ")
                        << *result.seen << "\n";
    console.out << confirmedCount(report) << " of " << report.results.size() << " confirmed\n";
}

void printAssignResult(Console& console, const TargetResult& result) {
    const std::string address = result.target.address.toString();
    if (result.outcome == Outcome::NotSent) {
        if (result.seen) console.out << "not sent: " << *result.seen << "\n";
        return;
    }
    console.out << printable(result.macText) << " -> " << address << " (mask " << result.sent.mask.toString()
                << ", gateway " << result.sent.gateway.toString() << ")\n";
    if (result.replies.empty()) console.out << "reply: (none)\n";
    for (const std::string& reply : result.replies)
        console.out << "reply: " << printable(reply) << "\n";
    if (result.outcome == Outcome::Confirmed)
        console.out << "confirmed: the printer answers from " << address << "\n";
    else if (result.seen)
        console.out << "not confirmed: " << *result.seen << "\n";
    else if (result.answersFrom)
        console.out << "not confirmed: the printer answers from " << result.answersFrom->toString() << "\n";
    else
        console.out << "not confirmed: the printer did not answer discovery\n";
}

ExitCode reportWritten(Context& context, const ApplyReport& report, ExitCode code,
                       const std::function<void(Console&)>& write) {
    if (report.stoppedBy != 0) {
        const std::size_t sent = static_cast<std::size_t>(
            std::count_if(report.results.begin(), report.results.end(),
                          [](const TargetResult& r) { return r.outcome != Outcome::NotSent; }));
        printError(context.console, "interrupted by " + signalName(report.stoppedBy) + " after " +
                                        std::to_string(sent) + " of " +
                                        std::to_string(report.results.size()) +
                                        " printers were sent: sending and confirming stopped");
    }
    if (outputWritten(context.console)) return code;
    printNote(context.console, "the report follows on standard error");
    Console onError{context.console.in, context.console.err, context.console.err};
    write(onError);
    return ExitCode::OutputFailed;
}

}  // namespace quorvex::cli
