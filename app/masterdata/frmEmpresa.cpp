/*
 * Fills the company form when it opens and writes it back through CompanyService when saved.
 * Opening reads the company row, programme type, till confirmation amount and point expiry months
 * in one guarded step, this PC's logo path in a second and whether to offer the promotions choice
 * in a third, so a failure in one step leaves the others to run. Saving checks the two required
 * boxes, may ask a question about the expiry rule, saves, and only after a successful save applies
 * the promotions choice to existing cards. When a save is refused, focus moves to the box the
 * refusal names; afterSaved closes the screen and reloads the main window.
 */
#include "frmEmpresa.h"

#include "Database.h"
#include "ErrorReports.h"
#include "PlaceholderPicture.h"
#include "ScreenContext.h"
#include "ui_frmEmpresa.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QImageReader>

namespace kavuro {

namespace {
// Name of the screen, passed to EditScreen and used as the location in every guarded step's error
// report.
const QString kScreen = QStringLiteral("frmEmpresa");
// Filter for the logo file dialog; ";;" separates the three entries the user can pick from.
const QString kImageFilter =
    QStringLiteral("Formato jpeg (*.jpg *.jpeg);;Formato gif (*.gif);;Formato bitmap (*.bmp)");
} // namespace

frmEmpresa::frmEmpresa(ScreenContext& context, QWidget* parent)
    : EditScreen(context, kScreen, parent), m_ui(std::make_unique<Ui::frmEmpresa>())
{
    // setupUi creates the widgets, so it must come before any connect or use of m_ui.
    m_ui->setupUi(this);
    connect(m_ui->cmdImagen, &QPushButton::clicked, this, &frmEmpresa::browseLogo);
    connect(m_ui->cmdSave, &QPushButton::clicked, this, &frmEmpresa::save);
    // Cancel closes without saving anything.
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, [this] { CloseScreen(); });
    opening();
}

frmEmpresa::~frmEmpresa() = default;

void frmEmpresa::opening()
{
    // With no company row the text boxes keep their designer values, but the programme, amount and
    // months below are still read.
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("Form_Load"), [this] {
        const CompanyRepository repository(m_context.data());
        if (const auto row = repository.company()) {
            load(*row);
            showTextsFromTheStart();
        }
        showProgramme(repository.programmeTypeText());
        m_ui->txtConfirmar->setText(repository.tillConfirmAmount().format(locale()));
        m_ui->txtVencePuntos->setValue(repository.pointExpiryRule().months);
    });
    // A step of its own, so the logo path is read even when the company data above failed.
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("Form_Load"), [this] {
        const auto choice = m_context.database().config().readChoice();
        // No stored choice gives an empty path, which showLogo turns into the placeholder picture.
        m_ui->txtRutaFoto->setText(choice ? choice->RutaLogo : QString());
    });
    // Runs unguarded on whatever path the box now holds, including an empty one.
    showLogo(m_ui->txtRutaFoto->text());
    // Hidden first, so a failure in the check below leaves it hidden.
    m_ui->fraPromociones->setVisible(false);
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("Form_Load"), [this] {
        // Shown only when the privacy service has existing cards to choose for.
        m_ui->fraPromociones->setVisible(privacy().existingCardsToChoose().has_value());
    });
}

// Built anew on each call with the session user and the current time.
HolderPrivacyService frmEmpresa::privacy() const
{
    return HolderPrivacyService(m_context.data(), m_context.session().user, m_context.now());
}

void frmEmpresa::load(const CompanyRow& row)
{
    m_ui->txtEmpresa->setText(row.CompanyName);
    m_ui->txtRFC->setText(row.TaxNumber);
    m_ui->txtDireccion1->setText(row.Address);
    m_ui->txtDireccion2->setText(row.Postal);
    m_ui->txtCuidad->setText(row.City);
    m_ui->txtEstado->setText(row.State);
    m_ui->txtPais->setText(row.County);
    m_ui->txtTelefono->setText(row.Phone1);
    m_ui->txtFax->setText(row.Phone2);
    m_ui->txtEmail->setText(row.email);
    // The stored percentage is shown as a decimal in the screen's locale.
    m_ui->txtPuntos->setText(row.PointAddPer.toDecimal().toLocaleString(locale()));
    // Nonzero integer flags show as checked; form() writes them back as 1 or 0.
    m_ui->Check1->setChecked(row.PosRequire != 0);
    m_ui->Check2->setChecked(row.IncludeNip != 0);
    m_ui->Check3->setChecked(row.PrintTicket);
}

