// The main dialog: a tab control holding the local network page and the other-segment page,
// the menu 说明 with the About command, and the About box.
#pragma once

#include <QDialog>
#include <QIcon>

#include "COtherSetIp.h"
#include "SetIp.h"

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

  protected:
    void DoDataExchange();
    bool OnInitDialog();

  private:
    QIcon m_hIcon;
    QTabWidget* m_tab = nullptr;
    SetIp m_localPage;
    COtherSetIp m_otherPage;
};
