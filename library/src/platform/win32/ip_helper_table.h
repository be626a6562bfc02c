// The IP Helper tables that size themselves (the route table, the ARP table): asked once for
// the room they need, then read into it.
#pragma once

#include <winsock2.h>
// IP Helper after Windows Sockets, whose types it uses.
#include <iphlpapi.h>

#include <span>
#include <type_traits>
#include <vector>

namespace quorvex::platform {

template <typename Table>
class IpHelperTable {
  public:
    using Row = std::remove_extent_t<decltype(Table::table)>;

    /// `read` is the table's call, e.g. GetIpForwardTable; the table stays empty when either
    /// step fails.
    template <typename Read>
    explicit IpHelperTable(Read read) {
        ULONG size = 0;
        if (read(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER || size == 0) return;
        m_block.resize(size);  // suitably aligned by the allocator
        if (read(reinterpret_cast<Table*>(m_block.data()), &size, FALSE) != NO_ERROR) m_block.clear();
    }

    std::span<const Row> rows() const {
        if (m_block.empty()) return {};
        const auto* table = reinterpret_cast<const Table*>(m_block.data());
        return {table->table, table->dwNumEntries};
    }

  private:
    std::vector<unsigned char> m_block;
};

}  // namespace quorvex::platform
