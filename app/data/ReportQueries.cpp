#include "ReportQueries.h"

#include "Errors.h"
#include "PointExpiryQueries.h"
#include "TransactionRepository.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace kavuro {

namespace {

using Kind = ReportColumnKind;

const std::vector<ReportColumn> kStatementColumns = {
    {"TransID", Kind::Integer},       {"sDate", Kind::Date},         {"RetailerNum", Kind::Text},
    {"CardSerial", Kind::Text},       {"Amount", Kind::Money},       {"Point", Kind::Money},
    {"SumAmount", Kind::Money},       {"PosReceiptNum", Kind::Text}, {"Cashier", Kind::Text},
    {"CashierID", Kind::Integer},     {"FirstName", Kind::Text},     {"LastName", Kind::Text},
    {"AvailableAmount", Kind::Money}, {"LoyaltyPoint", Kind::Money}, {"TransKind", Kind::Integer},
    {"Voided", Kind::Integer},        {"Reason", Kind::Text},        {"Approver", Kind::Text},
    {"NextExpiryPoint", Kind::Money}, {"NextExpiryDate", Kind::Date}};

const std::vector<ReportColumn> kMovementColumns = {
    {"TransID", Kind::Integer},   {"sDate", Kind::Date},        {"RetailerNum", Kind::Text},
    {"CashierID", Kind::Integer}, {"Cashier", Kind::Text},      {"CardSerial", Kind::Text},
    {"Amount", Kind::Money},      {"Amount2", Kind::Money},     {"Point", Kind::Money},
    {"Point2", Kind::Money},      {"TransKind", Kind::Integer}, {"Voided", Kind::Integer},
    {"Reason", Kind::Text},       {"Approver", Kind::Text}};

const std::vector<ReportColumn> kCardColumns = {
    {"ID", Kind::Integer},         {"CardSerial", Kind::Text}, {"FirstName", Kind::Text},
    {"LastName", Kind::Text},      {"SumAmount", Kind::Money}, {"AvailableAmount", Kind::Money},
    {"LoyaltyPoint", Kind::Money}, {"Active", Kind::Integer}};

// 1 when a void row reverses the row `alias`.TransID (at most one does).
QString voidedOf(const QString& alias)
{
    return QStringLiteral("(SELECT COUNT(*) FROM TransTab v WHERE v.LinkedTransID = %1.TransID AND "
                          "v.TransKind = 1) AS Voided")
        .arg(alias);
}

// The columns as selected from `alias`; Voided and Approver are computed.
QString selectList(const std::vector<ReportColumn>& columns, const QString& alias = QString())
{
    QStringList names;
    for (const ReportColumn& c : columns) {
        const QString name = QString::fromLatin1(c.name);
        if (name == QLatin1String("Voided"))
            names << voidedOf(alias);
        else if (name == QLatin1String("Approver"))
            names << shownApproverSql(alias) + QStringLiteral(" AS Approver");
        else if (name.startsWith(QLatin1String("NextExpiry")))
            names << QStringLiteral("e.") + name;
        else
            names << (alias.isEmpty() ? name : alias + u'.' + name);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

ReportRows::ReportRows(std::vector<ReportColumn> columns, std::unique_ptr<QSqlQuery> query)
    : m_columns(std::move(columns)), m_query(std::move(query))
{
}

ReportRows::ReportRows(ReportRows&&) noexcept = default;
ReportRows::~ReportRows() = default;

int ReportRows::sizeHint() const
{
    return m_query ? m_query->size() : 0;
}

bool ReportRows::next()
{
    if (!m_query)
        return false;
    if (m_query->next())
        return true;
    if (m_query->lastError().isValid())
        throw AppError::fromSql(m_query->lastError());
    return false;
}

QVariant ReportRows::value(int column) const
{
    return m_query->value(column);
}

ReportRows ReportQueries::run(const QString& sql, const QVariantMap& values,
                              std::vector<ReportColumn> columns) const
{
    auto query = std::make_unique<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    query->prepare(sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query->bindValue(u':' + it.key(), it.value());
    if (!query->exec())
        throw AppError::fromSql(query->lastError());
    return ReportRows(std::move(columns), std::move(query));
}

ReportRows ReportQueries::cardHolderStatement(const QString& cardSerial, QDate from, QDate to,
                                              QDate expiringFrom) const
{
    // The points that lapse next, read once for the card (PointLot_Card).
    const QString nextExpiry = QStringLiteral(
        "SELECT l.ExpiresOn AS NextExpiryDate, SUM(l.PointLeft) AS NextExpiryPoint FROM PointLot l "
        "WHERE l.CardSerial = :v2 AND l.PointLeft > 0 AND l.ExpiresOn = (SELECT MIN(m.ExpiresOn) "
        "FROM PointLot m WHERE m.CardSerial = :v3 AND m.PointLeft > 0 AND m.ExpiresOn >= :today) "
        "GROUP BY l.ExpiresOn");
    return run(
        QStringLiteral("SELECT %1 FROM vTransTab s LEFT JOIN (%2) e ON 1 = 1 "
                       "WHERE s.sDate >= :d1 AND s.sDate < :d2 AND s.CardSerial = :v ORDER BY s.TransID")
            .arg(selectList(kStatementColumns, QStringLiteral("s")), nextExpiry),
        {{QStringLiteral("d1"), m_dialect.dateTimeValue(from.startOfDay())},
         {QStringLiteral("d2"), m_dialect.dateTimeValue(to.addDays(1).startOfDay())},
         {QStringLiteral("v"), cardSerial},
         {QStringLiteral("v2"), cardSerial},
         {QStringLiteral("v3"), cardSerial},
         {QStringLiteral("today"), PointExpiryQueries::dayValue(expiringFrom)}},
        kStatementColumns);
}

std::vector<ReportColumn> ReportQueries::movementColumns()
{
    return kMovementColumns;
}

ReportRows ReportQueries::movements(const QString& filterColumn, const QVariant& value, QDate from,
                                    QDate to) const
{
    // A void belongs to the cashier and branch of the row it reverses, so an
    // operation and its void meet on one report and cancel out; whoever
    // voided it shows as the one who allowed it. Done here, not in what is
    // stored, so voids stored before read the same.
    const auto owner = [](const QString& column) {
        return QStringLiteral("CASE WHEN o.TransID IS NULL THEN x.%1 ELSE o.%1 END").arg(column);
    };
    return run(
        QStringLiteral("SELECT x.TransID, x.sDate, %1 AS RetailerNum, %2 AS CashierID, %3 AS Cashier, "
                       "x.CardSerial, x.Amount, x.Amount2, x.Point, x.Point2, t.TransKind, %4, t.Reason, %5 "
                       "AS Approver FROM vRTransXX x JOIN TransTab t ON t.TransID = x.TransID "
                       "LEFT JOIN TransTab o ON t.TransKind = 1 AND o.TransID = t.LinkedTransID "
                       "WHERE x.sDate >= :d1 AND x.sDate < :d2 AND %6 = :v ORDER BY x.TransID")
            .arg(owner(QStringLiteral("RetailerNum")), owner(QStringLiteral("CashierID")),
                 owner(QStringLiteral("Cashier")), voidedOf(QStringLiteral("t")), shownApproverSql(u"t"),
                 owner(filterColumn)),
        {{QStringLiteral("d1"), m_dialect.dateTimeValue(from.startOfDay())},
         {QStringLiteral("d2"), m_dialect.dateTimeValue(to.addDays(1).startOfDay())},
         {QStringLiteral("v"), value}},
        kMovementColumns);
}

ReportRows ReportQueries::cashierMovements(qint64 cashierId, QDate from, QDate to) const
{
    return movements(QStringLiteral("CashierID"), cashierId, from, to);
}

ReportRows ReportQueries::branchMovements(const QString& retailerNum, QDate from, QDate to) const
{
    return movements(QStringLiteral("RetailerNum"), retailerNum, from, to);
}

ReportRows ReportQueries::balancesAndPoints() const
{
    return run(QStringLiteral("SELECT %1 FROM Card ORDER BY ID DESC").arg(selectList(kCardColumns)), {},
               kCardColumns);
}

ReportRows ReportQueries::liabilities(QDate at) const
{
    // Summed as whole hundredths on the file engine: it would add binary fractions.
    const bool server = m_dialect.engine() == Engine::Postgres;
    const auto amount = [server](const char* column) {
        return server ? QStringLiteral("COALESCE(%1, 0)").arg(QLatin1String(column))
                      : QStringLiteral("CAST(ROUND(COALESCE(%1, 0) * 100) AS INTEGER)")
                            .arg(QLatin1String(column));
    };
    const QString total = server ? QStringLiteral("SUM(c.%1)") : QStringLiteral("SUM(c.%1) / 100.0");
    // Each card's balance is rebuilt from its rows up to the day and owed at
    // one branch, that of its last till operation (of its last row when it
    // has none): a card loaded at one branch and spent at another leaves no
    // branch owing less than nothing. A deleted card counts when its rows sum
    // to zero (its balance was written off, so it counts until then); one
    // deleted before write-offs were stored holds nothing now and no row says
    // when its balance went, so it counts on no day.
    return run(QStringLiteral(
                   "SELECT COALESCE(b.RetailerNum, '') AS RetailerNum, "
                   "SUM(CASE WHEN c.Monedero <> 0 OR c.Puntos <> 0 THEN 1 ELSE 0 END) AS Tarjetas, "
                   "%1 AS Monedero, %2 AS Puntos FROM ("
                   "SELECT r.CardSerial, SUM(CASE WHEN r.inTime = 1 THEN r.a ELSE 0 END) AS Monedero, "
                   "SUM(CASE WHEN r.inTime = 1 THEN r.p ELSE 0 END) - COALESCE(MAX(x.Lapsed), 0) AS Puntos, "
                   "COALESCE(MAX(CASE WHEN r.inTime = 1 AND r.TransKind = 0 THEN r.TransID END), "
                   "MAX(CASE WHEN r.inTime = 1 THEN r.TransID END)) AS LastID FROM ("
                   "SELECT CardSerial, TransID, TransKind, %3 AS a, %4 AS p, "
                   "CASE WHEN sDate < :d2 THEN 1 ELSE 0 END AS inTime FROM TransTab) r "
                   "LEFT JOIN (%5) x ON x.CardSerial = r.CardSerial "
                   "GROUP BY r.CardSerial "
                   "HAVING EXISTS (SELECT 1 FROM Card k WHERE k.CardSerial = r.CardSerial) "
                   "OR (SUM(r.a) = 0 AND SUM(r.p) = 0)) c "
                   "JOIN TransTab b ON b.TransID = c.LastID "
                   "GROUP BY COALESCE(b.RetailerNum, '') "
                   "HAVING SUM(CASE WHEN c.Monedero <> 0 OR c.Puntos <> 0 THEN 1 ELSE 0 END) > 0 ORDER BY 1")
                   .arg(total.arg(QStringLiteral("Monedero")), total.arg(QStringLiteral("Puntos")),
                        amount("Amount"), amount("Point"),
                        PointExpiryQueries::lapsedByCardSql(!server, QStringLiteral("day"),
                                                            QStringLiteral("d3"), QStringLiteral("d4"))),
               {{QStringLiteral("d2"), m_dialect.dateTimeValue(at.addDays(1).startOfDay())},
                {QStringLiteral("d3"), m_dialect.dateTimeValue(at.addDays(1).startOfDay())},
                {QStringLiteral("d4"), m_dialect.dateTimeValue(at.addDays(1).startOfDay())},
                {QStringLiteral("day"), PointExpiryQueries::dayValue(at)}},
               {{"RetailerNum", Kind::Text},
                {"Tarjetas", Kind::Integer},
                {"Monedero", Kind::Money},
                {"Puntos", Kind::Money}});
}

ReportRows ReportQueries::pointsToExpire(QDate from, QDate to) const
{
    // The lots still holding points with a last day in the period, found by
    // PointLot_Expires; one row per card and day.
    return run(QStringLiteral(
                   "SELECT p.ExpiresOn, p.CardSerial, k.FirstName, k.LastName, k.Email, p.Points, k.ID FROM ("
                   "SELECT l.ExpiresOn, l.CardSerial, SUM(l.PointLeft) AS Points FROM PointLot l "
                   "WHERE l.PointLeft > 0 AND l.ExpiresOn >= :d1 AND l.ExpiresOn <= :d2 "
                   "GROUP BY l.ExpiresOn, l.CardSerial) p JOIN Card k ON k.CardSerial = p.CardSerial "
                   "ORDER BY p.ExpiresOn, p.CardSerial"),
               {{QStringLiteral("d1"), PointExpiryQueries::dayValue(from)},
                {QStringLiteral("d2"), PointExpiryQueries::dayValue(to)}},
               {{"ExpiresOn", Kind::Date},
                {"CardSerial", Kind::Text},
                {"FirstName", Kind::Text},
                {"LastName", Kind::Text},
                {"Email", Kind::Text},
                {"Points", Kind::Money},
                {"ID", Kind::Integer}});
}

} // namespace kavuro
