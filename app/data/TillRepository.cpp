/*
 * Reads and writes rows of Impresoras_Tabla on one connection. All reads go through select, which
 * adds an optional WHERE fragment and LIMIT to a fixed column list ordered by CajaID, then maps
 * the columns by position into TillRow. selectOne keeps the first of those rows. insert and update
 * share columnValues, which binds empty texts as Null and dates as ISO text; update adds the
 * CajaID key.
 */
#include "TillRepository.h"

#include "FieldValues.h"
#include "Sql.h"

namespace kavuro {

namespace {

// Dates are stored as ISO dates; rows written by hand in "dd/mm/yyyy" still read.
QDate readDate(const QVariant& value)
{
    // left(10) keeps the date part of either a plain ISO date or an ISO date-time. If that part
    // fails to parse, the whole text is tried as "dd/MM/yyyy". When neither format matches, the
    // result is an invalid QDate.
    const QString text = FieldText(value);
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    return date;
}

QVariant dateValue(const QDate& date)
{
    // An invalid date binds as Null, not as empty text.
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

} // namespace

QList<TillRow> TillRepository::select(const QString& where, const QVariantMap& values, int limit) const
{
    QString sql = QStringLiteral("SELECT CajaID, CajaNombre, IDSucursal, SucursalNombre, ImpresoraPos, "
                                 "ImpresoraFacturas, FechaInicio FROM Impresoras_Tabla");
    // `where` is spliced in as raw SQL, so any value it compares with must be bound through a
    // named placeholder inside it and passed in `values`.
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY CajaID");
    // A limit of zero or less means no LIMIT; all() passes 0.
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    QSqlQuery query = runSql(m_db, sql, values);
    QList<TillRow> rows;
    while (query.next()) {
        TillRow row;
        // The key is assigned into the optional, so every row that is read carries a CajaID.
        row.CajaID = query.value(0).toLongLong();
        row.CajaNombre = FieldText(query.value(1));
        row.IDSucursal = FieldText(query.value(2));
        row.SucursalNombre = FieldText(query.value(3));
        row.ImpresoraPos = FieldText(query.value(4));
        row.ImpresoraFacturas = FieldText(query.value(5));
        row.FechaInicio = readDate(query.value(6));
        rows << row;
    }
    return rows;
}

std::optional<TillRow> TillRepository::selectOne(const QString& where, const QVariantMap& values) const
{
    const QList<TillRow> rows = select(where, values, 1);
    // With ORDER BY CajaID and LIMIT 1, this is the lowest CajaID when several rows match.
    return rows.isEmpty() ? std::nullopt : std::optional<TillRow>(rows.first());
}

QList<TillRow> TillRepository::all() const
{
    return select(QString(), {}, 0);
}

std::optional<TillRow> TillRepository::findByCode(const QString& tillCode) const
{
    // The code is trimmed first, so " T1 " finds a row named "T1".
    return selectOne(QStringLiteral("CajaNombre = :code"), {{QStringLiteral("code"), tillCode.trimmed()}});
}

std::optional<TillRow> TillRepository::findById(qint64 cajaId) const
{
    return selectOne(QStringLiteral("CajaID = :id"), {{QStringLiteral("id"), cajaId}});
}

QVariantMap TillRepository::columnValues(const TillRow& row)
{
    return {{QStringLiteral("idSucursal"), NullIfEmpty(row.IDSucursal)},
            {QStringLiteral("sucursalNombre"), NullIfEmpty(row.SucursalNombre)},
            {QStringLiteral("cajaNombre"), NullIfEmpty(row.CajaNombre)},
            {QStringLiteral("impresoraPos"), NullIfEmpty(row.ImpresoraPos)},
            {QStringLiteral("impresoraFacturas"), NullIfEmpty(row.ImpresoraFacturas)},
            {QStringLiteral("fechaInicio"), dateValue(row.FechaInicio)}};
}

qint64 TillRepository::insert(const TillRow& row) const
{
    QSqlQuery query =
        runSql(m_db,
               QStringLiteral("INSERT INTO Impresoras_Tabla (IDSucursal, SucursalNombre, CajaNombre, "
                              "ImpresoraPos, ImpresoraFacturas, FechaInicio) VALUES (:idSucursal, "
                              ":sucursalNombre, :cajaNombre, :impresoraPos, :impresoraFacturas, "
                              ":fechaInicio)"),
               columnValues(row));
    // Returns the key the driver reports for the new row.
    return query.lastInsertId().toLongLong();
}

bool TillRepository::update(const TillRow& row) const
{
    // A row that was never stored has no CajaID to match, so this returns false without touching
    // the database.
    if (!row.CajaID)
        return false;
    QVariantMap values = columnValues(row);
    values.insert(QStringLiteral("id"), *row.CajaID);
    QSqlQuery query =
        runSql(m_db,
               QStringLiteral("UPDATE Impresoras_Tabla SET IDSucursal = :idSucursal, SucursalNombre = "
                              ":sucursalNombre, CajaNombre = :cajaNombre, ImpresoraPos = :impresoraPos, "
                              "ImpresoraFacturas = :impresoraFacturas, FechaInicio = :fechaInicio "
                              "WHERE CajaID = :id"),
               values);
    // Zero affected rows means no row had that CajaID.
    return query.numRowsAffected() > 0;
}

} // namespace kavuro
