#include "win32/CQuorvexDlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "core/AdapterText.h"
#include "core/Batch.h"
#include "core/CsvExport.h"
#include "core/JournalRelease.h"
#include "core/Records.h"
#include "quorvex/exported_choice.h"
#include "res/COtherSetIp_res.h"
#include "res/CQuorvexDlg_res.h"
#include "res/SetIp_res.h"
#include "res/resource.h"
#include "win32/DialogBuilder.h"
#include "win32/PrinterList.h"
#include "win32/Text.h"

namespace qvx::win32 {

namespace {

// The pages sit inside the tab control's client rectangle, short of its tabs and border.
constexpr int kPageLeft = 20;
constexpr int kPageTop = 25;
constexpr int kPageRight = 8;
constexpr int kPageBottom = 8;

constexpr int kAdapterPopup = 1;  // 文件, 网卡 before the template's 说明
constexpr int kLocalTab = 0;
constexpr int kOtherTab = 1;

void insertTab(HWND tab, int index, const wchar_t* text) {
    std::wstring copy = text;
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = copy.data();
    SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

/// Asks for a file name (`suggested` first) and writes `csv` there. The file is UTF-8 for
/// spreadsheet programs: the core's texts are GBK here, after its byte-order mark.
void saveCsvAs(HWND owner, const char* suggested, const std::string& csv) {
    std::wstring path = widen(suggested);
    path.resize(MAX_PATH, L'\0');
    std::wstring filter = widen("CSV 文件 (*.csv)");
    filter += std::wstring(1, L'\0') + L"*.csv" + std::wstring(2, L'\0');
    const std::wstring title = widen("导出列表");
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = L"csv";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog)) return;

    constexpr std::size_t kMarkLength = 3;
    const std::string bytes =
        csv.substr(0, kMarkLength) + utf8(widen(std::string_view(csv).substr(kMarkLength)));
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = file != INVALID_HANDLE_VALUE &&
                    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!ok) showMessage(owner, widen("导出列表失败：错误 ") + std::to_wstring(error));
}

}  // namespace

void CJournalDlg::FillList() {
    const core::JournalListing listing = core::readJournalList();
    m_rows = listing.rows;
    // The journal's texts are UTF-8; here the program's texts, and so the export, are GBK.
    for (core::JournalListRow& row : m_rows)
        for (std::string* text :
             {&row.time, &row.localTime, &row.serial, &row.mac, &row.oldAddress, &row.newAddress, &row.run})
            *text = narrow(widenUtf8(*text));
    HWND list = item(IDC_LIST_JOURNAL);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const core::JournalListRow& r = m_rows[row];
        const std::vector<std::string> cells = core::journalListCells(r);
        const int at = insertItem(list, static_cast<int>(row), widen(cells.front()));
        for (std::size_t column = 1; column < cells.size(); ++column)
            setItemText(list, at, static_cast<int>(column), widen(cells[column]));
    }
    if (listing.problem) showMessage(hwnd(), widen(*listing.problem));
}

void CJournalDlg::OnReleaseReservation() {
    const auto row = static_cast<int>(
        SendMessageW(item(IDC_LIST_JOURNAL), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    const core::JournalListRow* chosen =
        row >= 0 && row < static_cast<int>(m_rows.size()) ? &m_rows[static_cast<std::size_t>(row)] : nullptr;
    // the row names the PC's side the program works on now
    if (core::releaseFromJournalList(m_dialogs, chosen,
                                     quorvex::findLocalInterface(quorvex::exportedLocalSide())))
        FillList();
}

bool CJournalDlg::Dialogs::behindPopup(const std::function<void()>& work) {
    work();  // the release writes one row: no popup
    return true;
}

bool CJournalDlg::Dialogs::askOkCancel(const core::UserText& question) {
    return win32::askOkCancel(m_dialog.hwnd(), widen(question));
}

void CJournalDlg::Dialogs::show(const core::UserText& message) {
    showMessage(m_dialog.hwnd(), widen(message));
}

INT_PTR CJournalDlg::onMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        HWND list = item(IDC_LIST_JOURNAL);
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        constexpr int kWidths[core::kJournalColumns] = {140, 90, 95, 120, 100, 100, 150, 60};
        for (std::size_t column = 0; column < core::kJournalColumns; ++column)
            insertColumn(list, static_cast<int>(column), core::kJournalHeadings[column], LVCFMT_LEFT,
                         kWidths[column]);
        FillList();
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_BTN_RELEASE_RESERVATION) {
        OnReleaseReservation();
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_BTN_EXPORT_JOURNAL) {
        saveCsvAs(hwnd(), "操作记录.csv", core::journalListCsv(m_rows));
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hwnd(), LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR CAboutDlg::onMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hwnd(), LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

CQuorvexDlg::CQuorvexDlg()
    : m_hIcon(static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0))),
      m_hSmallIcon(
          static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0))) {}

