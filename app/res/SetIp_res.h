// Template of the local network page.
#pragma once

#include "res/Templates.h"

namespace qvx::res {

extern const DialogTemplate kLocalPage;

/// The seven lines of the page's steps text, joined by "\r\n".
extern const char* const kStepsText;

}  // namespace qvx::res
