// How a page's controls fit the place its holder gives it. The page templates are wider than the
// tab control's page area, so a control the template places past the page's right edge is cut
// short to end a margin inside it; both front-ends apply the rule to the free list.
#pragma once

namespace qvx::core {

/// The right edge (one past the last pixel) for a control the template places from `left` to
/// `right` on a page `pageWidth` wide: the template's edge, or `margin` inside the page's edge
/// when that is nearer; never left of `left`.
int fitRight(int left, int right, int pageWidth, int margin);

}  // namespace qvx::core
