/*
 * Adds the points and wallet till screens to the shared registry as windows, each factory building
 * its form with the main window as parent.
 */
#include "TillScreens.h"

#include "ScreenRegistry.h"
#include "frmMonedero.h"
#include "frmPuntos.h"

namespace kavuro {

void registerTillScreens()
{
    ScreenRegistry& registry = ScreenRegistry::instance();
    registry.add(QStringLiteral("PUNTOS"), ScreenKind::Window,
                 [](QWidget* mainWindow) -> QWidget* { return new frmPuntos(mainWindow); });
    registry.add(QStringLiteral("DEBITO"), ScreenKind::Window,
                 [](QWidget* mainWindow) -> QWidget* { return new frmMonedero(mainWindow); });
}

} // namespace kavuro
