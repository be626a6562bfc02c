// Templates, menu and strings of the main dialog and the About box.
#pragma once

#include <span>

#include "res/Templates.h"

namespace qvx::res {

extern const DialogTemplate kMainDialog;
extern const DialogTemplate kAboutDialog;
extern const MenuTemplate kMainMenu;
extern const std::span<const StringTemplate> kStrings;

}  // namespace qvx::res
