#include "COtherSetIp.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <cstring>
#include <memory>

#include "CModifyDlg.h"
#include "DialogTemplate.h"
#include "ListView.h"
#include "MessageBox.h"
#include "PrinterList.h"
#include "core/Batch.h"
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

COtherSetIp::COtherSetIp(QWidget* parent) : QDialog(parent) {
    qvx::buildDialog(*this, qvx::res::kOtherPage);
    DoDataExchange();

    auto* search = qvx::bindItem<QPushButton>(this, IDC_BTN_SEARCH_PRINTERS_OTHER);
    connect(search, &QPushButton::clicked, this, &COtherSetIp::OnSearchPrinters);
    connect(m_list, &qvx::ListView::rClick, this, &COtherSetIp::OnPrinterRClick);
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
    qvx::FillPrinterList(this, m_library, *m_list, kListStyles);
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
        qvx::showMessage(this, fromProgramText(core::kManualNeedsMac));
        return;
    }

    CModifyDlg dlg(this);
    dlg.m_mac = mac;
    if (dlg.DoModal() == IDCANCEL) return;
    QByteArray gateway = toDeviceText(dlg.m_gateway);
    QByteArray mask = toDeviceText(dlg.m_mask);
    const QByteArray ip = toDeviceText(dlg.m_ip);
    if (!core::isValidManualInput(gateway.toStdString(), ip.toStdString(), mask.toStdString())) {
        qvx::showMessage(this, fromProgramText(core::kManualInputRefusal));
        return;
    }

    core::BatchTable entries;
    core::buildManualEntry(entries, toDeviceText(dlg.m_mac).toStdString(), ip.toStdString());
    int count = BATCH_SLOTS;
    ReplyRecord replies[REPLY_SLOTS];
    std::memset(replies, 0, sizeof replies);

    const int result = m_library.fnBatchSetAddr(entries, &count, replies, gateway.data(), mask.data());
    if (result < 0) {
        // nothing was assigned, so the row keeps the address the printer has
        qvx::showMessage(this, qvx::failureMessage(core::kManualSetCommand, result));
        return;
    }
    m_list->setItemText(row, kAddressColumn, dlg.m_ip);
}

void COtherSetIp::OnCtlColor(QWidget* control) {
    // Only the colour changes; the hint keeps the template's font.
    auto* label = qobject_cast<QLabel*>(control);
    if (!label || qvx::controlId(label) != IDC_STATIC_HINT) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label->setPalette(palette);
}
