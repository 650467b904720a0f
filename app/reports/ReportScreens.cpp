#include "ReportScreens.h"

#include "CashierLimits.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "PointExpiry.h"
#include "ScreenContext.h"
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
    // The first office log-in of the day expires what lapsed overnight on
    // every card; a later start that day, here or on another PC, does not.
    registry.addStep(screenkeys::pointExpiryOfTheDay(), [](ScreenContext& context) {
        if (!canApprove(context.session().user.Role))
            return;
        runGuarded(context.dialogs(), QStringLiteral("MDIForm1"), QStringLiteral("VencimientoDiario"), [&] {
            const auto outcome =
                PointExpiry(context.data(), context.session().user).runOncePerDay(context.now().date());
            if (outcome && outcome->cards > 0)
                context.dialogs().information(QStringLiteral("Vencimiento de puntos del día: ") +
                                              PointExpiry::summary(*outcome));
        });
    });
}

} // namespace kavuro
