/*
 * Lists every system user, opens the user entry screen for adding and editing, and deletes the
 * selected user after a confirmation. The administrator is refused before the question is asked;
 * after a deletion attempt the message is shown and the list is read again.
 */
#include "frmUsuariosLista.h"

#include "Database.h"
#include "ErrorReports.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "UserService.h"

namespace kavuro {

namespace {
const QString kScreen = QStringLiteral("frmUsuariosLista");

std::vector<ListColumn<OperatorRow>> userColumns()
{
    return {
        {QStringLiteral("ID"), 50, [](const OperatorRow& r) { return QString::number(r.ID.value_or(0)); }},
        {QStringLiteral("Serial"), 100, [](const OperatorRow& r) { return r.OperatorNum; }},
        {QStringLiteral("Tipo"), 90, [](const OperatorRow& r) { return roles::shownFor(r.Type); }},
        {QStringLiteral("Nombre"), 160, [](const OperatorRow& r) { return r.FirstName; }},
        {QStringLiteral("Apellido"), 160, [](const OperatorRow& r) { return r.LastName; }}};
}
} // namespace

frmUsuariosLista::frmUsuariosLista(ScreenContext& context, QWidget* parent)
    : ListScreen(context, parent), m_model(new RowTableModel<OperatorRow>(userColumns(), this))
{
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Usuarios de Sistema y/o Staff de La Empresa"));
    resize(620, 400);
    setModel(m_model);
    // A row without an ID passes 0.
    offerEntryScreen(screenkeys::userEntry(), [this](int row) { return m_model->rowAt(row).ID.value_or(0); });
    listall();
}

void frmUsuariosLista::listall()
{
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("listall"), [this] {
        // Cleared first, so a failed read leaves an empty list and not the old rows.
        m_model->setRows({});
        m_model->setRows(OperatorRepository(m_context.data()).all());
    });
    afterFill();
}

void frmUsuariosLista::removeSelected()
{
    const int row = currentRow();
    // No selected row: nothing happens.
    if (row < 0)
        return;
    Dialogs& dialogs = m_context.dialogs();
    const qint64 id = m_model->rowAt(row).ID.value_or(0);
    // The administrator is refused before the confirmation is asked.
    if (id == OperatorRepository::kAdministratorId) {
        dialogs.information(UserService::administratorNotDeleted());
        return;
    }
    if (!dialogs.askYesNo(QStringLiteral("Esta seguro que desea Eliminar este Usuarios?"),
                          MessageIcon::Critical, QStringLiteral("Confirmación")))
        return;
    const SaveOutcome outcome = UserService(m_context.data()).remove(id);
    // Failed outcomes are reported as unexpected errors with the source the service named.
    if (outcome.status == SaveOutcome::Status::Failed) {
        ShowUnexpectedError(dialogs, outcome.error->number(), outcome.error->description(),
                            ErrorLocation(outcome.error->source(), kScreen, QStringLiteral("Eliminar")));
        return;
    }
    // Every other outcome's message is shown and the list is read again.
    dialogs.message(outcome.message, MessageIcon::Warning, QStringLiteral("Confirmation"),
                    MessageButtons::Ok);
    listall();
}

} // namespace kavuro
