// Templates, menu and strings of the main dialog, the About box and the 操作记录 list.
#pragma once

#include <span>

#include "res/Templates.h"

namespace qvx::res {

extern const DialogTemplate kMainDialog;
extern const DialogTemplate kAboutDialog;
/// 操作记录: the journal's list and its export.
extern const DialogTemplate kJournalDialog;
extern const MenuTemplate kMainMenu;
/// The popups a front-end that offers list export, the adapter choice and the map puts before 说明.
extern const MenuTemplate kListAndAdapterMenu;
extern const std::span<const StringTemplate> kStrings;

/// The tabs of the main dialog, in order, and the title it sets once its pages are in place.
extern const char* const kTabTexts[2];
extern const char* const kMainTitle;

}  // namespace qvx::res
