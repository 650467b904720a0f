/*
 * Modal dialogs for voiding an operation, adjusting a card's balances, replacing a card and naming
 * an approver. The first three refuse without a form unless the session role can approve; each
 * then reopens its form until the typed input passes the local checks and, once it does, runs the
 * operation through a fresh OperationsService and returns the outcome, stored or refused. Cancel
 * returns a default outcome. askApprover loops the same way, but only on a wrong or self-approving
 * login.
 */
#include "OperationDialogs.h"

#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "ScreenContext.h"
#include "ui_frmAjuste.h"
#include "ui_frmAnular.h"
#include "ui_frmAutorizar.h"
#include "ui_frmReponer.h"

#include <QDialog>
#include <QLocale>

namespace kavuro {

namespace {

const QString kNotAllowed = QStringLiteral("Solo un Administrador o un Gerente puede hacer esta operación.");
const QString kReasonRequired = QStringLiteral("Escriba el motivo. Es un dato requerido.");
const QString kBadAmount =
    QStringLiteral("Escriba una cantidad válida (con signo - para restar y dos decimales como máximo).");
const QString kWrongApprover =
    QStringLiteral("Usuario o contraseña incorrectos, o el usuario no es Administrador ni Gerente.");

// A form of the .ui files: Aceptar accepts, Cancelar rejects.
template <typename UiForm> class Form : public QDialog
{
public:
    // The form's ui must provide cmdAceptar and cmdCancelar; setupUi creates them before they are
    // connected.
    explicit Form(QWidget* parent) : QDialog(parent)
    {
        ui.setupUi(this);
        connect(ui.cmdAceptar, &QPushButton::clicked, this, &QDialog::accept);
        connect(ui.cmdCancelar, &QPushButton::clicked, this, &QDialog::reject);
    }
    // Public, so the callers read the typed fields after exec() returns.
    UiForm ui;
};

OperationsService serviceOf(ScreenContext& context)
{
    OperationsService service(context.data(), context.session().user);
    // The clock captures context by reference, so the service must not outlive the context.
    service.setClock([&context] { return context.now(); });
    return service;
}

// Runs the operation; a stored one is announced, a refused one explained.
// False keeps the dialog open (the refusal is about what was typed).
OfferOutcome run(ScreenContext& context, const QString& form,
                 const std::function<OperationOutcome()>& operation, const QString& storedText)
{
    OfferOutcome offer;
    // Starts as Refused, so an exception caught by runGuarded returns Refused with a default
    // result.
    offer.status = OfferOutcome::Status::Refused;
    runGuarded(context.dialogs(), form, QStringLiteral("cmdAceptar_Click"), [&] {
        offer.result = operation();
        if (offer.result.stored) {
            offer.status = OfferOutcome::Status::Stored;
            // A stored outcome's message says what else happened (a void that followed a replacement).
            const QString note = offer.result.message.isEmpty() ? QString() : u'\n' + offer.result.message;
            // %1 in storedText takes the operation's TransID.
            context.dialogs().information(storedText.arg(offer.result.TransID) + note);
        } else {
            context.dialogs().warning(offer.result.message);
        }
    });
    return offer;
}

// True means the role cannot approve and the warning has been shown.
bool refusedByRole(ScreenContext& context)
{
    if (canApprove(context.session().user.Role))
        return false;
    context.dialogs().warning(kNotAllowed);
    return true;
}

// Empty is 0; otherwise a signed amount with at most two decimals.
std::optional<Money> signedAmount(const QString& text)
{
    const QString t = text.trimmed();
    // Empty or blank text is a zero amount, not an error.
    if (t.isEmpty())
        return Money();
    // The default locale's format is tried first, then the C locale's point decimal.
    auto value = Money::parse(t, QLocale());
    if (!value)
        value = Money::parse(t, QLocale::c());
    // Unparsable text and amounts that are not storable both give nullopt.
    return value && value->storable() ? value : std::nullopt;
}

QString withDetails(const QString& explanation, const QString& details)
{
    // No details: the explanation alone.
    return details.isEmpty() ? explanation : explanation + u'\n' + details;
}

} // namespace

OfferOutcome offerVoid(ScreenContext& context, qint64 transId, QWidget* parent, const QString& details)
{
    if (refusedByRole(context))
        return {OfferOutcome::Status::Refused, {}};
    Form<Ui::frmAnular> form(parent);
    form.ui.lblExplica->setText(withDetails(
        QStringLiteral("Anular la operación %1: se guarda una operación contraria que devuelve los saldos.")
            .arg(transId),
        details));
    // A blank reason reopens the same form, which keeps what was typed.
    while (form.exec() == QDialog::Accepted) {
        const QString reason = form.ui.txtMotivo->text();
        if (reason.trimmed().isEmpty()) {
            context.dialogs().information(kReasonRequired);
            continue;
        }
        return run(
            context, QStringLiteral("frmAnular"),
            [&] { return serviceOf(context).voidOperation(transId, reason); },
            QStringLiteral("Operación anulada. Folio %1."));
    }
    // Cancel: a default-constructed outcome.
    return {};
}

OfferOutcome offerAdjustment(ScreenContext& context, const QString& cardSerial, QWidget* parent,
                             const QString& details)
{
    if (refusedByRole(context))
        return {OfferOutcome::Status::Refused, {}};
    Form<Ui::frmAjuste> form(parent);
    form.ui.lblExplica->setText(
        withDetails(QStringLiteral("Ajuste de la tarjeta %1.").arg(cardSerial), details));
    while (form.exec() == QDialog::Accepted) {
        const auto wallet = signedAmount(form.ui.txtMonedero->text());
        const auto points = signedAmount(form.ui.txtPuntos->text());
        // Both amounts are checked before the reason; one bad amount reopens the form.
        if (!wallet || !points) {
            context.dialogs().information(kBadAmount);
            continue;
        }
        if (form.ui.txtMotivo->text().trimmed().isEmpty()) {
            context.dialogs().information(kReasonRequired);
            continue;
        }
        return run(
            context, QStringLiteral("frmAjuste"),
            [&] {
                // The reason and the no-expiry box are read when the operation runs, while the
                // form still exists.
                return serviceOf(context).adjust(cardSerial, *wallet, *points, form.ui.txtMotivo->text(),
                                                 form.ui.chkSinVencimiento->isChecked());
            },
            QStringLiteral("Ajuste guardado. Folio %1."));
    }
    return {};
}

OfferOutcome offerReplacement(ScreenContext& context, const QString& cardSerial, QWidget* parent)
{
    if (refusedByRole(context))
        return {OfferOutcome::Status::Refused, {}};
    Form<Ui::frmReponer> form(parent);
    form.ui.lblExplica->setText(
        QStringLiteral("La tarjeta %1 queda como Perdida; sus saldos pasan a la tarjeta nueva.")
            .arg(cardSerial));
    while (form.exec() == QDialog::Accepted) {
        if (form.ui.txtMotivo->text().trimmed().isEmpty()) {
            context.dialogs().information(kReasonRequired);
            continue;
        }
        return run(
            context, QStringLiteral("frmReponer"),
            [&] {
                // The new card number goes to the service as typed; no check is made on it here.
                return serviceOf(context).replaceCard(cardSerial, form.ui.txtNueva->text(),
                                                      form.ui.txtMotivo->text());
            },
            QStringLiteral("Tarjeta repuesta. Folio %1."));
    }
    return {};
}

std::optional<Approver> askApprover(ScreenContext& context, const QString& why, QWidget* parent)
{
    // No role check here: any user may open it, and the check is on the approver typed in.
    Form<Ui::frmAutorizar> form(parent);
    form.ui.lblExplica->setText(why);
    while (form.exec() == QDialog::Accepted) {
        std::optional<Approver> approver;
        // A failed verification is reported and leaves approver empty, which counts as a wrong
        // login.
        runGuarded(
            context.dialogs(), QStringLiteral("frmAutorizar"), QStringLiteral("cmdAceptar_Click"), [&] {
                approver =
                    verifyApprover(context.data(), form.ui.txtUsuario->text(), form.ui.txtPassword->text());
            });
        // The password is cleared after every try, so a reopened form never shows it.
        form.ui.txtPassword->clear();
        if (approver && approvesFor(*approver, context.session().user.UserId))
            return approver;
        // A verified approver refused by approvesFor for the session's user gets a different
        // warning from an unknown login.
        context.dialogs().warning(approver ? ownApprovalRefused() : kWrongApprover);
    }
    return std::nullopt;
}

} // namespace kavuro
