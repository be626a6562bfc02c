// A dialog of the program: one object per window, its messages routed to onMessage. The
// window is made from a template of app/res, modal (DialogBoxIndirectParam) or as a child page
// (CreateDialogIndirectParam).
#pragma once

#include <windows.h>

#include <string>

#include "res/Templates.h"

namespace qvx::win32 {

class Dialog {
  public:
    Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    virtual ~Dialog() = default;

    HWND hwnd() const { return m_hwnd; }
    /// Runs the dialog modally over `owner`; the code EndDialog gave, or -1 if it could not start.
    INT_PTR DoModal(const DialogTemplate& tmpl, HWND owner);
    /// Creates the dialog as a child page of `parent`, hidden.
    bool Create(const DialogTemplate& tmpl, HWND parent);

  protected:
    /// One message; return TRUE when handled (and set a notification result with setResult),
    /// FALSE for the dialog manager's default handling.
    virtual INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    HWND item(int id) const { return GetDlgItem(m_hwnd, id); }
    void setResult(LRESULT result) { SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, result); }

  private:
    static INT_PTR CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
};

/// The program's instance: the module whose resources (the icon) the dialogs load.
HINSTANCE instance();

/// The message box of a page or dialog: owned by it, OK button ("确定" on any Windows), captioned
/// with the program's file name, as a box without a caption of its own is.
void showMessage(HWND owner, const std::wstring& text);
/// The same box with 确定 and 取消 (取消 the default); true for 确定.
bool askOkCancel(HWND owner, const std::wstring& text);
/// The box with the warning icon: a message that says what was refused and not done.
void showWarning(HWND owner, const std::wstring& text);
/// The program's name as its message boxes are captioned: the file name without folder and
/// extension.
std::wstring programName();

}  // namespace qvx::win32
