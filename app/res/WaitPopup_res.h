// Template of the wait popup.
#pragma once

#include "DialogTemplate.h"

namespace qvx::res {

extern const DialogTemplate kWaitPopup;

}  // namespace qvx::res
