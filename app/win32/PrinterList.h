// The list views of the pages (report view) and the printer search both pages run into one.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "QuorvexDLL.h"
#include "core/ListOrder.h"
#include "core/Records.h"

namespace qvx::win32 {

/// Empties a list view: every item, then column 0 until there is none; it is unsorted again.
void clearList(HWND list);
void insertColumn(HWND list, int column, std::string_view heading, int format, int width);
/// Inserts an item at `position` with its column-0 text; its index.
int insertItem(HWND list, int position, const std::wstring& text);
void setItemText(HWND list, int item, int column, const std::wstring& text);
/// A cell's text in GBK, at most `maxChars` characters.
std::string itemText(HWND list, int item, int column, int maxChars);
int itemCount(HWND list);

/// Sorts the rows by `column` as a click on its heading does (LVN_COLUMNCLICK): ascending, then
/// reversed (core/ListOrder.h); the rows keep their item data, selection and selection mark.
/// Element r of the result is the new position of the row that stood at r.
std::vector<int> sortByColumn(HWND list, int column, core::ColumnOrder order);

/// The batch table slot of the printer in `row` of a printer list (its item data), wherever a
/// sort moved it; -1 for a row the list does not have.
int batchSlot(HWND list, int row);

/// Searches the printers and lists them in `list`: empties it, calls fnGetPrinterInfo, adds
/// `extendedStyles`, inserts the columns 序列号 / MAC地址 / IP地址 (each showing its widest text
/// whole, core/PageFit.h) and one row per printer at position 0 (so the last answer stands
/// first), each keeping its batch table slot, rows 25 pixels high through a small image
/// list. After a failed search the list has its columns and no rows, and a message box over
/// `page` names the failed step. Returns the library's result; `found` (when given) gets the
/// printers as the library returned them.
int FillPrinterList(HWND page, CQuorvexDLL& library, HWND list, DWORD extendedStyles,
                    std::vector<core::PrinterFields>* found = nullptr);

}  // namespace qvx::win32
