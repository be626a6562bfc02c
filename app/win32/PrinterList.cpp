#include "win32/PrinterList.h"

#include <commctrl.h>

#include <cstring>
#include <vector>

#include "core/Records.h"
#include "core/Texts.h"
#include "win32/Dialog.h"
#include "win32/Text.h"

namespace qvx::win32 {

void clearList(HWND list) {
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
    }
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
    insertColumn(list, core::kSerialColumn, core::kSerialHeading, LVCFMT_CENTER, width / 6);
    insertColumn(list, core::kMacColumn, core::kMacHeading, LVCFMT_CENTER, width / 3);
    insertColumn(list, core::kAddressColumn, core::kAddressHeading, LVCFMT_LEFT, width / 3);

    if (result < 0) {
        showMessage(page, widen(core::failureMessage(core::kSearchPrintersCommand, result)));
        return result;
    }
    const std::vector<core::PrinterFields> printers = core::readPrinters(records, count);
    if (found) *found = printers;
    for (const core::PrinterFields& printer : printers) {
        const int row = insertItem(list, 0, widenDevice(printer.serial));
        setItemText(list, row, core::kMacColumn, widenDevice(printer.mac));
        setItemText(list, row, core::kAddressColumn, widenDevice(printer.address));
    }
    // An image list of 1 x 25 images makes the rows 25 pixels high. The list owns the one it
    // holds; the one it gives back is released here.
    HIMAGELIST rows = ImageList_Create(1, core::kRowHeight, ILC_COLOR32 | ILC_MASK, 1, 0);
    auto previous = reinterpret_cast<HIMAGELIST>(
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rows)));
    if (previous) ImageList_Destroy(previous);
    return result;
}

}  // namespace qvx::win32
