#pragma once

#include "ChildScreen.h"

#include <QTableView>

namespace kavuro {

// The base of the list screens: a QTableView in report view (whole rows
// selected, no editing, no grid), sized from the model's column table and
// striped white and light grey after each fill. A screen derives from it,
// owns a RowTableModel<Row>, fills it from its repository in fill(), and
// reads the chosen row with currentRow().
class ListScreen : public ChildScreen
{
    Q_OBJECT

public:
    explicit ListScreen(ScreenContext& context, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    QTableView* list() const { return m_list; }
    // The selected row, or -1.
    int currentRow() const;

Q_SIGNALS:
    // A row was double-clicked (or Enter pressed on it).
    void rowActivated(int row);

protected:
    // Shows the model in the list with its column widths.
    void setModel(QAbstractItemModel* model);
    // Call after every fill: column widths and stripes.
    void afterFill();

private:
    QTableView* m_list = nullptr;
};

} // namespace kavuro
