// The program icon's picture (res/Icon_res.h) as a Qt image.
#pragma once

#include <QImage>

namespace qvx {

QImage mainIconImage();

}  // namespace qvx
