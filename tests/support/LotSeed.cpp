/*
 * Writes points lots, their draws and expiry rows straight into PointLot, PointDraw, TransTab and
 * Card, converting money through the dialect so each engine gets its own column format.
 * addExpiryRow builds on addTrans, addDraw and lotLeft to leave the same rows an expiry run would.
 */
#include "LotSeed.h"

#include "Seed.h"
#include "Sql.h"
#include "TransKind.h"

namespace kavuro::test {

qint64 addLot(const QSqlDatabase& db, const SqlDialect& dialect, const LotSeed& lot)
{
    // RETURNING LotID hands back the new key; a missing transId or expiry date is bound as a typed
    // null, and left defaults to the lot's full points.
    return insertReturningKey(
        db,
        QStringLiteral("INSERT INTO PointLot (CardSerial, TransID, Point, PointLeft, ExpiresOn, Perpetual) "
                       "VALUES (:serial, :trans, :point, :left, :expires, :perpetual) RETURNING LotID"),
        QVariantMap{{QStringLiteral("serial"), lot.serial},
                    {QStringLiteral("trans"),
                     lot.transId ? QVariant(*lot.transId) : QVariant(QMetaType::fromType<qlonglong>())},
                    {QStringLiteral("point"), dialect.moneyValue(lot.points)},
                    {QStringLiteral("left"), dialect.moneyValue(lot.left.value_or(lot.points))},
                    {QStringLiteral("expires"), lot.expiresOn ? QVariant(lot.expiresOn->toString(Qt::ISODate))
                                                              : QVariant(QMetaType::fromType<QString>())},
                    {QStringLiteral("perpetual"), lot.perpetual ? 1 : 0}});
}

void addDraw(const QSqlDatabase& db, const SqlDialect& dialect, qint64 transId, qint64 lotId, Money points)
{
    runSql(db, QStringLiteral("INSERT INTO PointDraw (TransID, LotID, Point) VALUES (:trans, :lot, :point)"),
           {{QStringLiteral("trans"), transId},
            {QStringLiteral("lot"), lotId},
            {QStringLiteral("point"), dialect.moneyValue(points)}});
}

Money lotLeft(const QSqlDatabase& db, qint64 lotId)
{
    return Money::fromVariant(scalar(db, QStringLiteral("SELECT PointLeft FROM PointLot WHERE LotID = :lot"),
                                     {{QStringLiteral("lot"), lotId}}));
}

qint64 addExpiryRow(const QSqlDatabase& db, const SqlDialect& dialect, const QString& serial,
                    const QDateTime& when, const QList<qint64>& lotIds)
{
    // Each lot's remainder is read before anything changes, since the lots are zeroed below and
    // the draws need the amounts taken.
    Money total;
    QList<Money> left;
    for (qint64 lot : lotIds) {
        left << lotLeft(db, lot);
        total = total + left.back();
    }
    // Example: lots with 3.00 and 1.50 left give a row of -4.50 points, two draws of 3.00 and
    // 1.50, both lots at zero and the card 4.50 lower.
    const qint64 transId = addTrans(db, dialect,
                                    {.when = when,
                                     .branch = QString(),
                                     .serial = serial,
                                     .point = -total,
                                     .sum = Money(),
                                     .receipt = QString(),
                                     .cashier = QStringLiteral("Vencimiento")});
    // The kind and reason are set by an update after the insert that addTrans performs.
    runSql(db, QStringLiteral("UPDATE TransTab SET TransKind = :kind, Reason = :reason WHERE TransID = :id"),
           {{QStringLiteral("kind"), int(TransKind::Expiry)},
            {QStringLiteral("reason"), QStringLiteral("Puntos vencidos")},
            {QStringLiteral("id"), transId}});
    for (qsizetype i = 0; i < lotIds.size(); ++i) {
        addDraw(db, dialect, transId, lotIds[i], left[i]);
        runSql(db, QStringLiteral("UPDATE PointLot SET PointLeft = 0 WHERE LotID = :lot"),
               {{QStringLiteral("lot"), lotIds[i]}});
    }
    // The card goes down by the same total that was drawn, so card and lots drop together.
    runSql(db,
           QStringLiteral("UPDATE Card SET LoyaltyPoint = LoyaltyPoint - :points WHERE CardSerial = :serial"),
           {{QStringLiteral("points"), dialect.moneyValue(total)}, {QStringLiteral("serial"), serial}});
    return transId;
}

} // namespace kavuro::test
