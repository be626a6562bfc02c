#include "core/SendRun.h"

#include "core/SendJournal.h"

#include <algorithm>
#include <cstring>

#include "core/AddressCheck.h"
#include "core/Batch.h"
#include "quorvex/address_rules.h"
#include "quorvex/assignment.h"
#include "quorvex/confirmation.h"

namespace qvx::core {

namespace {

using quorvex::AddressClaims;
using quorvex::Ipv4Address;
using quorvex::MacAddress;

std::optional<MacAddress> macOf(std::string_view text) {
    return MacAddress::parse(text);
}

std::string macList(const std::vector<MacAddress>& macs) {
    std::string list;
    for (const MacAddress& mac : macs)
        list += (list.empty() ? "" : kListSeparator) + mac.toString();
    return list;
}

// "3帧ARP的以太网源地址与其声称的发送方（02-51-56-00-00-01）不符，可疑"
std::string suspiciousText(const AddressClaims& claims) {
    return std::to_string(claims.suspiciousFrames) + "帧ARP的以太网源地址与其声称的发送方（" +
           macList(claims.suspiciousSenders) + "）不符，可疑";
}

// Why an address that a probe saw claimed may not be given to `mac`.
std::string heldText(const AddressClaims& claims, const MacAddress& mac) {
    std::vector<MacAddress> others;
    for (const MacAddress& other : claims.answeredBy)
        if (other != mac) others.push_back(other);
    const std::string address = "IP地址 " + claims.address.toString();
    if (claims.ownAddress) return address + " 是本机的地址。";
    if (!others.empty()) return address + " 已被其他主机使用（" + macList(others) + "）。";
    if (claims.suspiciousFrames > 0) return address + " 的" + suspiciousText(claims) + "。";
    if (!claims.probedBy.empty()) return address + " 正被其他主机占用（" + macList(claims.probedBy) + "）。";
    return address + " 已被其他主机使用。";
}

// Why a printer sent is not confirmed, for its outcome line.
std::string doubtText(const quorvex::TargetConfirmation& confirmation, const MacAddress& mac) {
    const AddressClaims& claims = confirmation.claims;
    std::vector<MacAddress> others;
    for (const MacAddress& other : claims.answeredBy)
        if (other != mac) others.push_back(other);
    const std::string found = "搜索到新地址，但";
    switch (confirmation.doubt) {
        case quorvex::ConfirmDoubt::None:
            return {};
        case quorvex::ConfirmDoubt::NotFound:
            return "搜索时没有应答";
        case quorvex::ConfirmDoubt::Elsewhere:
            return "搜索时仍在 " + confirmation.answersFrom->toString();
        case quorvex::ConfirmDoubt::Unchecked:
            return found + "新地址不在本机网络中，无法用ARP确认";
        case quorvex::ConfirmDoubt::HeldByOthers:
            return found + "新地址也由其他主机应答（" + macList(others) + "）";
        case quorvex::ConfirmDoubt::Suspicious:
            return found + "新地址的" + suspiciousText(claims);
        case quorvex::ConfirmDoubt::HolderUnknown:
            return found + "无法确定哪台主机持有新地址";
        case quorvex::ConfirmDoubt::NoOwnAnswer:
            return found + "新地址的ARP应答不是来自该打印机";
        case quorvex::ConfirmDoubt::AlsoClaimed:
            return found + "另有主机也在使用新地址";
        case quorvex::ConfirmDoubt::ArpFailed:
            return found + kArpUnavailable;
        case quorvex::ConfirmDoubt::DiscoveryFailed:
            break;
    }
    return "无法再次搜索以确认";
}

void append(UserText& text, const UserText& more) {
    text.insert(text.end(), more.begin(), more.end());
}

}  // namespace

SendRun::SendRun(std::vector<SendTarget> targets, std::optional<GivenParams> params,
                 std::vector<PrinterFields> known)
    : m_params(std::move(params)), m_known(std::move(known)) {
    for (SendTarget& target : targets)
        m_results.push_back(TargetResult{std::move(target), Outcome::NotSent, {}, {}, false, false});
}

void SendRun::refuse(TargetResult& result, std::string note) {
    result.passed = false;
    result.outcome = Outcome::NotSent;
    result.note = std::move(note);
}

void SendRun::check(PageServices& services) {
    const std::optional<quorvex::LocalInterface> local = services.localInterface();
    const std::vector<Ipv4Address> own = services.ownAddresses();
    std::optional<std::string_view> mask, gateway;
    if (m_params) {
        mask = m_params->mask;
        gateway = m_params->gateway;
    }
    for (std::size_t i = 0; i < m_results.size(); ++i) {
        TargetResult& result = m_results[i];
        const SendTarget& target = result.target;
        result.passed = true;
        const quorvex::MacCheck checked = quorvex::checkPrinterMac(target.mac);
        if (checked.problem) {
            refuse(result,
                   checked.problem->rule == quorvex::MacRule::Unreadable
                       ? std::string("MAC地址无效。")
                       : "MAC地址 " + checked.mac.toString() + " 不是单台打印机的地址（组地址或全零）。");
            continue;
        }
        const std::optional<MacAddress> mac = checked.mac;
        // Another spelling of one MAC is the same printer: it is moved once, by its first target.
        const auto sameMac = std::find_if(
            m_results.begin(), m_results.begin() + i,
            [&](const TargetResult& other) { return other.passed && macOf(other.target.mac) == mac; });
        if (sameMac != m_results.begin() + i) {
            refuse(result, "MAC地址 " + mac->toString() + " 已在本次设置为 " + sameMac->target.newAddress +
                               "，同一台打印机只设置一次。");
            continue;
        }
        if (const auto refusal = checkAddressText(target.newAddress, mask, gateway, local, own)) {
            refuse(result, refusal->text);
            continue;
        }
        if (i >= BATCH_SLOTS) {
            refuse(result, "一次最多设置32台打印机。");
            continue;
        }
        const auto earlier =
            std::find_if(m_results.begin(), m_results.begin() + i, [&](const TargetResult& other) {
                return other.passed && other.target.newAddress == target.newAddress;
            });
        if (earlier != m_results.begin() + i) {
            refuse(result,
                   "IP地址 " + target.newAddress + " 已分配给另一台打印机（" + earlier->target.mac + "）。");
            continue;
        }
        const auto holder = std::find_if(m_known.begin(), m_known.end(), [&](const PrinterFields& printer) {
            return printer.address == target.newAddress && macOf(printer.mac) != mac;
        });
        if (holder != m_known.end())
            refuse(result, "IP地址 " + target.newAddress + " 已被打印机使用（" + holder->mac + "）。");
    }
}

void SendRun::probe(PageServices& services) {
    std::vector<std::size_t> asked;
    std::vector<Ipv4Address> addresses;
    for (std::size_t i = 0; i < m_results.size(); ++i) {
        if (!m_results[i].passed) continue;
        asked.push_back(i);
        addresses.push_back(*Ipv4Address::parse(m_results[i].target.newAddress));
    }
    if (asked.empty()) return;
    const quorvex::ConflictProbeResult probed =
        services.probeConflicts(addresses, quorvex::ArpQuestion::Probe);
    if (probed.status != quorvex::Status::Ok) {
        m_uncheckedReason = kArpUnavailable;
        for (std::size_t i : asked)
            m_results[i].unchecked = true;
        return;
    }
    for (std::size_t k = 0; k < asked.size(); ++k) {
        TargetResult& result = m_results[asked[k]];
        // a probe that reports fewer addresses than asked leaves the rest unchecked
        if (k >= probed.addresses.size() || !probed.addresses[k].checked) {
            result.unchecked = true;
            continue;
        }
        const MacAddress mac = *macOf(result.target.mac);
        if (probed.addresses[k].conflictsWith(mac)) refuse(result, heldText(probed.addresses[k], mac));
    }
}

std::optional<UserText> SendRun::uncheckedQuestion() const {
    UserText question;
    for (const TargetResult& result : m_results) {
        if (!result.passed || !result.unchecked) continue;
        if (question.empty())
            question =
                programText((m_uncheckedReason.empty() ? std::string(kArpOffLink) : m_uncheckedReason) +
                            "\n" + kUncheckedHeading);
        question.push_back({"\n", false});
        question.push_back(deviceText(result.target.newAddress));
        question.push_back({"  ", false});
        question.push_back(deviceText(result.target.mac));
    }
    if (question.empty()) return std::nullopt;
    question.push_back({std::string("\n") + kSendUncheckedQuestion, false});
    return question;
}

void SendRun::leaveUnchecked() {
    for (TargetResult& result : m_results)
        if (result.passed && result.unchecked) refuse(result, kUncheckedNotSent);
}

bool SendRun::anyToSend() const {
    return std::any_of(m_results.begin(), m_results.end(), [](const TargetResult& r) { return r.passed; });
}

int SendRun::send(PageServices& services) {
    BatchEntry table[BATCH_SLOTS];
    std::memset(table, 0, sizeof table);
    std::vector<TargetResult*> sent;
    for (TargetResult& result : m_results) {
        if (!result.passed) continue;
        // The canonical form: the library reads the entry's MAC as hexadecimal pairs joined by "-".
        writeBatchEntry(table[sent.size()], macOf(result.target.mac)->toString(), result.target.newAddress);
        sent.push_back(&result);
    }
    if (sent.empty()) return 0;
    int count = BATCH_SLOTS;
    ReplyRecord replies[REPLY_SLOTS];
    std::memset(replies, 0, sizeof replies);
    std::string gateway = m_params ? m_params->gateway : std::string();
    std::string mask = m_params ? m_params->mask : std::string();
    m_sendResult = services.batchSetAddr(table, &count, replies, m_params ? gateway.data() : nullptr,
                                         m_params ? mask.data() : nullptr);
    if (m_sendResult < 0) {
        for (TargetResult* result : sent)
            refuse(*result, describeResult(m_sendResult) + "。");
        return m_sendResult;
    }
    m_replies = readReplies(replies, count);
    for (TargetResult* result : sent)
        result->outcome = Outcome::NoReply;
    // by the MAC a reply names, as the core files them; one that names none is nobody's
    std::vector<MacAddress> macs;
    for (const TargetResult* result : sent)
        macs.push_back(*macOf(result->target.mac));
    quorvex::AttributedReplies attributed;
    for (const std::string& reply : m_replies)
        quorvex::attributeReply(attributed, macs, reply);
    for (std::size_t k = 0; k < sent.size() && k < attributed.byEntry.size(); ++k)
        sent[k]->replies = attributed.byEntry[k];
    return m_sendResult;
}

void SendRun::confirm(PageServices& services) {
    std::vector<quorvex::ConfirmTarget> targets;
    for (const TargetResult& result : m_results) {
        const std::optional<MacAddress> mac = macOf(result.target.mac);
        const std::optional<Ipv4Address> address = Ipv4Address::parse(result.target.newAddress);
        const bool sent = result.outcome != Outcome::NotSent && mac && address;
        targets.push_back(
            {mac.value_or(MacAddress{}), address.value_or(Ipv4Address{}), sent, !result.replies.empty()});
    }
    const quorvex::ConfirmationResult confirmed = services.confirm(targets);
    for (std::size_t i = 0; i < m_results.size() && i < confirmed.targets.size(); ++i) {
        TargetResult& result = m_results[i];
        if (!targets[i].sent) continue;
        const quorvex::TargetConfirmation& confirmation = confirmed.targets[i];
        if (confirmation.outcome == quorvex::ConfirmOutcome::Confirmed) {
            result.outcome = Outcome::Confirmed;
            continue;
        }
        result.note = confirmation.doubt == quorvex::ConfirmDoubt::DiscoveryFailed
                          ? "无法再次搜索以确认：" + describeResult(static_cast<int>(confirmed.status))
                          : doubtText(confirmation, targets[i].mac);
        result.outcome = result.replies.empty() ? Outcome::NoReply : Outcome::RepliedNotConfirmed;
    }
}

const char* outcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Confirmed:
            return "已确认";
        case Outcome::RepliedNotConfirmed:
            return "已回复，未确认";
        case Outcome::NoReply:
            return "无回复";
        case Outcome::NotSent:
            break;
    }
    return "未发送";
}

