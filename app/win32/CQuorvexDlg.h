// The main dialog: a tab control with the two pages as child dialogs, the 说明 menu, and the
// About item in the system menu; and the About box.
#pragma once

#include <windows.h>

#include <vector>

#include <functional>

#include "core/JournalList.h"
#include "core/PageServices.h"
#include "quorvex/local_side.h"

#include "win32/COtherSetIp.h"
#include "win32/Dialog.h"
#include "win32/SetIp.h"

namespace qvx::win32 {

class CAboutDlg : public Dialog {
  protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

/// 操作记录: the journal as a list, newest first, with the list's export and 释放保留, which ends
/// the reservation of the selected row's address.
class CJournalDlg : public Dialog {
  protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    /// Reads the journal into the list (emptied first); says why when it cannot be read.
    void FillList();
    void OnReleaseReservation();

    /// The release's question and messages, over the dialog.
    class Dialogs : public core::PageUi {
      public:
        explicit Dialogs(CJournalDlg& dialog) : m_dialog(dialog) {}
        bool behindPopup(const std::function<void()>& work) override;
        bool askOkCancel(const core::UserText& question) override;
        void show(const core::UserText& message) override;

      private:
        CJournalDlg& m_dialog;
    };

    std::vector<core::JournalListRow> m_rows;
    Dialogs m_dialogs{*this};
};

class CQuorvexDlg : public Dialog {
  public:
    CQuorvexDlg();
    ~CQuorvexDlg() override;

  protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    BOOL OnInitDialog();
    void OnSysCommand(WPARAM id);
    BOOL OnPaint();
    void OnTabSelChange();
    void OnAbout();
    void OnExportList();
    void OnAdapterMenu(HMENU menu);
    void OnAdapterChosen(std::size_t index);
    void ShowAdapterInTitle();
    /// Makes the adapter remembered in an earlier run the PC's side again, when the PC still has it.
    void RestoreAdapter();
    void RememberAdapter(const quorvex::Adapter& adapter);

    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    HWND m_tab = nullptr;
    SetIp m_localPage;
    COtherSetIp m_otherPage;
    std::vector<quorvex::Adapter> m_adapters;  ///< as the 网卡 menu last listed them
};

/// The application: initialises the common controls and runs the main dialog modally; the
/// program ends when it closes. Returns the process's exit code.
int runQuorvex();

}  // namespace qvx::win32
