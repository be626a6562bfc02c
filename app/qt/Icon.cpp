#include "Icon.h"

#include "res/Icon_res.h"

namespace qvx {

QImage mainIconImage() {
    const auto pixels = res::mainIconPixels();
    QImage image(res::kIconSize, res::kIconSize, QImage::Format_ARGB32);
    for (int y = 0; y < res::kIconSize; ++y)
        for (int x = 0; x < res::kIconSize; ++x)
            image.setPixel(x, y, pixels[static_cast<std::size_t>(y * res::kIconSize + x)]);
    return image;
}

}  // namespace qvx
