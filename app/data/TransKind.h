#pragma once

#include <QString>

namespace kavuro {

// TransTab.TransKind: what a row is. Rows written before the column existed
// read as till operations.
enum class TransKind
{
    Operation = 0,   // a till operation (points or wallet)
    Void = 1,        // reverses the row in LinkedTransID
    Adjustment = 2,  // a manual correction with its reason
    TransferOut = 3, // a replaced card's balances leaving it
    TransferIn = 4,  // the same balances arriving on the new card
    WriteOff = 5,    // a deleted card's balances written off, with the reason and who did it
    Expiry = 6,      // points past their last day leaving the card, with the day in the reason
    OpeningBalance = 7, // balances a card brought from another programme's file (the reason names it)
};

// The mark a list, an export or a report puts on a row: empty for a till
// operation nobody voided. `voided` says a void row points at this one.
inline QString transStatusText(int kind, bool voided)
{
    switch (TransKind(kind)) {
    case TransKind::Operation:
        return voided ? QStringLiteral("Anulada") : QString();
    case TransKind::Void:
        return QStringLiteral("Anulación");
    case TransKind::Adjustment:
        return voided ? QStringLiteral("Ajuste anulado") : QStringLiteral("Ajuste");
    case TransKind::TransferOut:
        return QStringLiteral("Reposición (sale)");
    case TransKind::TransferIn:
        return QStringLiteral("Reposición (entra)");
    case TransKind::WriteOff:
        return QStringLiteral("Baja de tarjeta");
    case TransKind::Expiry:
        return QStringLiteral("Vencimiento");
    case TransKind::OpeningBalance:
        return QStringLiteral("Saldo inicial");
    }
    return QString::number(kind);
}

} // namespace kavuro
