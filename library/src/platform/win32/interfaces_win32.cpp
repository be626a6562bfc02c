// Adapters and routes on Windows: GetAdaptersAddresses, the IPv4 route table and the resolver.
#include <winsock2.h>
#include <ws2tcpip.h>
// IP Helper after Windows Sockets, whose types it uses.
#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "platform/interfaces.h"
#include "platform/socket_address.h"
#include "platform/win32/ip_helper_table.h"
#include "platform/win32/winsock_use.h"

namespace quorvex::platform {
namespace {

Ipv4Address maskOfLength(unsigned length) {
    if (length == 0 || length > 32) return {};
    return Ipv4Address::fromHostOrder(length == 32 ? 0xffffffffu : ~(0xffffffffu >> length));
}

std::string utf8(const wchar_t* text) {
    if (!text || !*text) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

/// The adapters with their IPv4 addresses and gateways, in the system's order.
class Adapters {
  public:
    Adapters() {
        const ULONG flags = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                            GAA_FLAG_SKIP_DNS_SERVER;
        ULONG size = 16 * 1024;
        for (int attempt = 0; attempt < 4; ++attempt) {
            m_block.assign(size, 0);
            const ULONG rc = GetAdaptersAddresses(AF_INET, flags, nullptr, block(), &size);
            if (rc == NO_ERROR) return;
            if (rc != ERROR_BUFFER_OVERFLOW) break;
        }
        m_block.clear();
    }
    const IP_ADAPTER_ADDRESSES* first() const {
        return m_block.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(m_block.data());
    }
    const IP_ADAPTER_ADDRESSES* named(const std::string& name) const {
        for (const IP_ADAPTER_ADDRESSES* a = first(); a; a = a->Next)
            if (nameOf(*a) == name) return a;
        return nullptr;
    }
    static std::string nameOf(const IP_ADAPTER_ADDRESSES& adapter) {
        std::string name = utf8(adapter.FriendlyName);
        return name.empty() ? std::string(adapter.AdapterName ? adapter.AdapterName : "") : name;
    }

  private:
    IP_ADAPTER_ADDRESSES* block() {
        return m_block.empty() ? nullptr : reinterpret_cast<IP_ADAPTER_ADDRESSES*>(m_block.data());
    }
    std::vector<unsigned char> m_block;  // suitably aligned by the allocator
};

std::vector<DefaultRoute> defaultRoutes() {
    std::vector<DefaultRoute> routes;
    const IpHelperTable<MIB_IPFORWARDTABLE> table(GetIpForwardTable);
    for (const MIB_IPFORWARDROW& row : table.rows()) {
        if (row.dwForwardDest != 0 || row.dwForwardMask != 0) continue;
        DefaultRoute route;
        route.interfaceIndex = static_cast<int>(row.dwForwardIfIndex);
        route.gateway = fromNetworkWord(row.dwForwardNextHop);
        route.metric = row.dwForwardMetric1;
        routes.push_back(route);
    }
    return routes;
}

}  // namespace

std::vector<InterfaceAddress> listInterfaceAddresses() {
    std::vector<InterfaceAddress> list;
    const Adapters adapters;
    for (const IP_ADAPTER_ADDRESSES* a = adapters.first(); a; a = a->Next) {
        for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
            if (!u->Address.lpSockaddr || u->Address.lpSockaddr->sa_family != AF_INET) continue;
            InterfaceAddress entry;
            entry.name = Adapters::nameOf(*a);
            entry.index = static_cast<int>(a->IfIndex);
            entry.up = a->OperStatus == IfOperStatusUp;
            entry.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            entry.address = fromSockaddr(u->Address.lpSockaddr);
            entry.mask = maskOfLength(u->OnLinkPrefixLength);
            list.push_back(entry);
        }
    }
    return list;
}

std::optional<Ipv4Address> defaultGateway(const std::string& interfaceName) {
    const Adapters adapters;
    const IP_ADAPTER_ADDRESSES* adapter = adapters.named(interfaceName);
    if (!adapter) return std::nullopt;
    for (const IP_ADAPTER_GATEWAY_ADDRESS_LH* g = adapter->FirstGatewayAddress; g; g = g->Next) {
        const Ipv4Address gateway = fromSockaddr(g->Address.lpSockaddr);
        if (!gateway.isZero()) return gateway;
    }
    // Without gateways in the adapter list, the adapter's default route names it.
    const auto best = bestDefaultRoute(defaultRoutes(), [&](const DefaultRoute& route) {
        return route.interfaceIndex == static_cast<int>(adapter->IfIndex) && !route.gateway.isZero();
    });
    if (!best) return std::nullopt;
    return best->gateway;
}

std::optional<std::string> defaultRouteInterface() {
    const auto best = bestDefaultRoute(defaultRoutes());
    if (!best) return std::nullopt;
    const Adapters adapters;
    for (const IP_ADAPTER_ADDRESSES* a = adapters.first(); a; a = a->Next)
        if (static_cast<int>(a->IfIndex) == best->interfaceIndex) return Adapters::nameOf(*a);
    return std::nullopt;
}

std::optional<Ipv4Address> hostNameAddress() {
    const WinsockUse winsock;  // the resolver is part of Windows Sockets
    if (!winsock.started()) return std::nullopt;
    char name[260] = {};
    if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    const hostent* host = gethostbyname(name);
    if (!host || host->h_addrtype != AF_INET || host->h_length != 4 || !host->h_addr_list ||
        !host->h_addr_list[0])
        return std::nullopt;
    Ipv4Address first;
    std::memcpy(first.octets.data(), host->h_addr_list[0], 4);
    return first;
}

std::optional<MacAddress> hardwareAddress(const std::string& interfaceName) {
    const Adapters adapters;
    const IP_ADAPTER_ADDRESSES* adapter = adapters.named(interfaceName);
    if (!adapter || adapter->PhysicalAddressLength != 6) return std::nullopt;
    MacAddress mac;
    std::memcpy(mac.bytes.data(), adapter->PhysicalAddress, mac.bytes.size());
    if (mac == MacAddress{}) return std::nullopt;
    return mac;
}

}  // namespace quorvex::platform
