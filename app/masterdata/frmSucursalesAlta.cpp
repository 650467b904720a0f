/*
 * Adds or edits one branch. The constructor loads the record when given a positive ID and enters
 * edit mode only when that row is found, so an unknown ID leaves the screen in new mode. Saving
 * checks four required boxes, then calls BranchService in Add or Update mode; the hidden ID box
 * carries the record's ID from load() to form(). After an add, the user chooses between another
 * branch and closing.
 */
#include "frmSucursalesAlta.h"

#include "Database.h"
#include "ErrorReports.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ui_frmSucursalesAlta.h"

#include <QCloseEvent>

namespace kavuro {

namespace {
const QString kScreen = QStringLiteral("frmSucursalesAlta");
} // namespace

frmSucursalesAlta::frmSucursalesAlta(ScreenContext& context, qint64 id, QWidget* parent)
    : EditScreen(context, kScreen, parent), m_ui(std::make_unique<Ui::frmSucursalesAlta>())
{
    m_ui->setupUi(this);
    // The hidden ID box is how form() knows which row is edited; empty means a new branch.
    m_ui->txtSucID->setVisible(false);
    connect(m_ui->cmdSave, &QPushButton::clicked, this, &frmSucursalesAlta::save);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, [this] { CloseScreen(); });
    if (id > 0)
        showRecord(id);
}

frmSucursalesAlta::~frmSucursalesAlta() = default;

void frmSucursalesAlta::showRecord(qint64 id)
{
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("showRecord"), [&] {
        if (const auto row = BranchRepository(m_context.data()).findById(id)) {
            load(*row);
            showTextsFromTheStart();
            // Set only when the row was found, so a missing ID saves as a new branch.
            m_editMode = true;
        }
    });
}

void frmSucursalesAlta::load(const BranchRow& row)
{
    // A row without an ID leaves the box empty.
    m_ui->txtSucID->setText(row.ID ? QString::number(*row.ID) : QString());
    m_ui->txtSucursal->setText(row.RetailerNum);
    m_ui->txtContactoSuc->setText(row.Name);
    m_ui->txtTelSucursal->setText(row.Phone);
    m_ui->txtEmail->setText(row.WebSite);
}

BranchRow frmSucursalesAlta::form() const
{
    BranchRow row;
    // Empty box: row.ID stays unset.
    if (!m_ui->txtSucID->text().isEmpty())
        row.ID = m_ui->txtSucID->text().toLongLong();
    row.RetailerNum = m_ui->txtSucursal->text();
    row.Name = m_ui->txtContactoSuc->text();
    row.Phone = m_ui->txtTelSucursal->text();
    row.WebSite = m_ui->txtEmail->text();
    return row;
}

void frmSucursalesAlta::save()
{
    // A false from requireFields means a box was empty and stops the save.
    if (!requireFields(m_context.dialogs(),
                       {{m_ui->txtSucursal, QStringLiteral("El campo Sucursal Nombre es un dato necesario")},
                        {m_ui->txtContactoSuc, QStringLiteral("El campo Contacto es un dato necesario")},
                        {m_ui->txtTelSucursal, QStringLiteral("El campo Tel Sucursal es un dato necesario")},
                        {m_ui->txtEmail, QStringLiteral("El campo Email es un dato necesario")}}))
        return;
    const auto mode = m_editMode ? BranchService::Mode::Update : BranchService::Mode::Add;
    showOutcome(BranchService(m_context.data()).save(form(), mode), QStringLiteral("cmdSave_Click"));
}

void frmSucursalesAlta::afterSaved(const SaveOutcome& outcome)
{
    // Updates and failed saves leave the screen open as it is.
    if (outcome.status != SaveOutcome::Status::Added)
        return;
    // Yes keeps the typed values for the next branch.
    if (!m_context.dialogs().askYesNo(QStringLiteral("Desea agregar un nuevo Registro?"),
                                      MessageIcon::Question, appTitle()))
        CloseScreen();
}

void frmSucursalesAlta::CommandPass(const QString& srcPerformWhat)
{
    if (srcPerformWhat == QLatin1String("Agregar")) {
        // "Agregar" closes child forms and opens a fresh branch screen.
        CloseChildForms();
        OpenScreen(screenkeys::branchEntry());
    } else if (srcPerformWhat == QLatin1String("Cerrar")) {
        CloseScreen();
    }
}

void frmSucursalesAlta::closeEvent(QCloseEvent* event)
{
    // The toolbar buttons are switched off before the default close handling.
    SetToolbarButtons(false, false, false, false, false);
    QWidget::closeEvent(event);
}

} // namespace kavuro
