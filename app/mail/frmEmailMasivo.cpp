/*
 * Runs the promotion for a list of card holders on top of MailScreen. mailTheList refuses while a
 * send is running, offers to continue an unfinished run kept by MailRunRepository, drops rows
 * without an address, asks for confirmation and starts a new run. send hands the rows to
 * sendToEach and keeps each row's run position, so the rowEnded, rowBounced and runEnded handlers
 * connected in the constructor can record each outcome, mark bounced holders and then close or
 * report the run.
 */
#include "frmEmailMasivo.h"

#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "HolderPrivacyRepository.h"
#include "MailScreens.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"

#include <QLocale>
#include <QTimer>

namespace kavuro {

namespace {

const QString kScreen = QStringLiteral("frmEmailMasivo");
const QString kSend = QStringLiteral("cmdSend_Click");

// Singular only for exactly one; any other count, zero included, takes the plural form.
QString holders(int count)
{
    return count == 1 ? QStringLiteral("1 tarjetahabiente") : QStringLiteral("%1 tarjetahabientes").arg(count);
}

} // namespace

frmEmailMasivo::frmEmailMasivo(ScreenContext& context, SecretStore& secrets, QWidget* parent)
    : MailScreen(context, secrets, kScreen, MailKind::Promotion, parent)
{
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Foma de Envio de email Promociónales"));
    setHint(QStringLiteral("Llene los datos de destinatario y mensaje y oprima Enviar para pobar su "
                           "configuración"));
    connect(this, &MailScreen::rowEnded, this, &frmEmailMasivo::recordOutcome);
    connect(this, &MailScreen::rowBounced, this, &frmEmailMasivo::markBounced);
    connect(this, &MailScreen::runEnded, this, &frmEmailMasivo::finishRun);
}

void frmEmailMasivo::applyArgs(const QVariantMap& args)
{
    MailScreen::applyArgs(args);
    // Without a recipients argument the screen only opens, ready for a trial send.
    if (!args.contains(screenkeys::recipientsArg()))
        return;
    const QList<MailRecipient> rows = recipientsFromArgs(args);
    // The questions and the run come once the window is up, so its progress shows from the first row.
    QTimer::singleShot(0, this, [this, rows] { mailTheList(rows); });
}

// false means the arguments carried no list; with one, mailTheList decides, and it refuses while a
// run is sending.
bool frmEmailMasivo::reopenWith(const QVariantMap& args)
{
    if (!args.contains(screenkeys::recipientsArg()))
        return false;
    mailTheList(recipientsFromArgs(args));
    return true;
}

MailRunRepository frmEmailMasivo::runs() const
{
    return MailRunRepository(m_context.data());
}

void frmEmailMasivo::mailTheList(const QList<MailRecipient>& rows)
{
    // Starting a second list now would overwrite m_runId and the row positions of the run in
    // progress.
    if (isSending()) {
        m_context.dialogs().warning(
            QStringLiteral("Esta pantalla está enviando correos: espere a que termine o oprima \"Detener\" "
                           "antes de enviar a otra lista."));
        return;
    }
    runGuarded(m_context.dialogs(), kScreen, kSend, [&] {
        const MailRunRepository repository = runs();
        // true means the user continued the old run or cancelled; either way no new run starts.
        if (offerToContinue(repository))
            return;
        QList<MailRecipient> addressed;
        // Addresses and names are trimmed, and a row whose address is blank after trimming is
        // dropped; the token is left empty.
        for (const MailRecipient& row : rows)
            if (!row.address.trimmed().isEmpty())
                addressed.append({row.address.trimmed(), row.displayName.trimmed(), row.cardId, {}});
        if (addressed.isEmpty()) {
            m_context.dialogs().information(
                QStringLiteral("Ningún tarjetahabiente de la lista tiene dirección de Email: no se envió nada."));
            return;
        }
        // The count asked about is the addressed rows, e.g. a list of 10 with 3 blank addresses
        // asks about 7.
        if (confirmNewRun(int(addressed.size())))
            startNewRun(addressed);
    });
}

bool frmEmailMasivo::offerToContinue(const MailRunRepository& repository)
{
    const std::optional<MailRunSummary> open = repository.unfinished();
    if (!open)
        return false;
    const QString question =
        QStringLiteral("El envío del %1 (\"%2\") no terminó: de %3 correos se enviaron %4, fallaron %5 y "
                       "quedaron %6 sin enviar.\n\n¿Desea continuarlo con los %7 que no lo recibieron? Nadie "
                       "lo recibirá dos veces.\n\nSí: continuar ese envío.\nNo: darlo por terminado y enviar a "
                       "la lista actual.\nCancelar: no enviar nada.")
            .arg(QLocale().toString(open->started, QStringLiteral("dd/MM/yyyy HH:mm")), open->subject)
            .arg(open->total)
            .arg(open->sent)
            .arg(open->failed)
            .arg(open->notSent())
            .arg(open->toSend());
    // Yes continues the old run; No closes it and lets the new list go ahead; Cancel or any other
    // answer sends nothing.
    switch (m_context.dialogs().message(question, MessageIcon::Question, QStringLiteral("Envío interrumpido"),
                                        MessageButtons::YesNoCancel)) {
    case DialogAnswer::Yes:
        continueRun(*open);
        return true;
    case DialogAnswer::No:
        repository.close(open->runId);
        return false;
    default:
        return true;
    }
}

bool frmEmailMasivo::confirmNewRun(int count)
{
    return m_context.dialogs().askYesNo(
        QStringLiteral("Se enviará el correo \"%1\" a %2, uno a cada uno.\n\n¿Desea enviarlo?")
            .arg(subjectText(), holders(count)),
        MessageIcon::Question, QStringLiteral("Enviar Emails"));
}

void frmEmailMasivo::startNewRun(const QList<MailRecipient>& addressed)
{
    QList<MailRunRecipientRow> rows;
    for (const MailRecipient& recipient : addressed)
        rows.append({.cardId = recipient.cardId, .name = recipient.displayName, .email = recipient.address});
    const MailRunRepository repository = runs();
    // The run and its rows are stored first; toSend then reads them back with their positions and
    // tokens for sending.
    const qint64 runId =
        repository.start(m_context.now(), subjectText(), messageText(), attachmentText(), rows);
    send(runId, repository.toSend(runId));
}

// The run goes on with its own text, so every holder of it gets the same mail.
void frmEmailMasivo::continueRun(const MailRunSummary& run)
{
    // The screen's texts are replaced with those stored with the run before sending.
    setMessageTexts(run.subject, run.message, run.attachments);
    send(run.runId, runs().toSend(run.runId));
}

void frmEmailMasivo::send(qint64 runId, const QList<MailRunRecipientRow>& rows)
{
    m_runId = runId;
    m_positions.clear();
    m_recipients.clear();
    QList<MailRecipient> recipients;
    for (const MailRunRecipientRow& row : rows) {
        // m_positions[i] is the run position of the i-th row handed to sendToEach, which is the
        // row index the signals report.
        m_positions.append(row.position);
        recipients.append({row.email, row.name, row.cardId, row.token});
    }
    m_recipients = recipients;
    sendToEach(recipients);
    // Refused before it began (a bad port, no password): nothing was tried.
    if (!isSending())
        m_runId.reset();
}

// Outcomes arriving with no current run, or with a row outside the list sent, are ignored.
void frmEmailMasivo::recordOutcome(int row, bool sent, const QString& explanation)
{
    if (!m_runId || row < 0 || row >= m_positions.size())
        return;
    runGuarded(m_context.dialogs(), kScreen, kSend, [&] {
        runs().recordOutcome(*m_runId, m_positions[row], sent, explanation, m_context.now());
    });
}

// Later promotions skip the address until the holder's address is changed.
void frmEmailMasivo::markBounced(int row)
{
    // A row without a card id cannot be marked, so it is skipped.
    if (!m_runId || row < 0 || row >= m_recipients.size() || !m_recipients[row].cardId)
        return;
    runGuarded(m_context.dialogs(), kScreen, kSend, [&] {
        HolderPrivacyRepository(m_context.data())
            .markBounced(*m_recipients[row].cardId, m_recipients[row].address, m_context.now());
    });
}

void frmEmailMasivo::finishRun()
{
    if (!m_runId)
        return;
    const qint64 runId = *m_runId;
    // Cleared before the database work, so any row signal after this is ignored by recordOutcome
    // and markBounced.
    m_runId.reset();
    runGuarded(m_context.dialogs(), kScreen, kSend, [&] {
        const MailRunRepository repository = runs();
        const std::optional<MailRunSummary> run = repository.summary(runId);
        if (!run)
            return;
        // Everyone was reached, so the run is closed. Otherwise it stays open, and offerToContinue
        // offers it the next time a list is mailed.
        if (run->toSend() == 0) {
            repository.close(runId);
            return;
        }
        m_context.dialogs().warning(
            QStringLiteral("No se enviaron %1 de %2 correos (%3 con error, %4 sin enviar); la lista \"No "
                           "enviados\" dice a quiénes y por qué.\n\nOprima \"Enviar Emails\" en la lista de "
                           "tarjetahabientes para continuar el envío solo con ellos.")
                .arg(run->toSend())
                .arg(run->total)
                .arg(run->failed)
                .arg(run->notSent()));
    });
}

} // namespace kavuro
