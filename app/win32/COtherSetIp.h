// The other-segment page: one printer gets an address, gateway and mask typed by hand, nothing
// taken from this PC's adapter. Search the printers, right-click one, choose manual input; and
// the manual parameter dialog that takes the three values.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>
#include "QuorvexDLL.h"
#include "core/LibraryServices.h"
#include "core/Records.h"
#include "win32/Dialog.h"

namespace qvx::win32 {

class COtherSetIp : public Dialog {
  public:
    /// Searches again on the new adapter when the list shows an earlier search.
    void OnAdapterChanged();
    /// A sending of the other page gave addresses away: a list searched before shows where the
    /// printers answer now.
    void OnAddressesGiven(const std::vector<std::string>& given);
    /// Called with the address the manual input gave (the holder tells the other page).
    std::function<void(const std::vector<std::string>& given)> m_onGiven;

  protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void OnSearchPrinters();
    void OnPrinterRClick(int item);
    void OnManualInput();
    INT_PTR OnCtlColor(HDC dc, HWND control);

    HWND m_list = nullptr;
    CQuorvexDLL m_library;
    core::LibraryServices m_services{m_library};
    std::vector<core::PrinterFields> m_found;  ///< the printers of the last search
    bool m_searched = false;
};

/// The caller sets m_mac before DoModal and reads m_ip, m_gateway and m_mask (GBK) after it
/// ended with IDOK.
class CModifyDlg : public Dialog {
  public:
    std::string m_mac;
    std::string m_ip;
    std::string m_mask;
    std::string m_gateway;
    /// Run on OK with m_ip, m_gateway and m_mask read; false keeps the dialog open with what was
    /// typed. None: every input ends the dialog.
    std::function<bool(CModifyDlg& dialog)> m_check;

  protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace qvx::win32
