#include "RecordsScreens.h"

#include "FrmBackup.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "frmRegistros.h"

namespace kavuro {

void registerRecordsScreens(ScreenRegistry& registry)
{
    registry.add(screenkeys::records(), ScreenKind::Window, &createRecordsScreen);
    registry.add(screenkeys::backup(), ScreenKind::Child,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) -> QWidget* {
                     return new FrmBackup(context, parent);
                 });
}

} // namespace kavuro
