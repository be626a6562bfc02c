// Template of the wait popup.
#pragma once

#include "res/Templates.h"

namespace qvx::res {

extern const DialogTemplate kWaitPopup;

}  // namespace qvx::res
