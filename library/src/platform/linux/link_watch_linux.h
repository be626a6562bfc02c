// A watch over one interface for the length of an ARP session: link and address notices of
// rtnetlink, read when asked, and the interface's state at that moment.
#pragma once

#include <mutex>

#include "platform/arp.h"

namespace quorvex::platform {

class LinkWatch {
  public:
    /// Starts listening for notices about interface `index` and `address` at once.
    LinkWatch(int index, Ipv4Address address);
    ~LinkWatch();
    LinkWatch(const LinkWatch&) = delete;
    LinkWatch& operator=(const LinkWatch&) = delete;

    /// What became of the interface since the watch began: a notice that it went down, lost its
    /// link or lost the address, or its state now. Once changed, it stays changed.
    LinkChange change();

  private:
    void readNotices();

    const int m_index;
    const Ipv4Address m_address;
    int m_socket = -1;
    std::mutex m_mutex;
    LinkChange m_change = LinkChange::None;
};

}  // namespace quorvex::platform
