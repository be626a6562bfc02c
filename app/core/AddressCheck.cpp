#include "core/AddressCheck.h"

#include <cstdio>

#include "core/Octets.h"

namespace qvx::core {

namespace {

using quorvex::AddressRule;

InputField fieldOf(AddressRule rule) {
    switch (rule) {
        case AddressRule::MaskNotContiguous:
        case AddressRule::MaskOutOfRange:
        case AddressRule::AdapterNoMask:
            return InputField::Mask;
        case AddressRule::NoGateway:
        case AddressRule::GatewayNotHost:
        case AddressRule::GatewayIsAddress:
        case AddressRule::GatewayOutsideSubnet:
        case AddressRule::GatewayNetworkAddress:
            return InputField::Gateway;
        default:
            return InputField::Address;
    }
}

const char* fieldName(InputField field) {
    switch (field) {
        case InputField::Gateway:
            return "网关";
        case InputField::Mask:
            return "子网掩码";
        case InputField::Address:
            break;
    }
    return "IP地址";
}

}  // namespace

std::string addressProblemText(const quorvex::AddressProblem& problem) {
    const std::string subject = problem.subject.toString();
    const std::string subnet = problem.subnet.toString();
    const std::string adapter =
        "本机网卡" + (problem.adapter.empty() ? std::string() : " " + problem.adapter);
    switch (problem.rule) {
        case AddressRule::AdapterLoopback:
            return adapter + " 是回环网卡，不能用来设置打印机。";
        case AddressRule::AdapterNoMask:
            return adapter + " 没有子网掩码。";
        case AddressRule::AdapterNoSubnet:
            return adapter + " 的网段 " + subnet + " 没有可分配的地址。";
        case AddressRule::MaskNotContiguous:
            return "子网掩码 " + subject + " 无效（1位不连续）。";
        case AddressRule::MaskOutOfRange:
            return "子网掩码 " + subject + " 超出范围（应在 /8 到 /30 之间）。";
        case AddressRule::NotHostAddress:
            return "IP地址 " + subject + " 不是可用的主机地址。";
        case AddressRule::NetworkAddress:
            return "IP地址 " + subject + " 是网段 " + subnet + " 的网络地址。";
        case AddressRule::BroadcastAddress:
            return "IP地址 " + subject + " 是网段 " + subnet + " 的广播地址。";
        case AddressRule::NoGateway:
            return adapter + " 没有默认网关。";
        case AddressRule::GatewayNotHost:
            return "网关 " + subject + " 不是可用的主机地址。";
        case AddressRule::GatewayIsAddress:
            return "网关 " + subject + " 与IP地址相同。";
        case AddressRule::GatewayOutsideSubnet:
            return "网关 " + subject + " 不在网段 " + subnet + " 内。";
        case AddressRule::GatewayNetworkAddress:
            return "网关 " + subject + " 是网段 " + subnet + " 的网络地址或广播地址。";
        case AddressRule::OutsideAdapterSubnet:
            return "IP地址 " + subject + " 不在" + adapter + "的网段 " + subnet + " 内。";
        case AddressRule::AdapterGateway:
            return "IP地址 " + subject + " 是本机的网关地址。";
        case AddressRule::PcOwnAddress:
            return "IP地址 " + subject + " 是本机的地址。";
    }
    return "IP地址 " + subject + " 不可用。";
}

std::optional<AddressRefusal> checkAddressText(std::string_view address, std::optional<std::string_view> mask,
                                               std::optional<std::string_view> gateway,
                                               const std::optional<quorvex::LocalInterface>& local,
                                               std::span<const quorvex::Ipv4Address> ownAddresses) {
    quorvex::AddressPlan plan;
    // each text must be a plain dotted quad: what the library would make of anything else is not
    // what the user typed
    const auto parsed = [](std::string_view text, InputField field) -> std::optional<AddressRefusal> {
        if (quorvex::Ipv4Address::parse(text)) return std::nullopt;
        return AddressRefusal{field, std::string(fieldName(field)) + " " + std::string(text) + " 无效。"};
    };
    if (auto refusal = parsed(address, InputField::Address)) return refusal;
    plan.address = *quorvex::Ipv4Address::parse(address);
    if (mask) {
        if (auto refusal = parsed(*mask, InputField::Mask)) return refusal;
        plan.mask = quorvex::Ipv4Address::parse(*mask);
    }
    if (gateway) {
        if (auto refusal = parsed(*gateway, InputField::Gateway)) return refusal;
        plan.gateway = quorvex::Ipv4Address::parse(*gateway);
    }
    if (!local) return AddressRefusal{InputField::Address, "找不到本机网卡，无法检查IP地址。"};
    const quorvex::PlanCheck check = quorvex::checkAddressPlan(plan, *local, ownAddresses);
    if (!check.problem) return std::nullopt;
    return AddressRefusal{fieldOf(check.problem->rule), addressProblemText(*check.problem)};
}

std::optional<AddressRefusal> manualInputRefusal(std::string_view gateway, std::string_view ip,
                                                 std::string_view mask,
                                                 const std::optional<quorvex::LocalInterface>& local,
                                                 std::span<const quorvex::Ipv4Address> ownAddresses) {
    const std::pair<InputField, std::string_view> fields[] = {
        {InputField::Gateway, gateway}, {InputField::Address, ip}, {InputField::Mask, mask}};
    for (const auto& [field, text] : fields) {
        if (isValidManualInput(text, text, text)) continue;
        return AddressRefusal{field, std::string(kManualInputRefusal) + "：" + fieldName(field) + "未填写。"};
    }
    return checkAddressText(ip, mask, gateway, local, ownAddresses);
}

std::optional<std::string> saveProblem(int row, int rowCount, std::string_view mac,
                                       const std::array<std::string, 4>& boxes, const BatchTable& table,
                                       const std::optional<quorvex::LocalInterface>& local,
                                       std::span<const quorvex::Ipv4Address> ownAddresses) {
    if (const char* refusal = saveRefusal(row, rowCount, mac)) return refusal;
    char text[128];
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!boxes[i].empty()) continue;
        std::snprintf(text, sizeof text, kSaveEmptyOctet, static_cast<int>(i + 1));
        return std::string(text);
    }
    const std::string address = joinOctets(boxes);
    if (const auto refusal = checkAddressText(address, std::nullopt, std::nullopt, local, ownAddresses))
        return refusal->text;
    if (const std::optional<std::string> owner = savedFor(table, address, row)) {
        std::snprintf(text, sizeof text, kSaveDuplicate, address.c_str(), owner->c_str());
        return std::string(text);
    }
    return std::nullopt;
}

}  // namespace qvx::core
