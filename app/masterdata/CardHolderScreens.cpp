/*
 * Registers the card holder list and enrolment screens as child screens under their screen keys.
 */
#include "CardHolderScreens.h"

#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "frmClientesAlta.h"
#include "frmClientesLista.h"

namespace kavuro {

void registerCardHolderScreens(ScreenRegistry& registry)
{
    registry.add(screenkeys::cardHolders(), ScreenKind::Child, &createCardHolderListScreen);
    registry.add(screenkeys::cardEnrolment(), ScreenKind::Child, &createCardEnrolmentScreen);
}

} // namespace kavuro
