/*
 * Saves a till row through the repository and hands every outcome back as a SaveOutcome, so an
 * AppError and a missing row on update both reach the tills screen as failed outcomes instead of
 * exceptions.
 */
#include "TillsService.h"

#include "Product.h"

namespace kavuro {

SaveOutcome TillsService::save(const TillRow& row, Mode mode) const
{
    try {
        if (mode == Mode::Add) {
            const qint64 id = m_repository.insert(row);
            return SaveOutcome::added(id, QStringLiteral("Las Impresoras se agregaron con exito"));
        }
        // A false update means no stored row has this CajaID; error 3021 then names that CajaID,
        // or no number when the row has none.
        if (!m_repository.update(row))
            return SaveOutcome::failed(AppError(3021,
                                                QStringLiteral("No existe la caja ") +
                                                    (row.CajaID ? QString::number(*row.CajaID) : QString()),
                                                ownErrorSource()));
        return SaveOutcome::updated(*row.CajaID, QStringLiteral("Las Impresoras se actualizaron con exito"));
    } catch (const AppError& e) {
        return SaveOutcome::failed(e);
    }
}

} // namespace kavuro
