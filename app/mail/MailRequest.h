#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kavuro {

// How the message body and its attachments are written.
enum class MailEncoding
{
    Mime = 0,
    UUEncode = 1,
};

// How the connection to the SMTP server is secured. Automatic uses implicit
// TLS on port 465 and STARTTLS whenever the server offers it on any other port.
enum class MailTls
{
    Automatic = 0,
    Implicit = 1,
};

// Everything one send needs: the component's properties at the moment the send
// was asked for. Copied to the worker thread, so it is a plain value.
struct MailRequest
{
    int smtpHostValidation = 0;
    int emailAddressValidation = 1;
    QString delimiter = QStringLiteral(";");
    QString smtpHost;
    QString from;
    QString fromDisplayName;
    QString recipient;
    QString recipientDisplayName;
    QString replyToAddress;
    QString subject;
    QString message;
    QString attachment;
    bool asHtml = false;
    QString contentBase;
    MailEncoding encodeType = MailEncoding::Mime;
    int priority = 3;
    bool receipt = false;
    bool useAuthentication = false;
    bool usePopAuthentication = false;
    QString userName;
    QString password;
    QString popHost;
    int maxRecipients = 100;
    int smtpPort = 25;

    // Connection safety and limits, not part of the remembered settings.
    MailTls tls = MailTls::Automatic;
    bool verifyCertificates = true;
    QString caFile;
    // With a login the connection must be encrypted (STARTTLS or SMTPS);
    // only an explicit choice for the server lets the password go in clear.
    bool allowPlainLogin = false;
    int connectTimeoutSeconds = 30;
    int responseTimeoutSeconds = 60;

    // A promotion's way out: the List-Unsubscribe header's URI, without the
    // angle brackets; empty for any other mail.
    QString listUnsubscribe;

    QStringList recipients() const;
    QStringList recipientNames() const;
    QStringList attachments() const;
};

// One row of a run: who gets this copy of the message.
struct MailRecipient
{
    QString address;
    QString displayName;
    // The card holder this copy is for, when it comes from the card list.
    std::optional<qint64> cardId;
    // The holder's unsubscribe token: a promotion to him says how to stop them.
    QString unsubscribeToken;
};

// A promotion to a holder with this token: the List-Unsubscribe header (a
// reply to the sender naming the token) and a line at the foot of the text.
void addUnsubscribe(MailRequest& request, const QString& token);
QString unsubscribeSubject(const QString& token);

} // namespace kavuro
