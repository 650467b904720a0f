#include "ListScreen.h"

#include "RowTableModel.h"
#include "ShadeListRows.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace kavuro {

ListScreen::ListScreen(ScreenContext& context, QWidget* parent, Qt::WindowFlags flags)
    : ChildScreen(context, parent, flags), m_list(new QTableView(this))
{
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(false);
    // One line per row: a long text ends in "…" instead of doubling its row.
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    connect(m_list, &QTableView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT rowActivated(index.row());
    });
}

int ListScreen::currentRow() const
{
    const QModelIndex index = m_list->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void ListScreen::setModel(QAbstractItemModel* model)
{
    m_list->setModel(model);
    afterFill();
}

void ListScreen::afterFill()
{
    QAbstractItemModel* model = m_list->model();
    if (!model)
        return;
    for (int column = 0; column < model->columnCount(); ++column) {
        const int width = model->headerData(column, Qt::Horizontal, ColumnWidthRole).toInt();
        if (width > 0)
            m_list->setColumnWidth(column, width);
    }
    ShadeListRows(m_list, Qt::white, listStripeGrey());
}

} // namespace kavuro
