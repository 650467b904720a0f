/*
 * Adds or edits one system user. The constructor sets defaults, fills the branch combo and then,
 * for a positive ID, loads the record, entering edit mode only when the row is found. Saving
 * checks that both password boxes match and that six boxes are filled, then calls UserService in
 * Add or Update mode with the form's values, the limits as text. After an add, Yes keeps the
 * screen for another user and No, like Cancel, closes it and opens the user list.
 */
#include "frmUsuariosAlta.h"

#include "BranchRepository.h"
#include "Database.h"
#include "ErrorReports.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ui_frmUsuariosAlta.h"

namespace kavuro {

namespace {
const QString kScreen = QStringLiteral("frmUsuariosAlta");
} // namespace

frmUsuariosAlta::frmUsuariosAlta(ScreenContext& context, qint64 id, QWidget* parent)
    : EditScreen(context, kScreen, parent), m_ui(std::make_unique<Ui::frmUsuariosAlta>())
{
    m_ui->setupUi(this);
    // The hidden ID box carries the record's ID from load() to form(); empty means a new user.
    m_ui->txtid->setVisible(false);
    m_ui->cboType->addItems(roles::shownNames());
    // No role is chosen until the user picks one or a record is loaded.
    m_ui->cboType->setCurrentIndex(-1);
    m_ui->DTPicker1->setDate(context.now().date());
    // 0 in either limit means no limit.
    m_ui->txtMaxPoint->setText(QStringLiteral("0"));
    m_ui->txtMaxValue->setText(QStringLiteral("0"));
    m_ui->txtMaxPoint->setToolTip(QStringLiteral("Puntos máximos por operación; 0 = sin límite"));
    m_ui->txtMaxValue->setToolTip(QStringLiteral("Valor máximo por operación; 0 = sin límite"));
    connect(m_ui->cmdSave, &QPushButton::clicked, this, &frmUsuariosAlta::save);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmUsuariosAlta::closeToList);
    // Filled before showRecord: Fillcombo clears the combo's text, which would erase a loaded
    // branch.
    Fillcombo();
    if (id > 0)
        showRecord(id);
}

frmUsuariosAlta::~frmUsuariosAlta() = default;

void frmUsuariosAlta::Fillcombo()
{
    m_ui->cboSucursal->clear();
    // Clearing the items does not reset typed text, so it is emptied too.
    m_ui->cboSucursal->setEditText(QString());
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("Fillcombo"), [this] {
        m_ui->cboSucursal->addItems(BranchRepository(m_context.data()).names());
        // No branch is preselected.
        m_ui->cboSucursal->setCurrentIndex(-1);
    });
}

void frmUsuariosAlta::showRecord(qint64 id)
{
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("showRecord"), [&] {
        if (const auto row = OperatorRepository(m_context.data()).findById(id)) {
            load(*row);
            showTextsFromTheStart();
            m_editMode = true;
        }
    });
}

void frmUsuariosAlta::load(const OperatorRow& row)
{
    m_ui->txtid->setText(row.ID ? QString::number(*row.ID) : QString());
    m_ui->txtUser->setText(row.OperatorNum);
    // The stored password is a hash: both boxes start empty and, left
    // empty, keep it.
    m_ui->txtPassword->clear();
    m_ui->txtPassword2->clear();
    m_ui->txtName->setText(row.FirstName);
    m_ui->txtLastName->setText(row.LastName);
    // The limits are shown in the screen's locale.
    m_ui->txtMaxPoint->setText(row.MaxPoint.format(locale()));
    m_ui->txtMaxValue->setText(row.MaxValue.format(locale()));
    m_ui->chkActivo->setChecked(row.Active != 0);
    // Set as typed text, so a branch missing from the list still shows.
    m_ui->cboSucursal->setEditText(row.RetailerNum);
    m_ui->txtCajaNum->setText(row.POSNum);
    // An empty shown name, for a type with none, leaves the combo as it was.
    const QString shown = roles::shownFor(row.Type);
    if (!shown.isEmpty())
        m_ui->cboType->setCurrentText(shown);
}

UserEntry frmUsuariosAlta::form() const
{
    UserEntry entry;
    OperatorRow& row = entry.row;
    if (!m_ui->txtid->text().isEmpty())
        row.ID = m_ui->txtid->text().toLongLong();
    row.OperatorNum = m_ui->txtUser->text();
    // The combo's shown name goes into Type as it is.
    row.Type = m_ui->cboType->currentText();
    row.FirstName = m_ui->txtName->text();
    row.LastName = m_ui->txtLastName->text();
    row.RetailerNum = m_ui->cboSucursal->currentText();
    row.POSNum = m_ui->txtCajaNum->text();
    row.Active = m_ui->chkActivo->isChecked() ? 1 : 0;
    // Only the first password box is sent; checkEntry has made sure the second matches.
    entry.password = m_ui->txtPassword->text();
    entry.maxPoint = m_ui->txtMaxPoint->text();
    entry.maxValue = m_ui->txtMaxValue->text();
    return entry;
}

bool frmUsuariosAlta::checkEntry()
{
    // Compared after trimming, so boxes differing only in outer spaces pass.
    if (m_ui->txtPassword->text().trimmed() != m_ui->txtPassword2->text().trimmed()) {
        m_context.dialogs().message(QStringLiteral("Por favor verifique que la contraseñas sean iguales"),
                                    MessageIcon::Critical, QStringLiteral("Cobrava"), MessageButtons::Ok);
        m_ui->txtPassword2->setFocus();
        return false;
    }
    // The role and branch combos are checked through their line edits, that is by their text.
    return requireFields(
        m_context.dialogs(),
        {{m_ui->txtUser, QStringLiteral("El campo Usuario es un dato necesario")},
         {m_ui->txtName, QStringLiteral("El campo Nombre es un dato necesario")},
         {m_ui->txtLastName, QStringLiteral("El campo Apellido es un dato necesario")},
         {m_ui->txtCajaNum, QStringLiteral("El campo CajaNum es un dato necesario")},
         {m_ui->cboType->lineEdit(), QStringLiteral("El campo Tipo es un dato necesario")},
         {m_ui->cboSucursal->lineEdit(), QStringLiteral("El campo Sucursal es un dato necesario")}});
}

void frmUsuariosAlta::save()
{
    if (!checkEntry())
        return;
    // After an add m_editMode stays false, so saving again after Yes adds another user.
    const auto mode = m_editMode ? UserService::Mode::Update : UserService::Mode::Add;
    showOutcome(UserService(m_context.data(), locale()).save(form(), mode), QStringLiteral("cmdSave_Click"));
}

void frmUsuariosAlta::afterSaved(const SaveOutcome& outcome)
{
    if (outcome.status != SaveOutcome::Status::Added)
        return;
    if (m_context.dialogs().askYesNo(QStringLiteral("Desea agregar un nuevo Registro?"),
                                     MessageIcon::Question, appTitle())) {
        // Yes reads the branch list again, which also clears the branch box.
        Fillcombo(); // the other boxes keep their values for the next user
        return;
    }
    closeToList();
}

void frmUsuariosAlta::closeToList()
{
    // The user list is opened after this screen closes, in its place.
    CloseScreen();
    OpenScreen(screenkeys::users());
}

} // namespace kavuro
