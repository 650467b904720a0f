#include "ReportPage.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

namespace kavuro::reports {

void ReportPage::paint(QPainter& painter, double scale) const
{
    painter.save();
    // Font sizes are given for the device, so the text keeps its size in
    // points whatever the device's resolution.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 72.0;
    QFont font(fontFamily);
    font.setStyleStrategy(QFont::PreferOutline);
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1.0, 0.75 * scale));
    painter.setPen(pen);
    for (const PageItem& item : items) {
        const QRectF r(item.rect.x() * scale, item.rect.y() * scale, item.rect.width() * scale,
                       item.rect.height() * scale);
        if (item.rule) {
            painter.drawLine(r.topLeft(), r.topRight());
            continue;
        }
        font.setPointSizeF(item.fontSize * scale * 72.0 / dpi);
        font.setBold(item.bold);
        painter.setFont(font);
        painter.drawText(r, int(item.alignment | Qt::AlignVCenter) | Qt::TextSingleLine, item.text);
    }
    painter.restore();
}

} // namespace kavuro::reports
