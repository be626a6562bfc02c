// Template of the manual parameter dialog.
#pragma once

#include "DialogTemplate.h"

namespace qvx::res {

extern const DialogTemplate kManualParamsDialog;

}  // namespace qvx::res
