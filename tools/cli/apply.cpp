#include "apply.h"

#include <algorithm>
#include <map>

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

// A printer may answer the first discovery after its move from the old address still.
constexpr int kConfirmRounds = 3;
// A confirmation whose port another program holds keeps trying this long.
constexpr std::chrono::milliseconds kBusyPortDeadline{5000};
constexpr std::chrono::milliseconds kBusyPortRetry{250};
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

// What the address check settled (checkTargets sets both on every target it lets through): the
// request carries exactly that, never a second look-up of the adapter.
NetParams paramsFor(const Target& target) {
    return NetParams{target.mask.value_or(Ipv4Address{}), target.gateway.value_or(Ipv4Address{})};
}

bool sameParams(const NetParams& a, const NetParams& b) {
    return a.mask == b.mask && a.gateway == b.gateway;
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

/// One discovery of the confirmation; a port another program holds is tried again until the
/// deadline. Nullopt after a failure, which is then printed.
std::optional<DiscoveryResult> discoverToConfirm(Context& context, Clock::TimePoint deadline,
                                                 std::optional<std::string>& failure) {
    DiscoveryOptions options;
    options.local = context.local;
    Clock& clock = context.core.clock();
    for (;;) {
        DiscoveryResult found = context.core.discover(options);
        if (found.status == Status::Ok) return found;
        if (found.status == Status::BindFailed && clock.now() < deadline) {
            clock.sleepFor(kBusyPortRetry);
            continue;
        }
        failure = found.status == Status::BindFailed
                      ? "could not check: port " + std::to_string(options.localPort) + " is busy"
                      : "could not discover again to confirm: " +
                            failureText(Operation::Discovery, found.status, found.systemError, context.local);
        printError(context.console, *failure);
        return std::nullopt;
    }
}

/// What ARP shows about a printer that answers discovery from its target: confirmed only when
/// its own hardware address, and no other, answers for the address.
void judgeByArp(TargetResult& result, const AddressClaims& claims) {
    const std::string address = result.target.address.toString();
    const std::string claim = "an answer from " + address + " claims " + printable(result.macText) + ", but ";
    std::vector<MacAddress> others;
    for (const MacAddress& mac : claims.answeredBy)
        if (mac != result.target.mac) others.push_back(mac);
    if (!claims.checked)
        result.seen =
            claim + address +
            " cannot be checked by ARP (outside the PC's network, and raw ARP needs root or CAP_NET_RAW)";
    else if (!others.empty())
        result.seen = claim + address + " is held by " + macList(others);
    else if (!claims.answeredByOwn(result.target.mac))
        result.seen =
            claims.heldByUnknown
                ? claim + "which hardware address holds " + address + " cannot be told without raw ARP"
                : claim + "no ARP answer for " + address + " came from " + result.target.mac.toString();
    else if (claims.conflictsWith(result.target.mac))
        result.seen = claim + "another host also claims " + address;
    else
        result.outcome = Outcome::Confirmed;
}

bool wasSent(const TargetResult& result) {
    return result.outcome != Outcome::NotSent;
}

/// Whether a signal asks to stop; noted in the report, whose remaining steps are then skipped.
bool stopping(Context& context, ApplyReport& report) {
    if (report.stoppedBy == 0) report.stoppedBy = caughtSignal(context.console);
    return report.stoppedBy != 0;
}

/// Where the printers answer after their requests: one discovery, which marks every sent
/// printer that answers from its target. False when the discovery failed (`failure` says why).
bool discoverRound(Context& context, ApplyReport& report, std::vector<bool>& atTarget,
                   Clock::TimePoint deadline, std::optional<std::string>& failure) {
    const std::optional<DiscoveryResult> found = discoverToConfirm(context, deadline, failure);
    if (!found) return false;
    for (std::size_t i = 0; i < report.results.size(); ++i) {
        TargetResult& result = report.results[i];
        if (!wasSent(result) || atTarget[i]) continue;
        // Where a printer answers from counts whichever of its answers came first: another
        // host may answer with its MAC too, before it or after it.
        for (const auto* answers : {&found->printers, &found->otherSources}) {
            for (const PrinterInfo& printer : *answers) {
                if (atTarget[i] || printerMac(printer) != result.target.mac) continue;
                result.macText = printer.mac;
                result.answersFrom = printer.address;
                atTarget[i] = printer.address == result.target.address;
            }
        }
    }
    return true;
}

/// The rest of the discovery rounds, then ARP for every printer that answers from its target.
void confirm(Context& context, ApplyReport& report, std::vector<bool>& atTarget, int roundsDone,
             Clock::TimePoint deadline, std::optional<std::string>& failure) {
    const auto pending = [&] {
        for (std::size_t i = 0; i < report.results.size(); ++i)
            if (wasSent(report.results[i]) && !atTarget[i]) return true;
        return false;
    };
    for (int round = roundsDone; round < kConfirmRounds && pending() && !failure; ++round)
        if (stopping(context, report) || !discoverRound(context, report, atTarget, deadline, failure)) break;

    // Every printer that answers from its target is asked after by ARP in the same rounds.
    std::vector<std::size_t> toAsk;
    std::vector<Ipv4Address> addresses;
    for (std::size_t i = 0; i < report.results.size(); ++i) {
        if (!atTarget[i]) continue;
        toAsk.push_back(i);
        addresses.push_back(report.results[i].target.address);
    }
    if (!toAsk.empty() && !stopping(context, report)) {
        ConflictProbeOptions options;
        options.local = context.local;
        options.question = ArpQuestion::Request;
        options.questions = 3;
        options.spacing = std::chrono::milliseconds(250);
        options.lastWait = std::chrono::milliseconds(500);
        const ConflictProbeResult probed = context.core.probeConflicts(addresses, options);
        if (probed.status != Status::Ok) {
            const std::string text = "could not check by ARP: " +
                                     failureText(Operation::AddressCheck, probed.status, {}, context.local);
            printError(context.console, text);
            for (std::size_t i : toAsk)
                report.results[i].seen = text;
        } else {
            for (std::size_t k = 0; k < toAsk.size() && k < probed.addresses.size(); ++k)
                judgeByArp(report.results[toAsk[k]], probed.addresses[k]);
        }
    }
    for (TargetResult& result : report.results) {
        if (failure && wasSent(result) && result.outcome != Outcome::Confirmed && !result.seen)
            result.seen = failure;
        if (report.stoppedBy != 0 && wasSent(result) && result.outcome != Outcome::Confirmed && !result.seen)
            result.seen = "interrupted before it was confirmed";
        if (result.outcome == Outcome::NoAnswer && result.reply)
            result.outcome = Outcome::RepliedNotConfirmed;
    }
}

/// Sends the targets `which` (one request batch per mask and gateway) and files their replies.
void sendTargets(Context& context, ApplyReport& report, const std::vector<std::size_t>& which) {
    std::vector<bool> grouped(which.size(), false);
    for (std::size_t first = 0; first < which.size() && !report.failure && !stopping(context, report);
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
                if (entry < members.size()) context.run->sent(members[entry], report.results[members[entry]]);
            };
        const AssignmentResult sent = context.core.assign(entries, options);
        warnAboutListening(context.console, sent.listening, "replies");
        for (std::size_t k = 0; k < sent.entriesSent && k < members.size(); ++k) {
            TargetResult& result = report.results[members[k]];
            if (result.outcome == Outcome::NotSent) result.outcome = Outcome::NoAnswer;
            result.sent = sent.sent;
            ++result.sends;
        }
        if (sent.status != Status::Ok)
            report.failure = failureText(Operation::Assignment, sent.status, sent.systemError, context.local);
        attributeReplies(report, members, sent.replies);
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
    for (std::size_t at = 0; at + MacAddress::kTextLength <= reply.size(); ++at)
        if (MacAddress::parse(reply.substr(at, MacAddress::kTextLength)) == mac) return true;
    return false;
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

CheckedTargets resolveSerials(std::vector<Target> targets, const std::vector<PrinterInfo>& known) {
    CheckedTargets resolved;
    std::map<MacAddress, int> lines;
    for (Target& target : targets) {
        if (target.serial) {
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

ConflictCheck findConflicts(Context& context, const std::vector<Target>& targets, const LocalInterface& local,
                            const std::vector<PrinterInfo>& known) {
    ConflictCheck check;
    std::vector<Ipv4Address> addresses;
    for (const Target& target : targets)
        addresses.push_back(target.address);
    ConflictProbeOptions options;
    options.local = context.local;
    const ConflictProbeResult probed = context.core.probeConflicts(addresses, options);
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
        else if (!claims.probedBy.empty())
            why =
                address + " is being taken by another host (" + macList(claims.probedBy) + " probes for it)";
        else
            why = address + " is held by a live host";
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

    // A printer that neither replied nor answers from its target after a discovery may have
    // missed its requests (a lost broadcast): it is sent again, at most kMaxResends times.
    std::vector<bool> atTarget(targets.size(), false);
    const Clock::TimePoint deadline = context.core.clock().now() + kBusyPortDeadline;
    std::optional<std::string> failure;
    int rounds = 0;
    for (int attempt = 0; attempt <= kMaxResends && !toSend.empty(); ++attempt) {
        sendTargets(context, report, toSend);
        if (report.failure || stopping(context, report) ||
            !discoverRound(context, report, atTarget, deadline, failure))
            break;
        ++rounds;
        std::vector<std::size_t> again;
        for (std::size_t i : toSend) {
            const TargetResult& result = report.results[i];
            if (wasSent(result) && !result.reply && !atTarget[i]) again.push_back(i);
        }
        toSend = std::move(again);
    }
    confirm(context, report, atTarget, rounds, deadline, failure);
    return report;
}

ExitCode exitCodeFor(const ApplyReport& report) {
    if (report.stoppedBy != 0) return signalExit(report.stoppedBy);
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
    if (result.reply) {
        row["reply"] = printable(*result.reply);
        row["reply_hex"] = hexBytes(*result.reply);
    }
    if (result.answersFrom) row["answers_from"] = result.answersFrom->toString();
    if (result.seen) row["seen"] = *result.seen;
    return row;
}

std::vector<std::string> resultRow(const TargetResult& result) {
    return {printable(result.macText), result.target.address.toString(),
            std::string(outcomeText(result.outcome)),
            result.reply ? printable(*result.reply) : std::string()};
}

}  // namespace quorvex::cli
