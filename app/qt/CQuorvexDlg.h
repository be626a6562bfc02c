// The main dialog: a tab control holding the local network page and the other-segment page,
// the menu 说明 with the About command, and the About box.
#pragma once

#include <QDialog>
#include <QIcon>
#include <vector>

#include "quorvex/local_side.h"

#include "COtherSetIp.h"
#include "SetIp.h"

class QMenu;
class QTabWidget;

class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    int DoModal() { return exec(); }
};

class CQuorvexDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CQuorvexDlg(QWidget* parent = nullptr);
    int DoModal() { return exec(); }

    /// A system command; the About command (low four bits aside) opens the About box. Linux has
    /// no system menu that sends one, so only code calls this.
    void OnSysCommand(int id);
    QIcon OnQueryDragIcon() const { return m_hIcon; }
    void OnTabSelChange();
    void OnAbout();
    /// Saves the lists of the page shown (printers; on the local page the free list too) as CSV
    /// through a file dialog.
    void OnExportList();
    /// 查看 → 地址分布图: the local page's map of the subnet.
    void OnAddressMap();
    /// Lists the PC's adapters in the 网卡 menu, the one in use checked.
    void OnAdapterMenu();
    /// Makes `adapter` the PC's side of every later operation of both pages and remembers it.
    void OnAdapterChosen(const quorvex::Adapter& adapter);

  protected:
    void DoDataExchange();
    bool OnInitDialog();

  private:
    /// The remembered adapter, when the PC still has it.
    void RestoreAdapter();
    /// The title names the adapter the operations use.
    void ShowAdapterInTitle();

    QIcon m_hIcon;
    QMenu* m_adapterMenu = nullptr;
    std::vector<quorvex::Adapter> m_adapters;  ///< what the 网卡 menu lists
    QTabWidget* m_tab = nullptr;
    SetIp m_localPage;
    COtherSetIp m_otherPage;
};
