/*
 * Reads from PointLot which of a card's points lapse next, for one card or for a page of cards. It
 * also builds the SQL of each card's lapsed points, which other statements embed as a derived
 * table. Point sums are cast to whole hundredths in SQL and become Money through
 * Money::fromHundredths. Stored days come back through dayOf, whichever engine answers, and days
 * are bound as ISO text from dayValue.
 */
#include "PointExpiryQueries.h"

#include "Sql.h"

#include <QSqlQuery>
#include <QStringBuilder>

namespace kavuro {

namespace {

// Whole hundredths on both engines: the file engine would add binary fractions.
QString hundredthsOf(const QString& column)
{
    // ROUND before the cast gives the nearest hundredth, so 120.5 points become 12050.
    return QStringLiteral("CAST(ROUND(%1 * 100) AS BIGINT)").arg(column);
}

// The server hands a DATE over as a date, the file engine as its text.
QDate dayOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    // left(10) keeps the "yyyy-MM-dd" part of a text that also carries a time.
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

} // namespace

QString NextExpiry::text(const QLocale& locale) const
{
    // The points follow the locale, but the date is always dd/MM/yyyy.
    return QStringLiteral("Vencen ") % points.format(locale) % QStringLiteral(" el ") %
           date.toString(QStringLiteral("dd/MM/yyyy"));
}

// The subquery finds the card's soonest last day, from today on, among lots with points left, and
// the outer query sums every such lot on that day. Lots of 50 and 70 ending 31/01 and one of 40
// ending 28/02 give 120 on 31/01. GROUP BY leaves one row or none.
std::optional<NextExpiry> PointExpiryQueries::nextExpiry(const QString& cardSerial, QDate today) const
{
    // Both halves seek the card's lots in PointLot_Card.
    QSqlQuery& query = runPrepared(
        m_db,
        QStringLiteral("SELECT l.ExpiresOn, SUM(%1) FROM PointLot l WHERE l.CardSerial = :card AND "
                       "l.PointLeft > 0 AND l.ExpiresOn = (SELECT MIN(m.ExpiresOn) FROM PointLot m "
                       "WHERE m.CardSerial = :card2 AND m.PointLeft > 0 AND m.ExpiresOn >= :today) "
                       "GROUP BY l.ExpiresOn")
            .arg(hundredthsOf(QStringLiteral("l.PointLeft"))),
        {{QStringLiteral("card"), cardSerial},
         {QStringLiteral("card2"), cardSerial},
         {QStringLiteral("today"), dayValue(today)}});
    std::optional<NextExpiry> next;
    if (query.next())
        next = NextExpiry{Money::fromHundredths(query.value(1).toLongLong()), dayOf(query.value(0))};
    query.finish();
    return next;
}

QHash<QString, NextExpiry> PointExpiryQueries::nextExpiries(const QStringList& cardSerials,
                                                             QDate today) const
{
    QHash<QString, NextExpiry> found;
    // With no cards there is nothing to read and no IN list to build.
    if (cardSerials.isEmpty())
        return found;
    QVariantMap values{{QStringLiteral("today"), dayValue(today)},
                       {QStringLiteral("today2"), dayValue(today)}};
    QStringList names;
    names.reserve(cardSerials.size());
    // Each serial is bound under its own name c0, c1, … and those names are joined into the IN
    // list.
    for (qsizetype i = 0; i < cardSerials.size(); ++i) {
        const QString name = QStringLiteral("c%1").arg(i);
        names << u':' + name;
        values.insert(name, cardSerials[i]);
    }
    // One read for the whole page, each card's lots found by PointLot_Card.
    QSqlQuery query = runSql(
        m_db,
        QStringLiteral("SELECT l.CardSerial, l.ExpiresOn, SUM(%1) FROM PointLot l WHERE l.CardSerial IN "
                       "(%2) AND l.PointLeft > 0 AND l.ExpiresOn >= :today AND NOT EXISTS (SELECT 1 "
                       "FROM PointLot m WHERE m.CardSerial = l.CardSerial AND m.PointLeft > 0 AND "
                       "m.ExpiresOn >= :today2 AND m.ExpiresOn < l.ExpiresOn) "
                       "GROUP BY l.CardSerial, l.ExpiresOn")
            .arg(hundredthsOf(QStringLiteral("l.PointLeft")), names.join(u',')),
        values);
    // NOT EXISTS drops every lot that has an earlier qualifying day on the same card, so each card
    // yields one row, keyed here by its serial.
    while (query.next())
        found.insert(query.value(0).toString(),
                     NextExpiry{Money::fromHundredths(query.value(2).toLongLong()), dayOf(query.value(1))});
    return found;
}

// For each lot, MAX takes the lot's Point once from the rows that the draw join repeats. The CASE
// sums only draws by rows dated before the cutoff, and COALESCE counts a lot with no such draw as
// 0. A lot of 100 drawn 30 before the cutoff and 20 after has Rest 70. Lots whose giving row is
// missing or dated before the cutoff are kept, and the outer query sums each card's positive
// Rests.
QString PointExpiryQueries::lapsedByCardSql(bool hundredths, const QString& dayName,
                                            const QString& cutoffName, const QString& cutoffName2)
{
    const auto amount = [hundredths](const QString& column) {
        return hundredths ? hundredthsOf(column) : column;
    };
    // The cutoff is bound under two names, one for each place it appears, as nextExpiry binds the
    // card twice.
    return QStringLiteral(
               "SELECT z.CardSerial, SUM(z.Rest) AS Lapsed FROM ("
               "SELECT l.LotID, l.CardSerial, MAX(%1) - "
               "COALESCE(SUM(CASE WHEN t.sDate < :%4 THEN %2 END), 0) AS Rest "
               "FROM PointLot l LEFT JOIN TransTab c ON c.TransID = l.TransID "
               "LEFT JOIN PointDraw d ON d.LotID = l.LotID LEFT JOIN TransTab t ON t.TransID = d.TransID "
               "WHERE l.ExpiresOn < :%3 AND (c.sDate IS NULL OR c.sDate < :%5) "
               "GROUP BY l.LotID, l.CardSerial) z WHERE z.Rest > 0 GROUP BY z.CardSerial")
        .arg(amount(QStringLiteral("l.Point")), amount(QStringLiteral("d.Point")), dayName, cutoffName,
             cutoffName2);
}

} // namespace kavuro
