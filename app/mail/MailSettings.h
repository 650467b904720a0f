#pragma once

#include <QString>
#include <optional>

namespace kavuro {

class SecretStore;

// Which mail a text is for: each keeps its own subject and message, so a
// welcome or a statement never goes out with the promotion's text, and a
// one-off mail never replaces the saved promotion.
enum class MailKind
{
    Promotion, // "AsuntoEmail" / "MensajeEmail": the text the runs send
    Welcome,
    Statement,
};

// What the mail screens keep for the user between runs.
struct MailStoredTexts
{
    QString subject;    // "AsuntoEmail"
    QString message;    // "MensajeEmail"
    QString senderName; // "EmailEnviadoPor"
};

// The subject, message and sender name live in the per-user settings; the
// password ("EmailPassword") only in the credential store, never in a file.
namespace MailSettings {

// The kind's stored subject and message (empty when none was stored) and
// the sender name the screens share.
MailStoredTexts texts(MailKind kind);
void storeTexts(MailKind kind, const MailStoredTexts& texts);
// The subject a screen shows while none is stored for its kind.
QString defaultSubject(MailKind kind);

QString passwordKey();
// nullopt when nothing is stored or no credential store answers.
std::optional<QString> password(SecretStore& secrets);
// False when no credential store answers.
bool storePassword(SecretStore& secrets, const QString& password);

} // namespace MailSettings

} // namespace kavuro