CQuorvexDlg::~CQuorvexDlg() {
    if (m_hIcon) DestroyIcon(m_hIcon);
    if (m_hSmallIcon) DestroyIcon(m_hSmallIcon);
}

INT_PTR CQuorvexDlg::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) != IDM_ABOUT_ITEM) return FALSE;
            OnSysCommand(wParam);
            return TRUE;
        case WM_PAINT:
            return OnPaint();
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(m_hIcon);
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom != IDC_TAB_PAGES || header->code != TCN_SELCHANGE) return FALSE;
            OnTabSelChange();
            setResult(0);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == ID_HELP_ABOUT) {
                OnAbout();
                return TRUE;
            }
            if (LOWORD(wParam) == ID_FILE_EXPORT) {
                OnExportList();
                return TRUE;
            }
            if (LOWORD(wParam) == ID_VIEW_ADDRESS_MAP) {
                // the map fills the local page's boxes: that page is the one shown
                SendMessageW(m_tab, TCM_SETCURSEL, kLocalTab, 0);
                OnTabSelChange();
                m_localPage.OnAddressMap();
                return TRUE;
            }
            if (LOWORD(wParam) == ID_FILE_JOURNAL) {
                CJournalDlg journal;
                journal.DoModal(res::kJournalDialog, hwnd());
                return TRUE;
            }
            if (LOWORD(wParam) >= ID_ADAPTER_FIRST &&
                static_cast<std::size_t>(LOWORD(wParam) - ID_ADAPTER_FIRST) < m_adapters.size()) {
                OnAdapterChosen(static_cast<std::size_t>(LOWORD(wParam) - ID_ADAPTER_FIRST));
                return TRUE;
            }
            // Enter and Esc inside a page reach the main dialog as IDOK and IDCANCEL: they do
            // nothing; the close box ends the program (WM_CLOSE).
            return LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL;
        case WM_INITMENUPOPUP:
            if (reinterpret_cast<HMENU>(wParam) != GetSubMenu(GetMenu(hwnd()), kAdapterPopup)) return FALSE;
            OnAdapterMenu(reinterpret_cast<HMENU>(wParam));
            return TRUE;
        case WM_CLOSE:
            EndDialog(hwnd(), IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CQuorvexDlg::OnInitDialog() {
    if (HMENU system = GetSystemMenu(hwnd(), FALSE)) {
        if (const char* about = findString(res::kStrings, IDS_ABOUT_ITEM); about && *about) {
            AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(system, MF_STRING, IDM_ABOUT_ITEM, widen(about).c_str());
        }
    }
    // The menu bar comes from its table; the window grows by it, so the client area keeps the
    // template's size, as with a menu named in a template.
    RECT client{};
    GetClientRect(hwnd(), &client);
    SetMenu(hwnd(), buildMenuBar({&res::kListAndAdapterMenu, &res::kMainMenu}));
    RECT frame = client;
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE)), TRUE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE)));
    SetWindowPos(hwnd(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));

    m_tab = item(IDC_TAB_PAGES);
    insertTab(m_tab, kLocalTab, widen(res::kTabTexts[kLocalTab]).c_str());
    insertTab(m_tab, kOtherTab, widen(res::kTabTexts[kOtherTab]).c_str());

    m_localPage.Create(res::kLocalPage, m_tab);
    m_otherPage.Create(res::kOtherPage, m_tab);
    // what a sending of one page gave away, the other page shows too
    m_localPage.m_onGiven = [this](const std::vector<std::string>& given) {
        m_otherPage.OnAddressesGiven(given);
    };
    m_otherPage.m_onGiven = [this](const std::vector<std::string>& given) {
        m_localPage.OnAddressesGiven(given);
    };
    RECT pages{};
    GetClientRect(m_tab, &pages);
    pages.left += kPageLeft;
    pages.top += kPageTop;
    pages.right -= kPageRight;
    pages.bottom -= kPageBottom;
    for (HWND page : {m_localPage.hwnd(), m_otherPage.hwnd()})
        MoveWindow(page, pages.left, pages.top, pages.right - pages.left, pages.bottom - pages.top, FALSE);

    ShowWindow(m_localPage.hwnd(), SW_SHOW);
    ShowWindow(m_otherPage.hwnd(), SW_HIDE);
    SendMessageW(m_tab, TCM_SETCURSEL, kLocalTab, 0);

    RestoreAdapter();
    ShowAdapterInTitle();
    return TRUE;
}

