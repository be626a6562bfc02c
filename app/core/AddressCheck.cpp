#include "core/AddressCheck.h"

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

}  // namespace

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

}  // namespace qvx::core
