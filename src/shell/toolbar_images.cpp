/*
 * Paints each toolbar image at run time onto a 16 by 16 transparent, antialiased pixmap and wraps
 * it in an icon. Coordinates ending in .5 put one-pixel outlines on pixel centres, so they stay
 * sharp.
 */
#include "toolbar_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace rxwi {
namespace {

constexpr int kSize = 16;

void DrawStart(QPainter& p) {
    QPainterPath triangle;
    triangle.moveTo(4, 2);
    triangle.lineTo(14, 8);
    triangle.lineTo(4, 14);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(0x1b, 0x6e, 0x20), 1));
    p.setBrush(QColor(0x43, 0xa0, 0x47));
    p.drawPath(triangle);
}

void DrawStop(QPainter& p) {
    p.setPen(QPen(QColor(0x8e, 0x1b, 0x1b), 1));
    p.setBrush(QColor(0xd3, 0x2f, 0x2f));
    p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
}

void DrawAbout(QPainter& p) {
    p.setPen(QPen(QColor(0x0d, 0x47, 0xa1), 1));
    p.setBrush(QColor(0x19, 0x76, 0xd2));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(7, 3.5, 2, 2));
    p.drawRect(QRectF(7, 6.5, 2, 6));
}

void DrawClearLog(QPainter& p) {
    // A sheet of lines with an eraser across its corner.
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 10, 12));
    for (int y = 4; y <= 10; y += 3) {
        p.drawLine(QPointF(3.5, y + 0.5), QPointF(9.5, y + 0.5));
    }
    // The eraser is drawn in a frame moved to (11, 11) and turned by -45 degrees, so its 10 by 5
    // body is centred on the sheet's corner, with the blue band over its first 4 units. save and
    // restore keep that transform from outliving the eraser.
    p.save();
    p.translate(11, 11);
    p.rotate(-45);
    p.setPen(QPen(QColor(0x88, 0x4a, 0x0b), 1));
    p.setBrush(QColor(0xf4, 0x8f, 0xb1));
    p.drawRect(QRectF(-5, -2.5, 10, 5));
    p.setBrush(QColor(0x42, 0xa5, 0xf5));
    p.drawRect(QRectF(-5, -2.5, 4, 5));
    p.restore();
}

}  // namespace

QIcon MakeToolbarImage(ToolbarImage image) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // An enum value that is not listed leaves the pixmap empty, which gives a transparent icon.
    switch (image) {
        case imgStart:
            DrawStart(p);
            break;
        case imgStop:
            DrawStop(p);
            break;
        case imgAbout:
            DrawAbout(p);
            break;
        case imgClearLog:
            DrawClearLog(p);
            break;
    }
    // The painter must be finished before the pixmap is handed to QIcon.
    p.end();
    return QIcon(pixmap);
}

}  // namespace rxwi
