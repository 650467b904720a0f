/*
 * Registers the report screens and one start-up step with the screen registry: the report
 * catalogue as a child screen, the daily point expiry as a step, and the holder data preview as a
 * maximized window. The expiry and the building of the holder report run inside runGuarded, tagged
 * with a form name and a routine name.
 */
#include "ReportScreens.h"

#include "CashierLimits.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "HolderDataReport.h"
#include "PointExpiry.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "frmCustomPreview.h"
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
        // The expiry runs only for a user whose role passes canApprove; for anyone else the step
        // does nothing.
        if (!canApprove(context.session().user.Role))
            return;
        runGuarded(context.dialogs(), QStringLiteral("MDIForm1"), QStringLiteral("VencimientoDiario"), [&] {
            const auto outcome =
                PointExpiry(context.data(), context.session().user).runOncePerDay(context.now().date());
            // A message is shown only when an outcome came back and it touched at least one card;
            // an empty outcome or zero cards stays silent.
            if (outcome && outcome->cards > 0)
                context.dialogs().information(QStringLiteral("Vencimiento de puntos del día: ") +
                                              PointExpiry::summary(*outcome));
        });
    });
    // The holder's data in the preview: printed or saved from there.
    registry.add(screenkeys::holderData(), ScreenKind::Window,
                 [](ScreenContext& context, const ScreenArgs& args, QWidget* parent) -> QWidget* {
                     auto* preview = new reports::frmCustomPreview(context, parent);
                     preview->setWindowState(Qt::WindowMaximized);
                     runGuarded(context.dialogs(), QStringLiteral("frmCustomPreview"),
                                QStringLiteral("DatosTitular"), [&] {
                                    // The card's ID comes from the screen arguments; a missing or
                                    // non-numeric value converts to 0.
                                    preview->setReport(reports::holderDataReport(
                                        context.data(), args.value(screenkeys::idArg()).toLongLong(),
                                        context.now().date()));
                                });
                     return preview;
                 });
}

} // namespace kavuro
