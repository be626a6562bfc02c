#include "interface_address.h"

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvex::sim {
namespace {

struct AddressMessage {
    nlmsghdr header;
    ifaddrmsg address;
    char attributes[64];
};

void putAttribute(AddressMessage& message, unsigned short type, const void* data, std::size_t size) {
    auto* attribute =
        reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&message) + NLMSG_ALIGN(message.header.nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(attribute), data, size);
    message.header.nlmsg_len = NLMSG_ALIGN(message.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

/// Sends one address request and waits for the kernel's acknowledgement; its error number, or 0.
int request(unsigned short type, unsigned short flags, int interfaceIndex, Ipv4Address address, int prefix) {
    AddressMessage message{};
    message.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    message.header.nlmsg_type = type;
    message.header.nlmsg_flags = static_cast<unsigned short>(NLM_F_REQUEST | NLM_F_ACK | flags);
    message.header.nlmsg_seq = 1;
    message.address.ifa_family = AF_INET;
    message.address.ifa_prefixlen = static_cast<unsigned char>(prefix);
    message.address.ifa_index = static_cast<unsigned>(interfaceIndex);
    putAttribute(message, IFA_LOCAL, address.octets.data(), 4);
    putAttribute(message, IFA_ADDRESS, address.octets.data(), 4);
    if (type == RTM_NEWADDR) {
        const std::uint32_t extra = IFA_F_NOPREFIXROUTE;
        putAttribute(message, IFA_FLAGS, &extra, sizeof extra);
    }

    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return errno;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    int result = EIO;
    if (sendto(fd, &message, message.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
        result = errno;
    } else {
        alignas(nlmsghdr) char answer[4096];
        const ssize_t length = recv(fd, answer, sizeof answer, 0);
        if (length < 0) {
            result = errno;
        } else {
            const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
            if (NLMSG_OK(reply, static_cast<unsigned>(length)) && reply->nlmsg_type == NLMSG_ERROR)
                result = -static_cast<const nlmsgerr*>(NLMSG_DATA(reply))->error;
        }
    }
    close(fd);
    return result;
}

}  // namespace

bool addInterfaceAddress(int interfaceIndex, Ipv4Address address, int prefix, std::string& error) {
    const int result = request(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, interfaceIndex, address, prefix);
    if (result == 0 || result == EEXIST) return true;
    error = std::strerror(result);
    return false;
}

bool removeInterfaceAddress(int interfaceIndex, Ipv4Address address, int prefix, std::string& error) {
    const int result = request(RTM_DELADDR, 0, interfaceIndex, address, prefix);
    if (result == 0) return true;
    error = std::strerror(result);
    return false;
}

}  // namespace quorvex::sim
