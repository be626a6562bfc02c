// Datagram sockets on Linux.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/interfaces.h"
#include "platform/linux/packet_info.h"
#include "platform/native.h"
#include "platform/socket_address.h"
#include "quorvex/network.h"

namespace quorvex {
namespace {

using platform::fromSockaddr;
using platform::kReceiveQueueBytes;
using platform::toSockaddr;

/// Reads one datagram from `fd` without blocking; with `interfaceIndex` above 0 a datagram
/// that arrived on another interface is dropped and reported as an empty queue would be.
Received readDatagram(int fd, std::span<std::uint8_t> buffer, int interfaceIndex, std::error_code& error) {
    for (;;) {
        sockaddr_in source{};
        iovec part{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &source;
        message.msg_namelen = sizeof source;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (interfaceIndex > 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
        }
        // MSG_TRUNC reports a datagram's real length, so one over the buffer is told apart.
        const ssize_t length = recvmsg(fd, &message, MSG_DONTWAIT | MSG_TRUNC);
        Received got;
        if (length < 0) {
            const int number = errno;
            error = platform::systemErrorCode(number);
            got.error = error;
            got.kind = (number == EAGAIN || number == EWOULDBLOCK) ? Received::Kind::QueueEmpty
                       : number == ETIMEDOUT                       ? Received::Kind::TimedOut
                                                                   : Received::Kind::Failed;
            return got;
        }
        if (interfaceIndex > 0) {
            int arrivedOn = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                arrivedOn = info.ipi_ifindex;
            }
            if (arrivedOn != interfaceIndex) continue;  // another adapter's broadcast: not ours
        }
        got.source = fromSockaddr(source);
        got.length = static_cast<std::size_t>(length);
        if (got.length > buffer.size()) {
            error = platform::systemErrorCode(EMSGSIZE);
            got.error = error;
            got.kind = Received::Kind::Oversize;
            return got;
        }
        got.kind = Received::Kind::Datagram;
        return got;
    }
}

/// One unicast socket bound exclusively (its bind is what tells a concurrent operation apart)
/// and, beside it, sockets bound to the broadcast addresses of the same port on the adapter
/// that holds the unicast address: Linux hands a broadcast only to a socket bound to the
/// broadcast address or to any address, and an any-address socket could not share the port
/// with the exclusive one.
class PosixUdpSocket final : public UdpSocket {
  public:
    explicit PosixUdpSocket(int fd) : m_fd(fd) {}
    ~PosixUdpSocket() override {
        ::close(m_fd);
        for (const int fd : m_broadcastFds)
            ::close(fd);
    }

    bool enableBroadcast() override {
        const int on = 1;
        return check(setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on));
    }

    bool setNonBlocking() override {
        const int flags = fcntl(m_fd, F_GETFL);
        return check(flags < 0 ? -1 : fcntl(m_fd, F_SETFL, flags | O_NONBLOCK));
    }

    bool bind(Ipv4Address address, std::uint16_t port) override {
        sizeQueue(m_fd);
        const sockaddr_in local = toSockaddr(address, port);
        if (!check(::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local))) return false;
        m_boundAddress = address;
        // Broadcasts leave through the adapter that holds the bound address, also on a PC with
        // several adapters whose default route points elsewhere.
        const std::optional<platform::InterfaceAddress> adapter = platform::interfaceHolding(address);
        if (!adapter) return true;  // no adapter holds the address: unicast only
        m_interfaceIndex = adapter->index;
        const std::uint32_t hostBits = ~adapter->mask.toHostOrder();
        std::vector<Ipv4Address> broadcasts{kLimitedBroadcast};
        // A /31 (RFC 3021, point to point) and a /32 have no directed broadcast: the address
        // with every host bit set is the peer or the PC itself, and binding it would fail.
        if (hostBits > 1 && hostBits != 0xFFFFFFFFu)
            broadcasts.push_back(Ipv4Address::fromHostOrder(address.toHostOrder() | hostBits));
        for (const Ipv4Address& broadcast : broadcasts)
            if (!bindBroadcast(broadcast, port, adapter->name)) return false;
        return true;
    }

