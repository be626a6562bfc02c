#include "win32/PrinterList.h"

#include <commctrl.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Batch.h"
#include "core/LibraryServices.h"
#include "core/PageFit.h"
#include "core/Records.h"
#include "core/Reserved.h"
#include "core/Texts.h"
#include "win32/Dialog.h"
#include "win32/Text.h"

namespace qvx::win32 {

namespace {

// The list's sort (core::ListSort) as a window property: column + 1 (0 for none), doubled, plus
// one when descending.
constexpr wchar_t kSortProperty[] = L"QuorvexListSort";

core::ListSort listSort(HWND list) {
    const auto packed = reinterpret_cast<std::intptr_t>(GetPropW(list, kSortProperty));
    return {static_cast<int>(packed / 2) - 1, packed % 2 != 0};
}

void setListSort(HWND list, core::ListSort sort) {
    const std::intptr_t packed = (sort.column + 1) * 2 + (sort.descending ? 1 : 0);
    SetPropW(list, kSortProperty, reinterpret_cast<HANDLE>(packed));
}

int CALLBACK comparePositions(LPARAM first, LPARAM second, LPARAM positions) {
    const auto& newPositions = *reinterpret_cast<const std::vector<int>*>(positions);
    return newPositions[static_cast<std::size_t>(first)] - newPositions[static_cast<std::size_t>(second)];
}

LPARAM itemData(HWND list, int row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : -1;
}

void setItemData(HWND list, int row, LPARAM value) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = value;
    SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// What a cell adds around its text: the label's margins and, in column 0, the small image.
constexpr int kCellMargin = 16;
// Longer than any text the pages list
constexpr int kLongestCell = 260;

}  // namespace

void clearList(HWND list) {
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
    }
    RemovePropW(list, kSortProperty);  // unsorted: the rows as filled
}

void insertColumn(HWND list, int column, std::string_view heading, int format, int width) {
    std::wstring text = widen(heading);
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    lvc.fmt = format;
    lvc.cx = width;
    lvc.pszText = text.data();
    lvc.iSubItem = column;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&lvc));
}

int insertItem(HWND list, int position, const std::wstring& text) {
    std::wstring copy = text;
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = position;
    item.pszText = copy.data();
    return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void setItemText(HWND list, int item, int column, const std::wstring& text) {
    std::wstring copy = text;
    LVITEMW lvi{};
    lvi.iSubItem = column;
    lvi.pszText = copy.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi));
}

std::string itemText(HWND list, int item, int column, int maxChars) {
    std::vector<wchar_t> buffer(static_cast<std::size_t>(maxChars) + 1, L'\0');
    LVITEMW lvi{};
    lvi.iSubItem = column;
    lvi.pszText = buffer.data();
    lvi.cchTextMax = maxChars + 1;
    const auto length =
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi));
    return narrow(std::wstring_view(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0)));
}

int itemCount(HWND list) {
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

int batchSlot(HWND list, int row) {
    if (row < 0 || row >= itemCount(list)) return -1;
    return static_cast<int>(itemData(list, row));
}

std::vector<int> sortByColumn(HWND list, int column, core::ColumnOrder order) {
    const core::ListSort sort = core::nextSort(listSort(list), column);
    setListSort(list, sort);
    const int rows = itemCount(list);
    std::vector<std::string> texts;
    for (int row = 0; row < rows; ++row)
        texts.push_back(itemText(list, row, column, kLongestCell));
    const std::vector<int> positions = core::sortedPositions(texts, order, sort.descending);
    const int mark = static_cast<int>(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
    // The comparison gets the items' data: during the sort each item's data is the row it stood
    // in (indices change while the list sorts), then it gets its own data back.
    std::vector<LPARAM> data(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        data[static_cast<std::size_t>(row)] = itemData(list, row);
        setItemData(list, row, row);
    }
    SendMessageW(list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&positions),
                 reinterpret_cast<LPARAM>(&comparePositions));
    for (int row = 0; row < rows; ++row)
        setItemData(list, row, data[static_cast<std::size_t>(itemData(list, row))]);
    SendMessageW(list, LVM_SETSELECTIONMARK, 0, core::rowAfterSort(mark, positions));
    return positions;
}

int FillPrinterList(HWND page, CQuorvexDLL& library, HWND list, DWORD extendedStyles,
                    std::vector<core::PrinterFields>* found) {
    clearList(list);
    if (found) found->clear();

    PrinterRecord records[PRINTER_SLOTS];
    std::memset(records, 0, sizeof records);
    int count = PRINTER_SLOTS;
    const int result = library.fnGetPrinterInfo(records, &count);

    RECT client{};
    GetClientRect(list, &client);
    const int width = client.right - client.left;
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, extendedStyles, extendedStyles);
    const core::PrinterColumnWidths widths = core::printerColumnWidths(
        width, GetSystemMetrics(SM_CXVSCROLL), kCellMargin, [list](std::string_view text) {
            const std::wstring wide = widen(text);
            return static_cast<int>(
                SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(wide.c_str())));
        });
    insertColumn(list, core::kSerialColumn, core::kSerialHeading, LVCFMT_CENTER, widths.serial);
    insertColumn(list, core::kMacColumn, core::kMacHeading, LVCFMT_CENTER, widths.mac);
    insertColumn(list, core::kAddressColumn, core::kAddressHeading, LVCFMT_LEFT, widths.address);

    if (result < 0) {
        showMessage(page, widen(core::failureMessage(core::kSearchPrintersCommand, result)));
        return result;
    }
    const std::vector<core::PrinterFields> printers = core::readPrinters(records, count);
    if (found) *found = printers;
    // where the printers are now ends the reservations of those found elsewhere
    const std::optional<core::UserText> unlearned =
        core::learnFromSearch(printers, core::LibraryServices(library).localInterface());
    for (const core::PrinterFields& printer : printers) {
        const int row = insertItem(list, 0, widenDevice(printer.serial));
        setItemText(list, row, core::kMacColumn, widenDevice(printer.mac));
        setItemText(list, row, core::kAddressColumn, widenDevice(printer.address));
    }
    for (int row = 0; row < itemCount(list); ++row)
        setItemData(list, row, core::batchSlotOfRow(row));
    // An image list of 1 x 25 images makes the rows 25 pixels high. The list owns the one it
    // holds; the one it gives back is released here.
    HIMAGELIST rows = ImageList_Create(1, core::kRowHeight, ILC_COLOR32 | ILC_MASK, 1, 0);
    auto previous = reinterpret_cast<HIMAGELIST>(
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rows)));
    if (previous) ImageList_Destroy(previous);
    if (unlearned) showMessage(page, widen(*unlearned));
    return result;
}

}  // namespace qvx::win32
