#include "win32/PlanBox.h"

#include <algorithm>

#include "res/Templates.h"
#include "res/resource.h"
#include "win32/Dialog.h"

namespace qvx::win32 {

namespace {

// Dialog units: the margin around the text and the buttons, a button's size, the gap between them.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 6;

constexpr ControlTemplate kPlanControls[] = {
    // id              kind                       x  y  cx  cy  text    style
    {IDC_STATIC_PLAN, ControlKind::Text, 7, 7, 200, 20, "", 0},
    {IDOK, ControlKind::PushButton, 100, 34, 50, 14, "确定", TabStop},
    {IDCANCEL, ControlKind::DefPushButton, 157, 34, 50, 14, "取消", TabStop},
};

constexpr DialogTemplate kPlanBox{
    IDD_PLAN, 214, 55, Popup | Caption | SysMenu | ModalFrame, nullptr, "MS Shell Dlg", 8, 0, kPlanControls};

class PlanBox : public Dialog {
  public:
    explicit PlanBox(const std::wstring& plan) : m_plan(plan) {}

  protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM) override {
        switch (message) {
            case WM_INITDIALOG:
                Layout();
                // 取消 takes the focus: Enter does not send
                SendMessageW(hwnd(), DM_SETDEFID, IDCANCEL, 0);
                SetFocus(item(IDCANCEL));
                return FALSE;
            case WM_COMMAND:
                if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                    EndDialog(hwnd(), LOWORD(wParam));
                    return TRUE;
                }
                return FALSE;
            default:
                return FALSE;
        }
    }

  private:
    // The text's own size in the dialog's font decides the box's; a box wider or taller than
    // the screen's work area is held inside it.
    void Layout() {
        SetWindowTextW(hwnd(), programName().c_str());
        HWND text = item(IDC_STATIC_PLAN);
        SetWindowLongPtrW(text, GWL_STYLE, GetWindowLongPtrW(text, GWL_STYLE) | SS_NOPREFIX);
        SetWindowTextW(text, m_plan.c_str());
        RECT units{0, 0, kMargin, kButtonHeight};
        MapDialogRect(hwnd(), &units);
        RECT buttonUnits{0, 0, kButtonWidth, kButtonGap};
        MapDialogRect(hwnd(), &buttonUnits);
        const int margin = units.right, buttonHeight = units.bottom;
        const int buttonWidth = buttonUnits.right, gap = buttonUnits.bottom;

        RECT needed{0, 0, 0, 0};
        HDC dc = GetDC(text);
        const auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0));
        const HGDIOBJ previous = SelectObject(dc, font);
        DrawTextW(dc, m_plan.c_str(), -1, &needed, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, previous);
        ReleaseDC(text, dc);

        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE));
        const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE));
        RECT frame{0, 0, 0, 0};
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
        const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
        const int textWidth =
            std::min<int>(needed.right + 2, (work.right - work.left) - frameWidth - 2 * margin);
        const int textHeight =
            std::min<int>(needed.bottom, (work.bottom - work.top) - frameHeight - 3 * margin - buttonHeight);
        const int clientWidth = std::max(textWidth, 2 * buttonWidth + gap) + 2 * margin;
        const int clientHeight = textHeight + buttonHeight + 3 * margin;

        MoveWindow(text, margin, margin, textWidth, textHeight, FALSE);
        const int buttonsTop = margin + textHeight + margin;
        MoveWindow(item(IDCANCEL), clientWidth - margin - buttonWidth, buttonsTop, buttonWidth, buttonHeight,
                   FALSE);
        MoveWindow(item(IDOK), clientWidth - margin - 2 * buttonWidth - gap, buttonsTop, buttonWidth,
                   buttonHeight, FALSE);

        // centred over the owner, inside the work area
        const int width = clientWidth + frameWidth, height = clientHeight + frameHeight;
        RECT over = work;
        if (HWND owner = GetWindow(hwnd(), GW_OWNER)) GetWindowRect(owner, &over);
        const int left = std::clamp<int>((over.left + over.right - width) / 2, work.left,
                                         std::max<int>(work.left, work.right - width));
        const int top = std::clamp<int>((over.top + over.bottom - height) / 2, work.top,
                                        std::max<int>(work.top, work.bottom - height));
        SetWindowPos(hwnd(), nullptr, left, top, width, height, SWP_NOZORDER);
    }

    std::wstring m_plan;
};

}  // namespace

bool askPlan(HWND owner, const std::wstring& plan) {
    PlanBox box(plan);
    return box.DoModal(kPlanBox, owner) == IDOK;
}

}  // namespace qvx::win32
