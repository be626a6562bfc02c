#include "win32/SetIp.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/AddressMap.h"
#include "core/Batch.h"
#include "core/Octets.h"
#include "core/OneKey.h"
#include "core/PageFit.h"
#include "core/ProgressText.h"
#include "core/Reserved.h"
#include "core/ShownLists.h"
#include "quorvex/exported_choice.h"
#include "res/AddressMap_res.h"
#include "res/SetIp_res.h"
#include "res/WaitPopup_res.h"
#include "res/resource.h"
#include "win32/CAddressMapDlg.h"
#include "win32/PlanBox.h"
#include "win32/PrinterList.h"
#include "win32/Text.h"

namespace qvx::win32 {

namespace {

constexpr DWORD kListStyles = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
constexpr int kFreeColumnMargin = 10;
// what a list-view cell adds around its text (LVM_GETSTRINGWIDTH measures the text alone)
constexpr int kCellPadding = 12;
constexpr int kStepsFontTenths = 79;
constexpr int kOctetIds[] = {IDC_EDIT_OCTET1, IDC_EDIT_OCTET2, IDC_EDIT_OCTET3, IDC_EDIT_OCTET4};

}  // namespace

SetIp::SetIp() {
    core::clearTable(m_batch);
}

SetIp::~SetIp() {
    if (m_worker) {
        WaitForSingleObject(m_worker, INFINITE);
        CloseHandle(m_worker);
    }
    if (m_font) DeleteObject(m_font);
}

INT_PTR SetIp::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_COMMAND:
            return OnCommand(wParam);
        case WM_NOTIFY:
            return OnNotify(lParam);
        case WM_SIZE:
            FitToPage();
            return FALSE;
        case WM_TIMER:
            OnTimer(wParam);
            return FALSE;  // then the default handling
        case WM_CTLCOLORSTATIC:
            return OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_FREE_FOUND: {
            const std::unique_ptr<core::FreeListing> found(reinterpret_cast<core::FreeListing*>(lParam));
            for (std::size_t i = 0; i < found->addresses.size(); ++i)
                insertItem(m_freeList, static_cast<int>(i), widenDevice(found->addresses[i]));
            setWindowText(m_freeNote, core::freeListNote(*found));
            ShowCounts();
            m_freeListed = true;
            return TRUE;
        }
        case WM_WORKER_TEXT: {
            const std::unique_ptr<core::UserText> text(reinterpret_cast<core::UserText*>(lParam));
            m_workerText = *text;
            return TRUE;
        }
        case WM_SCAN_PROGRESS:
            if (m_popup && m_popup->hwnd())
                SetDlgItemTextW(
                    m_popup->hwnd(), IDC_STATIC_PROGRESS,
                    widen(core::progressText(static_cast<int>(wParam), static_cast<int>(lParam))).c_str());
            return TRUE;
        case WM_WORKER_DONE:
            // The worker's end reaches the UI thread as a message; the page's own timer then
            // closes the popup, as the UI thread alone may.
            SetTimer(hwnd(), TIMER_DONE, 0, nullptr);
            return TRUE;
        default:
            return FALSE;
    }
}

// A button clicked, or an octet box changed.
INT_PTR SetIp::OnCommand(WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == EN_UPDATE && id >= IDC_EDIT_OCTET1 && id <= IDC_EDIT_OCTET4) {
        OnOctetUpdate(id);
        return TRUE;
    }
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
        case IDC_BTN_SEARCH_PRINTERS:
            OnSearchPrinters();
            return TRUE;
        case IDC_BTN_SEARCH_FREE:
            OnSearchFree();
            return TRUE;
        case IDC_BTN_SAVE:
            OnSave();
            return TRUE;
        case IDC_BTN_BATCH_SET:
            OnBatchSet();
            return TRUE;
        case IDC_BTN_ONE_KEY:
            OnOneKey();
            return TRUE;
        case IDC_BTN_ADDRESS_MAP:
            OnAddressMap();
            return TRUE;
        default:
            return FALSE;
    }
}

