#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kavuro {

// One row of Impresoras_Tabla: a PC's till and its two printers.
struct TillRow
{
    std::optional<qint64> cajaId; // empty until the row is stored
    QString cajaNombre;           // the PC's TillCode
    QString idSucursal;
    QString sucursalNombre;
    QString impresoraPos;
    QString impresoraFacturas;
    QDate fechaInicio;
};

// The tills of this PC, in the local configuration database.
// Every method throws AppError when the database fails.
class TillRepository
{
public:
    explicit TillRepository(QSqlDatabase config) : m_db(std::move(config)) {}

    std::optional<TillRow> findByCode(const QString& tillCode) const;
    std::optional<TillRow> findById(qint64 cajaId) const;
    // Adds the row and returns its CajaID.
    qint64 insert(const TillRow& row) const;
    // Changes the row with the same CajaID; false when there is none.
    bool update(const TillRow& row) const;

private:
    std::optional<TillRow> selectOne(const QString& where, const QVariantMap& values) const;
    static QVariantMap columnValues(const TillRow& row);

    QSqlDatabase m_db;
};

} // namespace kavuro
