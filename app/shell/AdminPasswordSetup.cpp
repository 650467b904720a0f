#include "AdminPasswordSetup.h"

#include "Dialogs.h"
#include "LoginService.h"
#include "PasswordHash.h"

namespace kavuro {

namespace {

const QString kTitle = QStringLiteral("Contraseña del administrador");

} // namespace

bool ensureAdminPassword(const LoginService& service, Dialogs& dialogs)
{
    if (!service.adminNeedsPassword())
        return true;
    for (;;) {
        const auto chosen = dialogs.askText(
            kTitle, QStringLiteral("Primer ingreso al sistema. Escriba la contraseña del usuario admin:"),
            true);
        if (!chosen)
            return false;
        if (chosen->isEmpty()) {
            dialogs.warning(QStringLiteral("La contraseña no puede quedar vacía."));
            continue;
        }
        const auto confirmed =
            dialogs.askText(kTitle, QStringLiteral("Confirme la contraseña del usuario admin:"), true);
        if (!confirmed)
            return false;
        if (*confirmed != *chosen) {
            dialogs.warning(QStringLiteral("Las contraseñas no coinciden. Intente de nuevo."));
            continue;
        }
        // Another PC may have chosen it meanwhile; its choice stands and the
        // user must know the typed one was not kept.
        if (!service.setAdminPassword(password::hash(*chosen)))
            dialogs.message(
                QStringLiteral("Otra PC ya eligió la contraseña del usuario admin mientras usted la "
                               "escribía; la suya no se guardó. Ingrese con la contraseña que se "
                               "eligió en esa PC."),
                MessageIcon::Information, kTitle, MessageButtons::Ok);
        return true;
    }
}

} // namespace kavuro
