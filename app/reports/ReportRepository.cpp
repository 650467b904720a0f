/*
 * Runs the report queries that ReportQueries builds on the main database and copies every result
 * row into a RowSet, converting each cell by its column's declared kind. The RowSet's column names
 * come from the query's column list, so an empty result still has its columns. The company name
 * and a till's report printer come from their own repositories.
 */
#include "ReportRepository.h"

#include "CompanyRepository.h"
#include "ReportQueries.h"
#include "StoredDate.h"
#include "TillRepository.h"

namespace kavuro::reports {

namespace {

// NULL yields the empty value for every kind, so formatValue prints nothing for it; the final
// return covers a kind outside the switch.
ReportValue readValue(const QVariant& value, ReportColumnKind kind)
{
    if (value.isNull())
        return {};
    switch (kind) {
    case ReportColumnKind::Text:
        return ReportValue(value.toString().trimmed());
    case ReportColumnKind::Integer:
        return ReportValue(std::int64_t(value.toLongLong()));
    case ReportColumnKind::Money:
        return ReportValue(Money::fromVariant(value));
    case ReportColumnKind::Date:
        return ReportValue(storedDateTime(value));
    }
    return {};
}

QStringList columnNames(const std::vector<ReportColumn>& columns)
{
    QStringList names;
    for (const ReportColumn& c : columns)
        names << QString::fromLatin1(c.name);
    return names;
}

RowSet readAll(ReportRows&& query)
{
    const std::vector<ReportColumn>& columns = query.columns();
    RowSet rows(columnNames(columns));
    // Rows are reserved only when the hint is positive; otherwise the RowSet grows as rows are
    // appended.
    if (query.sizeHint() > 0)
        rows.reserve(std::size_t(query.sizeHint()));
    while (query.next()) {
        std::vector<ReportValue> row;
        row.reserve(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            row.push_back(readValue(query.value(int(i)), columns[i].kind));
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace

RowSet ReportRepository::cardHolderStatement(const QString& cardSerial, QDate from, QDate to,
                                             QDate expiringFrom) const
{
    return readAll(
        ReportQueries(m_db, m_dialect).cardHolderStatement(cardSerial.trimmed(), from, to, expiringFrom));
}

RowSet ReportRepository::cashierMovements(const QString& cashierId, QDate from, QDate to) const
{
    // The ID comes from the list; a text that is no whole number selects nobody.
    bool isNumber = false;
    // E.g. " 42 " trims to 42, while "abc" or "" yields an empty RowSet that still carries the
    // movement columns.
    const qlonglong id = cashierId.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return RowSet(columnNames(ReportQueries::movementColumns()));
    return readAll(ReportQueries(m_db, m_dialect).cashierMovements(id, from, to));
}

RowSet ReportRepository::branchMovements(const QString& retailerNum, QDate from, QDate to) const
{
    return readAll(ReportQueries(m_db, m_dialect).branchMovements(retailerNum.trimmed(), from, to));
}

RowSet ReportRepository::balancesAndPoints() const
{
    return readAll(ReportQueries(m_db, m_dialect).balancesAndPoints());
}

RowSet ReportRepository::liabilities(QDate at) const
{
    return readAll(ReportQueries(m_db, m_dialect).liabilities(at));
}

RowSet ReportRepository::pointsToExpire(QDate from, QDate to) const
{
    return readAll(ReportQueries(m_db, m_dialect).pointsToExpire(from, to));
}

QString ReportRepository::companyName() const
{
    return CompanyRepository(m_db).companyName();
}

QString ReportRepository::reportPrinterOf(const DataAccess& data, const QString& tillCode)
{
    // A till that is not found and a till with no printer both give an empty name, which
    // printToReportPrinter treats as "use the default printer".
    const auto till = TillRepository(data).findByCode(tillCode);
    return till ? till->ImpresoraFacturas : QString();
}

} // namespace kavuro::reports
