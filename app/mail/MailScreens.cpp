#include "MailScreens.h"

#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "SecretStore.h"
#include "frmEmailMovimientos.h"


namespace kavuro {

frmEnviaEmail::frmEnviaEmail(ScreenContext& context, SecretStore& secrets, QWidget* parent)
    : MailScreen(context, secrets, QStringLiteral("frmEnviaEmail"), MailKind::Welcome, parent)
{
    setObjectName(QStringLiteral("frmEnviaEmail"));
    setWindowTitle(QStringLiteral("Forma de Envios de Emails de Bienvenida"));
}

frmReporteEmail::frmReporteEmail(ScreenContext& context, SecretStore& secrets, QWidget* parent)
    : MailScreen(context, secrets, QStringLiteral("frmReporteEmail"), MailKind::Statement, parent)
{
    setObjectName(QStringLiteral("frmReporteEmail"));
    setWindowTitle(QStringLiteral("Envio de Reporte "));
    setHint(QStringLiteral("* Llene los siguientes campos necesarios para los envios de sus correos"));
    showPreviewButton(true);
}

QList<MailRecipient> recipientsFromArgs(const QVariantMap& args)
{
    QList<MailRecipient> rows;
    for (const QVariant& row : args.value(screenkeys::recipientsArg()).toList()) {
        const QVariantMap fields = row.toMap();
        MailRecipient recipient{fields.value(screenkeys::toArg()).toString(),
                                fields.value(screenkeys::toNameArg()).toString(), std::nullopt, {}};
        bool isId = false;
        const qint64 id = fields.value(screenkeys::idArg()).toLongLong(&isId);
        if (isId)
            recipient.cardId = id;
        rows.append(recipient);
    }
    return rows;
}

namespace {

// A separate window that deletes itself on closing, filled from its arguments.
template <typename Screen> ScreenFactory mailFactory(std::shared_ptr<SecretStore> secrets)
{
    return [secrets](ScreenContext& context, const ScreenArgs& args, QWidget* parent) -> QWidget* {
        auto* screen = new Screen(context, *secrets, parent);
        screen->setAttribute(Qt::WA_DeleteOnClose);
        screen->applyArgs(args);
        return screen;
    };
}

} // namespace

void registerMailScreens(ScreenRegistry& registry, std::shared_ptr<SecretStore> secrets)
{
    registry.add(screenkeys::welcomeEmail(), ScreenKind::Window, mailFactory<frmEnviaEmail>(secrets));
    registry.add(screenkeys::massEmail(), ScreenKind::Window, mailFactory<frmEmailMasivo>(secrets));
    registry.add(screenkeys::reportEmail(), ScreenKind::Window, mailFactory<frmReporteEmail>(secrets));
    registry.add(screenkeys::emailStatements(), ScreenKind::Child,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) -> QWidget* {
                     return new frmEmailMovimientos(context, parent);
                 });
}

void registerMailScreens(ScreenRegistry& registry)
{
    registerMailScreens(registry, std::make_shared<KeychainSecretStore>());
}

} // namespace kavuro