namespace {

UserText targetText(const SendTarget& target) {
    return {deviceText(target.serial),
            {"  ", false},
            deviceText(target.mac),
            {"  ", false},
            deviceText(target.oldAddress.empty() ? std::string_view("?") : target.oldAddress),
            {" -> ", false},
            deviceText(target.newAddress)};
}

}  // namespace

UserText outcomeLine(const TargetResult& result) {
    UserText line = targetText(result.target);
    std::string note = result.note;
    if (result.outcome != Outcome::NotSent && result.unchecked)
        note = std::string(kSentUnchecked) + (note.empty() ? "" : "；" + note);
    line.push_back(
        {std::string("  ") + outcomeText(result.outcome) + (note.empty() ? "" : "（" + note + "）"), false});
    return line;
}

UserText SendRun::report() const {
    UserText text;
    for (const TargetResult& result : m_results) {
        if (!text.empty()) text.push_back({"\n", false});
        append(text, outcomeLine(result));
    }
    const UserText replies = batchMessage(m_replies);
    if (!isEmpty(replies)) {
        text.push_back({std::string("\n") + kRepliesHeading + "\n", false});
        append(text, replies);
    }
    return text;
}

std::vector<SendTarget> batchTargets(const BatchEntry* table, int slots,
                                     const std::vector<PrinterFields>& found) {
    std::vector<SendTarget> targets;
    for (int r = 0; r < slots; ++r) {
        const std::string entry = slotText(table[r], BATCH_ENTRY_SIZE);
        if (entry.empty()) continue;
        const std::size_t split = entry.find('\n');
        SendTarget target;
        target.mac = entry.substr(0, split);
        target.newAddress = split == std::string::npos ? std::string() : entry.substr(split + 1);
        const auto printer = std::find_if(found.begin(), found.end(),
                                          [&](const PrinterFields& p) { return p.mac == target.mac; });
        if (printer != found.end()) {
            target.serial = printer->serial;
            target.oldAddress = printer->address;
        }
        targets.push_back(std::move(target));
    }
    return targets;
}