// A list's column heading clicked (sort), or a row double-clicked.
INT_PTR SetIp::OnNotify(LPARAM lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == LVN_COLUMNCLICK) {
        const int column = reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem;
        if (header->idFrom == IDC_LIST_PRINTERS) {
            // the row last double-clicked moves with its printer
            m_row = core::rowAfterSort(m_row, sortByColumn(m_list, column, core::printerColumnOrder(column)));
        } else if (header->idFrom == IDC_LIST_FREE) {
            sortByColumn(m_freeList, column, core::ColumnOrder::Address);
        }
        return TRUE;
    }
    if (header->code != NM_DBLCLK) return FALSE;
    const int item = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
    if (header->idFrom == IDC_LIST_PRINTERS) {
        OnPrinterDblClk(item);
    } else if (header->idFrom == IDC_LIST_FREE) {
        OnFreeDblClk(item);
    } else {
        return FALSE;
    }
    setResult(0);
    return TRUE;
}

BOOL SetIp::OnInitDialog() {
    m_list = item(IDC_LIST_PRINTERS);
    m_freeList = item(IDC_LIST_FREE);
    m_steps = item(IDC_STATIC_STEPS);
    m_freeNote = item(IDC_STATIC_FREE_NOTE);
    m_printerCount = item(IDC_STATIC_PRINTER_COUNT);
    m_freeCount = item(IDC_STATIC_FREE_COUNT);
    GetWindowRect(m_freeCount, &m_freeCountBox);
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&m_freeCountBox), 2);
    GetWindowRect(m_freeList, &m_freeBox);
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&m_freeBox), 2);
    GetWindowRect(m_freeNote, &m_freeNoteBox);
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&m_freeNoteBox), 2);
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(kStepsFontTenths, GetDeviceCaps(screen, LOGPIXELSY), 720);
    ReleaseDC(nullptr, screen);
    m_font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"arial");
    SendMessageW(m_steps, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    return TRUE;
}

// The template is wider than the place its holder gives the page: the free list ends a margin
// inside the page's right edge, so that its scroll bar shows.
void SetIp::FitToPage() {
    if (!m_freeList) return;
    RECT page{};
    GetClientRect(hwnd(), &page);
    RECT margin{0, 0, res::kPageMargin, res::kPageMargin};
    MapDialogRect(hwnd(), &margin);
    const int right = core::fitRight(m_freeBox.left, m_freeBox.right, page.right, margin.right);
    MoveWindow(m_freeList, m_freeBox.left, m_freeBox.top, right - m_freeBox.left,
               m_freeBox.bottom - m_freeBox.top, TRUE);
    MoveWindow(m_freeNote, m_freeNoteBox.left, m_freeNoteBox.top, right - m_freeNoteBox.left,
               m_freeNoteBox.bottom - m_freeNoteBox.top, TRUE);
    MoveWindow(m_freeCount, m_freeCountBox.left, m_freeCountBox.top, right - m_freeCountBox.left,
               m_freeCountBox.bottom - m_freeCountBox.top, TRUE);
}

INT_PTR SetIp::OnCtlColor(HDC dc, HWND control) {
    const auto brush = DefWindowProcW(hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                      reinterpret_cast<LPARAM>(control));
    if (GetDlgCtrlID(control) == IDC_STATIC_STEPS) SetTextColor(dc, RGB(255, 0, 0));
    return static_cast<INT_PTR>(brush);
}

void SetIp::OnSearchPrinters() {
    core::clearTable(m_batch);
    FillPrinterList(hwnd(), m_library, m_list, kListStyles, &m_found);
    MarkSavedFreeAddresses();
    ShowCounts();
}

void SetIp::OnAdapterChanged() {
    // the free addresses belong to the other network; the printers are searched on the new one
    SendMessageW(m_freeList, LVM_DELETEALLITEMS, 0, 0);
    setWindowText(m_freeNote, "");
    m_freeListed = false;
    if (Header_GetItemCount(ListView_GetHeader(m_list)) > 0) OnSearchPrinters();
    ShowCounts();
}

