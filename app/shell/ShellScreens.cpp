/*
 * Registers the connection screen in the given registry as a window, built from the context's
 * database and dialogs under the given parent.
 */
#include "ShellScreens.h"

#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "frmConecta.h"

namespace kavuro {

void registerShellScreens(ScreenRegistry& registry)
{
    registry.add(screenkeys::connection(), ScreenKind::Window,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) {
                     return createConnectionScreen(context.database(), context.dialogs(), parent);
                 });
}

} // namespace kavuro
