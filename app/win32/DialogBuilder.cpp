#include "win32/DialogBuilder.h"

#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "win32/Text.h"

namespace qvx::win32 {

namespace {

// Predefined control classes of a dialog template, named by ordinal.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

class Writer {
  public:
    explicit Writer(std::vector<WORD>& words) : m_words(words) {}
    void word(unsigned value) { m_words.push_back(static_cast<WORD>(value)); }
    void dword(unsigned long value) {
        word(value & 0xFFFFu);
        word((value >> 16) & 0xFFFFu);
    }
    void text(const std::wstring& text) {
        for (const wchar_t c : text)
            word(static_cast<unsigned>(c));
        word(0);
    }
    void ordinal(WORD value) {
        word(0xFFFF);
        word(value);
    }
    // items start on a DWORD boundary
    void align() {
        if (m_words.size() % 2) word(0);
    }

  private:
    std::vector<WORD>& m_words;
};

DWORD dialogStyle(unsigned style) {
    DWORD result = DS_SETFONT;
    if (style & Child) result |= WS_CHILD | DS_CONTROL;
    if (style & Popup) result |= WS_POPUP;
    if (style & Caption) result |= WS_CAPTION;
    if (style & SysMenu) result |= WS_SYSMENU;
    if (style & ModalFrame) result |= DS_MODALFRAME;
    return result;
}

DWORD dialogExStyle(unsigned style) {
    DWORD result = 0;
    if (style & AppWindow) result |= WS_EX_APPWINDOW;
    if (style & Transparent) result |= WS_EX_TRANSPARENT;
    return result;
}

DWORD controlStyle(const ControlTemplate& c) {
    DWORD result = WS_CHILD | WS_VISIBLE;
    if (c.style & Disabled) result |= WS_DISABLED;
    if (c.style & TabStop) result |= WS_TABSTOP;
    if (c.style & Border) result |= WS_BORDER;
    switch (c.kind) {
        case ControlKind::PushButton:
            return result | BS_PUSHBUTTON;
        case ControlKind::DefPushButton:
            return result | BS_DEFPUSHBUTTON;
        case ControlKind::Text:
            return result | SS_LEFT;
        case ControlKind::Icon:
            return result | SS_ICON;
        case ControlKind::Edit:
            // an edit box has its frame, as a resource script gives it
            result |= WS_BORDER | ES_LEFT;
            if (c.style & DigitsOnly) result |= ES_NUMBER;
            if (c.style & AutoScroll) result |= ES_AUTOHSCROLL;
            return result;
        case ControlKind::ListView:
            if (c.style & ReportView) result |= LVS_REPORT;
            if (c.style & AlignLeft) result |= LVS_ALIGNLEFT;
            return result;
        case ControlKind::TabControl:
        case ControlKind::IpAddress:
            return result;
    }
    return result;
}

void controlClass(Writer& out, ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            return out.ordinal(kButtonClass);
        case ControlKind::Text:
        case ControlKind::Icon:
            return out.ordinal(kStaticClass);
        case ControlKind::Edit:
            return out.ordinal(kEditClass);
        case ControlKind::ListView:
            return out.text(WC_LISTVIEWW);
        case ControlKind::TabControl:
            return out.text(WC_TABCONTROLW);
        case ControlKind::IpAddress:
            return out.text(WC_IPADDRESSW);
    }
}

void fillMenu(HMENU menu, const MenuPopupTemplate& popup) {
    for (const MenuItemTemplate& item : popup.items) {
        if (item.id == 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.id), widen(item.text).c_str());
        }
    }
}

}  // namespace

DialogMemory::DialogMemory(const DialogTemplate& tmpl) {
    Writer out(m_words);
    out.word(1);       // version of the extended template
    out.word(0xFFFF);  // its signature
    out.dword(0);      // help ID
    out.dword(dialogExStyle(tmpl.style));
    out.dword(dialogStyle(tmpl.style));
    out.word(static_cast<unsigned>(tmpl.controls.size()));
    out.word(0);  // x, y: a popup opens at its owner's client origin, a page is placed by its holder
    out.word(0);
    out.word(static_cast<unsigned>(tmpl.cx));
    out.word(static_cast<unsigned>(tmpl.cy));
    out.word(0);  // menu: set when the dialog starts, from the menu table
    out.word(0);  // the dialog class
    out.text(tmpl.caption ? widen(tmpl.caption) : std::wstring());
    out.word(static_cast<unsigned>(tmpl.pointSize));
    out.word(FW_NORMAL);
    out.word(DEFAULT_CHARSET << 8);  // italic: no; character set
    out.text(widen(tmpl.fontName));

    for (const ControlTemplate& c : tmpl.controls) {
        out.align();
        out.dword(0);  // help ID
        out.dword(c.kind == ControlKind::Edit ? WS_EX_CLIENTEDGE : 0);
        out.dword(controlStyle(c));
        out.word(static_cast<unsigned>(c.x));
        out.word(static_cast<unsigned>(c.y));
        out.word(static_cast<unsigned>(c.cx));
        out.word(static_cast<unsigned>(c.cy));
        out.dword(static_cast<unsigned long>(c.id));
        controlClass(out, c.kind);
        if (c.kind == ControlKind::Icon) {
            out.ordinal(static_cast<WORD>(std::atoi(c.text ? c.text : "0")));
        } else {
            out.text(c.text ? widen(c.text) : std::wstring());
        }
        out.word(0);  // no creation data
    }
}

HMENU buildMenuBar(std::initializer_list<const MenuTemplate*> menus) {
    HMENU bar = CreateMenu();
    for (const MenuTemplate* menu : menus) {
        for (const MenuPopupTemplate& popup : menu->popups) {
            HMENU sub = CreatePopupMenu();
            fillMenu(sub, popup);
            AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), widen(popup.text).c_str());
        }
    }
    return bar;
}

HMENU buildPopupMenu(const MenuTemplate& menu, int index) {
    if (index < 0 || index >= static_cast<int>(menu.popups.size())) return nullptr;
    HMENU popup = CreatePopupMenu();
    fillMenu(popup, menu.popups[static_cast<std::size_t>(index)]);
    return popup;
}

}  // namespace qvx::win32
