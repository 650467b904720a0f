/*
 * Paints the program's card icon at several sizes into one QIcon, so each place that shows it can
 * take the nearest size. paintCard draws on a 64-unit grid scaled to the size asked for. It draws
 * a rounded gradient card, a dark stripe clipped to the card's corners, a gold chip, and a white
 * disc holding a star.
 */
#include "ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>

namespace kavuro {

namespace {

// A five-pointed star around a centre, its points `outer` away.
QPolygonF star(QPointF centre, qreal outer, qreal inner)
{
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        // Starts at -π/2 (straight up, since y grows downward) and steps π/5 (36°) between outer
        // and inner radius. Ten points give five tips, the first pointing up.
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        points << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return points;
}

QPixmap paintCard(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by size/64 lets the drawing use fixed coordinates; at size 16, each unit is a
    // quarter pixel.
    painter.scale(size / 64.0, size / 64.0);
    painter.setPen(Qt::NoPen);

    const QRectF card(4, 12, 56, 40);
    QLinearGradient body(card.topLeft(), card.bottomRight());
    body.setColorAt(0, QColor(0x2f, 0x6d, 0xb5));
    body.setColorAt(1, QColor(0x16, 0x3d, 0x6e));
    QPainterPath outline;
    outline.addRoundedRect(card, 6, 6);
    painter.fillPath(outline, body);
    // The clip keeps the stripe inside the rounded corners. It is lifted before the chip and the
    // disc are drawn.
    painter.setClipPath(outline);
    painter.fillRect(QRectF(4, 20, 56, 7), QColor(0x0d, 0x27, 0x47));
    painter.setClipping(false);
    painter.setBrush(QColor(0xe8, 0xc4, 0x5a));
    painter.drawRoundedRect(QRectF(10, 34, 14, 10), 2, 2);
    painter.setBrush(QColor(0xf2, 0xf2, 0xf2));
    painter.drawEllipse(QPointF(46, 40), 7, 7);
    painter.setBrush(QColor(0xe0, 0xa1, 0x00));
    painter.drawPolygon(star(QPointF(46, 40.3), 4.6, 2.0));
    return pixmap;
}

} // namespace

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64})
        icon.addPixmap(paintCard(size));
    return icon;
}

} // namespace kavuro
