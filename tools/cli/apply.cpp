#include "apply.h"

#include <algorithm>

#include "output.h"

namespace quorvex::cli {

namespace {

constexpr Ipv4Address kClassCMask{{255, 255, 255, 0}};
struct OutcomeName {
    std::string_view text;
    std::string_view key;
};
// In the order of Outcome.
constexpr OutcomeName kOutcomeNames[] = {{"confirmed", "confirmed"},
                                         {"replied but not confirmed", "replied_not_confirmed"},
                                         {"no answer", "no_answer"},
                                         {"not sent", "not_sent"}};

// A printer may answer the first discovery after its move from the old address still.
constexpr int kConfirmRounds = 3;

Ipv4Address pcMask(const LocalInterface& local) {
    return local.mask.isZero() ? kClassCMask : local.mask;
}

// "203.0.113.0/24"
std::string networkText(const LocalInterface& local) {
    const std::uint32_t mask = pcMask(local).toHostOrder();
    int prefix = 0;
    while (prefix < 32 && (mask & (0x80000000u >> prefix)))
        ++prefix;
    return Ipv4Address::fromHostOrder(local.address.toHostOrder() & mask).toString() + "/" +
           std::to_string(prefix);
}

std::optional<MacAddress> printerMac(const PrinterInfo& printer) {
    return MacAddress::parse(printer.mac);
}

// None: the library takes both from the adapter; one given: the adapter fills in the other.
std::optional<NetParams> paramsFor(const Target& target, const LocalInterface& local) {
    if (!target.mask && !target.gateway) return std::nullopt;
    return NetParams{target.mask.value_or(local.mask), target.gateway.value_or(local.gateway)};
}

bool sameParams(const std::optional<NetParams>& a, const std::optional<NetParams>& b) {
    if (!a || !b) return !a && !b;
    return a->mask == b->mask && a->gateway == b->gateway;
}

void attributeReplies(ApplyReport& report, const std::vector<std::size_t>& members,
                      const std::vector<std::string>& replies) {
    std::vector<std::string> unnamed;
    for (const std::string& reply : replies) {
        const auto owner = std::find_if(members.begin(), members.end(), [&](std::size_t i) {
            const TargetResult& result = report.results[i];
            return result.outcome != Outcome::NotSent && !result.reply &&
                   replyNames(reply, result.target.mac);
        });
        if (owner != members.end())
            report.results[*owner].reply = reply;
        else
            unnamed.push_back(reply);
    }
    // A request batch of one printer: whatever answered in its window answered that printer.
    if (members.size() == 1 && !unnamed.empty()) {
        TargetResult& only = report.results[members.front()];
        if (only.outcome != Outcome::NotSent && !only.reply) {
            only.reply = unnamed.front();
            unnamed.erase(unnamed.begin());
        }
    }
    report.otherReplies.insert(report.otherReplies.end(), unnamed.begin(), unnamed.end());
}

void confirm(Context& context, ApplyReport& report) {
    const auto pending = [&] {
        return std::any_of(report.results.begin(), report.results.end(), [](const TargetResult& r) {
            return r.outcome != Outcome::NotSent && r.outcome != Outcome::Confirmed;
        });
    };
    DiscoveryOptions options;
    options.local = context.local;
    for (int round = 0; round < kConfirmRounds && pending(); ++round) {
        const DiscoveryResult found = context.core.discover(options);
        if (found.status != Status::Ok) {
            printError(context.console,
                       "could not discover again to confirm: " +
                           failureText(Operation::Discovery, found.status, found.systemError, context.local));
            break;
        }
        for (TargetResult& result : report.results) {
            if (result.outcome == Outcome::NotSent || result.outcome == Outcome::Confirmed) continue;
            for (const PrinterInfo& printer : found.printers) {
                if (printerMac(printer) != result.target.mac) continue;
                result.macText = printer.mac;
                result.answersFrom = printer.address;
                if (printer.address == result.target.address) {
                    result.outcome = Outcome::Confirmed;
                    break;
                }
            }
        }
    }
    for (TargetResult& result : report.results) {
        if (result.outcome == Outcome::NoAnswer && result.reply)
            result.outcome = Outcome::RepliedNotConfirmed;
    }
}

}  // namespace

std::string_view outcomeText(Outcome outcome) {
    return kOutcomeNames[static_cast<int>(outcome)].text;
}

std::string_view outcomeKey(Outcome outcome) {
    return kOutcomeNames[static_cast<int>(outcome)].key;
}

std::string macTextFor(const MacAddress& mac, const std::vector<PrinterInfo>& known) {
    for (const PrinterInfo& printer : known)
        if (printerMac(printer) == mac) return printer.mac;
    return mac.toString();
}

bool replyNames(std::string_view reply, const MacAddress& mac) {
    constexpr std::size_t kMacTextLength = 17;
    for (std::size_t at = 0; at + kMacTextLength <= reply.size(); ++at)
        if (MacAddress::parse(reply.substr(at, kMacTextLength)) == mac) return true;
    return false;
}

Ipv4Address effectiveMask(const Target& target, const LocalInterface& local) {
    return target.mask.value_or(pcMask(local));
}

std::vector<RowError> hostProblems(const std::vector<Target>& targets, const LocalInterface& local) {
    std::vector<RowError> problems;
    for (const Target& target : targets)
        if (const auto problem = targetProblem(target.address, effectiveMask(target, local)))
            problems.push_back({target.line, *problem});
    return problems;
}

ConflictCheck findConflicts(Context& context, const std::vector<Target>& targets, const LocalInterface& local,
                            const std::vector<PrinterInfo>& known) {
    ConflictCheck check;
    FreeScanOptions options;
    options.local = context.local;
    for (const Target& target : targets) {
        const PrinterInfo* holder = nullptr;
        bool alreadyThere = false;
        for (const PrinterInfo& printer : known) {
            if (printer.address != target.address) continue;
            if (printerMac(printer) == target.mac)
                alreadyThere = true;
            else if (!holder)
                holder = &printer;
        }
        const std::string address = target.address.toString();
        if (holder) {
            check.conflicts.push_back({target.line, address + " is held by printer " +
                                                        printable(holder->serial) + " (" +
                                                        printable(holder->mac) + ")"});
            continue;
        }
        // The printer itself would answer the ARP request for its own address.
        if (alreadyThere) continue;
        const AddressCheck inUse = context.core.checkInUse(target.address, options);
        if (inUse.status != Status::Ok) {
            check.failure =
                linePrefix(target.line) + "could not check " + address + ": " +
                failureText(Operation::AddressCheck, inUse.status, inUse.systemError, context.local) +
                " (--force skips the check)";
            return check;
        }
        if (!inUse.onLink)
            printNote(context.console, linePrefix(target.line) + address + " is outside the PC's network " +
                                           networkText(local) + ": not checked by ARP");
        if (inUse.inUse) check.conflicts.push_back({target.line, address + " is held by a live host"});
    }
    return check;
}

ApplyReport applyTargets(Context& context, const std::vector<Target>& targets, const LocalInterface& local,
                         const std::vector<PrinterInfo>& known) {
    ApplyReport report;
    for (const Target& target : targets) {
        TargetResult result;
        result.target = target;
        result.macText = macTextFor(target.mac, known);
        report.results.push_back(result);
    }

    std::vector<bool> grouped(targets.size(), false);
    for (std::size_t first = 0; first < targets.size(); ++first) {
        if (grouped[first]) continue;
        const std::optional<NetParams> params = paramsFor(targets[first], local);
        std::vector<std::size_t> members;
        std::vector<AssignEntry> entries;
        for (std::size_t i = first; i < targets.size(); ++i) {
            if (grouped[i] || !sameParams(paramsFor(targets[i], local), params)) continue;
            grouped[i] = true;
            members.push_back(i);
            // The request carries the bytes of the MAC text: hand over the form the library reads.
            entries.push_back({targets[i].mac.toString(), targets[i].address.toString()});
        }
        if (report.failure) continue;

        AssignmentOptions options;
        options.local = context.local;
        options.params = params;
        const AssignmentResult sent = context.core.assign(entries, options);
        for (std::size_t k = 0; k < sent.entriesSent && k < members.size(); ++k) {
            report.results[members[k]].outcome = Outcome::NoAnswer;
            report.results[members[k]].sent = sent.sent;
        }
        if (sent.status != Status::Ok)
            report.failure = failureText(Operation::Assignment, sent.status, sent.systemError, context.local);
        attributeReplies(report, members, sent.replies);
    }
    confirm(context, report);
    return report;
}

ExitCode exitCodeFor(const ApplyReport& report) {
    if (report.failure) return ExitCode::NetworkFailure;
    const bool allConfirmed =
        std::all_of(report.results.begin(), report.results.end(),
                    [](const TargetResult& r) { return r.outcome == Outcome::Confirmed; });
    return allConfirmed ? ExitCode::Ok : ExitCode::NotConfirmed;
}

nlohmann::json resultJson(const TargetResult& result) {
    nlohmann::json row = {{"mac", result.macText},
                          {"address", result.target.address.toString()},
                          {"status", outcomeKey(result.outcome)},
                          {"mask", nullptr},
                          {"gateway", nullptr},
                          {"reply", nullptr},
                          {"reply_hex", nullptr},
                          {"answers_from", nullptr}};
    if (result.target.line > 0) row["line"] = result.target.line;
    if (result.outcome != Outcome::NotSent) {
        row["mask"] = result.sent.mask.toString();
        row["gateway"] = result.sent.gateway.toString();
    }
    if (result.reply) {
        row["reply"] = *result.reply;
        row["reply_hex"] = hexBytes(*result.reply);
    }
    if (result.answersFrom) row["answers_from"] = result.answersFrom->toString();
    return row;
}

std::vector<std::string> resultRow(const TargetResult& result) {
    return {printable(result.macText), result.target.address.toString(),
            std::string(outcomeText(result.outcome)),
            result.reply ? printable(*result.reply) : std::string()};
}

}  // namespace quorvex::cli
