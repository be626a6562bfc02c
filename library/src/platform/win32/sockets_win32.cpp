// Datagram sockets on Windows Sockets 2.2.
#include <winsock2.h>
#include <ws2tcpip.h>
// The vendor controls after Windows Sockets, whose types they use.
#include <fcntl.h>
#include <io.h>
#include <mstcpip.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/interfaces.h"
#include "platform/native.h"
#include "platform/socket_address.h"
#include "quorvex/network.h"

namespace quorvex {
namespace {

using platform::fromSockaddr;
using platform::kReceiveQueueBytes;
using platform::toSockaddr;

#ifndef SIO_UDP_CONNRESET  // not in every SDK's headers
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

class WinsockUdpSocket final : public UdpSocket {
  public:
    explicit WinsockUdpSocket(SOCKET socket) : m_socket(socket) {
        // Windows reports an ICMP "port unreachable" for an earlier datagram as a failed read
        // on the next one; any host could send that, so the reports are turned off.
        BOOL report = FALSE;
        DWORD returned = 0;
        WSAIoctl(m_socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
                 nullptr);
    }
    ~WinsockUdpSocket() override { closesocket(m_socket); }

    bool enableBroadcast() override {
        const BOOL on = TRUE;
        return check(
            setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on));
    }

    bool setNonBlocking() override {
        u_long on = 1;
        return check(ioctlsocket(m_socket, FIONBIO, &on));
    }

    bool bind(Ipv4Address address, std::uint16_t port) override {
        setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&kReceiveQueueBytes),
                   sizeof kReceiveQueueBytes);
        const sockaddr_in local = toSockaddr(address, port);
        if (!check(::bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local))) return false;
        // Windows sends a limited broadcast out of the adapter of the bound address; naming that
        // adapter as well keeps it so where a stack would follow the default route instead.
        if (const auto adapter = platform::interfaceHolding(address); adapter && adapter->index > 0) {
            const DWORD index = htonl(static_cast<DWORD>(adapter->index));
            setsockopt(m_socket, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&index),
                       sizeof index);
        }
        return true;
    }

    bool sendTo(std::span<const std::uint8_t> datagram, Ipv4Address to, std::uint16_t port) override {
        const sockaddr_in target = toSockaddr(to, port);
        const int sent = sendto(m_socket, reinterpret_cast<const char*>(datagram.data()),
                                static_cast<int>(datagram.size()), 0,
                                reinterpret_cast<const sockaddr*>(&target), sizeof target);
        if (sent == SOCKET_ERROR) return check(SOCKET_ERROR);
        return sent == static_cast<int>(datagram.size());
    }

    bool waitReadable(std::chrono::milliseconds timeout) override {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_socket, &readable);
        const long ms = static_cast<long>(timeout.count());
        timeval limit{ms / 1000, (ms % 1000) * 1000};
        return select(0, &readable, nullptr, nullptr, &limit) > 0;
    }

    Received receiveFrom(std::span<std::uint8_t> buffer) override {
        sockaddr_in source{};
        int sourceLength = sizeof source;
        const int length =
            recvfrom(m_socket, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                     reinterpret_cast<sockaddr*>(&source), &sourceLength);
        Received got;
        if (length == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            m_error = platform::systemErrorCode(error);
            got.error = m_error;
            switch (error) {
                case WSAEWOULDBLOCK:
                case WSAECONNRESET:  // a late report about an earlier datagram: nothing to read
                    got.kind = Received::Kind::QueueEmpty;
                    break;
                case WSAETIMEDOUT:
                    got.kind = Received::Kind::TimedOut;
                    break;
                case WSAEMSGSIZE:  // longer than the buffer: gone, its real length unknown
                    got.kind = Received::Kind::Oversize;
                    got.length = buffer.size() + 1;
                    got.source = fromSockaddr(source);
                    break;
                default:
                    got.kind = Received::Kind::Failed;
                    break;
            }
            return got;
        }
        got.kind = Received::Kind::Datagram;
        got.length = static_cast<std::size_t>(length);
        got.source = fromSockaddr(source);
        return got;
    }

    std::error_code lastError() const override { return m_error; }

  private:
    bool check(int rc) {
        if (rc != 0) m_error = platform::systemErrorCode(WSAGetLastError());
        return rc == 0;
    }

    SOCKET m_socket;
    std::error_code m_error;
};

class WinsockNetwork final : public Network {
  public:
    bool startup() override {
        platform::openTrace();
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    void cleanup() override { WSACleanup(); }
    std::unique_ptr<UdpSocket> openUdp() override {
        const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (socket == INVALID_SOCKET) return nullptr;
        return std::make_unique<WinsockUdpSocket>(socket);
    }
    std::optional<LocalInterface> localInterface(const LocalSide& side) override {
        return findLocalInterface(side);
    }
    void trace(std::string_view line) override { platform::debugTrace(line); }
};

}  // namespace

Network& platform::nativeNetwork() {
    static WinsockNetwork network;
    return network;
}

void platform::toDebugger(std::string_view line) {
    OutputDebugStringA(std::string(line).c_str());
}

std::FILE* platform::openRegularFileToAppend(const char* path) {
    // A named pipe, a console or another device opens as a handle too: only a disk file passes.
    const HANDLE handle = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "a");
    if (!file) _close(fd);
    return file;
}

}  // namespace quorvex
