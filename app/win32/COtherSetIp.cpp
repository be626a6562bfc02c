#include "win32/COtherSetIp.h"

#include <commctrl.h>

#include <cstring>
#include <functional>
#include <optional>

#include "core/ManualInput.h"
#include "core/ShownLists.h"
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
            if (header->idFrom != IDC_LIST_PRINTERS) return FALSE;
            if (header->code == NM_DBLCLK) {
                // a double-click on a printer opens the manual input as its context menu's 手动输入
                // does, once the click's own handling has ended
                if (reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem != -1)
                    PostMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(ID_MODIFY_MANUAL, 0), 0);
                setResult(0);
                return TRUE;
            }
            if (header->code != NM_RCLICK) return FALSE;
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

namespace {

// The page has no popup of its own: the one assignment and its checks run on the UI thread.
class SequenceDialogs : public core::PageUi {
  public:
    explicit SequenceDialogs(HWND owner) : m_owner(owner) {}
    bool behindPopup(const std::function<void()>& work) override {
        const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        work();
        SetCursor(previous);
        return true;
    }
    bool askOkCancel(const core::UserText& question) override {
        return win32::askOkCancel(m_owner, widen(question));
    }
    void show(const core::UserText& message) override { showMessage(m_owner, widen(message)); }
    void refuse(const core::UserText& message) override { showWarning(m_owner, widen(message)); }

  private:
    HWND m_owner;
};

// An address control shows `text` when it is an address; else it stays blank.
void setAddress(HWND control, const std::string& text) {
    const std::optional<quorvex::Ipv4Address> address = quorvex::Ipv4Address::parse(text);
    if (!address) return;
    const auto& o = address->octets;
    SendMessageW(control, IPM_SETADDRESS, 0, static_cast<LPARAM>(MAKEIPADDRESS(o[0], o[1], o[2], o[3])));
}

}  // namespace

void COtherSetIp::OnAdapterChanged() {
    if (m_searched) OnSearchPrinters();
}

void COtherSetIp::OnSearchPrinters() {
    m_searched = true;
    FillPrinterList(hwnd(), m_library, m_list, kListStyles, &m_found);
    setWindowText(item(IDC_STATIC_PRINTER_COUNT), core::printerCountText(itemCount(m_list)));
}

void COtherSetIp::OnAddressesGiven(const std::vector<std::string>&) {
    if (m_searched) OnSearchPrinters();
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
        showWarning(hwnd(), widen(core::kManualNeedsMac));
        return;
    }

    CModifyDlg dlg;
    dlg.m_mac = mac;
    // the rules run on OK: a refusal names the field and keeps the dialog with what was typed
    dlg.m_check = [this](CModifyDlg& dialog) {
        const std::vector<quorvex::Ipv4Address> own = m_services.ownAddresses();
        const std::optional<core::AddressRefusal> refusal = core::manualInputRefusal(
            dialog.m_gateway, dialog.m_ip, dialog.m_mask, m_services.localInterface(), own);
        if (!refusal) return true;
        showWarning(dialog.hwnd(), widen(refusal->text));
        const int fields[] = {IDC_IP_ADDRESS, IDC_IP_GATEWAY, IDC_IP_MASK};
        SetFocus(GetDlgItem(dialog.hwnd(), fields[static_cast<int>(refusal->field)]));
        return false;
    };
    SequenceDialogs dialogs(hwnd());
    core::SendTarget target;
    target.serial = itemText(m_list, row, core::kSerialColumn, core::kSerialLength);
    target.mac = mac;
    target.oldAddress = itemText(m_list, row, core::kAddressColumn, core::kAddressLength);
    // what was not sent (the library refused, the address is held) brings the dialog back
    for (;;) {
        if (dlg.DoModal(res::kManualParamsDialog, hwnd()) != IDOK) return;
        target.newAddress = dlg.m_ip;
        if (core::runManualInput(dialogs, m_services, target, core::GivenParams{dlg.m_gateway, dlg.m_mask},
                                 m_found))
            break;
    }
    setItemText(m_list, row, core::kAddressColumn, widen(dlg.m_ip));
    // then both pages show where the printers answer from now
    OnSearchPrinters();
    if (m_onGiven) m_onGiven({dlg.m_ip});
}

INT_PTR CModifyDlg::onMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            setWindowText(item(IDC_EDIT_MAC), m_mac);
            // a dialog run again shows what was typed before
            setAddress(item(IDC_IP_ADDRESS), m_ip);
            setAddress(item(IDC_IP_GATEWAY), m_gateway);
            setAddress(item(IDC_IP_MASK), m_mask);
            return TRUE;  // the first tab stop, OK, takes the focus
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                m_mask = windowText(item(IDC_IP_MASK));
                m_ip = windowText(item(IDC_IP_ADDRESS));
                m_gateway = windowText(item(IDC_IP_GATEWAY));
                if (m_check && !m_check(*this)) return TRUE;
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
