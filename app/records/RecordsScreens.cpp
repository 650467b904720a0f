/*
 * Registers two screens: the records window, whose factory copies printVoidReceipt into its lambda
 * and hands it to every records screen it builds, and the backup screen as a child of the main
 * window.
 */
#include "RecordsScreens.h"

#include "FrmBackup.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "frmRegistros.h"

namespace kavuro {

void registerRecordsScreens(ScreenRegistry& registry, VoidReceiptPrinter printVoidReceipt)
{
    registry.add(
        screenkeys::records(), ScreenKind::Window,
        [printVoidReceipt](ScreenContext& context, const ScreenArgs& args, QWidget* parent) -> QWidget* {
            return createRecordsScreen(context, args, parent, printVoidReceipt);
        });
    registry.add(screenkeys::backup(), ScreenKind::Child,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) -> QWidget* {
                     return new FrmBackup(context, parent);
                 });
}

} // namespace kavuro
