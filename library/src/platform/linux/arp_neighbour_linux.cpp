// ARP without privilege: a zero-length datagram to the discard port makes the kernel resolve
// the destination (the datagram leaves only once a host has answered), and the neighbour
// entry's state, read over rtnetlink, gives the verdict. Resolution is started twice: one run
// of the kernel's three requests misses a live host behind a lossy link too often. The kernel
// waits 3 s per run (three requests 1 s apart, by default), well past the patience of kArpPatience;
// an entry made reachable by a later answer counts when the scan reads the table at its end.
//
// What goes out is the kernel's: per resolution one request at once and two more 1 s apart
// (net.ipv4.neigh.*.mcast_solicit), so at most six per address. Each start of a resolution waits
// for its slot of the session's pacer, which spreads the first requests at the session's rate;
// the kernel's repeats follow 1 s later, and the scan bounds how many resolutions run at once,
// so the repeats add at most that many frames a second.
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/linux/arp_linux.h"
#include "platform/linux/link_watch_linux.h"
#include "platform/socket_address.h"

namespace quorvex::platform {
namespace {

using namespace std::chrono_literals;

constexpr int kResolutionRuns = 2;
constexpr std::chrono::milliseconds kStatePoll = 100ms;
/// Longer than the kernel's slowest verdict (a stale entry: 5 s delay, then three 1 s probes).
constexpr std::chrono::milliseconds kRunLimit = 12s;
constexpr std::uint16_t kDiscardPort = 9;
constexpr std::uint16_t kHeldStates = NUD_REACHABLE | NUD_PERMANENT | NUD_NOARP;
/// States whose entry carries a hardware address learned from the network.
constexpr std::uint16_t kLearnedStates = NUD_STALE | NUD_DELAY | NUD_PROBE;

/// An rtnetlink socket for neighbour queries; one question and its answer at a time.
class NeighbourTable {
  public:
    NeighbourTable() : m_fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~NeighbourTable() {
        if (m_fd >= 0) close(m_fd);
    }
    NeighbourTable(const NeighbourTable&) = delete;
    NeighbourTable& operator=(const NeighbourTable&) = delete;

    bool valid() const { return m_fd >= 0; }

    /// The entry's state, 0 (NUD_NONE) when there is none; nullopt when the query failed. Its
    /// hardware address goes to `hardware` when the entry has one.
    std::optional<std::uint16_t> state(int interfaceIndex, Ipv4Address address,
                                       std::optional<MacAddress>* hardware = nullptr) {
        struct {
            nlmsghdr header;
            ndmsg neighbour;
            rtattr attribute;
            std::uint8_t destination[4];
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = RTM_GETNEIGH;
        request.header.nlmsg_flags = NLM_F_REQUEST;
        request.neighbour.ndm_family = AF_INET;
        request.neighbour.ndm_ifindex = interfaceIndex;
        request.attribute.rta_type = NDA_DST;
        request.attribute.rta_len = RTA_LENGTH(4);
        std::memcpy(request.destination, address.octets.data(), 4);

        const std::lock_guard<std::mutex> lock(m_mutex);
        std::optional<std::uint16_t> result;
        const bool done = exchange(request.header, [&](const nlmsghdr& message) {
            if (message.nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(&message));
                if (error->error == -ENOENT) result = 0;
            } else if (message.nlmsg_type == RTM_NEWNEIGH) {
                const auto* neighbour = static_cast<const ndmsg*>(NLMSG_DATA(&message));
                result = neighbour->ndm_state;
                int length = static_cast<int>(RTM_PAYLOAD(&message));
                for (const rtattr* a = RTM_RTA(neighbour); hardware && RTA_OK(a, length);
                     a = RTA_NEXT(a, length)) {
                    if (a->rta_type != NDA_LLADDR || RTA_PAYLOAD(a) != 6) continue;
                    MacAddress mac;
                    std::memcpy(mac.bytes.data(), RTA_DATA(a), 6);
                    *hardware = mac;
                }
            }
            return false;
        });
        return done ? result : std::nullopt;
    }

    /// Every IPv4 entry of the interface whose state has one of the bits of `states`.
    std::vector<Ipv4Address> entries(int interfaceIndex, std::uint16_t states) {
        struct {
            nlmsghdr header;
            ndmsg neighbour;
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = RTM_GETNEIGH;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.neighbour.ndm_family = AF_INET;

        std::vector<Ipv4Address> found;
        const std::lock_guard<std::mutex> lock(m_mutex);
        exchange(request.header, [&](const nlmsghdr& message) {
            if (message.nlmsg_type != RTM_NEWNEIGH) return false;
            const auto* neighbour = static_cast<const ndmsg*>(NLMSG_DATA(&message));
            if (neighbour->ndm_family != AF_INET || neighbour->ndm_ifindex != interfaceIndex ||
                !(neighbour->ndm_state & states))
                return true;
            int length = static_cast<int>(RTM_PAYLOAD(&message));
            for (const rtattr* a = RTM_RTA(neighbour); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
                if (a->rta_type != NDA_DST || RTA_PAYLOAD(a) != 4) continue;
                Ipv4Address address;
                std::memcpy(address.octets.data(), RTA_DATA(a), 4);
                found.push_back(address);
            }
            return true;
        });
        return found;
    }

  private:
    /// Sends the request and hands each answering message to `onMessage` until it returns false
    /// or the dump ends; false when sending or reading failed.
    template <typename OnMessage>
    bool exchange(nlmsghdr& request, OnMessage&& onMessage) {
        request.nlmsg_seq = ++m_sequence;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (sendto(m_fd, &request, request.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                   sizeof kernel) < 0)
            return false;
        alignas(nlmsghdr) char buffer[16384];
        for (;;) {
            const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
            if (got < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            int length = static_cast<int>(got);
            for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, length);
                 message = NLMSG_NEXT(message, length)) {
                if (message->nlmsg_seq != request.nlmsg_seq)
                    continue;  // a late answer to an earlier question
                if (message->nlmsg_type == NLMSG_DONE) return true;
                if (!onMessage(*message)) return true;
            }
        }
    }

