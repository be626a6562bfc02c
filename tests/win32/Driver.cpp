#include "Driver.h"

#include <windowsx.h>

#include <cstdio>

#include "res/resource.h"
#include "win32/CQuorvexDlg.h"
#include "win32/Text.h"

namespace driver {

namespace {

int g_failures = 0;
std::wstring g_shots = L".";
std::wstring g_caption;
DWORD g_uiThread = 0;
HANDLE g_ui = nullptr;

// Enumeration callbacks are named functions: a lambda has not the 32-bit stdcall convention.
BOOL CALLBACK addVisible(HWND window, LPARAM list) {
    if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

BOOL CALLBACK keepLongestStatic(HWND child, LPARAM out) {
    auto* text = reinterpret_cast<std::wstring*>(out);
    if (className(child) == L"Static") {
        const std::wstring t = textOf(child);
        if (t.size() > text->size()) *text = t;
    }
    return TRUE;
}

BOOL CALLBACK countButtons(HWND child, LPARAM out) {
    if (className(child) == L"Button" && IsWindowVisible(child)) ++*reinterpret_cast<int*>(out);
    return TRUE;
}

std::vector<HWND> uiWindows() {
    std::vector<HWND> windows;
    EnumThreadWindows(g_uiThread, addVisible, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

DWORD WINAPI uiThread(LPVOID) {
    return static_cast<DWORD>(qvx::win32::runQuorvex());
}

}  // namespace

std::wstring w(const char* utf8) {
    return qvx::win32::widenUtf8(utf8);
}

std::string u(const std::wstring& text) {
    return qvx::win32::utf8(text);
}

void check(bool ok, const std::string& what, int line) {
    std::printf("%s line %d: %s\n", ok ? "ok  " : "FAIL", line, what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

void checkText(const std::wstring& actual, const std::wstring& expected, const std::string& what, int line) {
    check(actual == expected,
          what + ": \"" + u(actual) + "\"" + (actual == expected ? "" : " != \"" + u(expected) + "\""), line);
}

int failures() {
    return g_failures;
}

bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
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

HWND startProgram(const std::wstring& title) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    g_caption = path;
    g_caption.erase(0, g_caption.find_last_of(L"\\/") + 1);
    g_caption.erase(g_caption.rfind(L'.'));
    g_ui = CreateThread(nullptr, 0, uiThread, nullptr, 0, &g_uiThread);
    if (!g_ui) return nullptr;
    return waitWindow(
        [&](HWND window) { return className(window) == L"#32770" && textOf(window).starts_with(title); },
        30000);
}

bool closeProgram(HWND main) {
    PostMessageW(main, WM_CLOSE, 0, 0);
    return g_ui && WaitForSingleObject(g_ui, 10000) == WAIT_OBJECT_0;
}

HWND findWindow(const std::function<bool(HWND)>& match) {
    for (HWND window : uiWindows())
        if (match(window)) return window;
    return nullptr;
}

HWND waitWindow(const std::function<bool(HWND)>& match, DWORD timeoutMs) {
    HWND found = nullptr;
    waitFor([&] { return (found = findWindow(match)) != nullptr; }, timeoutMs);
    return found;
}

bool isDialogTitled(HWND window, const std::wstring& title) {
    return className(window) == L"#32770" && textOf(window) == title;
}

bool isMessageBox(HWND window) {
    return isDialogTitled(window, g_caption);
}

std::wstring messageText(HWND box) {
    std::wstring longest;
    EnumChildWindows(box, keepLongestStatic, reinterpret_cast<LPARAM>(&longest));
    return longest;
}

HWND childDialogWith(HWND parent, int id) {
    for (HWND child = FindWindowExW(parent, nullptr, L"#32770", nullptr); child;
         child = FindWindowExW(parent, child, L"#32770", nullptr))
        if (GetDlgItem(child, id)) return child;
    return nullptr;
}

void setScreenshotFolder(const std::wstring& folder) {
    g_shots = folder;
    CreateDirectoryW(g_shots.c_str(), nullptr);
}

const std::wstring& screenshotFolder() {
    return g_shots;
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

void expectMessage(const std::wstring& expected, const std::string& what, int line, const wchar_t* shot) {
    HWND box = waitWindow(isMessageBox);
    check(box != nullptr, what + ": a message box shows", line);
    if (!box) return;
    checkText(messageText(box), expected, what, line);
    int buttons = 0;
    EnumChildWindows(box, countButtons, reinterpret_cast<LPARAM>(&buttons));
    checkText(textOf(GetDlgItem(box, IDOK)), w("确定"), what + ": one button, 确定", line);
    check(buttons == 1, what + ": one button", line);
    if (shot) screenshot(box, shot);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
}

std::wstring answerMessage(int button, const std::string& what, int line, const wchar_t* shot) {
    HWND box = waitWindow(isMessageBox);
    check(box != nullptr, what + ": a message box shows", line);
    if (!box) return {};
    const std::wstring text = messageText(box);
    check(GetDlgItem(box, button) != nullptr, what + ": it has the button pressed", line);
    if (shot) screenshot(box, shot);
    PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
    waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
    return text;
}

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

int findRow(HWND list, int column, const std::wstring& text) {
    for (int row = 0; row < rows(list); ++row)
        if (cell(list, row, column) == text) return row;
    return -1;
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

bool clickTab(HWND tab, int index, HWND page) {
    RECT r{};
    SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    leftClick(tab, centre(r));
    return waitFor([&] { return IsWindowVisible(page); });
}

void type(HWND edit, const wchar_t* keys) {
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (const wchar_t* k = keys; *k; ++k)
        PostMessageW(edit, WM_CHAR, static_cast<WPARAM>(*k), 1);
}

HWND openManualDialog(HWND main, HWND page, int row, const wchar_t* shot) {
    HWND list = GetDlgItem(page, IDC_LIST_PRINTERS);
    leftClick(list, centre(itemRect(list, row)));
    CHECK(waitFor([&] { return SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0) == row; }),
          "row " + std::to_string(row) + " is the selection mark");
    const LPARAM at = centre(itemRect(list, row));
    POINT cursor{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    ClientToScreen(list, &cursor);
    SetCursorPos(cursor.x, cursor.y);  // the menu opens at the cursor
    PostMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageW(list, WM_RBUTTONUP, 0, at);
    HWND menu = waitWindow([](HWND window) { return className(window) == L"#32768"; }, 5000);
    CHECK(menu != nullptr, "right-click on a row shows the context menu");
    const std::wstring manualTitle = w("其它网段手动输入网络参数");
    const auto isManual = [&](HWND window) { return isDialogTitled(window, manualTitle); };
    HWND dialog = nullptr;
    if (menu) {
        if (shot) screenshot(main, shot);
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        dialog = waitWindow(isManual, 4000);
        CHECK(dialog != nullptr, "choosing 手动输入 opens the manual dialog");
    }
    if (!dialog) {
        // the menu's own loop did not take the keys: choose the command as the menu would
        if (menu) PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(page, WM_COMMAND, ID_MODIFY_MANUAL, 0);
        dialog = waitWindow(isManual);
    }
    CHECK(dialog != nullptr, "the manual dialog shows");
    return dialog;
}

HWND reopenManualDialog(HWND page) {
    PostMessageW(page, WM_COMMAND, ID_MODIFY_MANUAL, 0);
    const std::wstring manualTitle = w("其它网段手动输入网络参数");
    HWND dialog = waitWindow([&](HWND window) { return isDialogTitled(window, manualTitle); });
    CHECK(dialog != nullptr, "the manual dialog shows again");
    return dialog;
}

void fillManualDialog(HWND dialog, DWORD address, DWORD gateway, DWORD mask) {
    const std::pair<int, DWORD> fields[] = {
        {IDC_IP_ADDRESS, address}, {IDC_IP_GATEWAY, gateway}, {IDC_IP_MASK, mask}};
    for (const auto& [id, value] : fields) {
        HWND control = GetDlgItem(dialog, id);
        if (value)
            SendMessageW(control, IPM_SETADDRESS, 0, static_cast<LPARAM>(value));
        else
            SendMessageW(control, IPM_CLEARADDRESS, 0, 0);
    }
}

}  // namespace driver
