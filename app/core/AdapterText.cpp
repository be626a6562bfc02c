#include "core/AdapterText.h"

#include <cstdint>

namespace qvx::core {

std::optional<quorvex::Adapter> adapterInUse(const std::vector<quorvex::Adapter>& adapters,
                                             const std::optional<quorvex::LocalInterface>& found) {
    if (!found) return std::nullopt;
    for (const quorvex::Adapter& adapter : adapters)
        if (adapter.name == found->name && adapter.address == found->address) return adapter;
    return std::nullopt;
}

std::optional<quorvex::Adapter> rememberedAdapter(const std::vector<quorvex::Adapter>& adapters,
                                                  const std::string& name,
                                                  const std::optional<quorvex::Ipv4Address>& address) {
    if (name.empty()) return std::nullopt;
    std::optional<quorvex::Adapter> byName;
    for (const quorvex::Adapter& adapter : adapters) {
        if (adapter.name != name) continue;
        if (address && adapter.address == *address) return adapter;
        if (!byName) byName = adapter;
    }
    return byName;
}

std::string adapterLabel(const quorvex::Adapter& adapter) {
    // formatted here, so that the core needs only the library's headers
    std::string label = adapter.name + " ";
    for (const std::uint8_t octet : adapter.address.octets)
        label += (label.back() == ' ' ? " " : ".") + std::to_string(octet);
    return label + "/" + std::to_string(adapter.prefixLength);
}

std::string titleWithAdapter(const std::string& title, const std::optional<quorvex::Adapter>& inUse) {
    if (!inUse) return title;
    return title + " — 网卡 " + adapterLabel(*inUse);
}

}  // namespace qvx::core
