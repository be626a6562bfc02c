// The local network page: search the printers, compose each one's new address from the four
// octet boxes (only the host number is typed), save it into the batch table slot of its row,
// and send the table in one batch. The free-address search and the one-key configuration run
// their library calls on a worker thread behind the modal wait popup; the worker reaches the
// page only by posting messages to it.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuorvexDLL.h"
#include "core/Batch.h"
#include "core/LibraryServices.h"
#include "core/PageServices.h"
#include "core/Records.h"
#include "win32/Dialog.h"

namespace qvx::win32 {

class WaitPopup;

class SetIp : public Dialog {
  public:
    /// Window timers of the page.
    static constexpr UINT_PTR TIMER_ELAPSED = 0;  ///< 1000 ms: one more second behind the popup
    static constexpr UINT_PTR TIMER_DONE = 1;     ///< 0 ms: the worker has finished
    /// What a worker posts to the page.
    static constexpr UINT WM_FREE_FOUND = WM_APP + 1;   ///< lParam: new core::FreeListing
    static constexpr UINT WM_WORKER_TEXT = WM_APP + 2;  ///< lParam: new core::UserText
    static constexpr UINT WM_WORKER_DONE = WM_APP + 3;
    static constexpr UINT WM_SCAN_PROGRESS = WM_APP + 4;  ///< wParam: probes ended, lParam: in all

    SetIp();
    ~SetIp() override;

    static DWORD WINAPI FreeScanWorker(LPVOID page);
    /// Runs the work the core's sequence handed to the popup (m_work).
    static DWORD WINAPI SequenceWorker(LPVOID page);

    /// Another adapter was chosen: the lists showed another network.
    void OnAdapterChanged();
    /// A sending of either page gave `given` away: the free list loses them and the printer list
    /// (searched again when it was searched before, or when `own`) shows where the printers
    /// answer now, each saved plan kept where its address is still free (core::carrySaved).
    void OnAddressesGiven(const std::vector<std::string>& given, bool own = false);
    /// Called with what a sending of this page gave away (the holder tells the other page).
    std::function<void(const std::vector<std::string>& given)> m_onGiven;
    /// 地址分布图 of what the page knows; a free cell clicked fills the octet boxes.
    void OnAddressMap();

  protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    friend class WaitPopup;

    BOOL OnInitDialog();
    INT_PTR OnCommand(WPARAM wParam);
    INT_PTR OnNotify(LPARAM lParam);
    void OnSearchPrinters();
    void OnSearchFree();
    void OnPrinterDblClk(int item);
    void OnSave();
    void OnOctetUpdate(int id);
    void OnBatchSet();
    void OnOneKey();
    void OnTimer(UINT_PTR id);
    void OnFreeDblClk(int item);
    INT_PTR OnCtlColor(HDC dc, HWND control);
    /// The holder gives the page its size; the free list is fitted to it.
    void FitToPage();

    void FillOctets(const std::string& address);
    /// Marks the free-list rows whose address is saved for a printer.
    void MarkSavedFreeAddresses();
    /// Shows `planned` (saved, not sent) beside the address row `row` answered with.
    void ShowPlanned(int row, const std::string& planned);
    /// The counts beside the lists, for the lists that were filled.
    void ShowCounts();
    /// False when the worker could not start (the user has been told).
    bool RunBehindPopup(LPTHREAD_START_ROUTINE worker);
    /// Posts to the page; what the message carries is freed if it cannot be posted.
    template <class T>
    void Post(UINT message, T* payload);

    /// The core's sequences ask the page's popup and message boxes.
    class Dialogs : public core::PageUi {
      public:
        explicit Dialogs(SetIp& page) : m_page(page) {}
        bool behindPopup(const std::function<void()>& work) override;
        bool askOkCancel(const core::UserText& question) override;
        void show(const core::UserText& message) override;
        bool askPlan(const core::UserText& plan) override;
        void refuse(const core::UserText& message) override;

      private:
        SetIp& m_page;
    };

    CQuorvexDLL m_library;
    core::LibraryServices m_services{m_library};
    Dialogs m_dialogs{*this};
    std::function<void()> m_work;
    std::vector<core::PrinterFields> m_found;  ///< the printers of the last search
    int m_row = -1;
    HWND m_list = nullptr;
    core::BatchTable m_batch;
    int m_batchCount = BATCH_SLOTS;
    HWND m_freeList = nullptr;
    RECT m_freeBox{};           ///< the template's place of the free list, in the page's pixels
    HWND m_freeNote = nullptr;  ///< what the free list leaves out and why
    RECT m_freeNoteBox{};       ///< the template's place of the note
    HWND m_printerCount = nullptr;
    HWND m_freeCount = nullptr;
    RECT m_freeCountBox{};
    bool m_freeListed = false;  ///< the free list holds a search's result (for the map)
    WaitPopup* m_popup = nullptr;
    int m_elapsed = 0;
    HFONT m_font = nullptr;
    HWND m_steps = nullptr;

    HANDLE m_worker = nullptr;
    bool m_workerDone = false;                   ///< TIMER_DONE came before the popup showed
    std::optional<core::UserText> m_workerText;  ///< shown once the popup has closed
};

/// The wait popup: a caption bar without text, no buttons, the seconds in IDC_STATIC_ELAPSED.
/// Only its page ends it: Esc, Enter and Alt+F4 do nothing, so no second command can start while
/// a worker runs.
class WaitPopup : public Dialog {
  public:
    explicit WaitPopup(SetIp& page) : m_page(page) {}
    void EndDialog(INT_PTR result);

  protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    SetIp& m_page;
};

}  // namespace qvx::win32
