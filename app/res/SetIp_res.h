// Template of the local network page.
#pragma once

#include "res/Templates.h"

namespace qvx::res {

extern const DialogTemplate kLocalPage;

/// Dialog units between a control fitted to the page (the free list and its note, the steps text) and the
/// page's edge: the template is larger than the place the main dialog gives the page.
inline constexpr int kPageMargin = 7;

/// The seven lines of the page's steps text, joined by "\r\n".
extern const char* const kStepsText;

}  // namespace qvx::res
