#include "ReportRepository.h"

#include "Errors.h"
#include "StoredDate.h"
#include "TransactionRepository.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace kavuro::reports {

namespace {

enum class Kind
{
    Text,
    Integer,
    Money,
    Date
};

struct ColumnDef
{
    const char* name;
    Kind kind;
};

const std::vector<ColumnDef> kStatementColumns = {
    {"TransID", Kind::Integer},       {"sDate", Kind::Date},         {"RetailerNum", Kind::Text},
    {"CardSerial", Kind::Text},       {"Amount", Kind::Money},       {"Point", Kind::Money},
    {"SumAmount", Kind::Money},       {"PosReceiptNum", Kind::Text}, {"Cashier", Kind::Text},
    {"CashierID", Kind::Integer},     {"FirstName", Kind::Text},     {"LastName", Kind::Text},
    {"AvailableAmount", Kind::Money}, {"LoyaltyPoint", Kind::Money}, {"TransKind", Kind::Integer},
    {"Voided", Kind::Integer},        {"Reason", Kind::Text},        {"Approver", Kind::Text}};

const std::vector<ColumnDef> kMovementColumns = {
    {"TransID", Kind::Integer},   {"sDate", Kind::Date},        {"RetailerNum", Kind::Text},
    {"CashierID", Kind::Integer}, {"Cashier", Kind::Text},      {"CardSerial", Kind::Text},
    {"Amount", Kind::Money},      {"Amount2", Kind::Money},     {"Point", Kind::Money},
    {"Point2", Kind::Money},      {"TransKind", Kind::Integer}, {"Voided", Kind::Integer},
    {"Reason", Kind::Text},       {"Approver", Kind::Text}};

const std::vector<ColumnDef> kCardColumns = {{"ID", Kind::Integer},         {"CardSerial", Kind::Text},
                                             {"FirstName", Kind::Text},     {"LastName", Kind::Text},
                                             {"SumAmount", Kind::Money},    {"AvailableAmount", Kind::Money},
                                             {"LoyaltyPoint", Kind::Money}, {"Active", Kind::Integer}};

// 1 when a void row reverses the row `alias`.TransID (at most one does).
QString voidedOf(const QString& alias)
{
    return QStringLiteral("(SELECT COUNT(*) FROM TransTab v WHERE v.LinkedTransID = %1.TransID AND "
                          "v.TransKind = 1) AS Voided")
        .arg(alias);
}

QStringList columnNames(const std::vector<ColumnDef>& columns)
{
    QStringList names;
    for (const ColumnDef& c : columns)
        names << QString::fromLatin1(c.name);
    return names;
}

// The columns as selected from `alias`; Voided and Approver are computed.
QString selectList(const std::vector<ColumnDef>& columns, const QString& alias = QString())
{
    QStringList names;
    for (const ColumnDef& c : columns) {
        const QString name = QString::fromLatin1(c.name);
        if (name == QLatin1String("Voided"))
            names << voidedOf(alias);
        else if (name == QLatin1String("Approver"))
            names << shownApproverSql(alias) + QStringLiteral(" AS Approver");
        else
            names << (alias.isEmpty() ? name : alias + u'.' + name);
    }
    return names.join(QStringLiteral(", "));
}

ReportValue readValue(const QVariant& value, Kind kind)
{
    if (value.isNull())
        return {};
    switch (kind) {
    case Kind::Text:
        return ReportValue(value.toString().trimmed());
    case Kind::Integer:
        return ReportValue(std::int64_t(value.toLongLong()));
    case Kind::Money:
        return ReportValue(Money::fromVariant(value));
    case Kind::Date:
        return ReportValue(storedDateTime(value));
    }
    return {};
}

void execOrThrow(QSqlQuery& query)
{
    if (!query.exec())
        throw AppError::fromSql(query.lastError());
}

RowSet readAll(QSqlQuery& query, const std::vector<ColumnDef>& columns)
{
    RowSet rows(columnNames(columns));
    if (query.size() > 0)
        rows.reserve(std::size_t(query.size()));
    while (query.next()) {
        std::vector<ReportValue> row;
        row.reserve(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            row.push_back(readValue(query.value(int(i)), columns[i].kind));
        rows.append(std::move(row));
    }
    if (query.lastError().isValid())
        throw AppError::fromSql(query.lastError());
    return rows;
}

} // namespace

RowSet ReportRepository::cardHolderStatement(const QString& cardSerial, QDate from, QDate to) const
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM vTransTab s WHERE s.sDate >= :d1 AND s.sDate < :d2 "
                                 "AND s.CardSerial = :v ORDER BY s.TransID")
                      .arg(selectList(kStatementColumns, QStringLiteral("s"))));
    query.bindValue(QStringLiteral(":d1"), m_dialect.dateTimeValue(from.startOfDay()));
    query.bindValue(QStringLiteral(":d2"), m_dialect.dateTimeValue(to.addDays(1).startOfDay()));
    query.bindValue(QStringLiteral(":v"), cardSerial.trimmed());
    execOrThrow(query);
    return readAll(query, kStatementColumns);
}

