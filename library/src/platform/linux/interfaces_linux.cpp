// Interfaces and routes on Linux: getifaddrs, /proc/net/route and the resolver. Everything read
// here belongs to the calling process's network namespace.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/interfaces.h"
#include "platform/socket_address.h"

namespace quorvex::platform {
namespace {

/// Default routes of the main table, from /proc/net/route (columns: Iface Destination Gateway
/// Flags RefCnt Use Metric Mask ...; addresses as the raw network-order word in hex).
std::vector<DefaultRoute> defaultRoutes() {
    std::vector<DefaultRoute> routes;
    std::ifstream table("/proc/net/route");
    std::string line;
    std::getline(table, line);  // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refs, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask)) continue;
        const unsigned long routeFlags = std::strtoul(flags.c_str(), nullptr, 16);
        if (std::strtoul(destination.c_str(), nullptr, 16) != 0 ||
            std::strtoul(mask.c_str(), nullptr, 16) != 0 || !(routeFlags & RTF_UP))
            continue;
        const auto word = static_cast<std::uint32_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        DefaultRoute route;
        route.interfaceName = name;
        route.metric = std::strtoul(metric.c_str(), nullptr, 10);
        if (routeFlags & RTF_GATEWAY) route.gateway = fromNetworkWord(word);
        routes.push_back(route);
    }
    return routes;
}

}  // namespace

std::vector<InterfaceAddress> listInterfaceAddresses() {
    std::vector<InterfaceAddress> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return list;
    for (const ifaddrs* i = all; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        InterfaceAddress entry;
        entry.name = i->ifa_name;
        entry.index = static_cast<int>(if_nametoindex(i->ifa_name));
        entry.up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
        entry.loopback = i->ifa_flags & IFF_LOOPBACK;
        entry.address = fromSockaddr(i->ifa_addr);
        entry.mask = fromSockaddr(i->ifa_netmask);
        list.push_back(entry);
    }
    freeifaddrs(all);
    return list;
}

std::optional<Ipv4Address> defaultGateway(const std::string& interfaceName) {
    const auto best = bestDefaultRoute(defaultRoutes(), [&](const DefaultRoute& route) {
        return route.interfaceName == interfaceName && !route.gateway.isZero();
    });
    if (!best) return std::nullopt;
    return best->gateway;
}

std::optional<std::string> defaultRouteInterface() {
    const auto best = bestDefaultRoute(defaultRoutes());
    if (!best) return std::nullopt;
    return best->interfaceName;
}

std::optional<Ipv4Address> hostNameAddress() {
    char name[260] = {};
    if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    const Ipv4Address first = fromSockaddr(found->ai_addr);
    freeaddrinfo(found);
    return first;
}

std::optional<MacAddress> hardwareAddress(const std::string& interfaceName) {
    // Asked of the kernel rather than read from /sys, which shows the namespace sysfs was
    // mounted in, not necessarily the caller's.
    ifreq request{};
    if (interfaceName.size() >= sizeof request.ifr_name) return std::nullopt;
    std::memcpy(request.ifr_name, interfaceName.data(), interfaceName.size());
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    const int rc = ioctl(fd, SIOCGIFHWADDR, &request);
    ::close(fd);
    if (rc != 0 || request.ifr_hwaddr.sa_family != ARPHRD_ETHER) return std::nullopt;
    MacAddress mac;
    std::memcpy(mac.bytes.data(), request.ifr_hwaddr.sa_data, mac.bytes.size());
    if (mac == MacAddress{}) return std::nullopt;
    return mac;
}

}  // namespace quorvex::platform
