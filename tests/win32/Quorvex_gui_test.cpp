// Drives Quorvex's Win32 dialogs through their controls: the program runs on a UI thread of its
// own over the fake library, and this thread clicks, double-clicks, types and answers message
// boxes with window messages, then checks what the windows show and what the library was asked.
// Screenshots of every dialog go to the folder given as the first argument (BMP).
#include <windows.h>

#include <commctrl.h>
#include <windowsx.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "FakeQuorvexDLL.h"
#include "res/resource.h"
#include "win32/CQuorvexDlg.h"

namespace {

int g_failures = 0;
std::wstring g_shots;

std::wstring w(const char* utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length - 1 : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
    return text;
}

std::string u(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

void check(bool ok, const std::string& what, int line) {
    std::printf("%s line %d: %s\n", ok ? "ok  " : "FAIL", line, what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}
#define CHECK(cond, what) check((cond), (what), __LINE__)

template <class T>
void checkEqual(const T& actual, const T& expected, const std::string& what, int line) {
    check(actual == expected, what, line);
}
void checkText(const std::wstring& actual, const std::wstring& expected, const std::string& what, int line) {
    check(actual == expected,
          what + ": \"" + u(actual) + "\"" + (actual == expected ? "" : " != \"" + u(expected) + "\""), line);
}
#define CHECK_TEXT(actual, expected, what) checkText((actual), (expected), (what), __LINE__)

bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs = 10000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < end) {
        if (condition()) return true;
        Sleep(30);
    }
    return condition();
}

std::wstring textOf(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

std::wstring className(HWND window) {
    wchar_t buffer[64] = {};
    GetClassNameW(window, buffer, 64);
    return buffer;
}

DWORD g_uiThread = 0;

// Enumeration callbacks are named functions: a lambda has not the 32-bit stdcall convention.
BOOL CALLBACK addVisible(HWND window, LPARAM list) {
    if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

BOOL CALLBACK keepLongestStatic(HWND child, LPARAM out);
BOOL CALLBACK findVisibleEdit(HWND child, LPARAM out);

std::vector<HWND> uiWindows() {
    std::vector<HWND> windows;
    EnumThreadWindows(g_uiThread, addVisible, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

HWND findWindow(const std::function<bool(HWND)>& match) {
    for (HWND window : uiWindows())
        if (match(window)) return window;
    return nullptr;
}

HWND waitWindow(const std::function<bool(HWND)>& match, DWORD timeoutMs = 10000) {
    HWND found = nullptr;
    waitFor([&] { return (found = findWindow(match)) != nullptr; }, timeoutMs);
    return found;
}

bool isDialogTitled(HWND window, const std::wstring& title) {
    return className(window) == L"#32770" && textOf(window) == title;
}

// A message box: a dialog captioned with the program's file name.
std::wstring g_caption;
bool isMessageBox(HWND window) {
    return isDialogTitled(window, g_caption);
}

std::wstring messageText(HWND box) {
    std::wstring longest;
    EnumChildWindows(box, keepLongestStatic, reinterpret_cast<LPARAM>(&longest));
    return longest;
}

BOOL CALLBACK keepLongestStatic(HWND child, LPARAM out) {
    auto* text = reinterpret_cast<std::wstring*>(out);
    if (className(child) == L"Static") {
        const std::wstring t = textOf(child);
        if (t.size() > text->size()) *text = t;
    }
    return TRUE;
}

BOOL CALLBACK findVisibleEdit(HWND child, LPARAM out) {
    if (className(child) != L"Edit" || !IsWindowVisible(child)) return TRUE;
    *reinterpret_cast<HWND*>(out) = child;
    return FALSE;
}

void screenshot(HWND window, const wchar_t* name) {
    RECT r{};
    GetWindowRect(window, &r);
    const int cx = r.right - r.left, cy = r.bottom - r.top;
    if (cx <= 0 || cy <= 0) return;
    Sleep(300);  // let it paint
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, cx, cy, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = static_cast<DWORD>((cx * 3 + 3) & ~3);
    const DWORD imageBytes = stride * static_cast<DWORD>(cy);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + imageBytes;
    const std::wstring path = g_shots + L"\\" + name + L".bmp";
    if (FILE* out = _wfopen(path.c_str(), L"wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, 1, imageBytes, out);
        std::fclose(out);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// Waits for a message box, checks its text, presses OK.
void expectMessage(const std::wstring& expected, const std::string& what, int line,
                   const wchar_t* shot = nullptr) {
    HWND box = waitWindow(isMessageBox);
    check(box != nullptr, what + ": a message box shows", line);
    if (!box) return;
    checkText(messageText(box), expected, what, line);
    if (shot) screenshot(box, shot);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
}
#define EXPECT_MESSAGE(expected, what, ...) expectMessage((expected), (what), __LINE__, ##__VA_ARGS__)

std::wstring cell(HWND list, int item, int column) {
    wchar_t buffer[128] = {};
    LVITEMW lvi{};
    lvi.iSubItem = column;
    lvi.pszText = buffer;
    lvi.cchTextMax = 128;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi));
    return buffer;
}

int rows(HWND list) {
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

int columns(HWND list) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

RECT itemRect(HWND list, int item) {
    RECT r{};
    r.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
    return r;
}

LPARAM centre(const RECT& r) {
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void click(HWND page, int id) {
    PostMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0);
}

void doubleClick(HWND list, int item) {
    const LPARAM at = centre(itemRect(list, item));
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
}

void leftClick(HWND window, LPARAM at) {
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
}

// Replaces an edit's text by typing: select all, then one character message per key.
void type(HWND edit, const wchar_t* keys) {
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (const wchar_t* k = keys; *k; ++k)
        PostMessageW(edit, WM_CHAR, static_cast<WPARAM>(*k), 1);
}

std::wstring entryText(const fake::BatchCall& call) {
    std::wstring all;
    for (const auto& [index, text] : call.entries)
        all += std::to_wstring(index) + L":" + w(text.c_str()) + L";";
    return all;
}

fake::Script threePrinters() {
    fake::Script script;
    script.printers = {"02-51-56-00-00-01\nSN00000001\n203.0.113.20",
                       "02-51-56-00-00-02\nSN00000002\n203.0.113.21",
                       "02-51-56-00-00-03\nSN00000003\n203.0.113.22"};
    return script;
}

HWND childDialogWith(HWND parent, int id) {
    for (HWND child = FindWindowExW(parent, nullptr, L"#32770", nullptr); child;
         child = FindWindowExW(parent, child, L"#32770", nullptr))
        if (GetDlgItem(child, id)) return child;
    return nullptr;
}

void localPage(HWND main, HWND page) {
    HWND list = GetDlgItem(page, IDC_LIST_PRINTERS);
    HWND freeList = GetDlgItem(page, IDC_LIST_FREE);
    HWND octets[] = {GetDlgItem(page, IDC_EDIT_OCTET1), GetDlgItem(page, IDC_EDIT_OCTET2),
                     GetDlgItem(page, IDC_EDIT_OCTET3), GetDlgItem(page, IDC_EDIT_OCTET4)};
    CHECK(columns(list) == 0 && columns(freeList) == 0, "before the first search the lists have no columns");
    CHECK(!IsWindowEnabled(octets[0]) && IsWindowEnabled(octets[3]), "only the fourth octet box takes input");

    // search
    fake::setScript(threePrinters());
    click(page, IDC_BTN_SEARCH_PRINTERS);
    CHECK(waitFor([&] { return rows(list) == 3; }), "search lists three printers");
    CHECK_TEXT(cell(list, 0, 0), L"SN00000003", "the last answer stands first: serial");
    CHECK_TEXT(cell(list, 0, 1), L"02-51-56-00-00-03", "MAC column");
    CHECK_TEXT(cell(list, 0, 2), L"203.0.113.22", "address column");
    const RECT row = itemRect(list, 0);
    // the 1 x 25 image list sets the height; the list view may add its grid line's pixel
    CHECK(row.bottom - row.top >= 25 && row.bottom - row.top <= 26,
          "rows are 25 pixels high: " + std::to_string(row.bottom - row.top));
    const DWORD styles = static_cast<DWORD>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    CHECK((styles & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES)) == (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
          "full-row select and grid lines");

    // double-click, type the host number, save
    doubleClick(list, 0);
    CHECK(waitFor([&] { return textOf(octets[3]) == L"22"; }), "double-click fills the boxes");
    CHECK_TEXT(textOf(octets[0]) + L"." + textOf(octets[1]) + L"." + textOf(octets[2]), L"203.0.113",
               "first three boxes");
    type(octets[3], L"300");
    EXPECT_MESSAGE(L"seg >= 255", "300 breaks the octet rule", L"message-octet-rule");
    CHECK_TEXT(textOf(octets[3]), L"198", "the box is reset to 198");
    type(octets[3], L"77");
    CHECK(waitFor([&] { return textOf(octets[3]) == L"77"; }), "host number typed");
    click(page, IDC_BTN_SAVE);
    CHECK(waitFor([&] { return cell(list, 0, 2) == L"203.0.113.77"; }),
          "save shows the new address in the row");
    screenshot(main, L"main-local-page");

    // batch
    fake::Script replies = threePrinters();
    replies.replies = {"ok-3;"};
    fake::setScript(replies);
    click(page, IDC_BTN_BATCH_SET);
    EXPECT_MESSAGE(L"ok-3;", "batch shows the replies", L"message-batch");
    fake::Calls calls = fake::calls();
    CHECK(!calls.batches.empty(), "batch called the library");
    if (!calls.batches.empty()) {
        CHECK_TEXT(entryText(calls.batches.back()), L"0:02-51-56-00-00-03\n203.0.113.77;",
                   "the saved slot only");
        CHECK(calls.batches.back().countIn == 32 && !calls.batches.back().gatewayGiven &&
                  !calls.batches.back().maskGiven,
              "32 slots, the adapter's mask and gateway");
    }

    // free-address search behind the popup
    fake::Script free = threePrinters();
    free.freeAddresses = {"203.0.113.100", "203.0.113.101"};
    free.holdFreeScan = true;
    free.progressEnded = 120;
    fake::setScript(free);
    click(page, IDC_BTN_SEARCH_FREE);
    HWND popup = waitWindow([](HWND window) { return GetDlgItem(window, IDC_STATIC_ELAPSED) != nullptr; });
    CHECK(popup != nullptr, "the wait popup shows");
    if (popup) {
        HWND elapsed = GetDlgItem(popup, IDC_STATIC_ELAPSED);
        CHECK_TEXT(textOf(elapsed), L"1/s", "the popup starts at 1/s");
        CHECK(!IsWindowEnabled(main), "the main dialog takes no input behind the popup");
        const LONG style = GetWindowLongW(popup, GWL_STYLE);
        CHECK((style & WS_CAPTION) == WS_CAPTION && !(style & WS_SYSMENU) && textOf(popup).empty(),
              "a caption bar without text or system menu");
        CHECK(waitFor([&] { return textOf(elapsed) == L"2/s"; }, 8000), "the seconds count up");
        HWND progress = GetDlgItem(popup, IDC_STATIC_PROGRESS);
        CHECK(waitFor([&] { return textOf(progress) == w("已完成 120/254"); }), "the scan's progress shows");
        PostMessageW(popup, WM_COMMAND, IDCANCEL, 0);  // Esc
        Sleep(300);
        CHECK(IsWindowVisible(popup), "Esc does not close the popup");
        screenshot(popup, L"wait-popup");
        fake::releaseFreeScan();
        CHECK(waitFor([&] { return !IsWindow(popup); }), "the popup closes when the worker ends");
    }
    CHECK(waitFor([&] { return rows(freeList) == 2; }), "two free addresses listed");
    CHECK_TEXT(cell(freeList, 0, 0), L"203.0.113.100", "library order");
    CHECK(IsWindowEnabled(main), "the main dialog takes input again");

    // a free address for the chosen row
    doubleClick(freeList, 1);
    CHECK(waitFor([&] { return textOf(octets[3]) == L"101"; }),
          "double-click on a free address fills the boxes");
    click(page, IDC_BTN_SAVE);
    CHECK(waitFor([&] { return cell(list, 0, 2) == L"203.0.113.101"; }), "the printer row keeps its place");
    screenshot(main, L"main-local-page-free");

    // one-key: three printers, two free addresses
    fake::Script oneKey = threePrinters();
    oneKey.freeAddresses = {"203.0.113.100", "203.0.113.101"};
    oneKey.replies = {"r1;", "r2;"};
    fake::setScript(oneKey);
    const std::size_t before = fake::calls().batches.size();
    click(page, IDC_BTN_ONE_KEY);
    EXPECT_MESSAGE(L"r1;\nr2;\n" + w("以下打印机没有可用空闲IP地址，未设置：") + L"02-51-56-00-00-03",
                   "one-key shows the replies and the printer left over", L"message-one-key");
    calls = fake::calls();
    CHECK(calls.batches.size() == before + 1, "one-key sent one batch");
    if (calls.batches.size() == before + 1)
        CHECK_TEXT(entryText(calls.batches.back()),
                   L"0:02-51-56-00-00-01\n203.0.113.100;1:02-51-56-00-00-02\n203.0.113.101;",
                   "printer i takes free address i");

    // 文件 > 导出列表…: both lists into one UTF-8 CSV file
    PostMessageW(main, WM_COMMAND, ID_FILE_EXPORT, 0);
    HWND save = waitWindow([](HWND window) { return isDialogTitled(window, w("导出列表")); });
    CHECK(save != nullptr, "export asks for the file");
    if (save) {
        HWND name = nullptr;
        EnumChildWindows(save, findVisibleEdit, reinterpret_cast<LPARAM>(&name));
        const std::wstring path = g_shots + L"\\lists.csv";
        DeleteFileW(path.c_str());
        if (name) SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageW(save, WM_COMMAND, IDOK, 0);
        std::string csv;
        waitFor([&] {
            FILE* in = _wfopen(path.c_str(), L"rb");
            if (!in) return false;
            char buffer[1024] = {};
            csv.assign(buffer, std::fread(buffer, 1, sizeof buffer - 1, in));
            std::fclose(in);
            return !csv.empty();
        });
        CHECK(
            csv.rfind("\xEF\xBB\xBF序列号,MAC地址,IP地址\r\nSN00000003,02-51-56-00-00-03,203.0.113.101\r\n",
                      0) == 0 &&
                csv.find("\r\n\r\n可用空闲IP地址\r\n203.0.113.100\r\n203.0.113.101\r\n") != std::string::npos,
            "the CSV holds both lists in UTF-8: " + csv.substr(0, 60));
    }

    // a failed search is a message, not empty rows
    fake::Script failing = threePrinters();
    failing.printerResult = QUORVEX_ERR_BIND;
    fake::setScript(failing);
    click(page, IDC_BTN_SEARCH_PRINTERS);
    EXPECT_MESSAGE(w("搜索打印机信息失败：无法绑定本地端口，可能另一个搜索正在进行。"), "failed search");
    CHECK(rows(list) == 0 && columns(list) == 3, "columns and no rows after a failed search");
}

void otherPage(HWND main, HWND tab, HWND page) {
    RECT tabRect{};
    SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tabRect));
    leftClick(tab, centre(tabRect));
    CHECK(waitFor([&] { return IsWindowVisible(page); }), "clicking tab 1 shows the other page");
    HWND list = GetDlgItem(page, IDC_LIST_PRINTERS);
    fake::setScript(threePrinters());
    click(page, IDC_BTN_SEARCH_PRINTERS_OTHER);
    CHECK(waitFor([&] { return rows(list) == 3; }), "search on the other page");
    const DWORD styles = static_cast<DWORD>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    CHECK((styles & LVS_EX_SIMPLESELECT) != 0, "simple select on the other page");

    // select row 1 and right-click it: the context menu
    leftClick(list, centre(itemRect(list, 1)));
    CHECK(waitFor([&] { return SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0) == 1; }),
          "row 1 is the selection mark");
    const LPARAM at = centre(itemRect(list, 1));
    POINT cursor{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    ClientToScreen(list, &cursor);
    SetCursorPos(cursor.x, cursor.y);  // the menu opens at the cursor
    PostMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageW(list, WM_RBUTTONUP, 0, at);
    HWND menu = waitWindow([](HWND window) { return className(window) == L"#32768"; }, 5000);
    CHECK(menu != nullptr, "right-click on a row shows the context menu");
    const std::wstring manualTitle = w("其它网段手动输入网络参数");
    HWND dlg = nullptr;
    if (menu) {
        screenshot(main, L"context-menu");
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        dlg = waitWindow([&](HWND window) { return isDialogTitled(window, manualTitle); }, 4000);
        CHECK(dlg != nullptr, "choosing 手动输入 opens the manual dialog");
    }
    if (!dlg) {
        // the menu's own loop did not take the keys: choose the command as the menu would
        if (menu) PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(page, WM_COMMAND, ID_MODIFY_MANUAL, 0);
        dlg = waitWindow([&](HWND window) { return isDialogTitled(window, manualTitle); });
    }
    CHECK(dlg != nullptr, "the manual dialog shows");
    if (!dlg) return;
    CHECK_TEXT(textOf(GetDlgItem(dlg, IDC_EDIT_MAC)), L"02-51-56-00-00-02",
               "the MAC of the selection mark's row");
    CHECK_TEXT(className(GetDlgItem(dlg, IDC_IP_ADDRESS)), std::wstring(WC_IPADDRESSW),
               "an IP address control");
    SendMessageW(GetDlgItem(dlg, IDC_IP_ADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(198, 51, 100, 77));
    SendMessageW(GetDlgItem(dlg, IDC_IP_GATEWAY), IPM_SETADDRESS, 0, MAKEIPADDRESS(198, 51, 100, 1));
    SendMessageW(GetDlgItem(dlg, IDC_IP_MASK), IPM_SETADDRESS, 0, MAKEIPADDRESS(255, 255, 255, 0));
    screenshot(dlg, L"manual-dialog");
    const std::size_t before = fake::calls().batches.size();
    click(dlg, IDOK);
    CHECK(waitFor([&] { return cell(list, 1, 2) == L"198.51.100.77"; }), "the row shows the typed address");
    fake::Calls calls = fake::calls();
    CHECK(calls.batches.size() == before + 1, "one assignment sent");
    if (calls.batches.size() == before + 1) {
        const fake::BatchCall& call = calls.batches.back();
        CHECK_TEXT(entryText(call), L"0:02-51-56-00-00-02\n198.51.100.77;", "entry 0 only");
        CHECK(call.gateway == "198.51.100.1" && call.mask == "255.255.255.0", "typed gateway and mask");
    }

    // a blank mask is refused, nothing sent
    PostMessageW(page, WM_COMMAND, ID_MODIFY_MANUAL, 0);
    dlg = waitWindow([&](HWND window) { return isDialogTitled(window, manualTitle); });
    CHECK(dlg != nullptr, "the manual dialog shows again");
    if (!dlg) return;
    SendMessageW(GetDlgItem(dlg, IDC_IP_ADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(198, 51, 100, 88));
    SendMessageW(GetDlgItem(dlg, IDC_IP_GATEWAY), IPM_SETADDRESS, 0, MAKEIPADDRESS(198, 51, 100, 1));
    click(dlg, IDOK);
    EXPECT_MESSAGE(w("输入参数不合法"), "a blank mask is refused", L"message-manual-refused");
    CHECK(fake::calls().batches.size() == before + 1, "nothing sent after a refusal");
    CHECK_TEXT(cell(list, 1, 2), L"198.51.100.77", "the row is unchanged");

    // a failed assignment leaves the row as it was
    fake::Script failing = threePrinters();
    failing.batchResult = QUORVEX_ERR_BIND;
    fake::setScript(failing);
    PostMessageW(page, WM_COMMAND, ID_MODIFY_MANUAL, 0);
    dlg = waitWindow([&](HWND window) { return isDialogTitled(window, manualTitle); });
    if (!dlg) return;
    SendMessageW(GetDlgItem(dlg, IDC_IP_ADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(198, 51, 100, 99));
    SendMessageW(GetDlgItem(dlg, IDC_IP_GATEWAY), IPM_SETADDRESS, 0, MAKEIPADDRESS(198, 51, 100, 1));
    SendMessageW(GetDlgItem(dlg, IDC_IP_MASK), IPM_SETADDRESS, 0, MAKEIPADDRESS(255, 255, 255, 0));
    click(dlg, IDOK);
    EXPECT_MESSAGE(w("设置打印机IP失败：无法绑定本地端口，可能另一个搜索正在进行。"), "failed assignment");
    CHECK_TEXT(cell(list, 1, 2), L"198.51.100.77", "no list update after a failed assignment");
    screenshot(main, L"main-other-page");
}

void adapterMenu(HWND main, HWND local) {
    fake::Script script = threePrinters();
    script.adapters = {{"eth0", quorvex::Ipv4Address{{203, 0, 113, 10}}, 24},
                       {"eth1", quorvex::Ipv4Address{{198, 51, 100, 10}}, 24}};
    script.ruleChooses = "eth0";
    fake::setScript(script);
    HMENU adapters = GetSubMenu(GetMenu(main), 1);
    SendMessageW(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(adapters), 1);
    CHECK(GetMenuItemCount(adapters) == 2, "the 网卡 menu lists the PC's adapters");
    wchar_t label[64] = {};
    GetMenuStringW(adapters, 1, label, 64, MF_BYPOSITION);
    CHECK_TEXT(label, L"eth1  198.51.100.10/24", "an adapter's name, address and prefix");
    CHECK((GetMenuState(adapters, 0, MF_BYPOSITION) & MF_CHECKED) != 0, "the adapter in use is checked");
    PostMessageW(main, WM_COMMAND, ID_ADAPTER_FIRST + 1, 0);
    CHECK(waitFor([&] { return textOf(main) == w("Quorvex 2022-01-13 — 网卡 eth1  198.51.100.10/24"); }),
          "the title names the chosen adapter: " + u(textOf(main)));
    click(local, IDC_BTN_SEARCH_PRINTERS);
    CHECK(waitFor([&] {
              const fake::Calls calls = fake::calls();
              return !calls.sides.empty() && calls.sides.back().interfaceName == "eth1";
          }),
          "the next search runs on the chosen adapter");
}

void aboutBox(HWND main) {
    HMENU system = GetSystemMenu(main, FALSE);
    wchar_t item[64] = {};
    GetMenuStringW(system, 16, item, 64, MF_BYCOMMAND);
    CHECK_TEXT(item, w("关于 Quorvex(&A)..."), "the system menu's About item");
    PostMessageW(main, WM_SYSCOMMAND, 16, 0);
    const std::wstring title = w("关于 Quorvex");
    HWND about = waitWindow([&](HWND window) { return isDialogTitled(window, title); });
    CHECK(about != nullptr, "the About box shows");
    if (!about) return;
    screenshot(about, L"about");
    click(about, IDOK);
    CHECK(waitFor([&] { return !IsWindow(about); }), "OK closes the About box");
}

DWORD WINAPI uiThread(LPVOID) {
    return static_cast<DWORD>(qvx::win32::runQuorvex());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    g_shots = argc > 1 ? argv[1] : L".";
    CreateDirectoryW(g_shots.c_str(), nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    g_caption = path;
    g_caption.erase(0, g_caption.find_last_of(L"\\/") + 1);
    g_caption.erase(g_caption.rfind(L'.'));

    fake::reset();
    HANDLE ui = CreateThread(nullptr, 0, uiThread, nullptr, 0, &g_uiThread);
    HWND main = waitWindow([](HWND window) { return isDialogTitled(window, L"Quorvex 2022-01-13"); }, 30000);
    CHECK(main != nullptr, "the main dialog shows");
    if (!main) return 1;
    HWND tab = GetDlgItem(main, IDC_TAB_PAGES);
    HWND local = childDialogWith(tab, IDC_BTN_SEARCH_PRINTERS);
    HWND other = childDialogWith(tab, IDC_BTN_SEARCH_PRINTERS_OTHER);
    CHECK(local && other, "both pages are children of the tab control");
    CHECK(local && IsWindowVisible(local) && other && !IsWindowVisible(other), "the local page shows first");
    CHECK(GetMenu(main) != nullptr, "the main dialog has its menu");
    screenshot(main, L"main-start");
    if (local && other) {
        localPage(main, local);
        otherPage(main, tab, other);
        adapterMenu(main, local);
    }
    aboutBox(main);

    PostMessageW(main, WM_CLOSE, 0, 0);
    CHECK(WaitForSingleObject(ui, 10000) == WAIT_OBJECT_0, "closing the main dialog ends the program");
    std::printf("%d failure(s)\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
