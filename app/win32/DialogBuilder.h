// The Win32 builder of the program's templates (res/Templates.h): a DialogTemplate becomes the
// in-memory extended dialog template that DialogBoxIndirectParam and CreateDialogIndirectParam
// take, a MenuTemplate a menu. The dialog manager then lays the controls out in dialog units of
// the template's font, as for a template compiled from a resource script.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

#include "res/Templates.h"

namespace qvx::win32 {

class DialogMemory {
  public:
    explicit DialogMemory(const DialogTemplate& tmpl);
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

  private:
    std::vector<WORD> m_words;
};

/// A menu bar with every popup of the templates, in order.
HMENU buildMenuBar(std::initializer_list<const MenuTemplate*> menus);
/// The popup at `index`, for a context menu; nullptr if there is none. The caller destroys it.
HMENU buildPopupMenu(const MenuTemplate& menu, int index);

}  // namespace qvx::win32
