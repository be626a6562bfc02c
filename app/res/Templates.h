// Dialog templates, menus and strings as data: what the program's windows hold, in dialog units,
// free of any toolkit. The Qt builder (app/qt/DialogTemplate.h) and the Win32 builder
// (app/win32/DialogBuilder.h) read the same tables.
//
// A template is a constexpr table in app/res/<Class>_res.cpp (declared in <Class>_res.h):
//
//   constexpr ControlTemplate kPageControls[] = {
//       // id                      kind                    x   y   cx   cy  text              style
//       {IDC_LIST_PRINTERS,        ControlKind::ListView,  18, 44, 293, 200, "",               Border},
//       {IDC_BTN_SEARCH_PRINTERS,  ControlKind::PushButton, 18, 23, 73, 14, "搜索打印机信息", TabStop},
//       {IDC_STATIC,               ControlKind::Text,     133, 27,  8,   8, ".",              0},
//   };
//   constexpr DialogTemplate kPage{IDD_LOCAL_PAGE, 460, 312, Child, nullptr, "MS Shell Dlg", 8, 0,
//                                  kPageControls};
//
// Positions and sizes are dialog units of the dialog's own font; rows stand in tab order. Texts
// are the program's 8-bit text; "\r\n" in a static text breaks the line. An Icon control's text
// is the decimal ID of its icon ("128").
#pragma once

#include <span>

namespace qvx {

enum class ControlKind {
    PushButton,
    DefPushButton,  ///< the dialog's default button
    Text,           ///< static text, left-aligned, wrapping words
    Icon,           ///< static icon; text is the icon's ID
    Edit,           ///< one-line edit box
    ListView,       ///< list view in report form
    TabControl,     ///< tab control; the dialog places its pages itself
    IpAddress,      ///< four-field IPv4 address control
};

/// Style bits of controls and dialogs.
enum Style : unsigned {
    // Controls.
    Disabled = 1u << 0,
    TabStop = 1u << 1,
    Border = 1u << 2,
    DigitsOnly = 1u << 3,  ///< typing accepts digits only; code may set any text
    AutoScroll = 1u << 4,  ///< edit scrolls horizontally
    ReportView = 1u << 5,  ///< list view in report form
    AlignLeft = 1u << 6,
    // Dialogs.
    Child = 1u << 16,    ///< a page inside another window: no frame, Esc and Enter do nothing
    Popup = 1u << 17,    ///< a top-level window
    Caption = 1u << 18,  ///< title bar
    SysMenu = 1u << 19,  ///< close box in the title bar
    ModalFrame = 1u << 20,
    AppWindow = 1u << 21,    ///< shown in the task bar
    Transparent = 1u << 22,  ///< transparent extended style
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    int x, y, cx, cy;
    const char* text;
    unsigned style;
};

struct DialogTemplate {
    int id;
    int cx, cy;  ///< client area in dialog units
    unsigned style;
    const char* caption;  ///< nullptr: no caption text
    const char* fontName;
    int pointSize;
    int menu;  ///< menu resource ID, or 0
    std::span<const ControlTemplate> controls;
};

struct MenuItemTemplate {
    int id;
    const char* text;
};

struct MenuPopupTemplate {
    const char* text;
    std::span<const MenuItemTemplate> items;
};

struct MenuTemplate {
    int id;
    std::span<const MenuPopupTemplate> popups;
};

struct StringTemplate {
    int id;
    const char* text;
};

/// A string of the table; nullptr when the ID is not there, as loading a missing string fails.
const char* findString(std::span<const StringTemplate> table, int id);

}  // namespace qvx
