/*
 * Reads and writes the till rows of Impresoras_Tabla through named-parameter SQL run by runSql.
 * Both lookups share selectOne(), which appends a WHERE clause and returns the match with the
 * lowest CajaID. insert() and update() share columnValues(), so empty texts are stored as NULL and
 * dates as ISO text.
 */
#include "TillRepository.h"

#include "FieldValues.h"
#include "Sql.h"

namespace kavuro {

namespace {

// Dates are stored as ISO dates; rows written by hand in "dd/mm/yyyy" still read.
QDate readDate(const QVariant& value)
{
    const QString text = FieldText(value);
    // Only the first ten characters are tried as ISO, so a stored date followed by a time still
    // gives its day; text in neither form gives an invalid date.
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    return date;
}

QVariant dateValue(const QDate& date)
{
    // An invalid date is stored as NULL rather than as empty text.
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

} // namespace

std::optional<TillRow> TillRepository::selectOne(const QString& where, const QVariantMap& values) const
{
    QSqlQuery query =
        runSql(m_db,
               QStringLiteral("SELECT CajaID, CajaNombre, IDSucursal, SucursalNombre, ImpresoraPos, "
                              "ImpresoraFacturas, FechaInicio FROM Impresoras_Tabla WHERE ") +
                   where + QStringLiteral(" ORDER BY CajaID LIMIT 1"),
               values);
    // No matching row gives nullopt rather than throwing.
    if (!query.next())
        return std::nullopt;
    TillRow row;
    row.cajaId = query.value(0).toLongLong();
    row.cajaNombre = FieldText(query.value(1));
    row.idSucursal = FieldText(query.value(2));
    row.sucursalNombre = FieldText(query.value(3));
    row.impresoraPos = FieldText(query.value(4));
    row.impresoraFacturas = FieldText(query.value(5));
    row.fechaInicio = readDate(query.value(6));
    return row;
}

std::optional<TillRow> TillRepository::findByCode(const QString& tillCode) const
{
    // The code is trimmed, so blanks around the session's till code still match.
    return selectOne(QStringLiteral("CajaNombre = :code"), {{QStringLiteral("code"), tillCode.trimmed()}});
}

std::optional<TillRow> TillRepository::findById(qint64 cajaId) const
{
    return selectOne(QStringLiteral("CajaID = :id"), {{QStringLiteral("id"), cajaId}});
}

QVariantMap TillRepository::columnValues(const TillRow& row)
{
    return {{QStringLiteral("idSucursal"), NullIfEmpty(row.idSucursal)},
            {QStringLiteral("sucursalNombre"), NullIfEmpty(row.sucursalNombre)},
            {QStringLiteral("cajaNombre"), NullIfEmpty(row.cajaNombre)},
            {QStringLiteral("impresoraPos"), NullIfEmpty(row.impresoraPos)},
            {QStringLiteral("impresoraFacturas"), NullIfEmpty(row.impresoraFacturas)},
            {QStringLiteral("fechaInicio"), dateValue(row.fechaInicio)}};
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
    // The returned id is the driver's lastInsertId for this insert.
    return query.lastInsertId().toLongLong();
}

bool TillRepository::update(const TillRow& row) const
{
    // A row that was never stored has no CajaID to match, so no statement runs.
    if (!row.cajaId)
        return false;
    QVariantMap values = columnValues(row);
    values.insert(QStringLiteral("id"), *row.cajaId);
    QSqlQuery query =
        runSql(m_db,
               QStringLiteral("UPDATE Impresoras_Tabla SET IDSucursal = :idSucursal, SucursalNombre = "
                              ":sucursalNombre, CajaNombre = :cajaNombre, ImpresoraPos = :impresoraPos, "
                              "ImpresoraFacturas = :impresoraFacturas, FechaInicio = :fechaInicio "
                              "WHERE CajaID = :id"),
               values);
    return query.numRowsAffected() > 0;
}

} // namespace kavuro
