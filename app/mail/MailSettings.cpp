/*
 * Maps each mail kind to the per-user settings keys for its subject and message, while the sender
 * name is one key shared by every kind. The mail password is kept apart, read and written only
 * through the credential store passed in. texts and storeTexts use the same three keys, so storing
 * a kind's texts and reading them back returns the same values.
 */
#include "MailSettings.h"

#include "SecretStore.h"
#include "Settings.h"

namespace kavuro::MailSettings {

namespace {

// The promotion keeps the keys the three screens used to share, so a
// promotion saved before stays the one the runs send.
QString suffix(MailKind kind)
{
    // Promotion falls through to the empty suffix, so its keys are the bare "AsuntoEmail" and
    // "MensajeEmail"; Welcome's subject key, for example, becomes "AsuntoEmailBienvenida".
    switch (kind) {
    case MailKind::Welcome:
        return QStringLiteral("Bienvenida");
    case MailKind::Statement:
        return QStringLiteral("Movimientos");
    case MailKind::Promotion:
        break;
    }
    return {};
}

QString subjectKey(MailKind kind)
{
    return QStringLiteral("AsuntoEmail") + suffix(kind);
}

QString messageKey(MailKind kind)
{
    return QStringLiteral("MensajeEmail") + suffix(kind);
}

} // namespace

MailStoredTexts texts(MailKind kind)
{
    return {settings::value(subjectKey(kind)), settings::value(messageKey(kind)),
            settings::value(QStringLiteral("EmailEnviadoPor"))};
}

void storeTexts(MailKind kind, const MailStoredTexts& texts)
{
    settings::setValue(subjectKey(kind), texts.subject);
    settings::setValue(messageKey(kind), texts.message);
    settings::setValue(QStringLiteral("EmailEnviadoPor"), texts.senderName);
}

QString defaultSubject(MailKind kind)
{
    // Every kind except Statement gets the welcome subject, Promotion included.
    return kind == MailKind::Statement ? QStringLiteral("Movimientos de su tarjeta Monedero Kavuro")
                                       : QStringLiteral("Bienvenido a Monedero Kavuro!");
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