std::vector<std::string> sentAddresses(const std::vector<TargetResult>& results) {
    std::vector<std::string> addresses;
    for (const TargetResult& result : results)
        if (result.outcome != Outcome::NotSent) addresses.push_back(result.target.newAddress);
    return addresses;
}

namespace {

// From the probe on: what the rules let through is probed, asked about, sent and confirmed.
void sendChecked(PageUi& ui, PageServices& services, SendRun& run, const char* command, UserText trailer) {
    // Nothing is sent that the journal could not record.
    SendJournal journal(journalCommand(command));
    if (run.anyToSend()) {
        if (const std::optional<UserText> refusal = journal.open(services.localInterface())) {
            ui.show(*refusal);
            return;
        }
    }
    // a worker that cannot start leaves everything unsent: nothing goes out unprobed
    if (run.anyToSend() && !ui.behindPopup([&] { run.probe(services); })) return;
    if (const std::optional<UserText> question = run.uncheckedQuestion();
        question && !ui.askOkCancel(*question))
        run.leaveUnchecked();
    const bool ran = !run.anyToSend() || ui.behindPopup([&] {
        journal.sent(run);
        if (run.send(services) >= 0) run.confirm(services);
    });
    journal.outcomes(run);
    if (!ran) return;
    UserText message;
    if (run.sendResult() < 0 && command)
        message = programText(failureMessage(command, run.sendResult()) + "\n");
    append(message, run.report());
    if (run.results().empty()) message = programText(kNothingToSend);
    if (!isEmpty(trailer)) {
        message.push_back({"\n", false});
        append(message, trailer);
    }
    if (const std::optional<UserText> warning = journal.failure()) {
        message.push_back({"\n", false});
        append(message, *warning);
    }
    ui.show(message);
}

// Held to the end of a sending, on the thread that took it; false (the user told) when not had.
bool lockedForSending(PageUi& ui, PageServices& services, quorvex::AssignmentLock& lock) {
    lock = services.lockAssignments();
    if (lock.held()) return true;
    ui.show(programText(lock.state == quorvex::AssignmentLock::State::Busy ? kAssignmentBusy
                                                                           : kAssignmentLockFailed));
    return false;
}

}  // namespace

