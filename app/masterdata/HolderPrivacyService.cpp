/*
 * Carries out the card holder's privacy requests: consent to promotions for one card, the same
 * from an unsubscribe token, the company's one choice for older cards, and anonymisation of a
 * holder. Each write takes a TillWriteTurn on the main database, then opens a TransactionGuard,
 * works through HolderPrivacyRepository (and CardRepository for anonymisation), and calls commit()
 * only as its last database step. A return before that point leaves the transaction uncommitted.
 * Refusals come back as refused outcomes with their message, and an AppError comes back as a
 * failed outcome.
 */
#include "HolderPrivacyService.h"

#include "CardRepository.h"
#include "CashierLimits.h"
#include "HolderPrivacyRepository.h"
#include "OperatorRepository.h"
#include "Product.h"
#include "Sql.h"
#include "TillWriteTurn.h"

namespace kavuro {

namespace {

const QString kNoCard = QStringLiteral("La tarjeta ya no existe.");
const QString kAlreadyAnonymised = QStringLiteral("El titular de esta tarjeta ya fue anonimizado.");
const QString kReasonRequired =
    QStringLiteral("Escriba el motivo de la anonimización. Es un dato requerido.");
const QString kBadReason = QStringLiteral("El motivo contiene caracteres que no se pueden guardar.");
const QString kHasBalance =
    QStringLiteral("La tarjeta %1 tiene Saldo Monedero %2 y Saldo Puntos %3. Antes de anonimizar al titular "
                   "devuelva ese saldo o déle de baja con un \"Ajuste\" que lo deje en 0.00; los movimientos "
                   "quedan registrados. No se borró nada.");
const QString kUnknownToken =
    QStringLiteral("Ninguna tarjeta tiene la clave de baja \"%1\". Copie el asunto completo del correo "
                   "recibido (\"Baja\" y la clave).");

} // namespace

QString HolderPrivacyService::notAllowedMessage()
{
    return QStringLiteral("Solo un Administrador o un Gerente puede anonimizar al titular de una tarjeta.");
}

QString HolderPrivacyService::backupNotice()
{
    return QStringLiteral("Los respaldos hechos antes de anonimizar conservan los datos del titular: "
                          "desaparecen solo cuando se eliminen esos respaldos.");
}

// The login name when there is one, otherwise the operator number.
QString HolderPrivacyService::recorder() const
{
    return m_user.LoginName.isEmpty() ? m_user.OperatorNum : m_user.LoginName;
}

SaveOutcome HolderPrivacyService::recordConsent(qint64 cardId, bool accepted, const QString& source) const
{
    try {
        // The till turn is taken before the transaction opens, the same order every write in this
        // file uses.
        const TillWriteTurn turn(m_data.main(), m_data.dialect().engine());
        TransactionGuard transaction(m_data.main(), m_data.dialect());
        // The repository returns false when no card has this ID, which becomes the no-card
        // refusal.
        if (!HolderPrivacyRepository(m_data).recordConsent(cardId, accepted, m_now, recorder(), source))
            return SaveOutcome::refused(kNoCard);
        transaction.commit();
        return SaveOutcome::updated(cardId, accepted ? QStringLiteral("El titular acepta recibir promociones.")
                                                     : QStringLiteral("El titular ya no recibirá promociones."));
    } catch (const AppError& e) {
        return SaveOutcome::failed(e);
    }
}

SaveOutcome HolderPrivacyService::withdraw(qint64 cardId) const
{
    return recordConsent(cardId, false, fromCardScreen());
}

SaveOutcome HolderPrivacyService::withdrawByReply(const QString& subjectOrToken) const
{
    // Accepts the whole subject as well as the bare token: "Baja 3f9a" and "baja 3f9a" both become
    // "3f9a", and a bare token is only trimmed and lower-cased.
    QString token = subjectOrToken.trimmed();
    if (token.startsWith(QStringLiteral("baja"), Qt::CaseInsensitive))
        token = token.mid(4).trimmed();
    // The token is looked up lower-cased, and the refusal quotes it in this normalised form.
    token = token.toLower();
    try {
        const std::optional<qint64> card = HolderPrivacyRepository(m_data).cardOfToken(token);
        if (!card)
            return SaveOutcome::refused(kUnknownToken.arg(token));
        // The consent write runs in its own turn and transaction through recordConsent, with the
        // reply as its source.
        return recordConsent(*card, false, fromReply());
    } catch (const AppError& e) {
        return SaveOutcome::failed(e);
    }
}

std::optional<qint64> HolderPrivacyService::existingCardsToChoose() const
{
    return HolderPrivacyRepository(m_data).existingCardsToChoose();
}

SaveOutcome HolderPrivacyService::chooseForExistingCards(bool accepted) const
{
    try {
        const TillWriteTurn turn(m_data.main(), m_data.dialect().engine());
        TransactionGuard transaction(m_data.main(), m_data.dialect());
        // The number of cards the choice changed is passed where the other outcomes pass a card
        // ID.
        const int changed = HolderPrivacyRepository(m_data).applyExistingCardsChoice(
            accepted, m_now, recorder());
        transaction.commit();
        return SaveOutcome::updated(changed, accepted ? QStringLiteral("Las tarjetas anteriores aceptan promociones.")
                                                      : QStringLiteral("Las tarjetas anteriores no reciben "
                                                                       "promociones hasta que su titular acepte."));
    } catch (const AppError& e) {
        return SaveOutcome::failed(e);
    }
}

SaveOutcome HolderPrivacyService::anonymise(qint64 cardId, const QString& reason) const
{
    // Rights, reason and storable text are all checked before any database work, so these refusals
    // take no turn or transaction.
    if (!canApprove(m_user.Role))
        return SaveOutcome::refused(notAllowedMessage());
    // A reason of spaces only is refused; the trimmed reason is what gets stored.
    if (reason.trimmed().isEmpty())
        return SaveOutcome::refused(kReasonRequired);
    if (!isStorableText(reason))
        return SaveOutcome::refused(kBadReason);
    try {
        const TillWriteTurn turn(m_data.main(), m_data.dialect().engine());
        TransactionGuard transaction(m_data.main(), m_data.dialect());
        const CardRepository cards(m_data);
        const HolderPrivacyRepository privacy(m_data);
        // The card is read inside the transaction, so the already-anonymised check sees the row as
        // it is now.
        const std::optional<Card> card = cards.findById(cardId);
        if (!card)
            return SaveOutcome::refused(kNoCard);
        if (card->Anonymised.isValid())
            return SaveOutcome::refused(kAlreadyAnonymised);
        // The serials of every card the holder had across replacements; all of them are checked
        // below and anonymised together.
        const QStringList held = privacy.holderCards(card->CardSerial);
        // Locked until the end, so no till moves a balance in between.
        for (const qint64 id : privacy.idsOf(held)) {
            // A card whose lock finds nothing is skipped. The first card still holding wallet
            // money or points refuses the whole request before commit; for example, a wallet of
            // 12.50 with 0 points is enough to refuse.
            const std::optional<Card> locked = cards.lockById(id);
            if (locked && (!locked->AvailableAmount.isZero() || !locked->LoyaltyPoint.isZero()))
                return SaveOutcome::refused(kHasBalance.arg(locked->CardSerial, locked->AvailableAmount.format(),
                                                            locked->LoyaltyPoint.format()));
        }
        // The erasure and the activity-log entry are written in the same transaction, before the
        // single commit.
        privacy.anonymise(held, m_now, recorder(), reason.trimmed());
        OperatorRepository(m_data.main())
            .recordActivity(recorder(), OperatorRepository::userLogText(m_now),
                          QStringLiteral("Anonimizar titular de la tarjeta %1").arg(card->CardSerial));
        transaction.commit();
        return SaveOutcome::updated(cardId, QStringLiteral("Los datos del titular se borraron. La tarjeta y sus "
                                                           "movimientos se conservan como \"%1\".")
                                                .arg(anonymisedText()));
    } catch (const AppError& e) {
        return SaveOutcome::failed(e);
    }
}

} // namespace kavuro
