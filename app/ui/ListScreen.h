#pragma once

#include "ChildScreen.h"

#include <QTableView>
#include <functional>
#include <optional>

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
    // "Agregar", "Editar", "Eliminar" and "Cerrar" of a list with an entry form.
    void CommandPass(const QString& srcPerformWhat) override;

Q_SIGNALS:
    // A row was double-clicked (or Enter pressed on it).
    void rowActivated(int row);

protected:
    // The ID of a row of the model.
    using RowId = std::function<qint64(int row)>;
    // A list whose rows an entry form adds and edits, in place of the list:
    // "Agregar" opens the form empty, "Editar" (or a double click) with the
    // selected row's ID, "Cerrar" closes the list. The toolbar's buttons come
    // with the list and go when it closes.
    void offerEntryScreen(const QString& key, RowId rowId);
    // "Eliminar": a list whose rows may be deleted does it here.
    virtual void removeSelected() {}
    void closeEvent(QCloseEvent* event) override;

    // Shows the model in the list with its column widths.
    void setModel(QAbstractItemModel* model);
    // Call after every fill: column widths and stripes.
    void afterFill();

private:
    void editSelected();
    void openEntry(const QVariantMap& args);

    QTableView* m_list = nullptr;
    QString m_entryScreen;
    RowId m_rowId;
};

} // namespace kavuro