void runSend(PageUi& ui, PageServices& services, SendRun& run, const char* command) {
    quorvex::AssignmentLock lock;
    if (!lockedForSending(ui, services, lock)) return;
    run.check(services);
    sendChecked(ui, services, run, command, {});
}

bool runOneKey(PageUi& ui, PageServices& services) {
    quorvex::AssignmentLock lock;
    if (!lockedForSending(ui, services, lock)) return false;
    int freeResult = 0;
    bool lackedArp = false;
    quorvex::ScanBreak broken = quorvex::ScanBreak::None;
    int printerResult = 0;
    std::vector<std::string> freeAddresses;
    std::vector<PrinterFields> printers;
    const bool ran = ui.behindPopup([&] {
        FreeAddress addresses[FREE_SLOTS];
        std::memset(addresses, 0, sizeof addresses);
        int freeCount = FREE_SLOTS;
        freeResult = services.getOfflineAddr(addresses, &freeCount);
        lackedArp = freeResult < 0 && services.lastScanLackedArp();
        broken = freeResult < 0 ? services.lastScanBreak() : quorvex::ScanBreak::None;
        if (freeResult < 0) return;
        freeAddresses = readFreeAddresses(addresses, freeCount);
        PrinterRecord records[PRINTER_SLOTS];
        std::memset(records, 0, sizeof records);
        int printerCount = PRINTER_SLOTS;
        printerResult = services.getPrinterInfo(records, &printerCount);
        if (printerResult >= 0) printers = readPrinters(records, printerCount);
    });
    if (!ran) return false;
    if (freeResult < 0) {
        ui.show(programText(scanFailureMessage(kOneKeyFreeCommand, freeResult, lackedArp, broken)));
        return false;
    }
    if (printerResult < 0) {
        ui.show(programText(failureMessage(kOneKeyPrintersCommand, printerResult)));
        return false;
    }

    // an entry never carries an empty address: the free list ends at its first empty text
    std::size_t freeCount = 0;
    while (freeCount < freeAddresses.size() && !freeAddresses[freeCount].empty())
        ++freeCount;
    const std::size_t count = std::min(printers.size(), static_cast<std::size_t>(BATCH_SLOTS));
    const std::vector<Pairing> pairing =
        pairInOrder(count, freeCount, [&](std::size_t i) { return !printers[i].mac.empty(); });
    std::vector<SendTarget> targets;
    UserText leftOut;
    for (std::size_t i = 0; i < count; ++i) {
        const PrinterFields& printer = printers[i];
        if (pairing[i] == Pairing::Paired) {
            targets.push_back({printer.serial, printer.mac, printer.address, freeAddresses[i]});
            continue;
        }
        if (!leftOut.empty()) leftOut.push_back({"\n", false});
        append(leftOut, {deviceText(printer.serial),
                         {"  ", false},
                         deviceText(printer.mac),
                         {"  ", false},
                         deviceText(printer.address)});
        leftOut.push_back({std::string("  ") + outcomeText(Outcome::NotSent) + "（" +
                               (pairing[i] == Pairing::NoFreeAddress ? kNoFreeAddress : kNoMacText) + "）",
                           false});
    }

    SendRun run(std::move(targets), std::nullopt, printers);
    run.check(services);
    UserText plan;
    UserText refused = leftOut;
    for (const TargetResult& result : run.results()) {
        UserText& into = result.passed ? plan : refused;
        if (!into.empty()) into.push_back({"\n", false});
        append(into, result.passed ? targetText(result.target) : outcomeLine(result));
    }
    UserText question;
    if (!plan.empty()) {
        question = programText(std::string(kOneKeyPlanHeading) + "\n");
        append(question, plan);
    }
    if (!refused.empty()) {
        if (!question.empty()) question.push_back({"\n", false});
        question.push_back({std::string(kOneKeyLeftOutHeading) + "\n", false});
        append(question, refused);
    }
    if (plan.empty()) {
        if (!question.empty()) question.push_back({"\n", false});
        question.push_back({kOneKeyNothing, false});
        ui.show(question);
        return false;
    }
    question.push_back({std::string("\n") + kOneKeyQuestion, false});
    if (!ui.askOkCancel(question)) return false;
    sendChecked(ui, services, run, kOneKeyBatchCommand, leftOut);
    return true;
}

}  // namespace qvx::core