    const int m_fd;
    std::mutex m_mutex;
    std::uint32_t m_sequence = 0;
};

class NeighbourArpSession final : public ArpSession {
  public:
    NeighbourArpSession(Clock& clock, int udp, const LocalInterface& local)
        : ArpSession(clock), m_udp(udp), m_index(local.index), m_link(local.index, local.address) {}
    ~NeighbourArpSession() override { close(m_udp); }

    bool valid() const { return m_table.valid(); }
    ArpBackend backend() const override { return ArpBackend::KernelNeighbour; }

    ArpResult sendArp(Ipv4Address destination) override {
        std::optional<std::uint16_t> state = m_table.state(m_index, destination);
        if (!state) return ArpResult::Failed;
        // A stale entry holds a hardware address some host gave for this address lately (its
        // own ARP request, say): the address is taken. Re-checking it would take the kernel's
        // delay and probes, past any limit a scan can wait.
        if (*state & (kHeldStates | kLearnedStates)) return answered(destination);
        for (int run = 0; run < kResolutionRuns; ++run) {
            awaitFrameSlot();
            if (!trigger(destination)) return ArpResult::NotSent;
            const auto limit = std::chrono::steady_clock::now() + kRunLimit;
            bool resolving = false;
            for (;;) {
                state = m_table.state(m_index, destination);
                if (!state) return ArpResult::Failed;
                // Any entry with a hardware address means a host answered for the address.
                if (*state & (kHeldStates | kLearnedStates)) return answered(destination);
                if (*state & NUD_INCOMPLETE) {
                    resolving = true;
                } else if (resolving && (*state & NUD_FAILED || *state == NUD_NONE)) {
                    break;  // the kernel gave up (a failed entry may be collected at once)
                } else {
                    return ArpResult::Failed;  // no request went out: there is no verdict to read
                }
                if (std::chrono::steady_clock::now() >= limit) return ArpResult::Failed;
                std::this_thread::sleep_for(kStatePoll);
            }
        }
        return ArpResult::NoAnswer;
    }

    bool heard(Ipv4Address address) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_heard.count(address) > 0;
    }

    LinkChange linkChange() override { return m_link.change(); }

    /// The hardware address of the kernel's entry, once it holds the address as reachable.
    std::vector<ArpClaim> claims(Ipv4Address address) override {
        std::optional<MacAddress> hardware;
        const std::optional<std::uint16_t> state = m_table.state(m_index, address, &hardware);
        if (!state || !(*state & (NUD_REACHABLE | NUD_PERMANENT)) || !hardware) return {};
        return {{*hardware, false}};
    }

  protected:
    /// The kernel asks on its own schedule only.
    bool sendQuestion(Ipv4Address, ArpQuestionKind) override { return false; }

  private:
    ArpResult answered(Ipv4Address address) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_heard.insert(address);
        return ArpResult::Answered;
    }

    bool trigger(Ipv4Address destination) {
        const sockaddr_in to = toSockaddr(destination, kDiscardPort);
        return sendto(m_udp, nullptr, 0, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }

    const int m_udp;
    const int m_index;
    NeighbourTable m_table;
    LinkWatch m_link;
    std::mutex m_mutex;
    std::set<Ipv4Address> m_heard;
};

}  // namespace

std::unique_ptr<ArpSession> openNeighbourArpSession(const LocalInterface& local, Clock& clock) {
    if (local.index <= 0) return nullptr;
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (udp < 0) return nullptr;
    // Allowed without privilege on current kernels; elsewhere the on-link route picks the same.
    setsockopt(udp, SOL_SOCKET, SO_BINDTODEVICE, local.name.c_str(),
               static_cast<socklen_t>(local.name.size()));
    auto session = std::make_unique<NeighbourArpSession>(clock, udp, local);
    if (!session->valid()) return nullptr;
    return session;
}

std::vector<Ipv4Address> reachableNeighbourAddresses(int interfaceIndex) {
    NeighbourTable table;
    if (!table.valid()) return {};
    return table.entries(interfaceIndex, NUD_REACHABLE | NUD_PERMANENT);
}

std::optional<MacAddress> neighbourHardwareAddress(int interfaceIndex, Ipv4Address address) {
    NeighbourTable table;
    if (!table.valid()) return std::nullopt;
    std::optional<MacAddress> hardware;
    if (!table.state(interfaceIndex, address, &hardware)) return std::nullopt;
    return hardware;
}

}  // namespace quorvex::platform