namespace {

// where the chosen adapter is remembered between runs: the user's own part of the registry
constexpr const wchar_t* kSettingsKey = L"Software\\Quorvex";
constexpr const wchar_t* kAdapterNameValue = L"AdapterName";
constexpr const wchar_t* kAdapterAddressValue = L"AdapterAddress";

std::string readSetting(const wchar_t* value) {
    wchar_t text[256]{};
    DWORD size = sizeof text - sizeof text[0];  // room for the terminator RegGetValueW adds
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, value, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return {};
    return utf8(text);
}

void writeSetting(HKEY key, const wchar_t* value, const std::string& text) {
    const std::wstring wide = widenUtf8(text);
    RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

void CQuorvexDlg::RestoreAdapter() {
    const std::string name = readSetting(kAdapterNameValue);
    const auto address = quorvex::Ipv4Address::parse(readSetting(kAdapterAddressValue));
    if (const auto adapter = core::rememberedAdapter(quorvex::listAdapters(), name, address))
        quorvex::setExportedLocalSide({adapter->name, adapter->address});
}

void CQuorvexDlg::RememberAdapter(const quorvex::Adapter& adapter) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;  // not remembered: the next run starts on the library's own choice
    writeSetting(key, kAdapterNameValue, adapter.name);
    writeSetting(key, kAdapterAddressValue, adapter.address.toString());
    RegCloseKey(key);
}

void CQuorvexDlg::ShowAdapterInTitle() {
    const auto inUse = core::adapterInUse(quorvex::listAdapters(),
                                          quorvex::findLocalInterface(quorvex::exportedLocalSide()));
    SetWindowTextW(hwnd(), widen(core::titleWithAdapter(res::kMainTitle, inUse)).c_str());
}

void CQuorvexDlg::OnAdapterMenu(HMENU menu) {
    while (GetMenuItemCount(menu) > 0)
        DeleteMenu(menu, 0, MF_BYPOSITION);
    m_adapters = quorvex::listAdapters();
    const auto inUse =
        core::adapterInUse(m_adapters, quorvex::findLocalInterface(quorvex::exportedLocalSide()));
    for (std::size_t i = 0; i < m_adapters.size(); ++i) {
        const bool checked =
            inUse && inUse->name == m_adapters[i].name && inUse->address == m_adapters[i].address;
        AppendMenuW(menu, MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), ID_ADAPTER_FIRST + i,
                    widen(core::adapterLabel(m_adapters[i])).c_str());
    }
    if (m_adapters.empty()) AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, widen(core::kNoAdapter).c_str());
}

void CQuorvexDlg::OnAdapterChosen(std::size_t index) {
    quorvex::setExportedLocalSide({m_adapters[index].name, m_adapters[index].address});
    RememberAdapter(m_adapters[index]);
    ShowAdapterInTitle();
    m_localPage.OnAdapterChanged();
    m_otherPage.OnAdapterChanged();
}

void CQuorvexDlg::OnSysCommand(WPARAM) {
    OnAbout();
}

BOOL CQuorvexDlg::OnPaint() {
    if (!IsIconic(hwnd())) return FALSE;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd(), &paint);
    SendMessageW(hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(hwnd(), &client);
    const int cx = GetSystemMetrics(SM_CXICON);
    const int cy = GetSystemMetrics(SM_CYICON);
    DrawIcon(dc, (client.right - client.left - cx + 1) / 2, (client.bottom - client.top - cy + 1) / 2,
             m_hIcon);
    EndPaint(hwnd(), &paint);
    return TRUE;
}

void CQuorvexDlg::OnTabSelChange() {
    switch (SendMessageW(m_tab, TCM_GETCURSEL, 0, 0)) {
        case kLocalTab:
            ShowWindow(m_localPage.hwnd(), SW_SHOW);
            ShowWindow(m_otherPage.hwnd(), SW_HIDE);
            break;
        case kOtherTab:
            ShowWindow(m_localPage.hwnd(), SW_HIDE);
            ShowWindow(m_otherPage.hwnd(), SW_SHOW);
            break;
        default:
            break;
    }
}

void CQuorvexDlg::OnExportList() {
    constexpr int kCellLength = 64;
    const bool local = SendMessageW(m_tab, TCM_GETCURSEL, 0, 0) == kLocalTab;
    HWND page = local ? m_localPage.hwnd() : m_otherPage.hwnd();
    std::vector<core::PrinterFields> printers;
    HWND list = GetDlgItem(page, IDC_LIST_PRINTERS);
    for (int row = 0; row < itemCount(list); ++row)
        printers.push_back({itemText(list, row, core::kSerialColumn, kCellLength),
                            itemText(list, row, core::kMacColumn, kCellLength),
                            itemText(list, row, core::kAddressColumn, kCellLength)});
    std::vector<std::string> free;
    if (HWND freeList = local ? GetDlgItem(page, IDC_LIST_FREE) : nullptr) {
        for (int row = 0; row < itemCount(freeList); ++row)
            free.push_back(core::freeRowAddress(itemText(freeList, row, 0, kCellLength)));
    }

    saveCsvAs(hwnd(), "打印机列表.csv", core::listsCsv(printers, free));
}

void CQuorvexDlg::OnAbout() {
    CAboutDlg about;
    about.DoModal(res::kAboutDialog, hwnd());
}

int runQuorvex() {
    // The window classes of the common controls; the IP address control is among the internet
    // classes, which the list-view-and-tab set does not include.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&controls);
    CQuorvexDlg dlg;
    dlg.DoModal(res::kMainDialog, nullptr);
    return 0;
}

}  // namespace qvx::win32
