#pragma once

#include <QColor>

class QAbstractItemView;

namespace kavuro {

// Light grey, the second colour of every list's stripes.
inline QColor listStripeGrey()
{
    return QColor(245, 245, 245);
}

// Stripes a list's rows: the first row and every second one after it in
// `first`, the others in `second`. Only a list holding at least one row is
// striped; an empty list keeps its plain background.
void ShadeListRows(QAbstractItemView* list, const QColor& first, const QColor& second);

} // namespace kavuro
