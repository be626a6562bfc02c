#include "win32/COtherSetIp.h"

#include <commctrl.h>

#include <cstring>

#include "core/Batch.h"
#include "res/CModifyDlg_res.h"
#include "res/COtherSetIp_res.h"
#include "res/resource.h"
#include "win32/DialogBuilder.h"
#include "win32/PrinterList.h"
#include "win32/Text.h"

namespace qvx::win32 {

namespace {

constexpr DWORD kListStyles = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SIMPLESELECT;

}  // namespace

INT_PTR COtherSetIp::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            m_list = item(IDC_LIST_PRINTERS);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_BTN_SEARCH_PRINTERS_OTHER && HIWORD(wParam) == BN_CLICKED) {
                OnSearchPrinters();
                return TRUE;
            }
            if (LOWORD(wParam) == ID_MODIFY_MANUAL && HIWORD(wParam) == 0) {
                OnManualInput();
                return TRUE;
            }
            return FALSE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom == IDC_LIST_PRINTERS && header->code == LVN_COLUMNCLICK) {
                const int column = reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem;
                sortByColumn(m_list, column, core::printerColumnOrder(column));
                return TRUE;
            }
            if (header->idFrom != IDC_LIST_PRINTERS || header->code != NM_RCLICK) return FALSE;
            OnPrinterRClick(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
            setResult(0);
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
            return OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        default:
            return FALSE;
    }
}

INT_PTR COtherSetIp::OnCtlColor(HDC dc, HWND control) {
    // Only the colour changes; the hint keeps the template's font.
    const auto brush = DefWindowProcW(hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                      reinterpret_cast<LPARAM>(control));
    if (GetDlgCtrlID(control) == IDC_STATIC_HINT) SetTextColor(dc, RGB(255, 0, 0));
    return static_cast<INT_PTR>(brush);
}

void COtherSetIp::OnSearchPrinters() {
    FillPrinterList(hwnd(), m_library, m_list, kListStyles);
}

void COtherSetIp::OnPrinterRClick(int row) {
    if (row == -1) return;
    HMENU popup = buildPopupMenu(res::kPrinterPopup, 0);
    if (!popup) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, hwnd(), nullptr);
    DestroyMenu(popup);
}

void COtherSetIp::OnManualInput() {
    const int row = static_cast<int>(SendMessageW(m_list, LVM_GETSELECTIONMARK, 0, 0));
    if (row < 0 || row >= itemCount(m_list)) return;
    const std::string mac = itemText(m_list, row, core::kMacColumn, core::kMacLength);
    if (mac.empty()) {
        // a printer that sent no MAC text cannot be addressed
        showMessage(hwnd(), widen(core::kManualNeedsMac));
        return;
    }

    CModifyDlg dlg;
    dlg.m_mac = mac;
    if (dlg.DoModal(res::kManualParamsDialog, hwnd()) != IDOK) return;
    if (!core::isValidManualInput(dlg.m_gateway, dlg.m_ip, dlg.m_mask)) {
        showMessage(hwnd(), widen(core::kManualInputRefusal));
        return;
    }

    core::BatchTable entries;
    core::buildManualEntry(entries, dlg.m_mac, dlg.m_ip);
    int count = BATCH_SLOTS;
    ReplyRecord replies[REPLY_SLOTS];
    std::memset(replies, 0, sizeof replies);
    const int result =
        m_library.fnBatchSetAddr(entries, &count, replies, dlg.m_gateway.data(), dlg.m_mask.data());
    if (result < 0) {
        // nothing was assigned, so the row keeps the address the printer has
        showMessage(hwnd(), widen(core::failureMessage(core::kManualSetCommand, result)));
        return;
    }
    setItemText(m_list, row, core::kAddressColumn, widen(dlg.m_ip));
}

INT_PTR CModifyDlg::onMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            setWindowText(item(IDC_EDIT_MAC), m_mac);
            return TRUE;  // the first tab stop, OK, takes the focus
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                m_mask = windowText(item(IDC_IP_MASK));
                m_ip = windowText(item(IDC_IP_ADDRESS));
                m_gateway = windowText(item(IDC_IP_GATEWAY));
                EndDialog(hwnd(), IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(hwnd(), IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace qvx::win32
