#include "ReportScreens.h"

#include "ErrorReports.h"
#include "HolderDataReport.h"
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
    // The holder's data in the preview: printed or saved from there.
    registry.add(screenkeys::holderData(), ScreenKind::Window,
                 [](ScreenContext& context, const ScreenArgs& args, QWidget* parent) -> QWidget* {
                     auto* preview = new reports::frmCustomPreview(context, parent);
                     preview->setWindowState(Qt::WindowMaximized);
                     runGuarded(context.dialogs(), QStringLiteral("frmCustomPreview"),
                                QStringLiteral("DatosTitular"), [&] {
                                    preview->setReport(reports::holderDataReport(
                                        context.data(), args.value(screenkeys::idArg()).toLongLong(),
                                        context.now().date()));
                                });
                     return preview;
                 });
}

} // namespace kavuro
