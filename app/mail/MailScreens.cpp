/*
 * Defines the concrete mail screens and registers them. The welcome and report screens are
 * MailScreen with their own kind, name and title, and the report screen also shows a hint and the
 * preview button. Plain screens come from a factory that makes a self-deleting window and passes
 * it the opener's arguments, while the holder-data screen first writes a PDF and hands it over as
 * an owned attachment. The registration shares one SecretStore among all the windows it creates.
 */
#include "MailScreens.h"

#include "CardRepository.h"
#include "ErrorReports.h"
#include "HolderDataReport.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "SecretStore.h"
#include "frmEmailMovimientos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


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

// Builds run rows from a list of maps under the recipients key. Address and name are taken
// untrimmed, and sendToEach trims them. A missing or non-numeric id gives isId false and leaves
// cardId as nullopt, and the unsubscribe token stays empty.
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
        // The shared_ptr is captured by the lambda, so the secret store lives as long as the
        // registry keeps the factory, and every window uses the same store.
        auto* screen = new Screen(context, *secrets, parent);
        screen->setAttribute(Qt::WA_DeleteOnClose);
        screen->applyArgs(args);
        return screen;
    };
}

} // namespace

// The holder's data as a PDF of its own, mailed to his address through the
// report mail screen, which removes the file once sent or abandoned.
static QWidget* mailHolderData(ScreenContext& context, SecretStore& secrets, const ScreenArgs& args, QWidget* parent)
{
    // A card that is not found leaves the screen open with empty recipient boxes and no
    // attachment.
    auto* screen = new frmReporteEmail(context, secrets, parent);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    const qint64 cardId = args.value(screenkeys::idArg()).toLongLong();
    QString path;
    runGuarded(context.dialogs(), QStringLiteral("frmReporteEmail"), QStringLiteral("DatosTitular"), [&] {
        const std::optional<Card> card = CardRepository(context.data()).findById(cardId);
        if (!card)
            return;
        path = newPrivateFile(QStringLiteral("kavuro-titular-XXXXXX"), QStringLiteral("datos-del-titular.pdf"));
        reports::writeHolderData(context.data(), cardId, context.now().date(), path);
        // After the report is written, the file's permissions are set to owner-only read and write
        // again.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        screen->applyArgs({{screenkeys::toNameArg(), card->FirstName.trimmed() + u' ' + card->LastName.trimmed()},
                           {screenkeys::toArg(), card->Email.trimmed()},
                           {ownedAttachmentArg(), path}});
        // Once applyArgs has made the screen the file's owner, clearing the path keeps the cleanup
        // below from deleting the attachment.
        path.clear();
    });
    // Not handed to the screen: nobody else will remove it.
    if (!path.isEmpty()) {
        // The path is still set only when something after newPrivateFile threw, and runGuarded has
        // already reported it; the file and its now-empty folder are removed here.
        QFile::remove(path);
        QDir().rmdir(QFileInfo(path).absolutePath());
    }
    return screen;
}

void registerMailScreens(ScreenRegistry& registry, std::shared_ptr<SecretStore> secrets)
{
    registry.add(screenkeys::holderDataEmail(), ScreenKind::Window,
                 [secrets](ScreenContext& context, const ScreenArgs& args, QWidget* parent) {
                     return mailHolderData(context, *secrets, args, parent);
                 });
    registry.add(screenkeys::welcomeEmail(), ScreenKind::Window, mailFactory<frmEnviaEmail>(secrets));
    registry.add(screenkeys::massEmail(), ScreenKind::Window, mailFactory<frmEmailMasivo>(secrets));
    registry.add(screenkeys::reportEmail(), ScreenKind::Window, mailFactory<frmReporteEmail>(secrets));
    // The statements screen is a child screen and is created without the secret store.
    registry.add(screenkeys::emailStatements(), ScreenKind::Child,
                 [](ScreenContext& context, const ScreenArgs&, QWidget* parent) -> QWidget* {
                     return new frmEmailMovimientos(context, parent);
                 });
}

void registerMailScreens(ScreenRegistry& registry)
{
    // Registers with the system credential store.
    registerMailScreens(registry, std::make_shared<KeychainSecretStore>());
}

} // namespace kavuro
