#include "core/SendRun.h"

#include <algorithm>
#include <cstring>

#include "core/AddressCheck.h"
#include "core/OutcomeText.h"
#include "core/Reserved.h"
#include "quorvex/address_rules.h"
#include "quorvex/assignment.h"
#include "quorvex/confirmation.h"

namespace qvx::core {

namespace {

using quorvex::Ipv4Address;
using quorvex::MacAddress;

std::optional<MacAddress> macOf(std::string_view text) {
    return MacAddress::parse(text);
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
    // read once for the whole run, as the command line reads it at its start
    const quorvex::ReservationsRead record = readPageReservations();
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
        if (std::optional<std::string> taken = takenFor(i, *mac, record)) refuse(result, std::move(*taken));
    }
}

// An address is taken by an earlier target of the run, by another printer the list shows, or by
// the record: kept for another printer that is off (any printer may have its own back).
std::optional<std::string> SendRun::takenFor(std::size_t i, const MacAddress& mac,
                                             const quorvex::ReservationsRead& record) const {
    const SendTarget& target = m_results[i].target;
    const auto earlier =
        std::find_if(m_results.begin(), m_results.begin() + i, [&](const TargetResult& other) {
            return other.passed && other.target.newAddress == target.newAddress;
        });
    if (earlier != m_results.begin() + i)
        return "IP地址 " + target.newAddress + " 已分配给另一台打印机（" + earlier->target.mac + "）。";
    const auto holder = std::find_if(m_known.begin(), m_known.end(), [&](const PrinterFields& printer) {
        return printer.address == target.newAddress && macOf(printer.mac) != mac;
    });
    if (holder != m_known.end())
        return "IP地址 " + target.newAddress + " 已被打印机使用（" + holder->mac + "）。";
    // a record that cannot be read might keep the address for anyone
    if (record.error) return kReservationsUnreadable;
    return reservedRefusal(record.reservations, target.newAddress, target.mac);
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

void SendRun::holdBack(const std::string& note) {
    for (TargetResult& result : m_results)
        if (result.passed) {
            result.outcome = Outcome::NotSent;
            result.note = note;
        }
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

std::vector<std::string> sentAddresses(const std::vector<TargetResult>& results) {
    std::vector<std::string> addresses;
    for (const TargetResult& result : results)
        if (result.outcome != Outcome::NotSent) addresses.push_back(result.target.newAddress);
    return addresses;
}

}  // namespace qvx::core
