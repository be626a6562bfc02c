#include "CModifyDlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "DialogTemplate.h"
#include "IpAddressCtrl.h"
#include "res/CModifyDlg_res.h"
#include "res/resource.h"

CModifyDlg::CModifyDlg(QWidget* parent) : QDialog(parent) {
    qvx::buildDialog(*this, qvx::res::kManualParamsDialog,
                     [](const qvx::ControlTemplate&, QWidget* parentWidget) -> QWidget* {
                         return new CIPAddressCtrl(parentWidget);
                     });
    DoDataExchange();

    connect(m_okButton, &QPushButton::clicked, this, &CModifyDlg::OnOK);
    // Cancel ends the dialog the standard way, as Esc and the close box do.
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void CModifyDlg::DoDataExchange() {
    m_macEdit = qvx::bindItem<QLineEdit>(this, IDC_EDIT_MAC);
    m_ipCtrl = qvx::bindItem<CIPAddressCtrl>(this, IDC_IP_ADDRESS);
    m_gatewayCtrl = qvx::bindItem<CIPAddressCtrl>(this, IDC_IP_GATEWAY);
    m_maskCtrl = qvx::bindItem<CIPAddressCtrl>(this, IDC_IP_MASK);
    m_okButton = qvx::bindItem<QPushButton>(this, IDOK);
    m_cancelButton = qvx::bindItem<QPushButton>(this, IDCANCEL);
}

int CModifyDlg::DoModal() {
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CModifyDlg::OnInitDialog() {
    m_macEdit->setText(m_mac);
    // a dialog run again shows what was typed before
    if (!m_ip.isEmpty()) m_ipCtrl->setText(m_ip);
    if (!m_gateway.isEmpty()) m_gatewayCtrl->setText(m_gateway);
    if (!m_mask.isEmpty()) m_maskCtrl->setText(m_mask);
    // The first tab stop, OK, takes the focus when the dialog opens.
    m_okButton->setFocus(Qt::OtherFocusReason);
    return true;
}

void CModifyDlg::OnOK() {
    m_mask = m_maskCtrl->text();
    m_ip = m_ipCtrl->text();
    m_gateway = m_gatewayCtrl->text();
    if (m_check && !m_check(*this)) return;
    accept();
}
