#include "COtherSetIp.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "CModifyDlg.h"
#include "DialogTemplate.h"
#include "IpAddressCtrl.h"
#include "ListView.h"
#include "MessageBox.h"
#include "PrinterList.h"
#include "core/ManualInput.h"
#include "core/ShownLists.h"
#include "res/COtherSetIp_res.h"
#include "res/resource.h"

namespace {

namespace core = qvx::core;
using core::kAddressColumn;
using core::kMacColumn;
using qvx::fromProgramText;
using qvx::toDeviceText;

constexpr unsigned kListStyles =
    qvx::ListView::FullRowSelect | qvx::ListView::GridLines | qvx::ListView::SimpleSelect;

}  // namespace

COtherSetIp::COtherSetIp(QWidget* parent)
    : QDialog(parent),
      m_ui(this, [this](const std::function<void()>& work) { return qvx::runBehindWaitPopup(this, work); }) {
    qvx::buildDialog(*this, qvx::res::kOtherPage);
    DoDataExchange();

    auto* search = qvx::bindItem<QPushButton>(this, IDC_BTN_SEARCH_PRINTERS_OTHER);
    connect(search, &QPushButton::clicked, this, &COtherSetIp::OnSearchPrinters);
    connect(m_list, &qvx::ListView::rClick, this, &COtherSetIp::OnPrinterRClick);
    // a double-click on a printer opens the manual input as its context menu's 手动输入 does
    connect(
        m_list, &qvx::ListView::dblClk, this,
        [this](int item) {
            if (item != -1) emit commandChosen(ID_MODIFY_MANUAL);
        },
        Qt::QueuedConnection);
    connect(
        this, &COtherSetIp::commandChosen, this,
        [this](int id) {
            if (id == ID_MODIFY_MANUAL) OnManualInput();
        },
        Qt::QueuedConnection);
    // OnCtlColor: each control is coloured once, as it is built
    for (QWidget* control : findChildren<QWidget*>())
        OnCtlColor(control);
}

void COtherSetIp::DoDataExchange() {
    m_list = qvx::bindItem<qvx::ListView>(this, IDC_LIST_PRINTERS);
}

void COtherSetIp::OnSearchPrinters() {
    qvx::FillPrinterList(this, m_library, *m_list, kListStyles, &m_found);
    ShowCount();
}

void COtherSetIp::ShowCount() {
    qvx::bindItem<QLabel>(this, IDC_STATIC_PRINTER_COUNT)
        ->setText(m_list->columnCount() > 0 ? fromProgramText(core::printerCountText(m_list->itemCount()))
                                            : QString());
}

void COtherSetIp::OnAdapterChanged() {
    if (m_list->columnCount() > 0) OnSearchPrinters();
}

void COtherSetIp::OnAddressesGiven(const std::vector<std::string>&) {
    if (m_list->columnCount() > 0) OnSearchPrinters();
}

void COtherSetIp::OnPrinterRClick(int item) {
    if (item == -1) return;
    std::unique_ptr<QMenu> popup(qvx::buildPopupMenu(qvx::res::kPrinterPopup, 0, this));
    if (!popup) return;
    if (const QAction* chosen = popup->exec(QCursor::pos())) emit commandChosen(qvx::actionId(chosen));
}

void COtherSetIp::OnManualInput() {
    const int row = m_list->selectionMark();
    if (row < 0 || row >= m_list->itemCount()) return;
    const QString mac = m_list->itemText(row, kMacColumn);
    if (mac.isEmpty()) {
        // a printer that sent no MAC text cannot be addressed
        qvx::showWarning(this, fromProgramText(core::kManualNeedsMac));
        return;
    }

    CModifyDlg dlg(this);
    dlg.m_mac = mac;
    // the rules run on OK: a refusal names the field and keeps the dialog with what was typed
    dlg.m_check = [this](CModifyDlg& dialog) {
        const std::vector<quorvex::Ipv4Address> own = m_services.ownAddresses();
        const std::optional<core::AddressRefusal> refusal = core::manualInputRefusal(
            toDeviceText(dialog.m_gateway).toStdString(), toDeviceText(dialog.m_ip).toStdString(),
            toDeviceText(dialog.m_mask).toStdString(), m_services.localInterface(), own);
        if (!refusal) return true;
        qvx::showWarning(&dialog, fromProgramText(refusal->text));
        CIPAddressCtrl* const fields[] = {dialog.m_ipCtrl, dialog.m_gatewayCtrl, dialog.m_maskCtrl};
        fields[static_cast<int>(refusal->field)]->setFocus(Qt::OtherFocusReason);
        return false;
    };
    core::SendTarget target;
    target.serial = toDeviceText(m_list->itemText(row, core::kSerialColumn)).toStdString();
    target.mac = toDeviceText(mac).toStdString();
    target.oldAddress = toDeviceText(m_list->itemText(row, kAddressColumn)).toStdString();
    // what was not sent (the library refused, the address is held) brings the dialog back
    for (;;) {
        if (dlg.DoModal() != IDOK) return;
        target.newAddress = toDeviceText(dlg.m_ip).toStdString();
        if (core::runManualInput(m_ui, m_services, target,
                                 core::GivenParams{toDeviceText(dlg.m_gateway).toStdString(),
                                                   toDeviceText(dlg.m_mask).toStdString()},
                                 m_found))
            break;
    }
    m_list->setItemText(row, kAddressColumn, dlg.m_ip);
    // then both pages show where the printers answer from now
    OnSearchPrinters();
    emit addressesGiven({target.newAddress});
}

void COtherSetIp::OnCtlColor(QWidget* control) {
    // Only the colour changes; the hint keeps the template's font.
    auto* label = qobject_cast<QLabel*>(control);
    if (!label || qvx::controlId(label) != IDC_STATIC_HINT) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label->setPalette(palette);
}