    bool sendTo(std::span<const std::uint8_t> datagram, Ipv4Address to, std::uint16_t port) override {
        const ssize_t sent = platform::sendWithPacketInfo(m_fd, datagram, toSockaddr(to, port),
                                                          m_interfaceIndex, m_boundAddress);
        return check(sent == static_cast<ssize_t>(datagram.size()) ? 0 : -1);
    }

    bool waitReadable(std::chrono::milliseconds timeout) override {
        std::vector<pollfd> watch{{m_fd, POLLIN, 0}};
        for (const int fd : m_broadcastFds)
            watch.push_back({fd, POLLIN, 0});
        if (poll(watch.data(), watch.size(), static_cast<int>(timeout.count())) <= 0) return false;
        return std::any_of(watch.begin(), watch.end(),
                           [](const pollfd& w) { return (w.revents & POLLIN) != 0; });
    }

    Received receiveFrom(std::span<std::uint8_t> buffer) override {
        // Take turns, so that a flood on one socket cannot starve the other.
        const std::size_t sockets = 1 + m_broadcastFds.size();
        Received got;
        for (std::size_t tried = 0; tried < sockets; ++tried) {
            const std::size_t which = m_next++ % sockets;
            got = which == 0 ? readDatagram(m_fd, buffer, 0, m_error)
                             : readDatagram(m_broadcastFds[which - 1], buffer, m_interfaceIndex, m_error);
            if (got.kind != Received::Kind::QueueEmpty) return got;
        }
        return got;
    }

    std::error_code lastError() const override { return m_error; }

  private:
    bool check(int rc) {
        if (rc != 0) m_error = platform::systemErrorCode(errno);
        return rc == 0;
    }

    static void sizeQueue(int fd) {
        // A privileged process may go past the system's limit; otherwise take what it allows.
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveQueueBytes, sizeof kReceiveQueueBytes) != 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveQueueBytes, sizeof kReceiveQueueBytes);
    }

    bool bindBroadcast(Ipv4Address broadcast, std::uint16_t port, const std::string& device) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return check(-1);
        m_broadcastFds.push_back(fd);
        const int on = 1;
        // The arrival interface of every datagram is checked; binding to the device as well
        // (allowed to privileged processes) keeps other adapters' broadcasts out of the queue.
        if (!check(setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on))) return false;
        setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), static_cast<socklen_t>(device.size()));
        sizeQueue(fd);
        const sockaddr_in local = toSockaddr(broadcast, port);
        return check(::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local));
    }

    int m_fd;
    std::vector<int> m_broadcastFds;
    std::size_t m_next = 0;
    int m_interfaceIndex = 0;
    /// The source of every datagram: a control message without it would let routing pick the
    /// adapter's primary address, and the answers to a second address would find no socket.
    Ipv4Address m_boundAddress;
    std::error_code m_error;
};

class PosixNetwork final : public Network {
  public:
    bool startup() override {  // POSIX sockets need no start-up
        platform::openTrace();
        return true;
    }
    void cleanup() override {}
    std::unique_ptr<UdpSocket> openUdp() override {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return nullptr;
        return std::make_unique<PosixUdpSocket>(fd);
    }
    std::optional<LocalInterface> localInterface(const LocalSide& side) override {
        return findLocalInterface(side);
    }
    void trace(std::string_view line) override { platform::debugTrace(line); }
};

}  // namespace

ssize_t platform::sendWithPacketInfo(int fd, std::span<const std::uint8_t> datagram, const sockaddr_in& to,
                                     int interfaceIndex, Ipv4Address source) {
    iovec part{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (interfaceIndex > 0 || !source.isZero()) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = interfaceIndex;
        info.ipi_spec_dst.s_addr = networkWord(source);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    return sendmsg(fd, &message, MSG_NOSIGNAL);
}

Network& platform::nativeNetwork() {
    static PosixNetwork network;
    return network;
}

void platform::toDebugger(std::string_view) {}  // Linux has no debugger output channel

std::FILE* platform::openRegularFileToAppend(const char* path) {
    // Non-blocking, so that a FIFO without a reader cannot hold the open; checked on the open
    // descriptor, so that the file cannot be swapped between the check and the use.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "a");
    if (!file) close(fd);
    return file;
}

std::error_code platform::systemErrorCode(int number) {
    return {number, std::system_category()};
}

}  // namespace quorvex
