// 地址分布图: the map dialog's texts and the colours of its cells, shared by both front-ends. The
// grid is laid out in pixels (core/AddressMap.h's mapGrid): the Win32 dialog places the
// template's texts and button around it once it knows its size, the Qt one lays them out itself.
#pragma once

#include <cstddef>

#include "res/Templates.h"

namespace qvx::res {

/// The summary, the status line, the hint and 关闭; the grid is made at run time.
extern const DialogTemplate kAddressMapDialog;

extern const char* const kAddressMapCaption;
/// Under the grid: what a click does.
extern const char* const kAddressMapHint;
/// The status line before the pointer is over a cell.
extern const char* const kAddressMapNoCell;
extern const char* const kAddressMapClose;
/// The page has no subnet to map (no adapter, or a /31 or /32).
extern const char* const kAddressMapNone;

/// Cell colours (0xRRGGBB) in the order of quorvex::AddressState: network/broadcast, this PC,
/// gateway, printer, reserved, outside the range, free, host, not scanned.
inline constexpr std::size_t kMapStateColours = 9;
extern const unsigned kMapStateColour[kMapStateColours];
/// The lines between the cells.
extern const unsigned kMapGridLine;

}  // namespace qvx::res
