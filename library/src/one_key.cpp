#include "quorvex/one_key.h"

#include <set>

namespace quorvex {

namespace {

/// Why a printer whose MAC reads as `mac` cannot take part, or none; `seen` holds the MACs
/// planned so far (canonical, so another spelling of one MAC is the same printer).
std::optional<std::string> printerProblem(const MacCheck& mac, const std::set<MacAddress>& seen) {
    if (mac.problem)
        return mac.problem->rule == MacRule::Unreadable ? "its MAC text cannot be read" : mac.problem->text();
    if (seen.count(mac.mac))
        return "MAC " + mac.mac.toString() + " answered twice (two devices, or a forged answer)";
    return std::nullopt;
}

}  // namespace

OneKeyPlan planOneKey(const std::vector<PrinterInfo>& printers, const std::vector<Ipv4Address>& freeAddresses,
                      std::optional<Ipv4Address> mask, std::optional<Ipv4Address> gateway,
                      const LocalInterface& local, std::span<const Ipv4Address> ownAddresses) {
    OneKeyPlan plan;
    plan.adapter = adapterProblem(!mask, !gateway, local);
    if (plan.adapter) {
        for (const PrinterInfo& printer : printers)
            plan.leftOut.push_back({printer, plan.adapter->text()});
        return plan;
    }
    std::set<Ipv4Address> answeredFrom;
    for (const PrinterInfo& printer : printers)
        answeredFrom.insert(printer.address);

    std::set<MacAddress> planned;
    std::set<Ipv4Address> offered;
    std::size_t next = 0;
    // The next free address that passes, or none when the list is used up.
    const auto nextAddress = [&]() -> std::optional<CheckedPlan> {
        while (next < freeAddresses.size()) {
            const Ipv4Address address = freeAddresses[next++];
            if (!offered.insert(address).second) {
                plan.skipped.push_back({address, address.toString() + " is listed twice"});
                continue;
            }
            if (answeredFrom.count(address)) {
                plan.skipped.push_back({address, "a printer answers from " + address.toString()});
                continue;
            }
            const PlanCheck check = checkAddressPlan({address, mask, gateway}, local, ownAddresses);
            if (check.problem) {
                plan.skipped.push_back({address, check.problem->text()});
                continue;
            }
            return check.plan;
        }
        return std::nullopt;
    };

    for (const PrinterInfo& printer : printers) {
        const MacCheck mac = checkPrinterMac(printer.mac);
        if (std::optional<std::string> problem = printerProblem(mac, planned)) {
            plan.leftOut.push_back({printer, std::move(*problem)});
            continue;
        }
        const std::optional<CheckedPlan> target = nextAddress();
        if (!target) {
            plan.leftOut.push_back({printer, "no free address left"});
            continue;
        }
        planned.insert(mac.mac);
        plan.moves.push_back({printer, mac.mac, *target});
    }
    return plan;
}

}  // namespace quorvex
