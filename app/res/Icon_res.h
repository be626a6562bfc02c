// The program icon IDI_MAIN: one 24 x 24 image, 32 bits per pixel, drawn here.
#pragma once

#include <QImage>

namespace qvx::res {

/// Draws the icon: a printer with a network plug and an address dot.
QImage drawMainIcon();

}  // namespace qvx::res