void SetIp::ShowCounts() {
    const auto filled = [](HWND list) { return Header_GetItemCount(ListView_GetHeader(list)) > 0; };
    setWindowText(m_printerCount, filled(m_list) ? core::printerCountText(itemCount(m_list)) : "");
    setWindowText(m_freeCount, filled(m_freeList) ? core::freeCountText(itemCount(m_freeList)) : "");
}

void SetIp::MarkSavedFreeAddresses() {
    int widest = 0;
    for (int i = 0; i < itemCount(m_freeList); ++i) {
        const std::string address = core::freeRowAddress(itemText(m_freeList, i, 0, 64));
        const std::wstring text = widen(core::freeRowText(address, m_batch));
        setItemText(m_freeList, i, 0, text);
        widest = std::max(widest, ListView_GetStringWidth(m_freeList, text.c_str()));
    }
    // a marked row shows whole: the column grows past the list's width (it scrolls) when it must
    if (widest > 0 && ListView_GetColumnWidth(m_freeList, 0) < widest + kFreeColumnMargin + kCellPadding)
        ListView_SetColumnWidth(m_freeList, 0, widest + kFreeColumnMargin + kCellPadding);
}

void SetIp::ShowPlanned(int row, const std::string& planned) {
    const core::RowAddress shown = core::rowAddress(itemText(m_list, row, core::kAddressColumn, 64));
    const std::wstring text = widen(core::plannedAddressText(shown.current, planned));
    setItemText(m_list, row, core::kAddressColumn, text);
    // the column grows to show the mark whole
    const int needed = ListView_GetStringWidth(m_list, text.c_str()) + kCellPadding;
    if (ListView_GetColumnWidth(m_list, core::kAddressColumn) < needed)
        ListView_SetColumnWidth(m_list, core::kAddressColumn, needed);
}

void SetIp::OnAddressesGiven(const std::vector<std::string>& given, bool own) {
    std::vector<std::string> free;
    for (int i = 0; i < itemCount(m_freeList); ++i)
        free.push_back(core::freeRowAddress(itemText(m_freeList, i, 0, 64)));
    const std::vector<std::string> kept = core::freeAfterSending(free, given);
    for (int i = itemCount(m_freeList) - 1; i >= 0; --i)
        if (std::find(kept.begin(), kept.end(), free[static_cast<std::size_t>(i)]) == kept.end())
            SendMessageW(m_freeList, LVM_DELETEITEM, static_cast<WPARAM>(i), 0);
    if (own || Header_GetItemCount(ListView_GetHeader(m_list)) > 0) {
        core::BatchTable before;
        std::memcpy(before, m_batch, sizeof before);
        OnSearchPrinters();
        std::vector<std::string> macs;
        for (int row = 0; row < itemCount(m_list); ++row)
            macs.push_back(itemText(m_list, row, core::kMacColumn, core::kMacLength));
        const std::vector<std::string> planned = core::carrySaved(before, given, macs, m_batch);
        for (int row = 0; row < itemCount(m_list); ++row)
            if (!planned[static_cast<std::size_t>(row)].empty())
                ShowPlanned(row, planned[static_cast<std::size_t>(row)]);
        MarkSavedFreeAddresses();
    }
    ShowCounts();
}

void SetIp::OnPrinterDblClk(int row) {
    m_row = row;
    // a saved row fills the boxes with the address saved for it
    const core::RowAddress shown = core::rowAddress(itemText(m_list, row, core::kAddressColumn, 64));
    FillOctets((shown.planned.empty() ? shown.current : shown.planned).substr(0, core::kAddressLength));
}

void SetIp::OnFreeDblClk(int row) {
    FillOctets(core::freeRowAddress(itemText(m_freeList, row, 0, 64)));
}

void SetIp::OnAddressMap() {
    core::PageMapInput page;
    page.local = m_services.localInterface();
    page.ownAddresses = m_services.ownAddresses();
    page.freeListed = m_freeListed;
    for (int i = 0; i < itemCount(m_freeList); ++i)
        page.freeList.push_back(core::freeRowAddress(itemText(m_freeList, i, 0, 64)));
    page.printers = m_found;
    const std::optional<quorvex::AddressMap> map = core::pageAddressMap(page);
    if (!map) {
        showMessage(hwnd(), widen(res::kAddressMapNone));
        return;
    }
    // the address goes the free list's way into the boxes
    CAddressMapDlg dialog(*map, [this](const std::string& address) { FillOctets(address); });
    dialog.DoModal(res::kAddressMapDialog, hwnd());
}

