/*
 * Builds the list screens' table view and can tie it to an entry form. offerEntryScreen stores the
 * form's key and a reader of row IDs, connects row activation to editing and shows the toolbar.
 * CommandPass then sends the toolbar's commands to opening the form, deleting or closing, and
 * closeEvent takes the buttons away again. setModel and afterFill apply the model's column widths
 * and the row stripes, and afterFill must follow each fill to apply them again.
 */
#include "ListScreen.h"

#include "RowTableModel.h"
#include "ScreenKeys.h"
#include "ShadeListRows.h"

#include <QCloseEvent>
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
    // Invalid indexes are dropped, so rowActivated always carries a real row number.
    connect(m_list, &QTableView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT rowActivated(index.row());
    });
}

void ListScreen::offerEntryScreen(const QString& key, RowId rowId)
{
    m_entryScreen = key;
    m_rowId = std::move(rowId);
    // From here on, a double click or Enter on a row opens the form with that row's ID, the same
    // as "Editar".
    connect(this, &ListScreen::rowActivated, this, &ListScreen::editSelected);
    SetToolbarButtons(true, true, true, true, true);
}

void ListScreen::CommandPass(const QString& srcPerformWhat)
{
    // A list without an entry form ignores every command, "Cerrar" included.
    if (m_entryScreen.isEmpty())
        return;
    if (srcPerformWhat == QLatin1String("Agregar"))
        openEntry({});
    else if (srcPerformWhat == QLatin1String("Editar"))
        editSelected();
    else if (srcPerformWhat == QLatin1String("Eliminar"))
        removeSelected();
    else if (srcPerformWhat == QLatin1String("Cerrar"))
        CloseScreen();
}

// The selected row's ID, read through m_rowId, goes to the form under screenkeys::idArg(). With no
// selection (-1), nothing opens.
void ListScreen::editSelected()
{
    // Nothing selected: nothing to edit.
    if (const int row = currentRow(); row >= 0)
        openEntry({{screenkeys::idArg(), m_rowId(row)}});
}

void ListScreen::openEntry(const QVariantMap& args)
{
    CloseChildForms();
    OpenScreen(m_entryScreen, args);
}

void ListScreen::closeEvent(QCloseEvent* event)
{
    // Only a list that showed the buttons in offerEntryScreen takes them away.
    if (!m_entryScreen.isEmpty())
        SetToolbarButtons(false, false, false, false, false);
    ChildScreen::closeEvent(event);
}

int ListScreen::currentRow() const
{
    const QModelIndex index = m_list->currentIndex();
    // A view with no current index reports -1, the same value as no selection.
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
        // The width comes from the header's ColumnWidthRole. A column whose value is 0 or missing
        // (toInt gives 0) keeps the view's own width.
        const int width = model->headerData(column, Qt::Horizontal, ColumnWidthRole).toInt();
        if (width > 0)
            m_list->setColumnWidth(column, width);
    }
    ShadeListRows(m_list, Qt::white, listStripeGrey());
}

} // namespace kavuro
