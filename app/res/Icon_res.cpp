#include "res/Icon_res.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "DialogTemplate.h"
#include "res/resource.h"

namespace qvx::res {

QImage drawMainIcon() {
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // paper fed from the top
    p.fillRect(QRect(6, 2, 12, 7), QColor(250, 250, 250));
    p.setPen(QColor(120, 120, 120));
    p.drawRect(QRect(6, 2, 11, 6));
    p.setPen(QColor(90, 140, 200));
    p.drawLine(8, 4, 15, 4);
    p.drawLine(8, 6, 13, 6);
    // body
    p.setPen(QColor(40, 55, 75));
    p.setBrush(QColor(70, 95, 125));
    p.drawRect(QRect(2, 8, 19, 9));
    p.fillRect(QRect(5, 15, 13, 2), QColor(30, 40, 55));
    // ready light
    p.fillRect(QRect(17, 10, 2, 2), QColor(60, 220, 90));
    // network cable to an address dot
    p.setPen(QColor(30, 100, 200));
    p.drawLine(11, 17, 11, 20);
    p.drawLine(11, 20, 17, 20);
    p.setBrush(QColor(30, 130, 230));
    p.setPen(QColor(20, 70, 150));
    p.drawEllipse(QRect(17, 17, 5, 5));
    p.end();
    return image;
}

}  // namespace qvx::res

namespace qvx {

QIcon loadIcon(int id) {
    if (id != IDI_MAIN) return {};
    return QIcon(QPixmap::fromImage(res::drawMainIcon()));
}

}  // namespace qvx
