#pragma once

#include <QString>
#include <optional>

namespace kavuro {

class SecretStore;

// What the mail screens keep for the user between runs, shared by the three.
struct MailStoredTexts
{
    QString subject;    // "AsuntoEmail"
    QString message;    // "MensajeEmail"
    QString senderName; // "EmailEnviadoPor"
};

// The subject, message and sender name live in the per-user settings; the
// password ("EmailPassword") only in the credential store, never in a file.
namespace MailSettings {

MailStoredTexts texts();
void storeTexts(const MailStoredTexts& texts);

QString passwordKey();
// nullopt when nothing is stored or no credential store answers.
std::optional<QString> password(SecretStore& secrets);
// False when no credential store answers.
bool storePassword(SecretStore& secrets, const QString& password);

} // namespace MailSettings

} // namespace kavuro
