#include "win32/Dialog.h"

#include <vector>

#include "win32/DialogBuilder.h"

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

void showMessage(HWND owner, const std::wstring& text) {
    // the file name without folder and extension, as the framework names the program
    std::vector<wchar_t> path(MAX_PATH + 1, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    std::wstring name(path.data(), length);
    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
    if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
    MessageBoxW(owner, text.c_str(), name.c_str(), MB_OK);
}

}  // namespace qvx::win32
