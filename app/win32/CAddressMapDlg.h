// 地址分布图 on Win32: the template's texts around a grid window of the program's own class, one
// cell per address coloured by its state, the row's first address at the left and the legend
// below; the cell under the pointer named in the status line. A click on a free cell hands its
// address to the page (as a double-click on the free list does) and ends the dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "core/AddressMap.h"
#include "win32/Dialog.h"

namespace qvx::win32 {

/// Asks the grid where cell wParam's centre is, in the grid's client pixels: MAKELRESULT(x, y),
/// or -1 for a cell out of the map or scrolled out of sight (as LVM_GETITEMRECT for a list).
inline constexpr UINT MAPM_GETCELLCENTRE = WM_USER + 1;

class CAddressMapDlg : public Dialog {
  public:
    /// `chooseFree` gets the address of a free cell the user clicks.
    CAddressMapDlg(quorvex::AddressMap map, std::function<void(const std::string&)> chooseFree)
        : m_map(std::move(map)), m_chooseFree(std::move(chooseFree)) {}

    void OnCellHovered(int index);
    void OnCellClicked(int index);

  protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    BOOL OnInitDialog();

    quorvex::AddressMap m_map;
    std::function<void(const std::string&)> m_chooseFree;
};

}  // namespace qvx::win32
