// Template of the other-segment page and the context menu of its printer list.
#pragma once

#include "res/Templates.h"

namespace qvx::res {

extern const DialogTemplate kOtherPage;
extern const MenuTemplate kPrinterPopup;

}  // namespace qvx::res
