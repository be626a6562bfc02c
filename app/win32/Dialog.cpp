#include "win32/Dialog.h"

#include <string_view>
#include <utility>
#include <vector>

#include "win32/DialogBuilder.h"
#include "win32/Text.h"

namespace qvx::win32 {

HINSTANCE instance() {
    return GetModuleHandleW(nullptr);
}

INT_PTR Dialog::DoModal(const DialogTemplate& tmpl, HWND owner) {
    const DialogMemory memory(tmpl);
    return DialogBoxIndirectParamW(instance(), memory.get(), owner, &Dialog::proc,
                                   reinterpret_cast<LPARAM>(this));
}

bool Dialog::Create(const DialogTemplate& tmpl, HWND parent) {
    const DialogMemory memory(tmpl);
    return CreateDialogIndirectParamW(instance(), memory.get(), parent, &Dialog::proc,
                                      reinterpret_cast<LPARAM>(this)) != nullptr;
}

INT_PTR CALLBACK Dialog::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<Dialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        dialog->m_hwnd = window;
    }
    if (!dialog) return FALSE;
    const INT_PTR result = dialog->onMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->m_hwnd = nullptr;
    }
    return result;
}

namespace {

// Windows draws a message box's buttons in its display language ("OK" under an English one);
// the program's read 确定 and 取消 on any Windows. A CBT hook of the UI thread renames them as the
// box activates: its buttons exist by then, and it has not painted yet. While the box runs, only
// the program's own dialogs activate besides it, and their buttons read so already.
LRESULT CALLBACK renameButtons(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        const auto window = reinterpret_cast<HWND>(wParam);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring_view(name) == L"#32770") {
            for (const auto& [id, text] : {std::pair{IDOK, "确定"}, std::pair{IDCANCEL, "取消"}})
                if (HWND button = GetDlgItem(window, id)) SetWindowTextW(button, widen(text).c_str());
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

namespace {

int messageBox(HWND owner, const std::wstring& text, UINT type) {
    const std::wstring name = programName();
    HHOOK hook = SetWindowsHookExW(WH_CBT, renameButtons, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(owner, text.c_str(), name.c_str(), type);
    if (hook) UnhookWindowsHookEx(hook);
    return answer;
}

}  // namespace

std::wstring programName() {
    // the file name without folder and extension, as the framework names the program
    std::vector<wchar_t> path(MAX_PATH + 1, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    std::wstring name(path.data(), length);
    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
    if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
    return name;
}

void showWarning(HWND owner, const std::wstring& text) {
    messageBox(owner, text, MB_OK | MB_ICONWARNING);
}

void showMessage(HWND owner, const std::wstring& text) {
    messageBox(owner, text, MB_OK);
}

bool askOkCancel(HWND owner, const std::wstring& text) {
    return messageBox(owner, text, MB_OKCANCEL | MB_DEFBUTTON2) == IDOK;
}

}  // namespace qvx::win32
