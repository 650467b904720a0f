#include "ReportRepository.h"

#include "Errors.h"
#include "StoredDate.h"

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
    {"Voided", Kind::Integer}};

const std::vector<ColumnDef> kMovementColumns = {
    {"TransID", Kind::Integer},   {"sDate", Kind::Date},        {"RetailerNum", Kind::Text},
    {"CashierID", Kind::Integer}, {"Cashier", Kind::Text},      {"CardSerial", Kind::Text},
    {"Amount", Kind::Money},      {"Amount2", Kind::Money},     {"Point", Kind::Money},
    {"Point2", Kind::Money},      {"TransKind", Kind::Integer}, {"Voided", Kind::Integer}};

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

// The columns as selected from `alias`; Voided is computed.
QString selectList(const std::vector<ColumnDef>& columns, const QString& alias = QString())
{
    QStringList names;
    for (const ColumnDef& c : columns) {
        const QString name = QString::fromLatin1(c.name);
        if (name == QLatin1String("Voided"))
            names << voidedOf(alias);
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
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // The row's kind comes from the table: the view predates it.
    std::vector<ColumnDef> viewColumns(kMovementColumns.begin(), kMovementColumns.end() - 2);
    query.prepare(
        QStringLiteral("SELECT %1, t.TransKind, %2 FROM vRTransXX x JOIN TransTab t ON t.TransID = "
                       "x.TransID WHERE x.sDate >= :d1 AND x.sDate < :d2 AND x.%3 = :v ORDER BY "
                       "x.TransID")
            .arg(selectList(viewColumns, QStringLiteral("x")), voidedOf(QStringLiteral("t")), filterColumn));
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
    // Summed as whole hundredths: the file engine would add binary fractions.
    const auto total = [this](const char* column) {
        if (m_dialect.engine() == Engine::SqlServer)
            return QStringLiteral("SUM(COALESCE(%1, 0))").arg(QLatin1String(column));
        return QStringLiteral("SUM(CAST(ROUND(COALESCE(%1, 0) * 100) AS INTEGER)) / 100.0")
            .arg(QLatin1String(column));
    };
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT COALESCE(RetailerNum, '') AS RetailerNum, %1 AS Monedero, %2 AS Puntos "
                       "FROM TransTab WHERE sDate < :d2 GROUP BY COALESCE(RetailerNum, '') "
                       "ORDER BY 1")
            .arg(total("Amount"), total("Point")));
    query.bindValue(QStringLiteral(":d2"), m_dialect.dateTimeValue(at.addDays(1).startOfDay()));
    execOrThrow(query);
    return readAll(query, {{"RetailerNum", Kind::Text}, {"Monedero", Kind::Money}, {"Puntos", Kind::Money}});
}

QString ReportRepository::companyName() const
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT CompanyName FROM Company WHERE ID = :id"));
    query.bindValue(QStringLiteral(":id"), 1);
    execOrThrow(query);
    return query.next() ? query.value(0).toString().trimmed() : QString();
}

QString ReportRepository::reportPrinterOf(QSqlDatabase config, const QString& tillCode)
{
    QSqlQuery query(config);
    query.prepare(QStringLiteral("SELECT ImpresoraFacturas FROM Impresoras_Tabla WHERE CajaNombre = :till"));
    query.bindValue(QStringLiteral(":till"), tillCode);
    execOrThrow(query);
    return query.next() ? query.value(0).toString().trimmed() : QString();
}

} // namespace kavuro::reports