void SetIp::FillOctets(const std::string& address) {
    const std::array<std::string, 4> parts = core::splitOctets(address);
    for (const int id : kOctetIds)
        SendMessageW(item(id), EM_SETLIMITTEXT, core::kOctetLength, 0);
    for (std::size_t i = 0; i < parts.size(); ++i)
        setWindowText(item(kOctetIds[i]), parts[i]);
}

void SetIp::OnOctetUpdate(int id) {
    HWND box = item(id);
    if (core::isOctetAllowed(windowText(box))) return;
    setWindowText(box, core::kOctetReplacement);
    showWarning(hwnd(), widen(core::kOctetRuleMessage));
}

void SetIp::OnSave() {
    const int rows = itemCount(m_list);
    const bool hasRow = m_row >= 0 && m_row < rows;
    const std::string mac =
        hasRow ? itemText(m_list, m_row, core::kMacColumn, core::kMacLength) : std::string();
    std::array<std::string, 4> boxes;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i] = windowText(item(kOctetIds[i]));
    const std::vector<quorvex::Ipv4Address> own = m_services.ownAddresses();
    if (const std::optional<std::string> problem = core::saveProblem(
            batchSlot(m_list, m_row), rows, mac, boxes, m_batch, m_services.localInterface(), own)) {
        showWarning(hwnd(), widen(*problem));
        return;
    }
    // the row shows the address saved beside the one the printer answered with, never in its place
    const std::string planned = core::joinOctets(boxes);
    core::saveEntry(m_batch, batchSlot(m_list, m_row), mac, planned);
    ShowPlanned(m_row, planned);
    MarkSavedFreeAddresses();
}

void SetIp::OnBatchSet() {
    m_batchCount = BATCH_SLOTS;
    const std::vector<std::string> sent =
        core::runBatch(m_dialogs, m_services, m_batch, m_batchCount, m_found);
    if (sent.empty()) return;
    // every saved line was sent or refused (the report says which): the list then shows what the
    // printers answer, with no plan left
    core::clearTable(m_batch);
    OnAddressesGiven(sent, true);
    if (m_onGiven) m_onGiven(sent);
}

void SetIp::OnSearchFree() {
    clearList(m_freeList);
    setWindowText(m_freeNote, "");
    m_freeListed = false;
    RECT client{};
    GetClientRect(m_freeList, &client);
    SendMessageW(m_freeList, LVM_SETEXTENDEDLISTVIEWSTYLE, kListStyles, kListStyles);
    insertColumn(m_freeList, 0, core::kFreeHeading, LVCFMT_LEFT,
                 client.right - client.left - kFreeColumnMargin);
    RunBehindPopup(&SetIp::FreeScanWorker);
    MarkSavedFreeAddresses();
    ShowCounts();
}

void SetIp::OnOneKey() {
    std::vector<std::string> given;
    if (!core::runOneKey(m_dialogs, m_services, &given)) return;
    OnAddressesGiven(given, true);
    if (!given.empty() && m_onGiven) m_onGiven(given);
}

bool SetIp::Dialogs::behindPopup(const std::function<void()>& work) {
    m_page.m_work = work;
    const bool ran = m_page.RunBehindPopup(&SetIp::SequenceWorker);
    m_page.m_work = nullptr;
    return ran;
}

bool SetIp::Dialogs::askOkCancel(const core::UserText& question) {
    return win32::askOkCancel(m_page.hwnd(), widen(question));
}

void SetIp::Dialogs::show(const core::UserText& message) {
    showMessage(m_page.hwnd(), widen(message));
}

bool SetIp::Dialogs::askPlan(const core::UserText& plan) {
    return win32::askPlan(m_page.hwnd(), widen(plan));
}

void SetIp::Dialogs::refuse(const core::UserText& message) {
    showWarning(m_page.hwnd(), widen(message));
}

