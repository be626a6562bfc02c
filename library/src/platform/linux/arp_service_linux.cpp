// The ARP service of Linux: picks the backend and answers what the scan asks besides probes.
#include "platform/interfaces.h"
#include "platform/linux/arp_linux.h"
#include "platform/service_override.h"

namespace quorvex::platform {
namespace {

class SystemArp final : public ArpService {
  public:
    std::unique_ptr<ArpSession> open(const LocalInterface& local, ArpBackend backend) override {
        if (backend != ArpBackend::KernelNeighbour) {
            std::unique_ptr<ArpSession> raw = openRawArpSession(local);
            if (raw || backend == ArpBackend::RawSocket) return raw;
        }
        return openNeighbourArpSession(local);
    }

    std::vector<Ipv4Address> ownAddresses() override {
        std::vector<Ipv4Address> own;
        for (const InterfaceAddress& i : listInterfaceAddresses())
            own.push_back(i.address);
        return own;
    }

    std::vector<Ipv4Address> reachableNeighbours(const LocalInterface& local) override {
        return reachableNeighbourAddresses(local.index);
    }
};

ServiceOverride<ArpService> g_arpOverride;

}  // namespace

ArpService& systemArp() {
    static SystemArp arp;
    return g_arpOverride.orNative(arp);
}

void overrideArp(ArpService* service) {
    g_arpOverride.set(service);
}

}  // namespace quorvex::platform
