// The other-segment page: one printer gets an address, gateway and mask typed by hand, nothing
// taken from this PC's adapter. Search the printers, right-click one, choose manual input; and
// the manual parameter dialog that takes the three values.
#pragma once

#include <windows.h>

#include <string>

#include "QuorvexDLL.h"
#include "win32/Dialog.h"

namespace qvx::win32 {

class COtherSetIp : public Dialog {
  protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void OnSearchPrinters();
    void OnPrinterRClick(int item);
    void OnManualInput();
    INT_PTR OnCtlColor(HDC dc, HWND control);

    HWND m_list = nullptr;
    CQuorvexDLL m_library;
};

/// The caller sets m_mac before DoModal and reads m_ip, m_gateway and m_mask (GBK) after it
/// ended with IDOK.
class CModifyDlg : public Dialog {
  public:
    std::string m_mac;
    std::string m_ip;
    std::string m_mask;
    std::string m_gateway;

  protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace qvx::win32
