#include "MailScreens.h"

#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "SecretStore.h"
#include "frmEmailMovimientos.h"

#include <QTimer>

namespace kavuro {

frmEnviaEmail::frmEnviaEmail(ScreenContext& context, SecretStore& secrets, QWidget* parent)
    : MailScreen(context, secrets, QStringLiteral("frmEnviaEmail"), parent)
{
    setObjectName(QStringLiteral("frmEnviaEmail"));
    setWindowTitle(QStringLiteral("Forma de Envios de Emails de Bienvenida"));
}

frmEmailMasivo::frmEmailMasivo(ScreenContext& context, SecretStore& secrets, QWidget* parent)
    : MailScreen(context, secrets, QStringLiteral("frmEmailMasivo"), parent)
{
    setObjectName(QStringLiteral("frmEmailMasivo"));
    setWindowTitle(QStringLiteral("Foma de Envio de email Promociónales"));
    setHint(QStringLiteral("Llene los datos de destinatario y mensaje y oprima Enviar para pobar su "
                           "configuración"));
}

frmReporteEmail::frmReporteEmail(ScreenContext& context, SecretStore& secrets, QWidget* parent)
    : MailScreen(context, secrets, QStringLiteral("frmReporteEmail"), parent)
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
        rows.append(
            {fields.value(screenkeys::toArg()).toString(), fields.value(screenkeys::toNameArg()).toString()});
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
        if (args.contains(screenkeys::toArg()) || args.contains(screenkeys::toNameArg()))
            screen->setRecipient(args.value(screenkeys::toNameArg()).toString().trimmed(),
                                 args.value(screenkeys::toArg()).toString().trimmed());
        if (args.contains(screenkeys::attachmentArg()))
            screen->setAttachment(args.value(screenkeys::attachmentArg()).toString());
        if (args.contains(screenkeys::recipientsArg())) {
            const QList<MailRecipient> rows = recipientsFromArgs(args);
            // The run begins once the window is up, so its progress shows from the first row.
            QTimer::singleShot(0, screen, [screen, rows] { screen->sendToEach(rows); });
        }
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
