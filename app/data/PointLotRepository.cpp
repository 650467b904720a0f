/*
 * Keeps the PointLot and PointDraw tables in step. A credit adds a lot, and every taking of points
 * goes through take, which lowers the lot's PointLeft and writes a PointDraw row naming the taking
 * row; that amount is negative when points go back. draw, takeBack, giveBack and moveLots are
 * built from drawable, drawFrom, take and addLot, while lapsed and cardsWithLapsed serve the
 * expiry run. Statements run on the caller's connection with no transaction of their own, and
 * money is bound and added through the dialect.
 */
#include "PointLotRepository.h"

#include "FieldValues.h"
#include "RowsInsert.h"
#include "Sql.h"

#include <algorithm>

namespace kavuro {

namespace {

// A missing day binds a null string, so ExpiresOn is stored as NULL.
QVariant dayValue(const std::optional<QDate>& day)
{
    // ISO text: the file engine stores it so, the server reads it as a DATE.
    return day ? QVariant(day->toString(Qt::ISODate)) : QVariant(QMetaType::fromType<QString>());
}

// Accepts the server's DATE or DATETIME or the file engine's text; text that is not a valid ISO
// date reads as no day.
std::optional<QDate> storedDay(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    const QDate day = QDate::fromString(value.toString().left(10), Qt::ISODate);
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

// Reads columns by position in kLotColumns' order; giveBack's query puts d.Point in the PointLeft
// position.
PointLot lotFrom(const QSqlQuery& query)
{
    PointLot lot;
    lot.LotID = query.value(0).toLongLong();
    lot.CardSerial = FieldText(query.value(1));
    lot.PointLeft = Money::fromVariant(query.value(2));
    lot.ExpiresOn = storedDay(query.value(3));
    lot.Perpetual = query.value(4).toInt() != 0;
    return lot;
}

const QString kLotColumns = QStringLiteral("LotID, CardSerial, PointLeft, ExpiresOn, Perpetual");

} // namespace

// Text that is not a whole number, is not above 0 or is above kMaxMonths gives 0. So " 12 " is 12
// months, while "121" and "abc" are 0.
PointExpiryRule PointExpiryRule::fromText(const QString& text)
{
    bool ok = false;
    const int months = text.trimmed().toInt(&ok);
    return {ok && months > 0 && months <= kMaxMonths ? months : 0};
}

QString PointLotRepository::ruleSubquery()
{
    // When several VENCEPUNTOS rows exist, the one with the lowest SettingID wins.
    return QStringLiteral("(SELECT SettingValue FROM Setting WHERE SettingType = 'VENCEPUNTOS' "
                          "ORDER BY SettingID LIMIT 1)");
}

void PointLotRepository::addLot(const QString& serial, qint64 transId, Money points,
                                const std::optional<QDate>& expiresOn, bool perpetual) const
{
    // A zero or negative amount adds no lot; a new lot starts with PointLeft equal to Point.
    if (points <= Money())
        return;
    runPrepared(m_db,
                QStringLiteral("INSERT INTO PointLot (CardSerial, TransID, Point, PointLeft, ExpiresOn, Perpetual) "
                               "VALUES (:serial, :trans, :points, :points, :expires, :perpetual)"),
                {{QStringLiteral("serial"), serial},
                 {QStringLiteral("trans"), transId},
                 {QStringLiteral("points"), m_dialect->moneyValue(points)},
                 {QStringLiteral("expires"), dayValue(expiresOn)},
                 {QStringLiteral("perpetual"), perpetual ? 1 : 0}})
        .finish();
}

void PointLotRepository::addLotsOfRows(const QStringList& serials, int kind,
                                       const std::optional<QDate>& expiresOn) const
{
    if (serials.isEmpty())
        return;
    QStringList marks;
    QVariantMap values{{QStringLiteral("kind"), kind}};
    for (qsizetype i = 0; i < serials.size(); ++i) {
        const QString name = QStringLiteral("c%1").arg(i);
        marks << u':' + name;
        values.insert(name, serials.at(i));
    }
    // NOT EXISTS skips rows that already have a lot, so calling this again for the same cards adds
    // no lot twice.
    QSqlQuery found = runSql(
        m_db,
        QStringLiteral("SELECT t.TransID, t.CardSerial, t.Point FROM TransTab t WHERE t.TransKind = :kind AND "
                       "t.Point > 0 AND t.CardSerial IN (%1) AND NOT EXISTS (SELECT 1 FROM PointLot l WHERE "
                       "l.TransID = t.TransID)")
            .arg(marks.join(QStringLiteral(", "))),
        values);
    struct Row
    {
        qint64 transId;
        QString serial;
        QVariant points;
    };
    QList<Row> rows;
    while (found.next())
        rows << Row{found.value(0).toLongLong(), FieldText(found.value(1)), found.value(2)};
    // Each found row becomes one lot holding its whole Point, with the shared last day and
    // Perpetual 0. The lambda binds row n's values under s, t and p followed by n.
    insertRows(m_db,
               QStringLiteral("INSERT INTO PointLot (CardSerial, TransID, Point, PointLeft, ExpiresOn, Perpetual)"),
               QStringLiteral("(:s#, :t#, :p#, :p#, :expires, 0)"), rows.size(),
               [&rows](qsizetype i, int n, QVariantMap& row) {
                   const QString number = QString::number(n);
                   row.insert(u's' + number, rows.at(i).serial);
                   row.insert(u't' + number, rows.at(i).transId);
                   row.insert(u'p' + number, rows.at(i).points);
               },
               {{QStringLiteral("expires"), dayValue(expiresOn)}});
}

QList<PointLot> PointLotRepository::drawable(const QString& serial) const
{
    // ExpiresOn IS NULL sorts undated lots after dated ones, then by soonest day, then by LotID,
    // the order they were given in.
    QSqlQuery& query = runPrepared(
        m_db,
        QStringLiteral("SELECT %1 FROM PointLot WHERE CardSerial = :serial AND PointLeft > 0 "
                       "ORDER BY ExpiresOn IS NULL, ExpiresOn, LotID")
            .arg(kLotColumns),
        {{QStringLiteral("serial"), serial}});
    QList<PointLot> lots;
    while (query.next())
        lots.append(lotFrom(query));
    query.finish();
    return lots;
}

void PointLotRepository::take(qint64 lotId, qint64 transId, Money points) const
{
    // PointLeft is raised by -points, so a negative amount from giveBack puts points back on the
    // lot. The PointDraw row keeps the signed amount under the taking row.
    runPrepared(m_db,
                QStringLiteral("UPDATE PointLot SET PointLeft = %1 WHERE LotID = :lot")
                    .arg(m_dialect->addMoney(QStringLiteral("PointLeft"), QStringLiteral(":minus"))),
                {{QStringLiteral("lot"), lotId}, {QStringLiteral("minus"), m_dialect->moneyValue(-points)}})
        .finish();
    runPrepared(m_db,
                QStringLiteral("INSERT INTO PointDraw (TransID, LotID, Point) VALUES (:trans, :lot, :points)"),
                {{QStringLiteral("trans"), transId},
                 {QStringLiteral("lot"), lotId},
                 {QStringLiteral("points"), m_dialect->moneyValue(points)}})
        .finish();
}

Money PointLotRepository::draw(const QString& serial, qint64 transId, Money points) const
{
    // A zero or negative amount draws nothing and writes no row.
    if (points <= Money())
        return Money();
    return drawFrom(drawable(serial), transId, points);
}

Money PointLotRepository::takeBack(const QString& serial, qint64 creditId, qint64 voidId, Money points) const
{
    // The voided credit's own lots come first, oldest first. If the credit gave 100 and 40 were
    // spent, 60 come from its lots and 40 from the card's other lots through draw.
    QSqlQuery own = runSql(m_db,
                           QStringLiteral("SELECT %1 FROM PointLot WHERE TransID = :credit AND CardSerial = "
                                          ":serial AND PointLeft > 0 ORDER BY LotID")
                               .arg(kLotColumns),
                           {{QStringLiteral("credit"), creditId}, {QStringLiteral("serial"), serial}});
    QList<PointLot> lots;
    while (own.next())
        lots.append(lotFrom(own));
    own.finish();
    const Money taken = drawFrom(lots, voidId, points);
    // What was spent of it already comes off the card's other points.
    return taken + draw(serial, voidId, points - taken);
}

Money PointLotRepository::giveBack(const QString& serial, qint64 debitId, qint64 voidId) const
{
    QSqlQuery drawn =
        runSql(m_db,
               QStringLiteral("SELECT l.LotID, l.CardSerial, d.Point, l.ExpiresOn, l.Perpetual FROM PointDraw d "
                              "JOIN PointLot l ON l.LotID = d.LotID WHERE d.TransID = :debit AND d.Point > 0 "
                              "ORDER BY l.LotID"),
               {{QStringLiteral("debit"), debitId}});
    QList<PointLot> parts;
    while (drawn.next())
        parts.append(lotFrom(drawn)); // PointLeft holds the part drawn
    drawn.finish();
    Money given;
    for (const PointLot& part : parts) {
        // A lot still on this card is refilled through take with a negative amount. A lot on
        // another card becomes a new lot of `serial`, given by the void row and keeping its date
        // and Perpetual flag.
        if (part.CardSerial == serial)
            take(part.LotID, voidId, -part.PointLeft);
        else
            addLot(serial, voidId, part.PointLeft, part.ExpiresOn, part.Perpetual);
        given = given + part.PointLeft;
    }
    return given;
}

void PointLotRepository::moveLots(const QString& from, const QString& to, qint64 outId, qint64 inId) const
{
    // The list of lots is read whole before any change, and each lot leaves `from` entire.
    for (const PointLot& lot : drawable(from)) {
        take(lot.LotID, outId, lot.PointLeft);
        addLot(to, inId, lot.PointLeft, lot.ExpiresOn, lot.Perpetual);
    }
}

QList<PointLot> PointLotRepository::lapsed(const QString& serial, const QDate& today) const
{
    // Points are usable through ExpiresOn: a lot ending 31/01 is lapsed when today is 01/02 but
    // not on 31/01. A NULL ExpiresOn fails the comparison, so undated lots never show here.
    QSqlQuery& query = runPrepared(
        m_db,
        QStringLiteral("SELECT %1 FROM PointLot WHERE CardSerial = :serial AND PointLeft > 0 AND ExpiresOn < "
                       ":today ORDER BY ExpiresOn, LotID")
            .arg(kLotColumns),
        {{QStringLiteral("serial"), serial}, {QStringLiteral("today"), dayValue(today)}});
    QList<PointLot> lots;
    while (query.next())
        lots.append(lotFrom(query));
    query.finish();
    return lots;
}

Money PointLotRepository::drawFrom(const QList<PointLot>& lots, qint64 transId, Money points) const
{
    Money drawn;
    for (const PointLot& lot : lots) {
        // Each lot gives what it holds, up to what is still owed. Lots of 30 and 50 asked for 60
        // give 30 and 30; asked for 100 they give 80, and 80 is returned.
        const Money part = std::min(lot.PointLeft, points - drawn);
        // A part of zero or less ends the walk, leaving the remaining lots untouched.
        if (part <= Money())
            break;
        take(lot.LotID, transId, part);
        drawn = drawn + part;
    }
    return drawn;
}

QStringList PointLotRepository::cardsWithLapsed(const QDate& today) const
{
    // Neither sorted nor made distinct by the engine: either would have it walk
    // the cards' index of every lot held instead of the few lots past their day.
    QSqlQuery query = runSql(
        m_db, QStringLiteral("SELECT CardSerial FROM PointLot WHERE PointLeft > 0 AND ExpiresOn < :today"),
        {{QStringLiteral("today"), dayValue(today)}});
    QStringList serials;
    while (query.next())
        serials.append(query.value(0).toString());
    // Sorting and std::unique here give the number order without duplicates that the query leaves
    // undone.
    serials.sort();
    serials.erase(std::unique(serials.begin(), serials.end()), serials.end());
    return serials;
}

void PointLotRepository::holdTillWrites() const
{
    // Conflicts with the tills' row locks (FOR UPDATE, UPDATE), not with plain reads.
    if (m_dialect->engine() == Engine::Postgres)
        runSql(m_db, QStringLiteral("LOCK TABLE Card IN EXCLUSIVE MODE"));
}

int PointLotRepository::dateUndated(const QDate& lastDay) const
{
    // Lots marked Perpetual stay undated. Returns how many lots were given the day.
    return runSql(m_db,
                  QStringLiteral("UPDATE PointLot SET ExpiresOn = :day WHERE ExpiresOn IS NULL AND Perpetual = 0"),
                  {{QStringLiteral("day"), dayValue(lastDay)}})
        .numRowsAffected();
}

Money PointLotRepository::pointsLeft(const QString& serial) const
{
    // COALESCE gives 0 for a card with no lots.
    return Money::fromVariant(
        scalar(m_db, QStringLiteral("SELECT COALESCE(SUM(PointLeft), 0) FROM PointLot WHERE CardSerial = :serial"),
               {{QStringLiteral("serial"), serial}}));
}

} // namespace kavuro
