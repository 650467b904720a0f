#pragma once

#include "Money.h"
#include "SqlDialect.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <utility>

// Points lots, the draws on them and expiry rows written straight into the
// tables, as the till's and the office's writes leave them.
namespace kavuro::test {

struct LotSeed
{
    QString serial = QStringLiteral("1001");
    Money points;
    std::optional<Money> left;      // what is left of it; all of it when empty
    std::optional<QDate> expiresOn; // its last day; never when empty
    bool perpetual = false;         // given explicitly without expiry
    std::optional<qint64> transId;  // the row that credited it; none for a balance held before lots
};

// Returns the LotID.
qint64 addLot(const QSqlDatabase& db, const SqlDialect& dialect, const LotSeed& lot);

// A PointDraw row: `transId` took `points` from the lot (negative: gave them back).
void addDraw(const QSqlDatabase& db, const SqlDialect& dialect, qint64 transId, qint64 lotId, Money points);

// An expiry row ("Vencimiento", TransKind 6) stored at `when`, drawing what
// is left of each lot given, with its draws; the lots and the card's points
// go down by as much. Returns the row's TransID.
qint64 addExpiryRow(const QSqlDatabase& db, const SqlDialect& dialect, const QString& serial,
                    const QDateTime& when, const QList<qint64>& lotIds);

// What is left of a lot.
Money lotLeft(const QSqlDatabase& db, qint64 lotId);

} // namespace kavuro::test
