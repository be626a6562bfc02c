// The other-segment page: one printer gets an address, gateway and mask typed by hand, nothing
// taken from this PC's adapter. Search the printers, right-click one, choose manual input.
#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

#include "PopupUi.h"
#include "QuorvexDLL.h"
#include "core/LibraryServices.h"
#include "core/Records.h"

namespace qvx {
class ListView;
}  // namespace qvx

class COtherSetIp : public QDialog {
    Q_OBJECT

  public:
    explicit COtherSetIp(QWidget* parent = nullptr);

    qvx::ListView* m_list = nullptr;
    CQuorvexDLL m_library;

    /// Another adapter was chosen: a list searched before is searched again.
    void OnAdapterChanged();
    /// A sending of the other page gave addresses away: a list searched before shows where the
    /// printers answer now.
    void OnAddressesGiven(const std::vector<std::string>& given);

  signals:
    /// The manual input gave this address (a device text) to a printer.
    void addressesGiven(const std::vector<std::string>& given);
    /// A command chosen from the page's context menu; handled once the menu has closed.
    void commandChosen(int id);

  protected:
    void DoDataExchange();
    void OnSearchPrinters();
    void OnPrinterRClick(int item);
    void OnManualInput();
    void OnCtlColor(QWidget* control);

  private:
    void ShowCount();

    qvx::core::LibraryServices m_services{m_library};
    qvx::PopupUi m_ui;
    std::vector<qvx::core::PrinterFields> m_found;  ///< the printers of the last search
};
