/*
 * Registers the three till screens as windows under their keys. The points and wallet tills are
 * each built from the shared screen context and parent, and createTillsScreen makes the tills
 * screen; the screen arguments go unused.
 */
#include "TillScreens.h"

#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "frmImpresoras.h"
#include "frmMonedero.h"
#include "frmPuntos.h"

namespace kavuro {

void registerTillScreens(ScreenRegistry& registry)
{
    registry.add(screenkeys::points(), ScreenKind::Window,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) -> QWidget* {
                     return new frmPuntos(context, parent);
                 });
    registry.add(screenkeys::wallet(), ScreenKind::Window,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) -> QWidget* {
                     return new frmMonedero(context, parent);
                 });
    registry.add(screenkeys::tills(), ScreenKind::Window, &createTillsScreen);
}

} // namespace kavuro
