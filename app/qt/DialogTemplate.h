// The Qt builder of the program's templates (res/Templates.h): turns a DialogTemplate into
// widgets, a MenuTemplate into menus.
//
// Positions and sizes are dialog units; the builder converts them with the base units of the
// dialog's own font (horizontal: average width of A-Z and a-z over 4; vertical: font height over
// 8), so the numbers in a table are those of the layout it describes. Texts are UTF-8. Kinds the
// builder does not know by itself (the IP address field) are made by the ControlFactory the
// dialog passes to buildDialog.
//
// After buildDialog, dialogItem() finds a control by its ID and bindItem<T>() binds a member to
// it, which is what data exchange does for the dialog classes. buildMenuBar / buildPopupMenu make
// menus, and every QAction of a menu carries its command ID (actionId()).
#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <functional>
#include <span>

#include "res/Templates.h"

class QAction;
class QDialog;
class QMenu;
class QMenuBar;
class QWidget;

namespace qvx {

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
