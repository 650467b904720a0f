/*
 * Paints the two forms of the close glyph onto transparent 24 × 24 pixmaps: a dark grey cross
 * alone, or a white cross on a red rounded box.
 */
#include "CloseGlyph.h"

#include <QPainter>

namespace CloseGlyph {

namespace {

QPixmap drawGlyph(const QColor& background, const QColor& cross)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid colour, as plain() passes, leaves the box out.
    if (background.isValid()) {
        painter.setPen(background.darker(130));
        painter.setBrush(background);
        // Half-pixel offsets put the antialiased outline on pixel centres, so the box spans 2.5 to
        // 21.5.
        painter.drawRoundedRect(QRectF(2.5, 2.5, Size - 5, Size - 5), 4, 4);
    }
    painter.setPen(QPen(cross, 2.2, Qt::SolidLine, Qt::RoundCap));
    // Both arms run from 7.5 to 16.5, centring the cross in the 24-pixel square.
    const QRectF arms(7.5, 7.5, Size - 15, Size - 15);
    painter.drawLine(arms.topLeft(), arms.bottomRight());
    painter.drawLine(arms.topRight(), arms.bottomLeft());
    return pixmap;
}

} // namespace

QPixmap plain()
{
    return drawGlyph(QColor(), QColor(70, 70, 70));
}

QPixmap highlighted()
{
    return drawGlyph(QColor(210, 55, 45), Qt::white);
}

} // namespace CloseGlyph
