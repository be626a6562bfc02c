// Datagram sockets on Linux.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/interfaces.h"
#include "platform/linux/packet_info.h"
#include "platform/native.h"
#include "platform/socket_address.h"
#include "quorvex/network.h"

namespace quorvex {
namespace {

using platform::kReceiveQueueBytes;
using platform::toSockaddr;

class PosixUdpSocket final : public UdpSocket {
  public:
    explicit PosixUdpSocket(int fd) : m_fd(fd) {}
    ~PosixUdpSocket() override { ::close(m_fd); }

    bool enableBroadcast() override {
        const int on = 1;
        return check(setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on));
    }

    bool setNonBlocking() override {
        const int flags = fcntl(m_fd, F_GETFL);
        return check(flags < 0 ? -1 : fcntl(m_fd, F_SETFL, flags | O_NONBLOCK));
    }

    bool bind(Ipv4Address address, std::uint16_t port) override {
        // A privileged process may go past the system's limit; otherwise take what it allows.
        if (setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveQueueBytes, sizeof kReceiveQueueBytes) != 0)
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &kReceiveQueueBytes, sizeof kReceiveQueueBytes);
        const sockaddr_in local = toSockaddr(address, port);
        if (!check(::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local))) return false;
        // Broadcasts leave through the adapter that holds the bound address, also on a PC with
        // several adapters whose default route points elsewhere.
        for (const platform::InterfaceAddress& i : platform::listInterfaceAddresses())
            if (i.address == address) m_interfaceIndex = i.index;
        return true;
    }

    bool sendTo(std::span<const std::uint8_t> datagram, Ipv4Address to, std::uint16_t port) override {
        const ssize_t sent =
            platform::sendWithPacketInfo(m_fd, datagram, toSockaddr(to, port), m_interfaceIndex, {});
        return check(sent == static_cast<ssize_t>(datagram.size()) ? 0 : -1);
    }

    bool waitReadable(std::chrono::milliseconds timeout) override {
        pollfd watch{m_fd, POLLIN, 0};
        return poll(&watch, 1, static_cast<int>(timeout.count())) > 0 && (watch.revents & POLLIN);
    }

    Received receiveFrom(std::span<std::uint8_t> buffer) override {
        sockaddr_in source{};
        socklen_t sourceLength = sizeof source;
        // MSG_TRUNC reports a datagram's real length, so one over the buffer is told apart.
        const ssize_t length = recvfrom(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                        reinterpret_cast<sockaddr*>(&source), &sourceLength);
        Received got;
        if (length < 0) {
            const int error = errno;
            m_error = platform::systemErrorCode(error);
            got.error = m_error;
            got.kind = (error == EAGAIN || error == EWOULDBLOCK) ? Received::Kind::QueueEmpty
                       : error == ETIMEDOUT                      ? Received::Kind::TimedOut
                                                                 : Received::Kind::Failed;
            return got;
        }
        if (static_cast<std::size_t>(length) > buffer.size()) {
            m_error = platform::systemErrorCode(EMSGSIZE);
            got.error = m_error;
            got.kind = Received::Kind::Failed;
            return got;
        }
        got.kind = Received::Kind::Datagram;
        got.length = static_cast<std::size_t>(length);
        std::memcpy(got.source.octets.data(), &source.sin_addr.s_addr, 4);
        return got;
    }

    std::error_code lastError() const override { return m_error; }

  private:
    bool check(int rc) {
        if (rc != 0) m_error = platform::systemErrorCode(errno);
        return rc == 0;
    }

    int m_fd;
    int m_interfaceIndex = 0;
    std::error_code m_error;
};

class PosixNetwork final : public Network {
  public:
    bool startup() override { return true; }  // POSIX sockets need no start-up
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
        std::memcpy(&info.ipi_spec_dst.s_addr, source.octets.data(), 4);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    return sendmsg(fd, &message, MSG_NOSIGNAL);
}

Network& platform::nativeNetwork() {
    static PosixNetwork network;
    return network;
}

void platform::toDebugger(std::string_view) {}  // Linux has no debugger output channel

std::error_code platform::systemErrorCode(int number) {
    return {number, std::system_category()};
}

}  // namespace quorvex
