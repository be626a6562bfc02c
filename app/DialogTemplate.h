// Dialog templates as data, and the one builder that turns them into widgets.
//
// A template is a constexpr table in app/res/<Class>_res.cpp (declared in <Class>_res.h):
//
//   constexpr ControlTemplate kPageControls[] = {
//       // id                    kind                 x   y    cx   cy  text              style
//       {IDC_LIST_PRINTERS,      ControlKind::ListView, 18, 44, 293, 200, "",   Border | TabStop |
//       ReportView}, {IDC_BTN_SEARCH_PRINTERS, ControlKind::PushButton, 18, 23, 73, 14, "搜索打印机信息",
//       TabStop}, {IDC_STATIC,             ControlKind::Text,   133, 27,   8,   8, ".",              0},
//   };
//   constexpr DialogTemplate kPage{IDD_LOCAL_PAGE, 460, 312, Child, nullptr, "MS Shell Dlg", 8, 0,
//                                  kPageControls};
//
// Positions and sizes are dialog units; the builder converts them with the base units of the
// dialog's own font (horizontal: average width of A-Z and a-z over 4; vertical: font height over
// 8), so the numbers in a table are those of the layout it describes. Rows stand in tab order.
// Texts are UTF-8; "\r\n" in a static text breaks the line. An Icon control's text is the
// decimal ID of its icon ("128"). Kinds the builder does not know by itself (the IP address
// field) are made by the ControlFactory the dialog passes to buildDialog.
//
// After buildDialog, dialogItem() finds a control by its ID and bindItem<T>() binds a member to
// it, which is what data exchange does for the dialog classes. Menus and strings are tables too
// (MenuTemplate, StringTemplate); buildMenuBar / buildPopupMenu make them, and every QAction of
// a menu carries its command ID (actionId()).
#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <functional>
#include <span>

class QAction;
class QDialog;
class QMenu;
class QMenuBar;
class QWidget;

namespace qvx {

enum class ControlKind {
    PushButton,
    DefPushButton,  ///< the dialog's default button
    Text,           ///< static text, left-aligned, wrapping words
    Icon,           ///< static icon; text is the icon's ID
    Edit,           ///< one-line edit box
    ListView,       ///< qvx::ListView
    TabControl,     ///< QTabWidget; the dialog places its pages itself
    IpAddress,      ///< made by the dialog's ControlFactory
};

/// Style bits of controls and dialogs.
enum Style : unsigned {
    // Controls.
    Disabled = 1u << 0,
    TabStop = 1u << 1,
    Border = 1u << 2,
    DigitsOnly = 1u << 3,  ///< typing accepts digits only; code may set any text
    AutoScroll = 1u << 4,  ///< edit scrolls horizontally (always so in Qt)
    ReportView = 1u << 5,  ///< list view in report form
    AlignLeft = 1u << 6,
    // Dialogs.
    Child = 1u << 16,    ///< a page inside another window: no frame, Esc and Enter do nothing
    Popup = 1u << 17,    ///< a top-level window
    Caption = 1u << 18,  ///< title bar
    SysMenu = 1u << 19,  ///< close box in the title bar
    ModalFrame = 1u << 20,
    AppWindow = 1u << 21,    ///< shown in the task bar
    Transparent = 1u << 22,  ///< noted only: Qt has no such extended style for a top-level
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

/// The font a template names, at its point size on a 96 dpi screen, as Windows sizes dialog fonts.
/// "MS Shell Dlg" resolves to an installed font with Chinese glyphs.
QFont dialogFont(const char* name, int pointSize);

/// Dialog-unit conversion for one font.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }
    int x(int units) const;
    int y(int units) const;
    QRect rect(int x, int y, int cx, int cy) const;

  private:
    int m_baseX;
    int m_baseY;
};

/// Makes the controls the dialog's own factory knows (ControlKind::IpAddress); nullptr if none.
using ControlFactory = std::function<QWidget*(const ControlTemplate&, QWidget* parent)>;

/// Gives `dialog` the template's font, caption, frame, fixed size and menu, and creates every
/// control at its place. With a menu, the controls live in a client widget below the menu bar
/// (clientArea()). Returns the dialog's units.
DialogUnits buildDialog(QDialog& dialog, const DialogTemplate& tmpl, const ControlFactory& factory = {});

/// The widget whose top-left corner is the dialog's client origin.
QWidget* clientArea(QDialog& dialog);

/// The control with this ID inside `dialog`, or nullptr.
QWidget* dialogItem(const QWidget* dialog, int id);

/// The control with this ID as a T; nullptr if it is missing or of another type.
template <class T>
T* bindItem(const QWidget* dialog, int id) {
    return qobject_cast<T*>(dialogItem(dialog, id));
}

/// The control ID a widget was created with (IDC_STATIC for none).
int controlId(const QWidget* widget);

QMenuBar* buildMenuBar(const MenuTemplate& menu, QWidget* parent);
/// Puts the menu bar of a template whose `menu` is set above the dialog's client area.
QMenuBar* setDialogMenu(QDialog& dialog, const MenuTemplate& menu);
/// The popup at `index` of a menu resource, for a context menu.
QMenu* buildPopupMenu(const MenuTemplate& menu, int index, QWidget* parent);
/// The command ID of a menu action (0 for a separator or a foreign action).
int actionId(const QAction* action);
/// Adds a command item to a menu.
QAction* addMenuItem(QMenu& menu, int id, const QString& text);

/// An icon resource of the program (IDI_MAIN); a null icon for an unknown ID.
QIcon loadIcon(int id);

/// A string of the table; empty when the ID is not there, as loading a missing string fails.
QString loadString(std::span<const StringTemplate> table, int id);

}  // namespace qvx
