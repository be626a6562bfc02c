// How a page's controls fit the place its holder gives it. The page templates are wider than the
// tab control's page area, so a control the template places past the page's right edge is cut
// short to end a margin inside it; both front-ends apply the rule to the free list. The printer
// lists' columns are as wide as the longest texts their fields can hold, in the list's font.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qvx::core {

/// The right edge (one past the last pixel) for a control the template places from `left` to
/// `right` on a page `pageWidth` wide: the template's edge, or `margin` inside the page's edge
/// when that is nearer; never left of `left`.
int fitRight(int left, int right, int pageWidth, int margin);

/// Width in pixels of a text in a list's font, as the front-end measures it.
using TextWidth = std::function<int(std::string_view text)>;

/// The shapes of the printer fields a column must show whole. In a shape, '#' stands for any
/// character a serial number may hold (ASCII letters and digits), 'h' for a hexadecimal digit
/// and 'd' for a decimal digit; any other character stands for itself.
inline constexpr std::string_view kSerialShape = "##########";
inline constexpr std::string_view kMacShape = "hh-hh-hh-hh-hh-hh";
inline constexpr std::string_view kAddressShape = "ddd.ddd.ddd.ddd";

/// The widest text of `shape` in the font `width` measures: each placeholder becomes the
/// character it stands for that makes the widest text.
std::string widestText(std::string_view shape, const TextWidth& width);

struct PrinterColumnWidths {
    int serial = 0;
    int mac = 0;
    int address = 0;
};

/// The printer list's columns for a list whose client area is `listWidth` pixels wide: the
/// serial number a sixth of it, MAC and address a third each, but each column at least as wide
/// as the widest text of its field plus `cellMargin` (what a cell adds around its text). The
/// address column gives up what the three would need beyond the list's width less
/// `scrollBarWidth` (the rows of 32 printers scroll), never below its own widest text.
PrinterColumnWidths printerColumnWidths(int listWidth, int scrollBarWidth, int cellMargin,
                                        const TextWidth& width);

}  // namespace qvx::core
