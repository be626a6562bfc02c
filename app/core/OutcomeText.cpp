#include "core/OutcomeText.h"

namespace qvx::core {

namespace {

using quorvex::AddressClaims;
using quorvex::MacAddress;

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

}  // namespace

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

UserText targetText(const SendTarget& target) {
    return {deviceText(target.serial),
            {"  ", false},
            deviceText(target.mac),
            {"  ", false},
            deviceText(target.oldAddress.empty() ? std::string_view("?") : target.oldAddress),
            {" -> ", false},
            deviceText(target.newAddress)};
}

UserText outcomeLine(const TargetResult& result) {
    UserText line = targetText(result.target);
    std::string note = result.note;
    if (result.outcome != Outcome::NotSent && result.unchecked)
        note = std::string(kSentUnchecked) + (note.empty() ? "" : "；" + note);
    line.push_back(
        {std::string("  ") + outcomeText(result.outcome) + (note.empty() ? "" : "（" + note + "）"), false});
    return line;
}

UserText batchMessage(const std::vector<std::string>& replies) {
    UserText message;
    // the replies in order, one per line: run together they cannot be read; an empty one
    // would be an empty line
    for (const std::string& reply : replies) {
        if (reply.empty()) continue;
        if (!message.empty()) message.push_back({"\n", false});
        message.push_back(deviceText(reply));
    }
    return message;
}

}  // namespace qvx::core
