#include "apply.h"

#include <algorithm>
#include <functional>

#include "output.h"

namespace quorvex::cli {

namespace {

struct OutcomeName {
    std::string_view text;
    std::string_view key;
};
// In the order of Outcome.
constexpr OutcomeName kOutcomeNames[] = {{"confirmed", "confirmed"},
                                         {"replied but not confirmed", "replied_not_confirmed"},
                                         {"no answer", "no_answer"},
                                         {"not sent", "not_sent"}};

// Sends after the first for a printer that neither replied nor moved.
constexpr int kMaxResends = 2;
// Copies of a request in one send: fewer than the exported class's five, since a printer that
// missed them all is sent again; with the pacing each copy costs time (5 ms at 200 a second).
constexpr int kCopiesPerSend = 2;

// "203.0.113.0/24"
std::string networkText(const LocalInterface& local) {
    const Ipv4Address mask = local.mask.isZero() ? kClassCMask : local.mask;
    if (const std::optional<Subnet> net = Subnet::of(local.address, mask)) return net->toString();
    return local.address.toString() + " mask " + mask.toString();
}

std::optional<MacAddress> printerMac(const PrinterInfo& printer) {
    return MacAddress::parse(printer.mac);
}

// "02-4C-00-00-71-64, 02-4C-00-00-71-65"
std::string macList(const std::vector<MacAddress>& macs) {
    std::string text;
    for (const MacAddress& mac : macs)
        text += (text.empty() ? "" : ", ") + mac.toString();
    return text;
}

// "3 ARP frames for 203.0.113.50 came from another Ethernet source than the sender they name
// (02-51-56-00-00-01): suspicious, not counted"
std::string suspiciousText(const AddressClaims& claims) {
    const std::size_t n = claims.suspiciousFrames;
    return std::to_string(n) + " ARP frame" + (n == 1 ? "" : "s") + " for " + claims.address.toString() +
           " came from another Ethernet source than the sender " + (n == 1 ? "it names" : "they name") +
           " (" + macList(claims.suspiciousSenders) + "): suspicious, not counted";
}

// Every distinct reply of a printer, in one cell.
std::string repliesText(const std::vector<std::string>& replies) {
    std::string text;
    for (const std::string& reply : replies)
        text += (text.empty() ? "" : " | ") + printable(reply);
    return text;
}

// What the address check settled (checkTargets sets both on every target it lets through): the
// request carries exactly that, never a second look-up of the adapter.
NetParams paramsFor(const Target& target) {
    return NetParams{target.mask.value_or(Ipv4Address{}), target.gateway.value_or(Ipv4Address{})};
}

bool sameParams(const NetParams& a, const NetParams& b) {
    return a.mask == b.mask && a.gateway == b.gateway;
}

/// Why a printer found at its new address is not confirmed, in words; none when the doubt says
/// nothing more than "did not answer" or "answers from elsewhere".
std::optional<std::string> doubtText(const TargetResult& result, const TargetConfirmation& confirmation,
                                     const Context& context) {
    const std::string address = result.target.address.toString();
    const std::string claim = "an answer from " + address + " claims " + printable(result.macText) + ", but ";
    const AddressClaims& claims = confirmation.claims;
    std::vector<MacAddress> others;
    for (const MacAddress& mac : claims.answeredBy)
        if (mac != result.target.mac) others.push_back(mac);
    switch (confirmation.doubt) {
        case ConfirmDoubt::None:
        case ConfirmDoubt::NotFound:
        case ConfirmDoubt::Elsewhere:
        case ConfirmDoubt::DiscoveryFailed:
            return std::nullopt;
        case ConfirmDoubt::Unchecked:
            return claim + address +
                   " cannot be checked by ARP (outside the PC's network, and raw ARP needs root or "
                   "CAP_NET_RAW)";
        case ConfirmDoubt::HeldByOthers:
            return claim + address + " is held by " + macList(others);
        case ConfirmDoubt::Suspicious:
            return claim + suspiciousText(claims);
        case ConfirmDoubt::HolderUnknown:
            return claim + "which hardware address holds " + address + " cannot be told without raw ARP";
        case ConfirmDoubt::NoOwnAnswer:
            return claim + "no ARP answer for " + address + " came from " + result.target.mac.toString();
        case ConfirmDoubt::AlsoClaimed:
            return claim + "another host also claims " + address;
        case ConfirmDoubt::ArpFailed:
            return "could not check by ARP: " +
                   failureText(Operation::AddressCheck, Status::StartupFailed, {}, context.local);
    }
    return std::nullopt;
}

bool wasSent(const TargetResult& result) {
    return result.outcome != Outcome::NotSent;
}

/// Whether a signal asks to stop; noted in the report, whose remaining steps are then skipped.
bool stopping(Context& context, ApplyReport& report) {
    if (report.stoppedBy == 0) report.stoppedBy = caughtSignal(context.console);
    return report.stoppedBy != 0;
}

/// The core's confirmation of every target sent, a resend of the missing ones between its rounds.
void confirm(Context& context, ApplyReport& report,
             const std::function<void(const std::vector<std::size_t>&)>& resend) {
    std::vector<ConfirmTarget> targets;
    for (const TargetResult& result : report.results)
        targets.push_back({result.target.mac, result.target.address, result.outcome != Outcome::NotSent,
                           !result.replies.empty()});
    ConfirmationOptions options;
    options.local = context.local;
    options.arpPatience = arpWaitFor(context.patience);
    options.maxResends = kMaxResends;
    if (!report.failure && !report.journalFailure)
        options.resend = [&](const std::vector<std::size_t>& which) {
            std::vector<std::size_t> replied;
            if (report.failure || stopping(context, report)) return replied;
            resend(which);
            for (std::size_t i : which)
                if (!report.results[i].replies.empty()) replied.push_back(i);
            return replied;
        };
    const ConfirmationResult confirmed = context.core.confirm(targets, options);
    std::optional<std::string> failure;
    if (confirmed.status != Status::Ok) {
        failure = confirmed.status == Status::BindFailed
                      ? "could not check: port " + std::to_string(kDiscoveryPort) + " is busy"
                      : "could not discover again to confirm: " +
                            failureText(Operation::Discovery, confirmed.status, confirmed.systemError,
                                        context.local);
        printError(context.console, *failure);
    }
    warnAboutListening(context.console, confirmed.listening, "printers");
    bool arpFailed = false;
    for (std::size_t i = 0; i < report.results.size() && i < confirmed.targets.size(); ++i) {
        TargetResult& result = report.results[i];
        const TargetConfirmation& confirmation = confirmed.targets[i];
        if (result.outcome == Outcome::NotSent) continue;
        result.outcome = confirmation.outcome;
        if (!confirmation.macText.empty()) result.macText = confirmation.macText;
        result.answersFrom = confirmation.answersFrom;
        result.seen = doubtText(result, confirmation, context);
        if (confirmation.doubt == ConfirmDoubt::ArpFailed && !arpFailed) {
            arpFailed = true;
            printError(context.console, *result.seen);
        }
        if (!result.seen && failure && result.outcome != Outcome::Confirmed) result.seen = failure;
        if (!result.seen && report.failure && result.outcome != Outcome::Confirmed)
            result.seen = report.failure;
        if (report.stoppedBy != 0 && result.outcome != Outcome::Confirmed && !result.seen)
            result.seen = "interrupted before it was confirmed";
    }
}

/// Sends the targets `which` (one request batch per mask and gateway) and files their replies.
void sendTargets(Context& context, ApplyReport& report, const std::vector<std::size_t>& which) {
    std::vector<bool> grouped(which.size(), false);
    for (std::size_t first = 0;
         first < which.size() && !report.failure && !report.journalFailure && !stopping(context, report);
         ++first) {
        if (grouped[first]) continue;
        const NetParams params = paramsFor(report.results[which[first]].target);
        std::vector<std::size_t> members;
        std::vector<AssignEntry> entries;
        for (std::size_t k = first; k < which.size(); ++k) {
            const Target& target = report.results[which[k]].target;
            if (grouped[k] || !sameParams(paramsFor(target), params)) continue;
            grouped[k] = true;
            members.push_back(which[k]);
            entries.push_back({target.mac, target.address});
        }
        AssignmentOptions options;
        options.local = context.local;
        options.params = params;
        options.copies = kCopiesPerSend;
        if (context.run)
            options.beforeSend = [&](std::size_t entry) {
                if (entry >= members.size() ||
                    context.run->sent(members[entry], report.results[members[entry]]))
                    return true;
                report.journalFailure = context.run->failure().value_or("could not write to the journal");
                return false;
            };
        const AssignmentResult sent = context.core.assign(entries, options);
        if (sent.stoppedBeforeSend && !report.journalFailure)
            report.journalFailure = "could not write to the journal";
        warnAboutListening(context.console, sent.listening, "replies");
        for (std::size_t k = 0; k < sent.entriesSent && k < members.size(); ++k) {
            TargetResult& result = report.results[members[k]];
            if (result.outcome == Outcome::NotSent) result.outcome = Outcome::NoAnswer;
            result.sent = sent.sent;
            ++result.sends;
        }
        if (sent.status != Status::Ok)
            report.failure = failureText(Operation::Assignment, sent.status, sent.systemError, context.local);
        for (std::size_t k = 0; k < members.size() && k < sent.attributed.byEntry.size(); ++k) {
            std::vector<std::string>& replies = report.results[members[k]].replies;
            for (const std::string& reply : sent.attributed.byEntry[k])
                if (std::find(replies.begin(), replies.end(), reply) == replies.end() &&
                    replies.size() < AttributedReplies::kPerEntry)
                    replies.push_back(reply);
        }
        for (const std::string& reply : sent.attributed.other)
            if (std::find(report.otherReplies.begin(), report.otherReplies.end(), reply) ==
                report.otherReplies.end())
                report.otherReplies.push_back(reply);
        if (sent.attributed.dropped > 0)
            printWarning(context.console, "ignored " + std::to_string(sent.attributed.dropped) +
                                              " further distinct replies (at most " +
                                              std::to_string(AttributedReplies::kPerEntry) +
                                              " per printer, " + std::to_string(AttributedReplies::kOther) +
                                              " others)");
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

CheckedTargets checkTargets(const std::vector<Target>& targets, const LocalInterface& local,
                            std::span<const Ipv4Address> ownAddresses) {
    CheckedTargets checked;
    for (Target target : targets) {
        const PlanCheck check =
            checkAddressPlan({target.address, target.mask, target.gateway}, local, ownAddresses);
        if (check.problem) {
            checked.refused.push_back({target.line, check.problem->text()});
            checked.refusedTargets.push_back(target);
            continue;
        }
        target.mask = check.plan.mask;
        target.gateway = check.plan.gateway;
        checked.accepted.push_back(target);
    }
    return checked;
}

namespace {

/// Why a line that names both MAC and serial is not the printer discovered: the printer with its MAC
/// answers with another serial, or (its MAC unheard) its serial answers from another MAC.
std::optional<std::string> serialMismatch(const Target& target, const std::vector<PrinterInfo>& known) {
    const std::string named =
        " (the line names " + target.mac.toString() + " with serial " + quotedField(*target.serial) + ")";
    for (const PrinterInfo& printer : known)
        if (printerMac(printer) == target.mac && printer.serial != *target.serial)
            return "printer " + target.mac.toString() + " answers with serial " +
                   quotedField(printer.serial) + named;
    if (std::any_of(known.begin(), known.end(),
                    [&](const PrinterInfo& p) { return printerMac(p) == target.mac; }))
        return std::nullopt;
    for (const PrinterInfo& printer : known)
        if (printer.serial == *target.serial)
            return "the printer with serial " + quotedField(*target.serial) + " answers with MAC " +
                   printable(printer.mac) + named;
    return std::nullopt;
}

}  // namespace

CheckedTargets resolveSerials(std::vector<Target> targets, const std::vector<PrinterInfo>& known) {
    CheckedTargets resolved;
    std::map<MacAddress, int> lines;
    for (Target& target : targets) {
        if (target.macAndSerial) {
            if (std::optional<std::string> problem = serialMismatch(target, known)) {
                resolved.refused.push_back({target.line, *problem});
                resolved.refusedTargets.push_back(target);
                continue;
            }
        } else if (target.serial) {
            const std::string serial = quotedField(*target.serial);
            std::vector<MacAddress> macs;
            std::string unusable;
            for (const PrinterInfo& printer : known) {
                if (printer.serial != *target.serial) continue;
                const std::optional<MacAddress> mac = printerMac(printer);
                if (!mac) unusable = printer.mac;
                if (mac && std::find(macs.begin(), macs.end(), *mac) == macs.end()) macs.push_back(*mac);
            }
            std::optional<std::string> problem;
            if (macs.size() > 1)
                problem = "serial " + serial + " is answered by " + std::to_string(macs.size()) +
                          " printers (" + macList(macs) + "): name the printer by its MAC";
            else if (macs.empty() && !unusable.empty())
                problem = "the printer with serial " + serial + " answers with the unusable MAC " +
                          quotedField(unusable);
            else if (macs.empty())
                problem = "no printer answers with serial " + serial;
            if (problem) {
                resolved.refused.push_back({target.line, *problem});
                resolved.refusedTargets.push_back(target);
                continue;
            }
            target.mac = macs.front();
        }
        const auto [earlier, isNew] = lines.emplace(target.mac, target.line);
        if (!isNew) {
            resolved.refused.push_back(
                {target.line, "MAC " + target.mac.toString() +
                                  (target.serial ? " (serial " + quotedField(*target.serial) + ")" : "") +
                                  " repeats line " + std::to_string(earlier->second)});
            resolved.refusedTargets.push_back(target);
            continue;
        }
        resolved.accepted.push_back(target);
    }
    return resolved;
}

ConflictProbeResult probeTargets(Context& context, const std::vector<Target>& targets) {
    std::vector<Ipv4Address> addresses;
    for (const Target& target : targets)
        addresses.push_back(target.address);
    ConflictProbeOptions options;
    options.local = context.local;
    options.lastWait = arpWaitFor(context.patience);
    return context.core.probeConflicts(addresses, options);
}

ConflictCheck findConflicts(Context& context, const std::vector<Target>& targets, const LocalInterface& local,
                            const std::vector<PrinterInfo>& known) {
    return findConflicts(context, targets, local, known, probeTargets(context, targets));
}

ConflictCheck findConflicts(Context& context, const std::vector<Target>& targets, const LocalInterface& local,
                            const std::vector<PrinterInfo>& known, const ConflictProbeResult& probed) {
    ConflictCheck check;
    std::vector<Ipv4Address> addresses;
    for (const Target& target : targets)
        addresses.push_back(target.address);
    if (probed.status != Status::Ok) {
        std::string list;
        for (const Ipv4Address& address : addresses)
            list += (list.empty() ? "" : ", ") + address.toString();
        check.failure = "could not check " + list + ": " +
                        failureText(Operation::AddressCheck, probed.status, {}, context.local) +
                        " (--force skips the check)";
        return check;
    }
    for (std::size_t i = 0; i < targets.size() && i < probed.addresses.size(); ++i) {
        const Target& target = targets[i];
        const AddressClaims& claims = probed.addresses[i];
        const std::string address = target.address.toString();
        const auto holder = std::find_if(known.begin(), known.end(), [&](const PrinterInfo& printer) {
            return printer.address == target.address && printerMac(printer) != target.mac;
        });
        if (holder != known.end()) {
            check.conflicts.push_back({target.line, address + " is held by printer " +
                                                        printable(holder->serial) + " (" +
                                                        printable(holder->mac) + ")"});
            check.conflicting.push_back(i);
            continue;
        }
        if (!claims.checked) {
            printNote(context.console, linePrefix(target.line) + address + " is outside the PC's network " +
                                           networkText(local) +
                                           ": not checked by ARP (raw ARP needs root or CAP_NET_RAW)");
            continue;
        }
        if (!claims.conflictsWith(target.mac)) continue;
        std::vector<MacAddress> others;
        for (const MacAddress& mac : claims.answeredBy)
            if (mac != target.mac) others.push_back(mac);
        std::string why;
        if (claims.ownAddress)
            why = address + " is this PC's own address";
        else if (!others.empty())
            why = address + " is held by a live host (" + macList(others) + ")";
        else if (claims.suspiciousFrames > 0)
            why = suspiciousText(claims);
        else if (!claims.probedBy.empty()) {
            why =
                address + " is being taken by another host (" + macList(claims.probedBy) + " probes for it)";
            if (!claims.heldByUnknown) check.onlyProbed.push_back(check.conflicts.size());
        } else if (claims.tableEntry)
            why = address + " is held by a live host (" + claims.tableEntry->toString() +
                  ", in the PC's neighbour table; it did not answer ARP)";
        else
            why = address +
                  " is held by a live host whose MAC could not be learned (the PC's neighbour "
                  "table holds the address, or ARP could not ask)";
        check.conflicts.push_back({target.line, why});
        check.conflicting.push_back(i);
    }
    return check;
}

ApplyReport applyTargets(Context& context, const std::vector<Target>& targets,
                         const std::vector<PrinterInfo>& known) {
    ApplyReport report;
    for (const Target& target : targets) {
        TargetResult result;
        result.target = target;
        result.macText = macTextFor(target.mac, known);
        report.results.push_back(result);
    }
    std::vector<std::size_t> toSend(targets.size());
    for (std::size_t i = 0; i < toSend.size(); ++i)
        toSend[i] = i;

    sendTargets(context, report, toSend);
    if (report.journalFailure)
        for (TargetResult& result : report.results)
            if (!wasSent(result)) result.seen = *report.journalFailure;
    // A printer that neither replied nor answers from its target after a round of the
    // confirmation may have missed its requests (a lost broadcast): it is sent again. A signal
    // ends it: no further request, and what was not confirmed says it was interrupted.
    if (!stopping(context, report))
        confirm(context, report,
                [&](const std::vector<std::size_t>& which) { sendTargets(context, report, which); });
    else
        for (TargetResult& result : report.results) {
            if (!wasSent(result)) continue;
            if (result.outcome == Outcome::NoAnswer && !result.replies.empty())
                result.outcome = Outcome::RepliedNotConfirmed;
            if (!result.seen) result.seen = "interrupted before it was confirmed";
        }
    return report;
}

ExitCode exitCodeFor(const ApplyReport& report) {
    if (report.stoppedBy != 0) return signalExit(report.stoppedBy);
    if (report.journalFailure) return ExitCode::JournalFailure;
    if (report.failure) return ExitCode::NetworkFailure;
    const bool allConfirmed =
        std::all_of(report.results.begin(), report.results.end(),
                    [](const TargetResult& r) { return r.outcome == Outcome::Confirmed; });
    return allConfirmed ? ExitCode::Ok : ExitCode::NotConfirmed;
}

nlohmann::json resultJson(const TargetResult& result) {
    nlohmann::json row = {{"mac", printable(result.macText)},
                          {"address", result.target.address.toString()},
                          {"status", outcomeKey(result.outcome)},
                          {"mask", nullptr},
                          {"gateway", nullptr},
                          {"reply", nullptr},
                          {"reply_hex", nullptr},
                          {"answers_from", nullptr},
                          {"seen", nullptr}};
    if (result.target.line > 0) row["line"] = result.target.line;
    row["sends"] = result.sends;
    if (result.outcome != Outcome::NotSent) {
        row["mask"] = result.sent.mask.toString();
        row["gateway"] = result.sent.gateway.toString();
    }
    if (!result.replies.empty()) {
        row["reply"] = printable(result.replies.front());
        row["reply_hex"] = hexBytes(result.replies.front());
    }
    nlohmann::json replies = nlohmann::json::array();
    for (const std::string& reply : result.replies)
        replies.push_back({{"reply", reply}, {"reply_hex", hexBytes(reply)}});
    row["replies"] = replies;
    if (result.answersFrom) row["answers_from"] = result.answersFrom->toString();
    if (result.seen) row["seen"] = *result.seen;
    return row;
}

std::vector<std::string> resultRow(const TargetResult& result) {
    return {printable(result.macText), result.target.address.toString(),
            std::string(outcomeText(result.outcome)), repliesText(result.replies)};
}

}  // namespace quorvex::cli
