#include "ShadeListRows.h"

#include <QAbstractItemView>

namespace kavuro {

void ShadeListRows(QAbstractItemView* list, const QColor& first, const QColor& second)
{
    if (!list || !list->model() || list->model()->rowCount() == 0)
        return;
    // The view paints Base and AlternateBase on alternate rows, at whatever
    // height the rows have.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, first);
    palette.setColor(QPalette::AlternateBase, second);
    list->setPalette(palette);
    list->setAlternatingRowColors(true);
}

} // namespace kavuro
