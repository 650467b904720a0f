#include "VoidReceipt.h"

#include "Errors.h"
#include "FieldValues.h"
#include "Product.h"
#include "Sql.h"
#include "StoredDate.h"

namespace kavuro {

VoidTicket VoidTicket::read(const QSqlDatabase& db, qint64 voidId)
{
    QSqlQuery query =
        runSql(db,
               QStringLiteral("SELECT t.TransID, t.LinkedTransID, t.CardSerial, c.FirstName, "
                              "c.LastName, t.Amount, t.Point, t.Reason, t.Cashier, t.sDate, "
                              "c.AvailableAmount, c.LoyaltyPoint, v.CardSerial FROM TransTab t LEFT JOIN "
                              "Card c ON c.CardSerial = t.CardSerial LEFT JOIN TransTab v ON v.TransID = "
                              "t.LinkedTransID WHERE t.TransID = :id"),
               {{QStringLiteral("id"), voidId}});
    if (!query.next())
        throw AppError(1, QStringLiteral("La operación %1 no existe.").arg(voidId), ownErrorSource());
    VoidTicket ticket;
    ticket.companyName =
        FieldText(scalar(db, QStringLiteral("SELECT CompanyName FROM Company WHERE ID = 1")));
    ticket.voidId = query.value(0).toLongLong();
    ticket.voidedId = query.value(1).toLongLong();
    ticket.cardSerial = FieldText(query.value(2));
    ticket.holder = (FieldText(query.value(3)) + u' ' + FieldText(query.value(4))).trimmed();
    ticket.amount = Money::fromVariant(query.value(5));
    ticket.points = Money::fromVariant(query.value(6));
    ticket.reason = FieldText(query.value(7));
    ticket.cashier = FieldText(query.value(8));
    ticket.when = storedDateTime(query.value(9));
    ticket.wallet = Money::fromVariant(query.value(10));
    ticket.loyalty = Money::fromVariant(query.value(11));
    ticket.voidedCardSerial = FieldText(query.value(12));
    return ticket;
}

QStringList voidReceiptLines(const VoidTicket& t, const QLocale& locale)
{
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
