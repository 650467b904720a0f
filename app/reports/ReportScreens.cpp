#include "ReportScreens.h"

#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "frmReportesListas.h"

namespace kavuro {

void registerReportScreens(ScreenRegistry& registry)
{
    registry.add(screenkeys::reportCatalogue(), ScreenKind::Child,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) -> QWidget* {
                     return new reports::frmReportesListas(context, parent);
                 });
}

} // namespace kavuro
