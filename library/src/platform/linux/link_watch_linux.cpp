// The link watch on Linux: a non-blocking rtnetlink socket in the link and IPv4 address groups
// queues every notice from the session's open on, so a flap that is over by the end of the scan
// still shows. Should the queue overflow, the state at the end is all that is known.
#include "platform/linux/link_watch_linux.h"

#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/interfaces.h"

namespace quorvex::platform {
namespace {

constexpr unsigned kLinkUp = IFF_UP | IFF_RUNNING;

/// The address of an address notice (IFA_LOCAL, else IFA_ADDRESS), if it has one of four bytes.
std::optional<Ipv4Address> noticeAddress(const nlmsghdr& message) {
    const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
    std::optional<Ipv4Address> local, any;
    int length = static_cast<int>(IFA_PAYLOAD(&message));
    for (const rtattr* a = IFA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
        if (RTA_PAYLOAD(a) != 4 || (a->rta_type != IFA_LOCAL && a->rta_type != IFA_ADDRESS)) continue;
        Ipv4Address address;
        std::memcpy(address.octets.data(), RTA_DATA(a), 4);
        (a->rta_type == IFA_LOCAL ? local : any) = address;
    }
    return local ? local : any;
}

}  // namespace

LinkWatch::LinkWatch(int index, Ipv4Address address) : m_index(index), m_address(address) {
    m_socket = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_socket < 0) return;
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) {
        close(m_socket);
        m_socket = -1;
    }
}

LinkWatch::~LinkWatch() {
    if (m_socket >= 0) close(m_socket);
}

void LinkWatch::readNotices() {
    alignas(nlmsghdr) char buffer[16384];
    while (m_socket >= 0 && m_change == LinkChange::None) {
        const ssize_t got = recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR) continue;
            return;  // nothing more queued, or notices lost (ENOBUFS): the state now decides
        }
        int length = static_cast<int>(got);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_type == RTM_NEWLINK || message->nlmsg_type == RTM_DELLINK) {
                const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
                if (info->ifi_index != m_index) continue;
                if (message->nlmsg_type == RTM_DELLINK || (info->ifi_flags & kLinkUp) != kLinkUp)
                    m_change = LinkChange::Down;
            } else if (message->nlmsg_type == RTM_DELADDR) {
                const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(message));
                if (static_cast<int>(info->ifa_index) == m_index && noticeAddress(*message) == m_address &&
                    m_change == LinkChange::None)
                    m_change = LinkChange::AddressLost;
            }
        }
    }
}

LinkChange LinkWatch::change() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    readNotices();
    if (m_change != LinkChange::None) return m_change;
    bool holds = false, up = false;
    for (const InterfaceAddress& entry : listInterfaceAddresses()) {
        if (entry.index != m_index || entry.address != m_address) continue;
        holds = true;
        up = entry.up;
    }
    if (!holds)
        m_change = LinkChange::AddressLost;
    else if (!up)
        m_change = LinkChange::Down;
    return m_change;
}

}  // namespace quorvex::platform
