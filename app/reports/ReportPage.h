#pragma once

#include <QPageSize>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace kavuro::reports {

// One thing drawn on a page: a text in its box, or a rule along the box's top.
struct PageItem
{
    QRectF rect; // points from the paper's top left corner
    QString text;
    float fontSize = 9;
    bool bold = false;
    bool rule = false;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// A laid-out page as a display list: cheap to keep, drawn on any device.
struct ReportPage
{
    QPageSize pageSize;
    QString fontFamily;
    std::vector<PageItem> items;

    // Draws the page with its top left corner at the painter's origin,
    // `scale` device pixels per point.
    void paint(QPainter& painter, double scale) const;
};

} // namespace kavuro::reports