RowSet ReportRepository::movements(const QString& filterColumn, const QVariant& value, QDate from,
                                   QDate to) const
{
    // A void belongs to the cashier and branch of the row it reverses, so an
    // operation and its void meet on one report and cancel out; whoever
    // voided it shows as the one who allowed it. Done here, not in what is
    // stored, so voids stored before read the same.
    const auto owner = [](const QString& column) {
        return QStringLiteral("CASE WHEN o.TransID IS NULL THEN x.%1 ELSE o.%1 END").arg(column);
    };
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT x.TransID, x.sDate, %1 AS RetailerNum, %2 AS CashierID, %3 AS Cashier, "
                       "x.CardSerial, x.Amount, x.Amount2, x.Point, x.Point2, t.TransKind, %4, t.Reason, %5 "
                       "AS Approver FROM vRTransXX x JOIN TransTab t ON t.TransID = x.TransID "
                       "LEFT JOIN TransTab o ON t.TransKind = 1 AND o.TransID = t.LinkedTransID "
                       "WHERE x.sDate >= :d1 AND x.sDate < :d2 AND %6 = :v ORDER BY x.TransID")
            .arg(owner(QStringLiteral("RetailerNum")), owner(QStringLiteral("CashierID")),
                 owner(QStringLiteral("Cashier")), voidedOf(QStringLiteral("t")), shownApproverSql(u"t"),
                 owner(filterColumn)));
    query.bindValue(QStringLiteral(":d1"), m_dialect.dateTimeValue(from.startOfDay()));
    query.bindValue(QStringLiteral(":d2"), m_dialect.dateTimeValue(to.addDays(1).startOfDay()));
    query.bindValue(QStringLiteral(":v"), value);
    execOrThrow(query);
    return readAll(query, kMovementColumns);
}

RowSet ReportRepository::cashierMovements(const QString& cashierId, QDate from, QDate to) const
{
    // The ID comes from the list; a text that is no whole number selects nobody.
    bool isNumber = false;
    const qlonglong id = cashierId.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return RowSet(columnNames(kMovementColumns));
    return movements(QStringLiteral("CashierID"), id, from, to);
}

RowSet ReportRepository::branchMovements(const QString& retailerNum, QDate from, QDate to) const
{
    return movements(QStringLiteral("RetailerNum"), retailerNum.trimmed(), from, to);
}

RowSet ReportRepository::balancesAndPoints() const
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM Card ORDER BY ID DESC").arg(selectList(kCardColumns)));
    execOrThrow(query);
    return readAll(query, kCardColumns);
}

RowSet ReportRepository::liabilities(QDate at) const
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
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral(
            "SELECT COALESCE(b.RetailerNum, '') AS RetailerNum, "
            "SUM(CASE WHEN c.Monedero <> 0 OR c.Puntos <> 0 THEN 1 ELSE 0 END) AS Tarjetas, "
            "%1 AS Monedero, %2 AS Puntos FROM ("
            "SELECT r.CardSerial, SUM(CASE WHEN r.inTime = 1 THEN r.a ELSE 0 END) AS Monedero, "
            "SUM(CASE WHEN r.inTime = 1 THEN r.p ELSE 0 END) AS Puntos, "
            "COALESCE(MAX(CASE WHEN r.inTime = 1 AND r.TransKind = 0 THEN r.TransID END), "
            "MAX(CASE WHEN r.inTime = 1 THEN r.TransID END)) AS LastID FROM ("
            "SELECT CardSerial, TransID, TransKind, %3 AS a, %4 AS p, "
            "CASE WHEN sDate < :d2 THEN 1 ELSE 0 END AS inTime FROM TransTab) r "
            "GROUP BY r.CardSerial "
            "HAVING EXISTS (SELECT 1 FROM Card k WHERE k.CardSerial = r.CardSerial) "
            "OR (SUM(r.a) = 0 AND SUM(r.p) = 0)) c "
            "JOIN TransTab b ON b.TransID = c.LastID "
            "GROUP BY COALESCE(b.RetailerNum, '') "
            "HAVING SUM(CASE WHEN c.Monedero <> 0 OR c.Puntos <> 0 THEN 1 ELSE 0 END) > 0 ORDER BY 1")
            .arg(total.arg(QStringLiteral("Monedero")), total.arg(QStringLiteral("Puntos")), amount("Amount"),
                 amount("Point")));
    query.bindValue(QStringLiteral(":d2"), m_dialect.dateTimeValue(at.addDays(1).startOfDay()));
    execOrThrow(query);
    return readAll(query, {{"RetailerNum", Kind::Text},
                           {"Tarjetas", Kind::Integer},
                           {"Monedero", Kind::Money},
                           {"Puntos", Kind::Money}});
}

QString ReportRepository::companyName() const
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT CompanyName FROM Company WHERE ID = :id"));
    query.bindValue(QStringLiteral(":id"), 1);
    execOrThrow(query);
    return query.next() ? query.value(0).toString().trimmed() : QString();
}

QString ReportRepository::reportPrinterOf(const DataAccess& data, const QString& tillCode)
{
    QSqlQuery query(data.config());
    query.prepare(QStringLiteral("SELECT ImpresoraFacturas FROM Impresoras_Tabla WHERE CajaNombre = :till"));
    query.bindValue(QStringLiteral(":till"), tillCode);
    execOrThrow(query);
    return query.next() ? query.value(0).toString().trimmed() : QString();
}

} // namespace kavuro::reports
