/*
 * Lists every branch in a five-column table and hands "Agregar" and "Editar" to the branch entry
 * screen with the chosen row's ID.
 */
#include "frmSucursalesLista.h"

#include "Database.h"
#include "ErrorReports.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"

namespace kavuro {

namespace {
const QString kScreen = QStringLiteral("frmSucursalesLista");

std::vector<ListColumn<BranchRow>> branchColumns()
{
    // Each column has a title, a width and the text it shows; a row without an ID shows 0.
    return {{QStringLiteral("ID"), 50, [](const BranchRow& r) { return QString::number(r.ID.value_or(0)); }},
            {QStringLiteral("Suc.Nombre"), 200, [](const BranchRow& r) { return r.RetailerNum; }},
            {QStringLiteral("Contacto"), 190, [](const BranchRow& r) { return r.Name; }},
            {QStringLiteral("Telefono"), 110, [](const BranchRow& r) { return r.Phone; }},
            {QStringLiteral("Email"), 220, [](const BranchRow& r) { return r.WebSite; }}};
}
} // namespace

frmSucursalesLista::frmSucursalesLista(ScreenContext& context, QWidget* parent)
    : ListScreen(context, parent), m_model(new RowTableModel<BranchRow>(branchColumns(), this))
{
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Sucursales Lista"));
    resize(800, 400);
    setModel(m_model);
    offerEntryScreen(screenkeys::branchEntry(),
                     [this](int row) { return m_model->rowAt(row).ID.value_or(0); });
    listall();
}

void frmSucursalesLista::listall()
{
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("listall"), [this] {
        // Cleared first, so a failed read leaves an empty list and not the old rows.
        m_model->setRows({});
        m_model->setRows(BranchRepository(m_context.data()).all());
    });
    afterFill();
}

} // namespace kavuro
