// The manual parameter dialog: shows a printer's MAC text and takes the address, gateway and
// subnet mask it is to get. The caller sets m_mac before DoModal and reads m_ip, m_gateway and
// m_mask after it ended with IDOK.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class CIPAddressCtrl;
class QLineEdit;
class QPushButton;

class CModifyDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CModifyDlg(QWidget* parent = nullptr);

    /// Initialises the dialog and runs it modally; IDOK or IDCANCEL.
    int DoModal();

    QLineEdit* m_macEdit = nullptr;
    QString m_mac;
    CIPAddressCtrl* m_ipCtrl = nullptr;
    CIPAddressCtrl* m_gatewayCtrl = nullptr;
    CIPAddressCtrl* m_maskCtrl = nullptr;
    QString m_ip;
    QString m_mask;
    QString m_gateway;
    /// Run on OK with m_ip, m_gateway and m_mask read; false keeps the dialog open with what was
    /// typed. None: every input ends the dialog.
    std::function<bool(CModifyDlg& dialog)> m_check;

  protected:
    void DoDataExchange();
    bool OnInitDialog();
    void OnOK();

  private:
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