bool SetIp::RunBehindPopup(LPTHREAD_START_ROUTINE worker) {
    if (m_worker) {
        WaitForSingleObject(m_worker, INFINITE);
        CloseHandle(m_worker);
    }
    m_workerText.reset();
    m_workerDone = false;
    // The scan reports from its probe threads; the popup shows the last report on the UI thread.
    HWND page = hwnd();
    quorvex::setExportedScanProgress([page](int ended, int total) {
        PostMessageW(page, WM_SCAN_PROGRESS, static_cast<WPARAM>(ended), static_cast<LPARAM>(total));
    });
    m_worker = CreateThread(nullptr, 0, worker, this, 0, nullptr);
    if (!m_worker) {
        quorvex::setExportedScanProgress({});
        showMessage(hwnd(), widen(core::kWorkerStartFailed));
        return false;
    }
    m_elapsed = 1;
    SetTimer(hwnd(), TIMER_ELAPSED, 1000, nullptr);

    WaitPopup popup(*this);
    m_popup = &popup;
    popup.DoModal(res::kWaitPopup, GetAncestor(hwnd(), GA_ROOT));
    m_popup = nullptr;

    // the worker's last act was its done message, so this returns at once
    WaitForSingleObject(m_worker, INFINITE);
    CloseHandle(m_worker);
    m_worker = nullptr;
    quorvex::setExportedScanProgress({});
    if (m_workerText) {
        const core::UserText text = *m_workerText;
        m_workerText.reset();
        showMessage(hwnd(), widen(text));
    }
    return true;
}

template <class T>
void SetIp::Post(UINT message, T* payload) {
    if (!PostMessageW(hwnd(), message, 0, reinterpret_cast<LPARAM>(payload))) delete payload;
}

DWORD WINAPI SetIp::FreeScanWorker(LPVOID parameter) {
    auto* page = static_cast<SetIp*>(parameter);
    FreeAddress addresses[FREE_SLOTS];
    std::memset(addresses, 0, sizeof addresses);
    int count = FREE_SLOTS;
    const int result = page->m_library.fnGetOfflineAddr(addresses, &count);
    if (result < 0) {
        page->Post(WM_WORKER_TEXT,
                   new core::UserText(core::programText(core::scanFailureMessage(
                       core::kSearchFreeCommand, result, quorvex::lastExportedScanLackedArp()))));
    } else {
        // the addresses the record keeps for printers that are off are no free addresses
        page->Post(WM_FREE_FOUND,
                   new core::FreeListing(core::freeListing(core::readFreeAddresses(addresses, count))));
    }
    PostMessageW(page->hwnd(), WM_WORKER_DONE, 0, 0);
    return 0;
}

DWORD WINAPI SetIp::SequenceWorker(LPVOID parameter) {
    auto* page = static_cast<SetIp*>(parameter);
    page->m_work();
    PostMessageW(page->hwnd(), WM_WORKER_DONE, 0, 0);
    return 0;
}

void SetIp::OnTimer(UINT_PTR id) {
    if (id == TIMER_ELAPSED) {
        if (m_popup && m_popup->hwnd()) {
            const std::wstring text = std::to_wstring(m_elapsed) + L"/s";
            SetDlgItemTextW(m_popup->hwnd(), IDC_STATIC_ELAPSED, text.c_str());
            ++m_elapsed;
        }
    } else if (id == TIMER_DONE) {
        KillTimer(hwnd(), TIMER_DONE);
        KillTimer(hwnd(), TIMER_ELAPSED);
        if (m_popup && m_popup->hwnd()) {
            m_popup->EndDialog(IDCANCEL);
            m_popup = nullptr;
        } else {
            m_workerDone = true;  // the popup ends as soon as it starts
        }
    }
}

void WaitPopup::EndDialog(INT_PTR result) {
    ::EndDialog(hwnd(), result);
}

INT_PTR WaitPopup::onMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            if (m_page.m_workerDone) EndDialog(IDCANCEL);
            return TRUE;
        case WM_COMMAND:
            // Esc and Enter arrive as IDCANCEL and IDOK: only the page ends the popup
            return LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK;
        case WM_CLOSE:
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace qvx::win32
