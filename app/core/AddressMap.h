// 地址分布图 as the pages meet it: the core API's map of the PC's subnet (quorvex::mapAddresses)
// drawn from what the local page knows (its printers, its free list, the record), the grid both
// front-ends lay it out in, and what a cell says under the pointer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "core/Texts.h"
#include "quorvex/address_map.h"

namespace qvx::core {

/// What the local page knows when the map is opened.
struct PageMapInput {
    std::optional<quorvex::LocalInterface> local;  ///< none: the PC has no usable side
    std::vector<quorvex::Ipv4Address> ownAddresses;
    bool freeListed = false;              ///< a free search has filled the free list
    std::vector<std::string> freeList;    ///< its address texts (marks such as （已保存） removed)
    std::vector<PrinterFields> printers;  ///< the printer list's rows of the last search
};

/// The map of the page, with the journal's reservations (readPageReservations; an unreadable
/// journal keeps none here, the free list says so). None when there is no subnet to map.
std::optional<quorvex::AddressMap> pageAddressMap(const PageMapInput& page);
/// The same over reservations given.
std::optional<quorvex::AddressMap> pageAddressMap(const PageMapInput& page,
                                                  const quorvex::Reservations& reservations);

/// How the map is laid out: 16 addresses a row up to a /24, else 32; smaller cells the more
/// rows, so that a /22 (32 rows) fits a screen of 768 pixels without scrolling.
struct MapGrid {
    int columns = 16;
    int cellPixels = 22;
    int rows = 0;
};
MapGrid mapGrid(std::size_t cells);

/// The state in the program's words ("空闲", "打印机", ...), the legend's and the status line's.
const char* stateLabel(quorvex::AddressState state);
/// "203.0.113.40：打印机 QV0040（02-51-56-00-00-40）": the address, its state and who holds it.
UserText cellText(const quorvex::AddressCell& cell);
/// "203.0.113.0/24：空闲 230，主机 12，打印机 3": the subnet and the count of each state shown.
std::string mapSummary(const quorvex::AddressMap& map);

/// The address a click on cell `index` gives the octet boxes: a free cell's; none for the others.
std::optional<std::string> chosenAddress(const quorvex::AddressMap& map, std::size_t index);

}  // namespace qvx::core
