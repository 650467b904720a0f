/*
 * Builds the printed ticket of a void. read() gets the void row, its card and the voided row's
 * card in one repository call. voidReceiptLines turns that ticket into its text lines in print
 * order, formatting money with the given locale.
 */
#include "VoidReceipt.h"

#include "CompanyRepository.h"
#include "Errors.h"
#include "Product.h"
#include "TransactionRepository.h"

namespace kavuro {

VoidTicket VoidTicket::read(const QSqlDatabase& db, qint64 voidId)
{
    // A void id that the repository does not find throws AppError, worded like the service's "no
    // such row" refusal.
    const auto rows = TransactionRepository::findForVoidReceipt(db, voidId);
    if (!rows)
        throw AppError(1, QStringLiteral("La operación %1 no existe.").arg(voidId), ownErrorSource());
    const TransTabRow& row = rows->row;
    VoidTicket ticket;
    ticket.companyName = CompanyRepository(db).companyName();
    ticket.voidId = row.TransID;
    // A row without LinkedTransID prints 0 as the voided operation.
    ticket.voidedId = row.LinkedTransID.value_or(0);
    ticket.cardSerial = row.CardSerial;
    // Trimmed so that a card with only one of the two names prints no stray space.
    ticket.holder = (rows->card.FirstName + u' ' + rows->card.LastName).trimmed();
    ticket.amount = row.Amount.value_or(Money());
    ticket.points = row.Point.value_or(Money());
    ticket.reason = row.Reason;
    ticket.cashier = row.Cashier;
    ticket.when = row.sDate;
    ticket.wallet = rows->card.AvailableAmount;
    ticket.loyalty = rows->card.LoyaltyPoint;
    ticket.voidedCardSerial = rows->voidedCardSerial;
    return ticket;
}

QStringList voidReceiptLines(const VoidTicket& t, const QLocale& locale)
{
    // The fixed header comes first; the replaced-card line appears only when the voided row's card
    // is known and differs from the void's own card.
    QStringList lines{t.companyName,
                      QStringLiteral("*** ANULACION ***"),
                      QStringLiteral("Folio: %1").arg(t.voidId),
                      QStringLiteral("Anula la operacion: %1").arg(t.voidedId),
                      QStringLiteral("Fecha: %1").arg(t.when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))),
                      QStringLiteral("Tarjeta: %1").arg(t.cardSerial)};
    // The holder's new card took the balances back for the replaced one.
    if (!t.voidedCardSerial.isEmpty() && t.voidedCardSerial != t.cardSerial)
        lines << QStringLiteral("Operacion de la tarjeta repuesta: %1").arg(t.voidedCardSerial);
    lines << QStringLiteral("Cliente: %1").arg(t.holder)
          << QStringLiteral("Monedero: %1").arg(t.amount.format(locale))
          << QStringLiteral("Puntos: %1").arg(t.points.format(locale))
          << QStringLiteral("Motivo: %1").arg(t.reason) << QStringLiteral("Autorizo: %1").arg(t.cashier)
          << QStringLiteral("Saldo Monedero: %1").arg(t.wallet.format(locale))
          << QStringLiteral("Saldo Puntos: %1").arg(t.loyalty.format(locale));
    return lines;
}

} // namespace kavuro
