#include "MailSettings.h"

#include "SecretStore.h"
#include "Settings.h"

namespace kavuro::MailSettings {

MailStoredTexts texts()
{
    return {settings::value(QStringLiteral("AsuntoEmail")), settings::value(QStringLiteral("MensajeEmail")),
            settings::value(QStringLiteral("EmailEnviadoPor"))};
}

void storeTexts(const MailStoredTexts& texts)
{
    settings::setValue(QStringLiteral("AsuntoEmail"), texts.subject);
    settings::setValue(QStringLiteral("MensajeEmail"), texts.message);
    settings::setValue(QStringLiteral("EmailEnviadoPor"), texts.senderName);
}

QString passwordKey()
{
    return QStringLiteral("EmailPassword");
}

std::optional<QString> password(SecretStore& secrets)
{
    return secrets.read(passwordKey());
}

bool storePassword(SecretStore& secrets, const QString& password)
{
    return secrets.write(passwordKey(), password);
}

} // namespace kavuro::MailSettings
