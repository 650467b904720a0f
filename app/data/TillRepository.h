#pragma once

#include "DataAccess.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kavuro {

// One row of Impresoras_Tabla: a PC's till and its two printers. Row fields
// carry the column names.
struct TillRow
{
    std::optional<qint64> CajaID; // empty until the row is stored
    QString CajaNombre;           // the PC's TillCode
    QString IDSucursal;
    QString SucursalNombre;
    QString ImpresoraPos;
    QString ImpresoraFacturas;
    QDate FechaInicio;
};

// The tills of this PC, in the local configuration database.
// Every method throws AppError when the database fails.
class TillRepository
{
public:
    explicit TillRepository(QSqlDatabase config) : m_db(std::move(config)) {}
    // On the configuration database.
    explicit TillRepository(const DataAccess& data) : m_db(data.config()) {}

    std::optional<TillRow> findByCode(const QString& tillCode) const;
    std::optional<TillRow> findById(qint64 cajaId) const;
    // Every till row, by CajaID.
    QList<TillRow> all() const;
    // Adds the row and returns its CajaID.
    qint64 insert(const TillRow& row) const;
    // Changes the row with the same CajaID; false when there is none.
    bool update(const TillRow& row) const;

private:
    QList<TillRow> select(const QString& where, const QVariantMap& values, int limit) const;
    std::optional<TillRow> selectOne(const QString& where, const QVariantMap& values) const;
    static QVariantMap columnValues(const TillRow& row);

    QSqlDatabase m_db;
};

} // namespace kavuro
