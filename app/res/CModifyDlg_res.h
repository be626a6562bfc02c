// Template of the manual parameter dialog.
#pragma once

#include "res/Templates.h"

namespace qvx::res {

extern const DialogTemplate kManualParamsDialog;

}  // namespace qvx::res