void frmEmpresa::showProgramme(const std::optional<QString>& etype)
{
    // Any other value leaves both options unchosen.
    for (QRadioButton* option : {m_ui->OpMonedero, m_ui->OpPuntos}) {
        // An auto-exclusive radio button cannot be unchecked while checked, so exclusivity is
        // switched off around the reset.
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
    // "1" chooses the wallet option, "2" points only; an empty optional compares unequal to both.
    if (etype == QLatin1String("1"))
        m_ui->OpMonedero->setChecked(true);
    else if (etype == QLatin1String("2"))
        m_ui->OpPuntos->setChecked(true);
}

void frmEmpresa::showLogo(const QString& path)
{
    // An empty path, a path that is not a file, or a file QImageReader cannot read all leave the
    // image null.
    QImage image;
    if (!path.isEmpty() && QFileInfo(path).isFile())
        image = QImageReader(path).read();
    if (image.isNull())
        image = placeholderPicture();
    m_ui->Image1->setPixmap(QPixmap::fromImage(image));
}

void frmEmpresa::browseLogo()
{
    const QString chosen =
        m_context.dialogs().openFileName(QStringLiteral("Buscar imagen"), kImageFilter, QString());
    // A cancelled dialog returns an empty name, so cancelling also clears the stored path and
    // shows the placeholder.
    const QString path = !chosen.isEmpty() && QFileInfo(chosen).isFile() ? chosen : QString();
    m_ui->txtRutaFoto->setText(path);
    showLogo(path);
}

CompanyEntry frmEmpresa::form() const
{
    CompanyEntry entry;
    CompanyRow& row = entry.row;
    row.CompanyName = m_ui->txtEmpresa->text();
    row.TaxNumber = m_ui->txtRFC->text();
    row.Address = m_ui->txtDireccion1->text();
    row.Postal = m_ui->txtDireccion2->text();
    row.City = m_ui->txtCuidad->text();
    row.State = m_ui->txtEstado->text();
    row.County = m_ui->txtPais->text();
    row.Phone1 = m_ui->txtTelefono->text();
    row.Phone2 = m_ui->txtFax->text();
    row.email = m_ui->txtEmail->text();
    row.PosRequire = m_ui->Check1->isChecked() ? 1 : 0;
    row.IncludeNip = m_ui->Check2->isChecked() ? 1 : 0;
    row.PrintTicket = m_ui->Check3->isChecked();
    // The percentage and the confirmation amount go as typed text; CompanyService, built with the
    // locale, receives them unparsed.
    entry.percent = m_ui->txtPuntos->text();
    // With neither option checked the entry is PointsOnly.
    entry.programme =
        m_ui->OpMonedero->isChecked() ? ProgrammeType::WalletAndPoints : ProgrammeType::PointsOnly;
    entry.logoPath = m_ui->txtRutaFoto->text();
    entry.confirmAbove = m_ui->txtConfirmar->text();
    entry.expiry = PointExpiryRule{m_ui->txtVencePuntos->value()};
    return entry;
}

void frmEmpresa::save()
{
    // A true from RequireText stops the save; the tax number is checked only when the company name
    // passed.
    if (RequireText(m_context.dialogs(), m_ui->txtEmpresa) || RequireText(m_context.dialogs(), m_ui->txtRFC))
        return;
    const CompanyEntry entry = form();
    const CompanyService service(m_context.data(), locale());
    const QDate today = m_context.now().date();
    std::optional<QString> question;
    // The expiry question is read in a guarded step; a failure returns before anything is saved.
    if (!runGuarded(m_context.dialogs(), kScreen, QStringLiteral("cmdSave_Click"),
                    [&] { question = service.expiryQuestion(entry.expiry, today); }))
        return;
    // Answering No saves nothing and puts focus back on the months box.
    if (question && !m_context.dialogs().askYesNo(*question, MessageIcon::Question, appTitle())) {
        m_ui->txtVencePuntos->setFocus();
        return;
    }
    SaveOutcome outcome = service.save(entry, today);
    // Asked once: saved with the company, never asked again.
    if (outcome.saved() && m_ui->fraPromociones->isVisible()) {
        // A failed privacy choice replaces the company outcome, so the message shown is that
        // failure's.
        const SaveOutcome chosen = privacy().chooseForExistingCards(m_ui->optPromocionesSi->isChecked());
        if (!chosen.saved())
            outcome = chosen;
    }
    // Refusals are told apart by their message text, compared with the service's fixed texts.
    if (!outcome.saved() && outcome.message == CompanyService::percentRefused())
        m_ui->txtPuntos->setFocus();
    if (!outcome.saved() && outcome.message == CompanyService::confirmAmountRefused())
        m_ui->txtConfirmar->setFocus();
    showOutcome(outcome, QStringLiteral("cmdSave_Click"));
}

void frmEmpresa::afterSaved(const SaveOutcome&)
{
    // An empty percentage kept the stored one; the box says "0" as before.
    if (m_ui->txtPuntos->text().trimmed().isEmpty())
        m_ui->txtPuntos->setText(QStringLiteral("0"));
    CloseScreen();
    ReloadMainWindow();
}

void frmEmpresa::CommandPass(const QString& srcPerformWhat)
{
    if (srcPerformWhat == QLatin1String("Cerrar"))
        CloseScreen();
}

void frmEmpresa::closeEvent(QCloseEvent* event)
{
    // All five toolbar buttons are switched off before the default close handling.
    SetToolbarButtons(false, false, false, false, false);
    QWidget::closeEvent(event);
}

} // namespace kavuro
