// Writes the program icon as a PNG file for the desktop entry: quorvex_make_icon OUTPUT.png [SIZE]
// SIZE (default 24) is a whole multiple of the 24-pixel drawing, which is scaled up pixel by
// pixel so that its lines stay sharp.
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>

#include "Icon.h"
#include "res/Icon_res.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    using qvx::res::kIconSize;
    const int size = argc == 3 ? std::atoi(argv[2]) : kIconSize;
    if (size < kIconSize || size % kIconSize != 0) return 2;
    QGuiApplication app(argc, argv);
    const QImage icon =
        qvx::mainIconImage().scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
