/*
 * Registers the card import form under its screen key as a child screen; the factory builds it
 * with the shared context and the given parent.
 */
#include "CardImportScreens.h"

#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "frmImportarClientes.h"

namespace kavuro {

void registerCardImportScreens(ScreenRegistry& registry)
{
    registry.add(screenkeys::cardImport(), ScreenKind::Child,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) -> QWidget* {
                     return new frmImportarClientes(context, parent);
                 });
}

} // namespace kavuro
