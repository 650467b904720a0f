/*
 * Reads and writes the Retailer table as BranchRow values. select builds one SELECT with an
 * optional condition, always ordered by ID, and all, findById and names reuse it. insert and
 * update share columnValues for their named parameters, and every database failure surfaces from
 * runSql as AppError.
 */
#include "BranchRepository.h"

#include "Errors.h"
#include "FieldValues.h"
#include "Product.h"
#include "Sql.h"

namespace kavuro {

QList<BranchRow> BranchRepository::select(const QString& where, const QVariantMap& values) const
{
    QString sql = QStringLiteral("SELECT ID, RetailerNum, Name, Phone, WebSite FROM Retailer");
    // where is raw SQL text appended as it is; its placeholders must match the keys in values.
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ID");
    QSqlQuery query = runSql(m_db, sql, values);
    QList<BranchRow> rows;
    while (query.next()) {
        BranchRow row;
        row.ID = query.value(0).toLongLong();
        row.RetailerNum = FieldText(query.value(1));
        row.Name = FieldText(query.value(2));
        row.Phone = FieldText(query.value(3));
        row.WebSite = FieldText(query.value(4));
        rows << row;
    }
    return rows;
}

QList<BranchRow> BranchRepository::all() const
{
    return select(QString(), {});
}

std::optional<BranchRow> BranchRepository::findById(qint64 id) const
{
    const QList<BranchRow> rows = select(QStringLiteral("ID = :id"), {{QStringLiteral("id"), id}});
    // Only the first matching row is kept; no match gives an empty optional.
    return rows.isEmpty() ? std::nullopt : std::optional<BranchRow>(rows.first());
}

QStringList BranchRepository::names() const
{
    QStringList names;
    // The list holds RetailerNum, not the contact Name, in ID order.
    for (const BranchRow& row : all())
        names << row.RetailerNum;
    return names;
}

QVariantMap BranchRepository::columnValues(const BranchRow& row)
{
    // The keys match the :num, :name, :phone and :web placeholders of both insert and update.
    return {{QStringLiteral("num"), NullIfEmpty(row.RetailerNum)},
            {QStringLiteral("name"), NullIfEmpty(row.Name)},
            {QStringLiteral("phone"), NullIfEmpty(row.Phone)},
            {QStringLiteral("web"), NullIfEmpty(row.WebSite)}};
}

qint64 BranchRepository::insert(const BranchRow& row) const
{
    QSqlQuery query = runSql(m_db,
                             QStringLiteral("INSERT INTO Retailer (RetailerNum, Name, Phone, WebSite) "
                                            "VALUES (:num, :name, :phone, :web) RETURNING ID"),
                             columnValues(row));
    // RETURNING yields the new ID as the only row; no row means the key is unknown, which is
    // reported as error 1.
    if (!query.next())
        throw AppError(1, QStringLiteral("No se obtuvo la clave de la sucursal agregada."), ownErrorSource());
    return query.value(0).toLongLong();
}

bool BranchRepository::update(const BranchRow& row) const
{
    // A row never stored has no ID, so there is nothing to change and no statement runs.
    if (!row.ID)
        return false;
    QVariantMap values = columnValues(row);
    values.insert(QStringLiteral("id"), *row.ID);
    QSqlQuery query = runSql(m_db,
                             QStringLiteral("UPDATE Retailer SET RetailerNum = :num, Name = :name, "
                                            "Phone = :phone, WebSite = :web WHERE ID = :id"),
                             values);
    // Zero affected rows means no branch holds this ID.
    return query.numRowsAffected() > 0;
}

} // namespace kavuro
