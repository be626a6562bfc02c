// The ARP service of Linux: picks the backend and answers what the scan asks besides probes.
#include "platform/interfaces.h"
#include "platform/linux/arp_linux.h"
#include "platform/native.h"

namespace quorvex::platform {
namespace {

class SystemArp final : public ArpService {
  public:
    std::unique_ptr<ArpSession> open(const LocalInterface& local, ArpBackend backend, Clock& clock) override {
        if (backend != ArpBackend::KernelNeighbour) {
            std::unique_ptr<ArpSession> raw = openRawArpSession(local, clock);
            if (raw || backend == ArpBackend::RawSocket) return raw;
        }
        return openNeighbourArpSession(local, clock);
    }

    std::vector<Ipv4Address> ownAddresses() override { return platform::ownAddresses(); }

    std::vector<Ipv4Address> reachableNeighbours(const LocalInterface& local) override {
        return reachableNeighbourAddresses(local.index);
    }

    std::optional<MacAddress> neighbourHardware(const LocalInterface& local, Ipv4Address address) override {
        return neighbourHardwareAddress(local.index, address);
    }
};

}  // namespace

ArpService& nativeArp() {
    static SystemArp arp;
    return arp;
}

}  // namespace quorvex::platform
