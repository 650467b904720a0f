/*
 * Checks that each branch field can be stored, then adds or updates the row and reports the result
 * as a SaveOutcome.
 */
#include "BranchService.h"

#include "MasterDataChecks.h"

namespace kavuro {

SaveOutcome BranchService::save(const BranchRow& row, Mode mode) const
{
    // The label paired with each field is the one the refusal message names.
    if (const auto text = refusedText({{QStringLiteral("Sucursal Nombre"), row.RetailerNum},
                                       {QStringLiteral("Contacto"), row.Name},
                                       {QStringLiteral("Tel Sucursal"), row.Phone},
                                       {QStringLiteral("Email"), row.WebSite}}))
        return SaveOutcome::refused(*text);
    try {
        if (mode == Mode::Add) {
            const qint64 id = m_repository.insert(row);
            return SaveOutcome::added(id, QStringLiteral("La Sucursal se agrego con exito"));
        }
        // A false update means no row matched row.ID, such as one deleted from another screen.
        if (!m_repository.update(row))
            return SaveOutcome::refused(QStringLiteral("La sucursal ya no existe en la base de datos."));
        // Update mode expects row.ID to be set.
        return SaveOutcome::updated(*row.ID,
                                    QStringLiteral("Los Datos de la Sucursal se actualizaron con exito"));
    } catch (const AppError& e) {
        return SaveOutcome::failed(e);
    }
}

} // namespace kavuro
