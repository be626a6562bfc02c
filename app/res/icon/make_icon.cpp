// Writes the program icon as a PNG file for the desktop entry: quorvex_make_icon OUTPUT.png
#include <QGuiApplication>
#include <QImage>

#include "Icon.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QGuiApplication app(argc, argv);
    return qvx::mainIconImage().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
