/*
 * Registers the master-data screens under their screen keys. The company step runs
 * askCompanyBasics with a fresh CompanyService and CompanyRepository over the context's data and
 * the default locale. Each child-screen factory builds its form under the given parent, and the
 * user and branch entry screens also receive the record ID taken from the screen arguments.
 */
#include "MasterDataScreens.h"

#include "CompanyService.h"
#include "CompanySetupStep.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "frmEmpresa.h"
#include "frmSucursalesAlta.h"
#include "frmSucursalesLista.h"
#include "frmUsuariosAlta.h"
#include "frmUsuariosLista.h"

namespace kavuro {

namespace {
// A missing or non-numeric ID argument converts to 0 through QVariant::toLongLong.
qint64 idOf(const ScreenArgs& args)
{
    return args.value(screenkeys::idArg()).toLongLong();
}
} // namespace

void registerMasterDataScreens(ScreenRegistry& registry)
{
    // addStep registers a function that only runs dialogs, unlike the widget factories that add
    // registers below.
    registry.addStep(screenkeys::companyBasics(), [](ScreenContext& context) {
        askCompanyBasics(CompanyService(context.data()), CompanyRepository(context.data()), context.dialogs(),
                         QLocale());
    });
    registry.add(screenkeys::company(), ScreenKind::Child,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) -> QWidget* {
                     return new frmEmpresa(context, parent);
                 });
    registry.add(screenkeys::users(), ScreenKind::Child,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) -> QWidget* {
                     return new frmUsuariosLista(context, parent);
                 });
    registry.add(screenkeys::userEntry(), ScreenKind::Child,
                 [](ScreenContext& context, const ScreenArgs& args, QWidget* parent) -> QWidget* {
                     return new frmUsuariosAlta(context, idOf(args), parent);
                 });
    registry.add(screenkeys::branches(), ScreenKind::Child,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) -> QWidget* {
                     return new frmSucursalesLista(context, parent);
                 });
    registry.add(screenkeys::branchEntry(), ScreenKind::Child,
                 [](ScreenContext& context, const ScreenArgs& args, QWidget* parent) -> QWidget* {
                     return new frmSucursalesAlta(context, idOf(args), parent);
                 });
}

} // namespace kavuro
