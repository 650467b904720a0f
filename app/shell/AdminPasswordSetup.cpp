/*
 * Runs the first-start prompt for the administrator password. It asks for a password, then for the
 * same text again, and stores only its hash through LoginService. The loop ends when a non-empty,
 * matching pair is stored, when the user declines to choose now, or when another PC stored a
 * password first. An empty entry or a mismatch starts over at the first prompt.
 */
#include "AdminPasswordSetup.h"

#include "Dialogs.h"
#include "LoginService.h"
#include "PasswordHash.h"

namespace kavuro {

namespace {

const QString kTitle = QStringLiteral("Contraseña del administrador");

// Without the password nobody can log in: leaving the prompt is confirmed.
bool chooseLater(Dialogs& dialogs)
{
    // askYesNo is true for Yes, meaning keep prompting; the result is negated so that true means
    // the user answered No and leaves without a password.
    return !dialogs.askYesNo(
        QStringLiteral("Sin la contraseña del usuario admin nadie puede ingresar al sistema.\n\n"
                       "¿Desea elegirla ahora? Si responde No, Kavuro se cierra y la pedirá otra vez "
                       "al iniciarlo."),
        MessageIcon::Question, kTitle);
}

} // namespace

AdminPassword ensureAdminPassword(const LoginService& service, Dialogs& dialogs)
{
    // When the administrator already has a password, or has no row, nothing is asked.
    if (!service.adminNeedsPassword())
        return AdminPassword::AlreadySet;
    for (;;) {
        const auto chosen = dialogs.askText(
            kTitle, QStringLiteral("Primer ingreso al sistema. Escriba la contraseña del usuario admin:"),
            true);
        // A prompt that is left without an answer gives no value; unless the user confirms
        // leaving, the loop starts again at the first prompt.
        if (!chosen) {
            if (chooseLater(dialogs))
                return AdminPassword::NotChosen;
            continue;
        }
        if (chosen->isEmpty()) {
            dialogs.warning(QStringLiteral("La contraseña no puede quedar vacía."));
            continue;
        }
        const auto confirmed =
            dialogs.askText(kTitle, QStringLiteral("Confirme la contraseña del usuario admin:"), true);
        if (!confirmed) {
            if (chooseLater(dialogs))
                return AdminPassword::NotChosen;
            continue;
        }
        // A mismatch discards both entries; the user types both again rather than only the
        // confirmation.
        if (*confirmed != *chosen) {
            dialogs.warning(QStringLiteral("Las contraseñas no coinciden. Intente de nuevo."));
            continue;
        }
        // Another PC may have chosen it meanwhile; its choice stands and the
        // user must know the typed one was not kept.
        if (service.setAdminPassword(password::hash(*chosen)))
            return AdminPassword::Chosen;
        // setAdminPassword returned false, so the stored password belongs to the other PC and the
        // typed one is discarded.
        dialogs.message(QStringLiteral("Otra PC ya eligió la contraseña del usuario admin mientras usted la "
                                       "escribía; la suya no se guardó. Ingrese con la contraseña que se "
                                       "eligió en esa PC."),
                        MessageIcon::Information, kTitle, MessageButtons::Ok);
        // AlreadySet, because a password now exists even though it was not chosen here.
        return AdminPassword::AlreadySet;
    }
}

} // namespace kavuro
