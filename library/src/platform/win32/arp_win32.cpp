// The ARP service of Windows: SendARP probes, the PC's own addresses and the system's ARP table.
#include "platform/win32/arp_win32.h"

#include <winsock2.h>
// IP Helper after Windows Sockets, whose types it uses.
#include <iphlpapi.h>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/interfaces.h"
#include "platform/native.h"
#include "platform/socket_address.h"
#include "platform/win32/ip_helper_table.h"

namespace quorvex::platform {
namespace {

std::uint32_t systemSendArp(Ipv4Address destination, Ipv4Address source, MacAddress& hardware) {
    ULONG buffer[2] = {};  // 8 bytes, of which the 6 of an Ethernet address are asked for
    ULONG length = 6;
    const DWORD code = SendARP(networkWord(destination), networkWord(source), buffer, &length);
    if (code == NO_ERROR && length == 6) std::memcpy(hardware.bytes.data(), buffer, 6);
    return code;
}

class SendArpSession final : public ArpSession {
  public:
    SendArpSession(const LocalInterface& local, SendArpCall call, Clock& clock)
        : ArpSession(clock), m_source(local.address), m_call(std::move(call)) {}

    // SendARP is the system's own resolution, which needs no privilege.
    ArpBackend backend() const override { return ArpBackend::KernelNeighbour; }

    ArpResult sendArp(Ipv4Address destination) override {
        for (int call = 0; call < kSendArpCalls; ++call) {
            // SendARP's own requests follow its first one on the system's schedule.
            awaitFrameSlot();
            MacAddress hardware;
            const std::uint32_t code = m_call(destination, m_source, hardware);
            const ArpResult result = sendArpResult(code);
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (result == ArpResult::Answered) m_heard[destination] = hardware;
            if (result == ArpResult::Failed) m_failure = systemErrorCode(static_cast<int>(code));
            if (result != ArpResult::NoAnswer) return result;
        }
        return ArpResult::NoAnswer;
    }

    bool heard(Ipv4Address address) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_heard.count(address) > 0;
    }

    std::vector<ArpClaim> claims(Ipv4Address address) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_heard.find(address);
        if (found == m_heard.end() || found->second == MacAddress{}) return {};
        return {ArpClaim{found->second, false}};
    }

    std::error_code failure() const override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_failure;
    }

  protected:
    // SendARP asks and waits in one call: there are no single questions.
    bool sendQuestion(Ipv4Address, ArpQuestionKind) override { return false; }

  private:
    const Ipv4Address m_source;
    const SendArpCall m_call;
    mutable std::mutex m_mutex;
    std::map<Ipv4Address, MacAddress> m_heard;  ///< answered, with the hardware address
    std::error_code m_failure;
};

class SystemArp final : public ArpService {
  public:
    std::unique_ptr<ArpSession> open(const LocalInterface& local, ArpBackend backend, Clock& clock) override {
        if (backend == ArpBackend::RawSocket) return nullptr;  // Windows offers no raw ARP
        return openSendArpSession(local, &systemSendArp, clock);
    }

    std::vector<Ipv4Address> ownAddresses() override { return platform::ownAddresses(); }

    std::vector<Ipv4Address> reachableNeighbours(const LocalInterface& local) override {
        std::vector<Ipv4Address> held;
        const IpHelperTable<MIB_IPNETTABLE> table(GetIpNetTable);
        for (const MIB_IPNETROW& row : table.rows()) {
            if (static_cast<int>(row.dwIndex) != local.index) continue;
            if (row.dwType != MIB_IPNET_TYPE_DYNAMIC && row.dwType != MIB_IPNET_TYPE_STATIC) continue;
            held.push_back(fromNetworkWord(row.dwAddr));
        }
        return held;
    }

    std::optional<MacAddress> neighbourHardware(const LocalInterface& local, Ipv4Address address) override {
        const IpHelperTable<MIB_IPNETTABLE> table(GetIpNetTable);
        for (const MIB_IPNETROW& row : table.rows()) {
            if (static_cast<int>(row.dwIndex) != local.index || fromNetworkWord(row.dwAddr) != address)
                continue;
            if (row.dwPhysAddrLen != 6) return std::nullopt;
            MacAddress hardware;
            std::memcpy(hardware.bytes.data(), row.bPhysAddr, 6);
            return hardware;
        }
        return std::nullopt;
    }
};

}  // namespace

ArpResult sendArpResult(std::uint32_t code) {
    switch (code) {
        case NO_ERROR:
            return ArpResult::Answered;
        case ERROR_BAD_NET_NAME:  // no reply (Windows Vista and later)
        case ERROR_GEN_FAILURE:   // no reply (earlier Windows)
            return ArpResult::NoAnswer;
        default:  // ERROR_NOT_SUPPORTED, ERROR_NOT_FOUND, bad parameters: nothing was asked
            return ArpResult::Failed;
    }
}

std::unique_ptr<ArpSession> openSendArpSession(const LocalInterface& local, SendArpCall call, Clock& clock) {
    return std::make_unique<SendArpSession>(local, std::move(call), clock);
}

ArpService& nativeArp() {
    static SystemArp arp;
    return arp;
}

}  // namespace quorvex::platform
