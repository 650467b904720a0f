#pragma once

#include "DataAccess.h"
#include "Money.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QStringList>

namespace kavuro {

// The ticket printed for a void: which operation it reversed, what went
// back, why, who did it and the balances it left.
struct VoidTicket
{
    QString companyName;
    qint64 voidId = 0;
    qint64 voidedId = 0;
    QString cardSerial;
    QString voidedCardSerial; // the voided row's card: another one when it was replaced since
    QString holder;
    Money amount; // the void row's signed wallet amount
    Money points; // the void row's signed points
    QString reason;
    QString cashier;
    QDateTime when;
    Money wallet; // the card's balances after the void
    Money loyalty;

    // Reads the void row `voidId` (its card may have been deleted since).
    // Throws AppError when the rows cannot be read.
    static VoidTicket read(const QSqlDatabase& db, qint64 voidId);
    static VoidTicket read(const DataAccess& data, qint64 voidId) { return read(data.main(), voidId); }
};

QStringList voidReceiptLines(const VoidTicket& ticket, const QLocale& locale = QLocale::system());

} // namespace kavuro
